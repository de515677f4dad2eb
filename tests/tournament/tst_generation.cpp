// The generation of a tournament (TORL_GJ): the games of the fixed schedule under the drawn
// seats, in order, at their tables; the tournament and its participants; "Torneo.INI" with
// every key; a fresh draw each time; the refusals when another copy got there first; and a
// failure at any write or lock half way, which leaves no half tournament behind.

#include "TournamentFixture.h"

#include "store/io/FaultInjectingFileSystem.h"
#include "support/Process.h"
#include "tournament/ProfileFile.h"
#include "tournament/Schedules.h"
#include "tournament/Torneol.h"
#include "tournament/TournamentFile.h"

#include <algorithm>
#include <set>

using namespace tournament;
using namespace testsupport;
using core::Date;
using Operation = store::FaultInjectingFileSystem::Operation;

namespace {

const Date kDay = Date::fromYmd(2024, 3, 23);

std::string trimmedInitials(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The rows the generation should have written into `Juegos` for `seating`.
std::vector<std::string>
expectedGames(int participants, int rounds, const std::vector<std::string> &seating)
{
    std::vector<std::string> rows;
    for (const SeatGame &g : schedule(participants, rounds)) {
        std::string row = kDay.dtos();
        for (int seat : g.seats)
            row.append("|").append(trimmedInitials(seating.at(std::size_t(seat - 1))));
        rows.push_back(row + "|0|F|0|0");
    }
    return rows;
}

const std::vector<std::string> kGameFields
    = {"FECH", "JUG1", "JUG2", "JUG3", "JUG4", "JSDT", "JUST", "IMGA", "IMPE"};

struct Generated
{
    int participants;
    int rounds;
    std::size_t games;
    int gamesPerParticipant;
};

class GenerationTest : public TournamentFixture, public testing::WithParamInterface<Generated>
{
protected:
    // A definition of the first `count` players on kDay, ready to generate.
    std::unique_ptr<Definition> defined(int count)
    {
        auto def = openDefinition();
        if (!def)
            return nullptr;
        def->setDate(kDay);
        registerAll(*def, firstPlayers(count));
        return def;
    }
};

} // namespace

// Four players in three rounds: 9 games at table 1, each plays all of them. Ten in one round:
// 20 games, 8 each; in two, 45. Twelve: 33 games, 11 each, the first three at once among all
// twelve. The games follow the schedule under the drawn seats, the tournament and its
// participants are written, and "Torneo.INI" holds every key with each game's tantos at 0.
TEST_P(GenerationTest, WritesTheWholeTournament)
{
    const Generated &c = GetParam();
    auto def = defined(c.participants);
    ASSERT_TRUE(def);
    ASSERT_TRUE(def->TORL_GJ(c.rounds, 2024));
    const std::vector<std::string> &seating = def->seating();
    ASSERT_EQ(int(seating.size()), c.participants);
    std::multiset<std::string> seated(seating.begin(), seating.end()), registered;
    for (const Participant &p : def->LISPAR())
        registered.insert(p.initials);
    EXPECT_EQ(seated, registered);

    const std::vector<std::string> games = tableRows("Juegos", kGameFields);
    ASSERT_EQ(games.size(), c.games);
    EXPECT_EQ(games, expectedGames(c.participants, c.rounds, seating));
    std::map<std::string, int> plays;
    for (const SeatGame &g : schedule(c.participants, c.rounds))
        for (int seat : g.seats)
            ++plays[seating[std::size_t(seat - 1)]];
    for (const auto &[initials, count] : plays)
        EXPECT_EQ(count, c.gamesPerParticipant) << initials;
    // Each run of simultaneous games, from game 1 on, involves different players.
    const int tables = tablesFor(c.participants);
    const std::vector<SeatGame> order = schedule(c.participants, c.rounds);
    for (std::size_t first = 0; first < games.size(); first += std::size_t(tables)) {
        std::set<std::string> players;
        std::size_t count = 0;
        for (std::size_t k = first; k < std::min(games.size(), first + std::size_t(tables));
             ++k, ++count) {
            EXPECT_EQ(tableOf(int(k) + 1, c.participants), int(k - first) + 1);
            for (int seat : order[k].seats)
                players.insert(seating[std::size_t(seat - 1)]);
        }
        EXPECT_EQ(players.size(), 4 * count) << "games from " << first + 1;
    }

    EXPECT_EQ(tableRows("TorneosR",
                        {"TORN", "FECH", "TIPO", "INSC", "PRE1", "PRE2", "PRE3", "IMPU", "NPAR"}),
              (std::vector<std::string>{"1|20240323|LAR|0|45|25|15|15|"
                                        + std::to_string(c.participants)}));
    std::vector<std::string> participants;
    for (int i = 0; i < c.participants; ++i) {
        std::ostringstream row;
        row << "1|" << kPlayers[i].initials << "|" << kPlayers[i].rating << "|0||50|0|0";
        participants.push_back(row.str());
    }
    EXPECT_EQ(
        tableRows("TorParti", {"TORN", "NJUG", "RATI", "ISUB", "COMP", "PADC", "LUGT", "DTAN"}),
        participants);

    ASSERT_TRUE(tournamentIsOpen());
    auto file = readTournamentFile(int(c.games));
    ASSERT_TRUE(file) << file.status().toString();
    EXPECT_EQ(file->number, "0001");
    EXPECT_EQ(file->date, kDay);
    EXPECT_EQ(file->stakes, (meeting::Stakes{{10, 20, 30}, {15, 25, 45}}));
    EXPECT_EQ(file->tantos, std::vector<GameTantos>(c.games));
    auto profile = ProfileFile::read(tournamentFilePath());
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->sections().size(), 3u);
    const auto &tantos = profile->sections()[2];
    EXPECT_EQ(tantos.name, "TANTOSxJUEGO");
    ASSERT_EQ(tantos.entries.size(), 2 * c.games);
    for (const auto &e : tantos.entries)
        EXPECT_EQ(e.value, "0") << e.key;
    EXPECT_EQ(tantos.entries.back().key,
              "PerJgo" + std::string(c.games < 10 ? "00" : "0") + std::to_string(c.games));
}

