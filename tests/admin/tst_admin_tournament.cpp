// zarvendo-admin tournament: a tournament defined and generated headless through the
// definition's own checks and generation, printed; each refusal says why and writes nothing.

#include "core/Session.h"
#include "meeting/Stakes.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "tournament/Definition.h"
#include "tournament/TournamentData.h"
#include "tournament/TournamentFile.h"

#include <gtest/gtest.h>

using namespace testsupport;
using core::Date;

namespace {

class AdminTournament : public testing::Test
{
protected:
    void SetUp() override { makeClub(m_club); }
    void TearDown() override { store::CIERRA(); }

    static void makeClub(const TempDir &club)
    {
        ASSERT_TRUE(store::createBlankInstallation(club.path().string(), {}));
        core::Session::instance().setInstallationFolder(club.path().string());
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
        args.insert(args.begin(), {ZARVENDO_ADMIN, "tournament", club.path().string()});
        return runProcess(args);
    }

    TempDir m_club;
};

const std::vector<std::string> kGameFields = {"FECH", "JUG1", "JUG2", "JUG3", "JUG4", "JSDT"};

} // namespace

// Eight players in two rounds: 28 games on the date, the tournament with the fees of the last
// one, the participants in the order given, "Torneo.INI"; the same seed gives the same seats
// in another club, another seed others.
TEST_F(AdminTournament, DefinesAndGenerates)
{
    ASSERT_TRUE(
        addTournament(4, Date::fromYmd(2023, 1, 7), 8, {{"ANA", 2}}, 100, {50, 30, 10, 10}));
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

    const auto games = tableRows("Juegos", kGameFields);
    ASSERT_EQ(games.size(), 28u);
    EXPECT_EQ(
        tableRows("TorneosR", {"TORN", "FECH", "INSC", "PRE1", "PRE2", "PRE3", "IMPU", "NPAR"})
            .back(),
        "5|20240315|100|50|30|10|10|8");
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
    for (const char *seed : {"7", "8"}) {
        TempDir club;
        makeClub(club);
        std::vector<std::string> again = args;
        again.back() = seed;
        const auto o = admin(club, again);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        others.push_back(tableRows("Juegos", kGameFields));
    }
    EXPECT_EQ(others[0], games);
    EXPECT_NE(others[1], games);
}

// Each refusal names its reason, ends with status 1 and leaves the folder as it was.
TEST_F(AdminTournament, RefusalsWriteNothing)
{
    ASSERT_TRUE(addGame(Date::fromYmd(2024, 3, 8), {"ANA", "BETO", "CARL", "DORA"}));
    struct Case
    {
        std::vector<std::string> args;
        const char *complaint;
    };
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
