// A player whose initials and name hold letters of two bytes ("TOÑO", "Antonio Peña Núñez":
// one byte each in the tables, two in the program's text) through every place that cuts or pads
// text to a width: the tables' four-character fields, the player selection and the reports of
// the chosen players, the games list and its export, face to face, the game sheets, the rating
// explanation, a long tournament (its control, display, report and sheets) and the admin tool's
// commands and columns. Counted in bytes, TOÑO came out as "TOÑ" and vanished from them.

#include "ReportTesting.h"
#include "club/RatingExplanation.h"
#include "core/Text.h"
#include "meeting/Selection.h"
#include "meeting/Text.h"
#include "reports/GameSheets.h"
#include "reports/GamesList.h"
#include "reports/Graphs.h"
#include "reports/HeadToHead.h"
#include "reports/Summary.h"
#include "reports/TournamentReport.h"
#include "store/TableAccess.h"
#include "support/IndependentReader.h"
#include "support/PdfText.h"
#include "support/TempDir.h"
#include "tournament/Control.h"
#include "tournament/Scoreboard.h"
#include "tournament/TournamentData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

using core::Date;
using namespace testsupport;

namespace {

// Registered before any test runs, so the GUI environment is up when pages and graphs are built.
const auto *const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Later than every imported game and taken as the club's current date, so all four games fall
// before it.
const Date kToday = Date::fromYmd(2024, 3, 22);
// Holds three letters that are one byte each in the tables and two each in the program's text. It
// is the key used to find TOÑO's row by full name.
const char kName[] = "Antonio Peña Núñez";

// A place where the player's initials show, and what it shows of them.
struct Place
{
    const char *name;
    std::function<std::string()> shown;
    // Checked by substring search, so the place may show more around it.
    std::string expected; // a part of what it shows
};

std::string joined(const QStringList &rows)
{
    return rows.join('\n').toStdString();
}

class EnyeInitials : public testing::Test
{
protected:
    // TOÑO (short key Ñ) and three others; four games of three meetings brought by the admin tool,
    // the first with the initials typed in lower case:
    //   01/03: TOÑO ANA beat BETO CARL (2 points); BETO CARL beat TOÑO ANA (1)
    //   08/03: TOÑO BETO beat ANA CARL (3)
    //   15/03: ANA TOÑO beat CARL BETO (1, Justina)
    void SetUp() override
    {
        ASSERT_TRUE(startClub(m_dir.path(), kToday));
        // The club name stored in the session, which reports print in their heading.
        core::Session::instance().EMPRESA[0] = "Club de prueba";
        // TOÑO is the only player given a short key, rated 520 against the others' 500.
        ASSERT_TRUE(addPlayer("TOÑO", kName, 520, "Ñ"));
        for (const char *initials : {"ANA", "BETO", "CARL"})
            ASSERT_TRUE(addPlayer(initials, initials, 500));
        const std::string games = (m_dir / "juegos.csv").string();
        // Each line is a date, the two winners, the two losers, the points and the Justina flag.
        // The first line spells the initials in lower case, so the import must bring them to TOÑO
        // for the four games to count together.
        std::ofstream(games) << "01/03/2024,toño,ANA,BETO,CARL,2,N\n"
                                "01/03/2024,BETO,CARL,TOÑO,ANA,1,N\n"
                                "08/03/2024,TOÑO,BETO,ANA,CARL,3,N\n"
                                "15/03/2024,ANA,TOÑO,CARL,BETO,1,S\n";
        // The import is run as a separate process on the club folder, the same way a user would
        // run it.
        ASSERT_EQ(admin({"import-games", folder(), games}).exitCode, 0);
    }
    // Closes the tables after each test, before the temporary folder goes away.
    void TearDown() override { store::CIERRA(); }

    std::string folder() const { return m_dir.path().string(); }