INSTANTIATE_TEST_SUITE_P(Schedules,
                         GenerationTest,
                         testing::Values(Generated{4, 3, 9, 9},
                                         Generated{5, 1, 5, 4},
                                         Generated{10, 1, 20, 8},
                                         Generated{10, 2, 45, 18},
                                         Generated{12, 1, 33, 11}),
                         [](const testing::TestParamInfo<Generated> &info) {
                             return std::to_string(info.param.participants) + "x"
                                    + std::to_string(info.param.rounds);
                         });

class Generation : public GenerationTest
{};

// The same list generated twice gets two different seatings, each played along the same
// fixed schedule.
TEST_F(Generation, EachGenerationDrawsItsOwnSeats)
{
    std::vector<std::vector<std::string>> seatings;
    for (const std::uint64_t seed : {1u, 2u}) {
        TempDir club;
        ASSERT_NO_FATAL_FAILURE(makeClub(club));
        auto def = defined(8);
        ASSERT_TRUE(def);
        ASSERT_TRUE(def->TORL_GJ(2, seed));
        seatings.push_back(def->seating());
        EXPECT_EQ(tableRows("Juegos", kGameFields), expectedGames(8, 2, def->seating()));
        def.reset();
        store::CIERRA();
    }
    EXPECT_NE(seatings[0], seatings[1]);
}

