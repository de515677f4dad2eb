// zarvendo-admin tournament: a tournament defined and generated headless through the
// definition's own checks and generation, printed; each refusal says why and writes nothing.

#include "core/Session.h"
#include "meeting/Stakes.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "tournament/Control.h"
#include "tournament/Definition.h"
#include "tournament/Standings.h"
#include "tournament/TournamentData.h"
#include "tournament/TournamentFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace testsupport;
using core::Date;

namespace {

// Each test gets a new blank installation in its own temporary folder, made the session's folder,
// with stakes and eight rated players. A fatal failure in SetUp keeps the test body from running.
class AdminTournament : public testing::Test
{
protected:
    void SetUp() override { makeClub(m_club); }
    void TearDown() override { store::CIERRA(); }

    static void makeClub(const TempDir &club)
    {
        ASSERT_TRUE(store::createBlankInstallation(club.path().string(), {}));
        // Helpers such as addPlayer and tableRows act on the session's folder, so each call of
        // makeClub also redirects every later table read to that club.
        core::Session::instance().setInstallationFolder(club.path().string());
        // The stakes for 1, 2 and 3 points go to the winners from the first list and to the losers
        // from the second; a 2-point game stores 20 and 25, as in the expected row "|2|F|20|25".
        ASSERT_TRUE(meeting::saveStakes(meeting::Stakes{{10, 20, 30}, {15, 25, 45}}));
        const std::pair<const char *, double> players[] = {{"ANA", 520},
                                                           {"BETO", 480},
                                                           {"CARL", 500},
                                                           {"DORA", 610},
                                                           {"EDUA", 450},
                                                           {"FELI", 505},
                                                           {"GABY", 530},
                                                           {"HUGO", 470}};
        for (const auto &[initials, rating] : players)
            ASSERT_TRUE(addPlayer(initials, std::string("Jugador ") + initials, rating));
    }

    ProcessResult admin(const TempDir &club, std::vector<std::string> args)
    {
        // Puts the program, the "tournament" command and the club folder ahead of the caller's
        // options.
        args.insert(args.begin(), {ZARVENDO_ADMIN, "tournament", club.path().string()});
        return runProcess(args);
    }

    TempDir m_club;
};

// The date, the four seats and the points of each game: enough to compare generated seatings
// between runs.
const std::vector<std::string> kGameFields = {"FECH", "JUG1", "JUG2", "JUG3", "JUG4", "JSDT"};

} // namespace

// Eight players in two rounds: 28 games on the date, the tournament with the fees of the last
// one, the participants in the order given, "Torneo.INI"; the same seed gives the same seats
// in another club, another seed others.
TEST_F(AdminTournament, DefinesAndGenerates)
{
    // An earlier tournament 4 with these fees, so the new one must be numbered 5 and carry fee 100
    // and 50/30/10/10 over.
    ASSERT_TRUE(
        addTournament(4, Date::fromYmd(2023, 1, 7), 8, {{"ANA", 2}}, 100, {50, 30, 10, 10}));
    // Initials are given partly in lower case; TorParti below shows them stored in upper case, in
    // the order given.
    const std::vector<std::string> args = {"--date",
                                           "15/03/2024",
                                           "--players",
                                           "ana,BETO,carl,DORA,EDUA,FELI,GABY,HUGO",
                                           "--rounds",
                                           "2",
                                           "--seed",
                                           "7"};
    const auto r = admin(m_club, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "Torneo No. 0005 del 15/03/2024: 8 participantes, 2 rondas, 28 juegos en 2 mesas");
    EXPECT_NE(r.out.find("Inscripcion 100; premios 50/30/10 %, impuestos 10 %\n"),
              std::string::npos);
    EXPECT_NE(r.out.find(" 1  ANA     526.000  Jugador ANA\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Juego 28  mesa 2  "), std::string::npos);

    // tableRows reads m_club here because no other club has been made yet.
    const auto games = tableRows("Juegos", kGameFields);
    ASSERT_EQ(games.size(), 28u);
    // The last TorneosR row is the new tournament: number 5, its date, the inherited fees and 8
    // participants.
    EXPECT_EQ(
        tableRows("TorneosR", {"TORN", "FECH", "INSC", "PRE1", "PRE2", "PRE3", "IMPU", "NPAR"})
            .back(),
        "5|20240315|100|50|30|10|10|8");
    // "4|ANA|0" is tournament 4's row from addTournament; the eight rows of tournament 5 follow in
    // argument order.
    EXPECT_EQ(tableRows("TorParti", {"TORN", "NJUG", "RATI"}),
              (std::vector<std::string>{"4|ANA|0",
                                        "5|ANA|526",
                                        "5|BETO|480",
                                        "5|CARL|500",
                                        "5|DORA|610",
                                        "5|EDUA|450",
                                        "5|FELI|505",
                                        "5|GABY|530",
                                        "5|HUGO|470"}));
    EXPECT_TRUE(tournament::tournamentIsOpen());
    EXPECT_TRUE(tournament::readTournamentFile(28));

    std::vector<std::vector<std::string>> others;
    // Each run gets a fresh club, and makeClub switches the session to it, so tableRows reads that
    // club's games. These clubs have no tournament 4, but the compared fields omit the tournament
    // number.
    for (const char *seed : {"7", "8"}) {
        TempDir club;
        makeClub(club);
        std::vector<std::string> again = args;
        // The seed is the last argument, so replacing back() changes only the seed.
        again.back() = seed;
        const auto o = admin(club, again);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        others.push_back(tableRows("Juegos", kGameFields));
    }
    // The same seed must give the same seating in a different club, and another seed a different
    // one.
    EXPECT_EQ(others[0], games);
    EXPECT_NE(others[1], games);
}