    ProcessResult admin(std::vector<std::string> arguments)
    {
        // The admin tool's path goes first, as the program to run.
        arguments.insert(arguments.begin(), ZARVENDO_ADMIN);
        ProcessResult r = runProcess(arguments);
        // EXPECT rather than ASSERT, so a failed run still hands back its output for the place to
        // show.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r;
    }

    meeting::SelectionRow chosen()
    {
        auto rows = meeting::selectionRows(Date());
        EXPECT_TRUE(rows) << rows.status().toString();
        // When the selection fails, the loop runs over an empty list and reaches the failure
        // below.
        for (const meeting::SelectionRow &r : rows ? *rows : std::vector<meeting::SelectionRow>())
            if (meeting::trimmed(r.name) == kName)
                return r;
        // The default row returned here makes every place built on it miss its expected text as
        // well.
        ADD_FAILURE() << "TOÑO is not in the selection";
        return {};
    }

    std::string pdfOf(const std::vector<std::string> &command, const std::string &file)
    {
        std::vector<std::string> arguments = command;
        // The PDF is written into the test folder under the given file name.
        arguments.insert(arguments.end(), {"--pdf", (m_dir / file).string()});
        admin(arguments);
        // The expected texts use single spaces where the graph's own lines have two, so the text
        // compared here has its runs of spaces collapsed.
        return squeezedPdfText((m_dir / file).string());
    }

    static void expectShown(const Place &place)
    {
        // Every failure inside is tagged with the place's name.
        SCOPED_TRACE(place.name);
        const std::string shown = place.shown();
        EXPECT_NE(shown.find(place.expected), std::string::npos) << shown;
    }

    TempDir m_dir;
};

} // namespace