// An independent reader finds the rows as the program wrote them.
TEST_F(Generation, AnIndependentReaderAgrees)
{
    auto def = defined(4);
    ASSERT_TRUE(def);
    ASSERT_TRUE(def->TORL_GJ(1, 5));
    const auto seats = def->seating();
    def.reset();
    const std::string script = std::string(ZARVENDO_TESTS_DIR) + "/store/readers/read_dbf.py";
    const auto juegos
        = runProcess({"/usr/bin/python3", script, "dbfread", (m_dir / "Juegos.DBF").string()});
    ASSERT_EQ(juegos.exitCode, 0) << juegos.err;
    std::string expected;
    int recno = 0;
    for (const SeatGame &g : schedule(4, 1)) {
        expected += std::to_string(++recno) + " - 20240323";
        for (int seat : g.seats)
            expected.append("|").append(trimmedInitials(seats[std::size_t(seat - 1)]));
        expected += "|0|F|0|0\n";
    }
    EXPECT_EQ(juegos.out, expected);
    const auto parti
        = runProcess({"/usr/bin/python3", script, "dbf", (m_dir / "TorParti.DBF").string()});
    ASSERT_EQ(parti.exitCode, 0) << parti.err;
    EXPECT_EQ(parti.out,
              "1 - 1|ANA|520.000|0||50|0|0\n2 - 1|BETO|480.000|0||50|0|0\n"
              "3 - 1|CARL|500.000|0||50|0|0\n4 - 1|DORA|610.000|0||50|0|0\n");
}