// Each refusal names its reason, ends with status 1 and leaves the folder as it was.
TEST_F(AdminTournament, RefusalsWriteNothing)
{
    // A meeting on 08/03/2024 makes the first case's date taken.
    ASSERT_TRUE(addGame(Date::fromYmd(2024, 3, 8), {"ANA", "BETO", "CARL", "DORA"}));
    struct Case
    {
        std::vector<std::string> args;
        const char *complaint;
    };
    // The last case repeats ANA as "ana": duplicates are caught regardless of case.
    const Case cases[] = {
        {{"--date", "08/03/2024", "--players", "ANA,BETO,CARL,DORA"},
         "ERROR: Ya existe una reunion en esa fecha. Intenta otra.\n"},
        {{"--date", "15/03/2024", "--players", "ANA,BETO,CARL"},
         "ERROR: 3 no es un numero valido de participantes para este torneo largo. Deben ser entre "
         "4 y 12.\n"},
        {{"--date", "15/03/2024", "--players", "ANA,BETO,CARL,DORA,EDUA,FELI", "--rounds", "2"},
         "ERROR: 2 no es un numero valido de rondas para este torneo largo. Deben ser entre 1 y "
         "1.\n"},
        {{"--date", "15/03/2024", "--players", "ANA,BETO,CARL,ZETA"},
         "ERROR: No existe el jugador ZETA.\n"},
        {{"--date", "15/03/2024", "--players", "ANA,BETO,ana,DORA"},
         "ERROR: Estas duplicando a este participante.\n"},
    };
    // Taken once; the folder must equal it after every refusal, so no refused run may leave a
    // trace.
    const auto before = folderSnapshot(m_club.path());
    for (const Case &c : cases) {
        const auto r = admin(m_club, c.args);
        EXPECT_EQ(r.exitCode, 1) << c.complaint;
        EXPECT_EQ(r.err, c.complaint);
        EXPECT_TRUE(folderSnapshot(m_club.path()) == before) << c.complaint;
    }
    // With a tournament open there is nothing to define.
    tournament::TournamentFile open;
    open.number = "0001";
    ASSERT_TRUE(tournament::writeTournamentFile(open));
    const auto r = admin(m_club, {"--date", "15/03/2024", "--players", "ANA,BETO,CARL,DORA"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "ERROR: Aun no se ha cerrado el ultimo torneo. Debes hacerlo antes de iniciar uno "
              "nuevo.\n");
    // Arguments that say no tournament.
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"--players", "ANA,BETO,CARL,DORA"},
          std::vector<std::string>{"--date", "31/02/2024", "--players", "ANA,BETO,CARL,DORA"},
          std::vector<std::string>{
              "--date", "15/03/2024", "--players", "ANA,BETO,CARL,DORA", "--seed", "x"}}) {
        const auto u = admin(m_club, bad);
        EXPECT_EQ(u.exitCode, 2);
        EXPECT_NE(u.err.find("(see --help)"), std::string::npos) << u.err;
    }
}