TEST_F(EnyeInitials, StayWholeInTheTablesTheMeetingReportsAndTheAdminTool)
{
    // The places are checked one by one, so each failure names where TOÑO was cut or misaligned.
    const Place places[] = {
        {"the players' table, read by an independent reader",
         [&] { return joined(readTable(m_dir.path(), "JUGADOR.DBF")); },
         std::string("TOÑO|") + kName + "|"},
        {"the games' seats, read by an independent reader",
         [&] { return joined(readTable(m_dir.path(), "JUEGOS.DBF")); },
         "|ANA|TOÑO|CARL|BETO|"},
        {"the ratings, read by an independent reader",
         [&] { return joined(readTable(m_dir.path(), "RATINGS.DBF")); },
         "TOÑO|20240315"},
        {"the player selection", [&] { return chosen().initials; }, "TOÑO"},
        {"the summary by player and pair",
         [&] {
             // The summary is built from the same selection row a user would pick.
             auto summary = reports::playerSummary({chosen()});
             EXPECT_TRUE(summary) << summary.status().toString();
             if (!summary || summary->players.empty())
                 return std::string();
             const reports::PlayerSummary &p = summary->players[0];
             std::string partners;
             for (const reports::PartnerEntry &e : p.entries)
                 partners += " " + e.partner + "=" + std::to_string(e.played);
             return p.initials + ": " + std::to_string(p.played) + " played," + partners;
         },
         "TOÑO: 4 played, BETO=1 ANA =3"}, // BETO first: the 3 points they won
        {"the performance graph",
         [&] {
             // One value per meeting with TOÑO (01, 08 and 15 March), and the text lines pad each
             // seat to four characters.
             auto graph = reports::performanceGraph({chosen()});
             EXPECT_TRUE(graph) << graph.status().toString();
             if (!graph)
                 return std::string();
             int values = 0;
             for (const auto &row : graph->values)
                 values += row.at(0).has_value() ? 1 : 0;
             std::string lines;
             for (const std::string &line : graph->textLines)
                 lines += line + "\n";
             return graph->seriesNames.at(0) + ": " + std::to_string(values) + " values\n" + lines;
         },
         "TOÑO: 3 values\n-Fecha:- Gan1 Gan2 Per1 Per2 Pts\n15/03/24 ANA  TOÑO CARL BETO  1\n"},
        {"the games list and its export",
         [&] {
             auto list = reports::GamesList::open();
             EXPECT_TRUE(list) << list.status().toString();
             if (!list)
                 return std::string();
             reports::GamesFilter filter;
             // The player is matched by prefix instead of by the full initials. The expected text
             // then shows that the name found is the whole TOÑO.
             for (const std::string &player : (*list)->players())
                 if (player.starts_with("TO"))
                     filter.player = player;
             // The CSV starts with the newest game. TOÑO's 4 played, 3 won and 1 lost follow the
             // points.
             EXPECT_TRUE((*list)->rebuild(filter));
             std::ostringstream csv;
             (*list)->writeCsv(csv);
             return filter.player + "\n" + csv.str();
         },
         "TOÑO\nFechaJuego,Gana1,Gana2,Perd1,Perd2,Pts,JuegJuga,JueGana,JuePerd,JueSenc,SencGan,"
         "SencPer,JueDobl,DoblGan,DoblPer,JueZapa,ZapaGan,ZapaPer\n15/03/2024,ANA,TOÑO,CARL,BETO,1,"
         "4,3,1,"},
        {"face to face",
         [&] {
             // Compared against "ANA " padded to four characters, as the players' seats are
             // stored.
             auto h = reports::headToHead("TOÑO", "ANA ", Date::fromYmd(2024, 1, 1), kToday);
             EXPECT_TRUE(h) << h.status().toString();
             if (!h || h->games.empty())
                 return std::string();
             return reports::headToHeadFiguresLines(*h).at(0).toStdString() + "\n"
                    + reports::headToHeadGameLine(h->games.front()).toStdString();
         },
         // Together: 3 games, 2 won, 1 lost, 3 points won, 1 lost, 20 - 15 + 2 x 10 each.
         "Juntos (TOÑO y ANA)           3        2        1        3        1       25\n"
         "15/03/2024 ANA  TOÑO CARL BETO   1   Si     20     30  Juntos"},
        {"the game sheets' columns of the players with a short key",
         [&] {
             // Only players with a short key get a column, so TOÑO's must be the one shown whole.
             auto sheets = reports::meetingSheets(1);
             EXPECT_TRUE(sheets) << sheets.status().toString();
             std::string columns;
             for (const std::string &c : sheets ? sheets->columns : std::vector<std::string>())
                 columns += "[" + c + "]";
             return columns;
         },
         "[TOÑO]"},
        {"the rating explanation",
         [&] {
             // On 15 March TOÑO played one game, and the meetings of 01 and 08 March come before
             // it.
             auto e = club::explainRating("TOÑO", Date::fromYmd(2024, 3, 15));
             EXPECT_TRUE(e) << e.status().toString();
             if (!e)
                 return std::string();
             return e->initials + ": " + std::to_string(e->games.size()) + " game, "
                    + std::to_string(e->earlier.size()) + " meetings before, "
                    + (e->storedRating ? "stored" : "none stored");
         },
         "TOÑO: 1 game, 2 meetings before, stored"},
        {"the admin tool's export",
         [&] {
             // The Jugador table exported as CSV on standard output.
             return admin({"export", folder(), "Jugador"}).out;
         },
         std::string(",TOÑO,") + kName + ","},
        {"the admin tool's summary, initials typed in lower case",
         [&] {
             // Initials typed in lower case must still find TOÑO.
             return pdfOf({"report", folder(), "summary", "--players", "toño"}, "r.pdf");
         },
         kName},
        {"the admin tool's performance graph",
         [&] {
             return pdfOf({"report", folder(), "performance", "--players", "toño"}, "g.pdf");
         },
         "15/03/24 ANA TOÑO CARL BETO 1"},
    };
    for (const Place &place : places)
        expectShown(place);
}