// What another copy did after the questions were answered stops the generation before it
// writes anything: a game stored on the date, a tournament opened, a tournament stored.
TEST_F(Generation, AnotherCopyGotThereFirst)
{
    struct Case
    {
        const char *what;
        std::function<void()> meanwhile;
        const char *message;
    };
    const Case cases[] = {
        {"a game on the date",
         [] {
             ASSERT_TRUE(addGame(kDay, {"ANA", "BETO", "CARL", "DORA"}));
         },
         "Ya existe una reunion en esa fecha. Intenta otra"},
        {"a tournament opened",
         [] {
             TournamentFile f;
             f.number = "0001";
             ASSERT_TRUE(writeTournamentFile(f));
         },
         "Otro usuario inicio un torneo mientras definias este. El torneo no se genero"},
        {"a tournament stored",
         [] { ASSERT_TRUE(addTournament(1, kDay.addDays(7), 4, {})); },
         "Otro usuario registro el torneo No. 1 mientras definias este. El torneo no se genero"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir club;
        ASSERT_NO_FATAL_FAILURE(makeClub(club));
        auto def = defined(4);
        ASSERT_TRUE(def);
        c.meanwhile();
        const auto before = folderSnapshot(club.path());
        m_messages.expect("ERROR", c.message);
        const core::Status st = def->TORL_GJ(1, 3);
        EXPECT_TRUE(st.isBusy()) << st.toString();
        def.reset();
        EXPECT_TRUE(folderSnapshot(club.path()) == before);
        store::CIERRA();
    }
}

// Every write and every lock of a generation made to fail in turn (plainly and torn): the
// call reports it, and the folder then holds either the whole tournament or nothing of it:
// no game, tournament or participant row to be seen and no "Torneo.INI".
TEST_F(Generation, FailureHalfWayLeavesNoHalfTournament)
{
    const auto visible = [] {
        std::vector<std::vector<std::string>> rows;
        rows.push_back(tableRows("Juegos", kGameFields));
        rows.push_back(tableRows("TorneosR", {"TORN", "FECH", "NPAR"}));
        rows.push_back(tableRows("TorParti", {"TORN", "NJUG"}));
        return rows;
    };
    const auto before = visible();
    const std::filesystem::path pristine = m_dir.path();
    store::FaultInjectingFileSystem faults(store::FileSystem::native());

    // One clean run counts the operations of the generation.
    const auto generateIn = [&](const TempDir &club,
                                std::optional<store::FaultInjectingFileSystem::Fault> fault,
                                bool fresh = true) {
        if (fresh)
            club.copyFrom(pristine);
        core::Session::instance().setInstallationFolder(club.path().string());
        store::setFileSystem(&faults);
        faults.clearFault();
        auto def = defined(4);
        EXPECT_TRUE(def);
        if (!def)
            return core::Status::invalidArgument("no definition");
        faults.resetCounts();
        if (fault)
            faults.inject(*fault);
        const core::Status st = def->TORL_GJ(1, 9);
        if (fault) {
            EXPECT_TRUE(faults.fired());
        }
        def.reset();
        faults.clearFault();
        store::setFileSystem(nullptr);
        return st;
    };
    std::map<Operation, std::uint64_t> counts;
    {
        TempDir club;
        ASSERT_TRUE(generateIn(club, std::nullopt));
        for (const Operation op : {Operation::Write, Operation::Lock, Operation::Sync})
            counts[op] = faults.count(op);
        EXPECT_EQ(visible()[0].size(), 3u);
    }
    ASSERT_GT(counts[Operation::Write], 8u);
    ASSERT_GT(counts[Operation::Lock], 8u);
    ASSERT_GE(counts[Operation::Sync], 4u);

    int whole = 0, none = 0;
    for (const Operation op : {Operation::Write, Operation::Lock, Operation::Sync}) {
        for (std::uint64_t nth = 1; nth <= counts[op]; ++nth) {
            for (const bool torn : {false, true}) {
                if (torn && op != Operation::Write)
                    continue;
                SCOPED_TRACE(std::to_string(int(op)) + " #" + std::to_string(nth)
                             + (torn ? " torn" : ""));
                TempDir club;
                const core::Status st = generateIn(
                    club, store::FaultInjectingFileSystem::Fault{op, nth, false, torn});
                if (st) {
                    // Releasing a lock at the very end may fail without harm (closing the
                    // table releases it): then everything must be there.
                    ++whole;
                    EXPECT_EQ(op, Operation::Lock);
                    EXPECT_TRUE(tournamentIsOpen());
                    EXPECT_EQ(visible()[0].size(), 3u);
                    EXPECT_EQ(visible()[1].size(), 1u);
                    EXPECT_EQ(visible()[2].size(), 4u);
                    store::CIERRA();
                    continue;
                }
                ++none;
                EXPECT_FALSE(tournamentIsOpen());
                EXPECT_EQ(visible(), before);
                for (const auto &entry : std::filesystem::directory_iterator(club.path())) {
                    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " left behind";
                }
                // What is left works: the same tournament can be generated now.
                EXPECT_TRUE(generateIn(club, std::nullopt, false));
                EXPECT_EQ(visible()[0].size(), 3u);
                EXPECT_TRUE(tournamentIsOpen());
                store::CIERRA();
            }
        }
    }
    EXPECT_GT(none, 0);
    std::cout << "failures: " << none << " left nothing, " << whole << " gave a whole tournament\n";
}

// A crash half way (from one write on the disk takes nothing more) cannot be undone: the
// organiser is told that part of the tournament stayed on the date, and no tournament is
// open. A failure that could be undone says that nothing was kept.
TEST_F(Generation, FailureThatCannotBeUndoneIsToldAsSuch)
{
    store::FaultInjectingFileSystem faults(store::FileSystem::native());
    store::setFileSystem(&faults);
    auto def = defined(4);
    ASSERT_TRUE(def);
    faults.inject({.operation = Operation::Write, .nth = 6, .crash = true});
    const core::Status st = def->TORL_GJ(1, 9);
    ASSERT_FALSE(st);
    EXPECT_TRUE(def->leftRowsBehind());
    EXPECT_EQ(generationFailure(*def, st).substr(0, 116),
              "No fue posible generar el torneo, y parte de el quedo grabada en la fecha "
              "23/03/2024. Ningun torneo quedo abierto.\r\n");
    def.reset();
    faults.clearFault();
    store::setFileSystem(nullptr);
    EXPECT_FALSE(tournamentIsOpen());

    TempDir club;
    ASSERT_NO_FATAL_FAILURE(makeClub(club));
    store::setFileSystem(&faults);
    def = defined(4);
    ASSERT_TRUE(def);
    faults.inject({.operation = Operation::Write, .nth = 6});
    const core::Status plain = def->TORL_GJ(1, 9);
    ASSERT_FALSE(plain);
    EXPECT_FALSE(def->leftRowsBehind());
    EXPECT_EQ(generationFailure(*def, plain),
              "No fue posible generar el torneo; no quedo grabado nada de el.\r\n"
                  + plain.toString());
}