namespace {

// A club with tournament 1 of `players` on 15/03/2024 generated headless, seats from seed 5.
class AdminResults : public AdminTournament
{
protected:
    // Fixed date and seed 5 give the same seating on every run; the ASSERT returns only from here,
    // so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    void generate(const std::string &players, const std::string &rounds = "1")
    {
        const auto r = admin(
            m_club,
            {"--date", "15/03/2024", "--players", players, "--rounds", rounds, "--seed", "5"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // run calls the tool with any command; result prefixes "tournament-result" and the club folder
    // to the game number, the tantos of winners and losers and any options.
    ProcessResult run(std::vector<std::string> args)
    {
        args.insert(args.begin(), ZARVENDO_ADMIN);
        return runProcess(args);
    }

    ProcessResult result(const std::vector<std::string> &args)
    {
        std::vector<std::string> all = {"tournament-result", m_club.path().string()};
        all.insert(all.end(), args.begin(), args.end());
        return run(all);
    }

    // The first line of `text`.
    static std::string firstLine(const std::string &text)
    {
        return text.substr(0, text.find('\n'));
    }
};

// The seats, points, the flag stored as F or T, and the two stake amounts of each game.
const std::vector<std::string> kResultFields
    = {"JUG1", "JUG2", "JUG3", "JUG4", "JSDT", "JUST", "IMGA", "IMPE"};

} // namespace

// A result entered headless goes through the control's checks: winners at most 100 only by
// time, losers never above the winners, a game of the schedule; a stored one is priced,
// written with its tantos, and the standings printed. "standings" prints them and writes
// nothing.
TEST_F(AdminResults, ResultsEnteredHeadless)
{
    ASSERT_NO_FATAL_FAILURE(generate("ANA,BETO,CARL,DORA"));
    const auto games = tableRows("Juegos", kResultFields);
    // Four players in one round give three games.
    ASSERT_EQ(games.size(), 3u);

    auto r = result({"1", "120", "50"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Game 1 is unplayed, 0 points and flag F, so cutting at "|0|F|" leaves its four seats
    // "A|B|C|D". With '/' for '|', the first pair is the text before the second '/' and the second
    // pair the text after it, giving "Juego 1: A/B 120 a C/D 50, 2 puntos".
    const std::string g1 = games[0].substr(0, games[0].find("|0|F|"));
    std::string pairs = g1;
    std::replace(pairs.begin(), pairs.end(), '|', '/');
    EXPECT_EQ(firstLine(r.out),
              "Juego 1: " + pairs.substr(0, pairs.find('/', pairs.find('/') + 1)) + " 120 a "
                  + pairs.substr(pairs.find('/', pairs.find('/') + 1) + 1) + " 50, 2 puntos");
    EXPECT_NE(r.out.find("4 participantes, 1 de 3 juegos jugados"), std::string::npos) << r.out;
    EXPECT_EQ(tableRows("Juegos", kResultFields)[0], g1 + "|2|F|20|25");

    struct Refusal
    {
        std::vector<std::string> args;
        const char *complaint;
    };
    // Refused in turn: 90 tantos without --time, losers above winners, and game 4 when only games
    // 1 to 3 exist.
    const Refusal refusals[] = {
        {{"2", "90", "44"},
         "ERROR: La pareja ganadora debe tener mas de 100 tantos para dar por terminado el juego, "
         "a menos que el tiempo se haya agotado (--time).\n"},
        {{"2", "120", "130"},
         "ERROR: Los tantos que los perdedores ganaron no pueden ser mas que los de los "
         "ganadores.\n"},
        {{"4", "120", "50"}, "ERROR: El torneo No. 1 tiene los juegos del 1 al 3.\n"},
    };
    const auto before = folderSnapshot(m_club.path());
    for (const Refusal &k : refusals) {
        r = result(k.args);
        EXPECT_EQ(r.exitCode, 1) << k.complaint;
        EXPECT_EQ(r.err, k.complaint);
        EXPECT_TRUE(folderSnapshot(m_club.path()) == before) << k.complaint;
    }

    // By time, the second pair the winner, a Justina: a Doble doubled.
    r = result({"2", "90", "44", "--time", "--swap", "--justina"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string &g2 = games[1];
    // Skips i separators and returns the i-th field, so seat(0) is the first seat.
    const auto seat = [&g2](int i) {
        std::size_t from = 0;
        for (int k = 0; k < i; ++k)
            from = g2.find('|', from) + 1;
        return g2.substr(from, g2.find('|', from) - from);
    };
    EXPECT_EQ(tableRows("Juegos", kResultFields)[1],
              seat(2) + "|" + seat(3) + "|" + seat(0) + "|" + seat(1) + "|2|T|40|50");
    EXPECT_NE(r.out.find(", 2 puntos, Justina\n"), std::string::npos) << r.out;
    auto file = tournament::readTournamentFile(3);
    ASSERT_TRUE(file);
    // One pair of tantos per game in game order; the unplayed game 3 holds {0, 0}.
    EXPECT_EQ(file->tantos, (std::vector<tournament::GameTantos>{{120, 50}, {90, 44}, {0, 0}}));

    const auto stored = folderSnapshot(m_club.path());
    const auto s = run({"standings", m_club.path().string()});
    ASSERT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(firstLine(s.out),
              "Torneo No. 0001 del 15/03/2024: 4 participantes, 2 de 3 juegos "
              "jugados");
    // Game tax is twice the losers' stake minus the winners': 2 × (25 − 20) = 10 for game 1 plus 2
    // × (50 − 40) = 20 for game 2 gives 30.
    EXPECT_NE(s.out.find("Impuestos por juegos 30\n"), std::string::npos) << s.out;
    // The result output is the game line, then the header line, then the standings; standings must
    // print that same header and body after its own first line.
    EXPECT_EQ(s.out.substr(s.out.find('\n') + 1),
              r.out.substr(r.out.find('\n', r.out.find('\n') + 1) + 1));
    EXPECT_TRUE(folderSnapshot(m_club.path()) == stored);
}

TEST_F(AdminResults, NoTournamentAndMisuse)
{
    // With no open tournament both commands fail with status 1, unlike the usage errors below,
    // which exit with 2.
    auto r = run({"standings", m_club.path().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "ERROR: No hay ningun torneo abierto.\n");
    r = result({"1", "120", "50"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "ERROR: No hay ningun torneo abierto.\n");
    // A missing losers' tantos, tantos that are not a number, an unknown option and standings
    // without a folder.
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"tournament-result", m_club.path().string(), "1", "120"},
          std::vector<std::string>{"tournament-result", m_club.path().string(), "1", "x", "5"},
          std::vector<std::string>{
              "tournament-result", m_club.path().string(), "1", "120", "5", "--late"},
          std::vector<std::string>{"standings"}}) {
        r = run(bad);
        EXPECT_EQ(r.exitCode, 2) << bad.back();
        EXPECT_NE(r.err.find("(see --help)"), std::string::npos) << r.err;
    }
    // A folder that does not exist counts as misuse, status 2, not as a missing tournament.
    r = run({"standings", (m_club.path() / "nowhere").string()});
    EXPECT_EQ(r.exitCode, 2);
    const auto help = run({"--help"});
    EXPECT_NE(help.out.find("tournament-result DIR GAME TANTOS_W TANTOS_L"), std::string::npos);
    EXPECT_NE(help.out.find("standings DIR"), std::string::npos);
}

// Copies of the program entering results at once, each its own process and game, lose none:
// every game ends with its result and its tantos, the club has one row of each tax, the
// indexes are sound. A copy watching the tournament all along shows it at its next refresh.
TEST_F(AdminResults, CopiesEnteringResultsAtOnceLoseNone)
{
    // Eight players in two rounds give the 28 games; the watcher is opened before any result is
    // entered.
    ASSERT_NO_FATAL_FAILURE(generate("ANA,BETO,CARL,DORA,EDUA,FELI,GABY,HUGO", "2"));
    auto watcher = tournament::Control::open("0001", true);
    ASSERT_TRUE(watcher) << watcher.status().toString();
    const int games = 28;
    std::vector<ProcessResult> results(games);
    std::vector<std::thread> copies;
    for (int g = 0; g < games; ++g)
        copies.emplace_back([&, g] {
            results[std::size_t(g)]
                = result({std::to_string(g + 1), std::to_string(101 + g), std::to_string(g)});
        });
    for (std::thread &t : copies)
        t.join();
    for (int g = 0; g < games; ++g)
        EXPECT_EQ(results[std::size_t(g)].exitCode, 0) << g + 1 << results[std::size_t(g)].err;

    const auto rows = tableRows("Juegos", {"JSDT", "IMGA", "IMPE"});
    ASSERT_EQ(rows.size(), std::size_t(games));
    int tax = 0;
    for (int g = 0; g < games; ++g) {
        // The stored points pick the stakes by index points − 1, and each game adds 2 × (loser −
        // winner) to the expected tax; the club must show that total as a single Impuestos row.
        const int points = tournament::pointsFromTantos(101 + g, g);
        const int winner[] = {10, 20, 30}, loser[] = {15, 25, 45};
        EXPECT_EQ(rows[std::size_t(g)],
                  std::to_string(points) + "|" + std::to_string(winner[points - 1]) + "|"
                      + std::to_string(loser[points - 1]))
            << g + 1;
        tax += 2 * (loser[points - 1] - winner[points - 1]);
    }
    auto file = tournament::readTournamentFile(games);
    ASSERT_TRUE(file);
    for (int g = 0; g < games; ++g)
        EXPECT_EQ(file->tantos[std::size_t(g)], (tournament::GameTantos{101 + g, g})) << g + 1;
    EXPECT_EQ(tableRows("CtasClub", {"CONC", "INGR"}),
              (std::vector<std::string>{"Impuestos|" + std::to_string(tax), "ImpuestosTorneo|0"}));
    const auto verified = run({"verify", m_club.path().string()});
    EXPECT_EQ(verified.exitCode, 0) << verified.out;

    // The watcher's tally stays at its open-time value until refresh reports a change; the summed
    // games played must then count four players for each of the 28 games.
    EXPECT_EQ((*watcher)->tally().stakesTax, 0);
    auto changed = (*watcher)->refresh();
    ASSERT_TRUE(changed);
    EXPECT_TRUE(*changed);
    EXPECT_EQ((*watcher)->tally().stakesTax, tax);
    int played = 0;
    for (const auto &r : (*watcher)->DATPAR())
        played += r.played;
    EXPECT_EQ(played, 4 * games);
}

// The closing headless: a mode the window would not offer is refused and nothing changes;
// while another copy has the tournament's tables open the closing waits, saying so, and
// closes once they are free, naming the backup it took first; "restore" with that backup
// gives the folder back byte for byte, the tournament open again.
TEST_F(AdminResults, ClosedHeadlessAfterAnotherCopyLetsGoAndRestoredFromItsBackup)
{
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(generate("ANA,BETO,CARL,DORA"));
    ASSERT_EQ(result({"1", "120", "50"}).exitCode, 0);
    const std::string dir = m_club.path().string();
    const auto before = folderSnapshot(m_club.path());

    // With two games unplayed, mode complete is refused with the modes that remain; a missing or
    // unknown mode is misuse, status 2.
    auto r = run({"close-tournament", dir, "--mode", "complete"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "ERROR: Aun hay 2 partidos NO jugados: el torneo se cierra como reunion (--mode "
              "meeting) o se elimina (--mode erase).\n");
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"close-tournament", dir},
          std::vector<std::string>{"close-tournament", dir, "--mode", "all"}}) {
        r = run(bad);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("(see --help)"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(folderSnapshot(m_club.path()) == before);

    // Another copy watching the tournament: the closing waits for it.
    auto watcher = tournament::Control::open("0001", true);
    ASSERT_TRUE(watcher) << watcher.status().toString();
    ProcessResult closing;
    std::thread copy([&] { closing = run({"close-tournament", dir, "--mode", "meeting"}); });
    std::this_thread::sleep_for(std::chrono::seconds(7));
    EXPECT_TRUE(folderSnapshot(m_club.path()).count("Torneo.INI"));
    watcher->reset();
    store::CIERRA();
    copy.join();
    ASSERT_EQ(closing.exitCode, 0) << closing.err;
    EXPECT_NE(closing.err.find("esta siendo utilizado por otro usuario"), std::string::npos)
        << closing.err;
    const std::string closed = "Torneo No. 1 cerrado como reunion normal; respaldo previo: ";
    const std::size_t at = closing.out.find(closed);
    ASSERT_NE(at, std::string::npos) << closing.out;
    // The backup name is the 15 characters that follow the message.
    const std::string backup = closing.out.substr(at + closed.size(), 15);
    EXPECT_FALSE(tournament::tournamentIsOpen());
    // Closed as a meeting, only the played game remains as that date's single game, and no
    // tournament row is left.
    EXPECT_EQ(tableRows("Juegos", {"FECH", "JSDT"}), std::vector<std::string>{"20240315|2"});
    EXPECT_TRUE(tableRows("TorneosR", {"TORN"}).empty());
    EXPECT_EQ(run({"verify", dir}).exitCode, 0);

    r = run({"backups", dir});
    EXPECT_NE(r.out.find(backup), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Cierre del torneo No. 1"), std::string::npos) << r.out;
    r = run({"restore", dir, backup});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto restored = folderSnapshot(m_club.path());
    // Backups are dropped from the comparison because the closing added one; everything else must
    // match the folder as it was before, with the tournament open again.
    std::erase_if(restored, [](const auto &f) { return f.first.rfind("Respaldos/", 0) == 0; });
    EXPECT_TRUE(restored == before);
    EXPECT_TRUE(tournament::tournamentIsOpen());
    r = run({"standings", dir});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1 de 3 juegos jugados"), std::string::npos) << r.out;
}