// The tournament defined by the admin tool with the initials in lower case, and one result:
// the four-character fields of its tables, its control, the display, the report, the sheets,
// and the admin tool's columns, counted in characters.
TEST_F(EnyeInitials, StayWholeInALongTournament)
{
    // The participants are given in lower case, as in the import.
    const ProcessResult defined = admin(
        {"tournament", folder(), "--date", kToday.display(), "--players", "toño,ANA,BETO,CARL"});
    admin({"tournament-result", folder(), "1", "120", "50"});
    // Returns the number of the first game with a TOÑO seat, or 0 when there is none. It works on
    // any game list that has players and a number.
    const auto withTono = [](const auto &games) {
        for (const auto &g : games)
            for (const std::string &seat : g.players)
                if (seat == "TOÑO")
                    return g.number;
        return 0;
    };
    const Place places[] = {
        {"the admin tool's definition", [&] { return defined.out; }, " 1  TOÑO  "},
        {"the participants' table, read by an independent reader",
         [&] { return joined(readTable(m_dir.path(), "TORPARTI.DBF")); },
         "|TOÑO|"},
        {"the control's standings",
         [&] {
             auto c = tournament::Control::open("0001", true);
             EXPECT_TRUE(c) << c.status().toString();
             if (!c)
                 return std::string();
             // Matched by full name, so a cut set of initials still finds the row and shows up in
             // the result.
             for (const tournament::Standing &r : (*c)->DATPAR())
                 if (meeting::trimmed(r.name) == kName)
                     return "[" + r.initials + "] " + std::to_string(r.played) + " played";
             return std::string();
         },
         "[TOÑO] 1 played"},
        {"the display's standings and games in play",
         [&] {
             tournament::Scoreboard board;
             // The view is filled only after polling the tournament's tables.
             board.poll();
             const tournament::ScoreboardView &v = board.view();
             std::string shown;
             for (const tournament::Standing &r : v.standings)
                 if (r.initials == "TOÑO")
                     shown += r.initials + " " + std::to_string(r.played) + " played, ";
             return shown + "in play " + std::to_string(withTono(v.inPlay));
         },
         "TOÑO 1 played, in play 2"},
        {"the tournament's report",
         [&] {
             auto c = tournament::Control::open("0001", true);
             EXPECT_TRUE(c) << c.status().toString();
             // A failed open passes its status into the report's result, so the check below
             // reports it.
             auto report = c ? reports::tournamentReport(**c)
                             : core::Result<reports::TournamentReport>(c.status());
             EXPECT_TRUE(report) << report.status().toString();
             if (!report)
                 return std::string();
             reports::DrawingLog log;
             // Rendered at 50 dpi; only the drawn texts matter here.
             reports::renderPages(reports::TournamentReportPage(*report), 50, &log);
             std::string shown;
             for (const std::string &text : texts(log))
                 shown += "[" + text + "]";
             return shown;
         },
         "[TOÑO]"},
        {"the tournament's sheets",
         [&] {
             auto sheets = reports::tournamentSheets();
             EXPECT_TRUE(sheets) << sheets.status().toString();
             std::string seats;
             if (sheets)
                 for (const std::string &s : sheets->games.at(0).seats)
                     seats += "[" + s + "]";
             return seats;
         },
         "[TOÑO]"},
    };
    for (const Place &place : places)
        expectShown(place);

    // The admin tool's standings: TOÑO's line as wide as the others', counted in characters.
    std::istringstream standings(admin({"standings", folder()}).out);
    std::string line;
    std::vector<std::size_t> widths;
    bool tono = false;
    while (std::getline(standings, line))
        if (line.size() > 4 && line[0] == ' ' && line[2] >= '1' && line[2] <= '4') {
            // Widths are counted in characters. Counted in bytes, TOÑO's line would come out 4
            // wider: one for the Ñ of the initials and three for the name's ñ, ú and ñ.
            widths.push_back(core::textWidth(line));
            // Four spaces after the name show that its padding was also counted in characters.
            tono = tono || line.find(std::string(" TOÑO ") + kName + "    ") != std::string::npos;
        }
    EXPECT_TRUE(tono);
    ASSERT_EQ(widths.size(), 4u);
    // All four rows must have the same width in characters.
    EXPECT_EQ(std::count(widths.begin(), widths.end(), widths[0]), 4);
}
