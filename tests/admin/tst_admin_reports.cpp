// `zarvendo-admin report`: the graphs written to PDF files without a display, read back by
// an independent reader (pdftotext, pdfinfo), and the complaints about a wrong command line.

#include "support/PdfText.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using testsupport::runProcess;

namespace {

// Each test gets a demo club with 3000 games. m_initials holds the first eight players other than
// "XXXX", and m_players holds the first three of them.
class AdminReports : public testing::Test
{
protected:
    void SetUp() override
    {
        // The demo data gives the graphs and the summary enough games to show.
        const auto made = runProcess({ZARVENDO_ADMIN, "demo", club(), "--games", "3000"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // The first three players after the catch-all "XXXX".
        const auto players = runProcess({ZARVENDO_ADMIN, "export", club(), "Jugador"});
        std::istringstream lines(players.out);
        std::string line;
        std::getline(lines, line); // heading
        // Reading stops after eight players or at the end of the output. The ASSERT below then
        // requires all eight.
        while (std::getline(lines, line) && m_initials.size() < 8) {
            // The line's first character is skipped and the initials run up to the next comma. For
            // a line "*JMP,..." this gives "JMP".
            const std::string initials = line.substr(1, line.find(',', 1) - 1);
            if (initials != "XXXX")
                m_initials.push_back(initials);
        }
        ASSERT_EQ(m_initials.size(), 8u);
        m_players.assign(m_initials.begin(), m_initials.begin() + 3);
    }
    std::string club() const { return (m_dir / "club").string(); }
    std::string pdf(const std::string &name) const { return (m_dir / name).string(); }
    static std::string pdfText(const std::string &file)
    {
        return testsupport::squeezedPdfText(file);
    }

    testsupport::TempDir m_dir;
    std::vector<std::string> m_players;
    std::vector<std::string> m_initials; // the first eight players
};

} // namespace

TEST_F(AdminReports, ThePerformanceGraphOfThePlayersNamed)
{
    const std::string file = pdf("desempeno.pdf");
    // --players takes the initials joined by commas, with no spaces.
    const std::string list = m_players[0] + "," + m_players[1] + "," + m_players[2];
    const auto r = runProcess(
        {ZARVENDO_ADMIN, "report", club(), "performance", "--players", list, "--pdf", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The tool reports the file it wrote on standard output.
    EXPECT_NE(r.out.find("Reporte guardado en " + file), std::string::npos);
    const std::string text = pdfText(file);
    EXPECT_NE(text.find("Desempeño en las ultimas "), std::string::npos) << text;
    EXPECT_NE(text.find("-Fecha:- Gan1 Gan2 Per1 Per2 Pts"), std::string::npos);
    for (const std::string &p : m_players)
        EXPECT_NE(text.find(p), std::string::npos) << p;
    const auto info = runProcess({"/usr/bin/pdfinfo", file});
    EXPECT_NE(info.out.find("Desempeño en las ultimas "), std::string::npos);
    // pdfinfo shows the title and the creator, plus the page size in points. 792 x 612 is 11 by
    // 8.5 inches at 72 points per inch, which is Letter turned on its side.
    EXPECT_NE(info.out.find("Creator:         Zarvendo 04.00"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("792 x 612"), std::string::npos) << info.out; // Letter, landscape
    // pdffonts must list LiberationMono among the document's fonts.
    EXPECT_NE(runProcess({"/usr/bin/pdffonts", file}).out.find("LiberationMono"),
              std::string::npos);
}

TEST_F(AdminReports, TheClubAccountsGraph)
{
    const std::string file = pdf("cuentas.pdf");
    const auto r = runProcess({ZARVENDO_ADMIN, "report", club(), "accounts", "--pdf", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = pdfText(file);
    EXPECT_NE(text.find("Saldos en las Cuentas del Club"), std::string::npos) << text;
    // The column headings of the accounts table.
    EXPECT_NE(text.find("-Fecha:- ---Concepto:--- Canti Import -Saldo-"), std::string::npos);
    EXPECT_NE(text.find("Impuestos"), std::string::npos);
}

TEST_F(AdminReports, TheSummaryByPlayerAndPairOfThePlayersNamed)
{
    const std::string file = pdf("resumen.pdf");
    const std::string list = m_players[0] + "," + m_players[1] + "," + m_players[2];
    const auto r = runProcess(
        {ZARVENDO_ADMIN, "report", club(), "summary", "--players", list, "--pdf", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Reporte guardado en " + file), std::string::npos);
    const std::string text = pdfText(file);
    EXPECT_NE(text.find("RESUMEN DEL DESEMPEÑO POR JUGADOR Y PAREJA"), std::string::npos) << text;
    EXPECT_NE(text.find("Pag.: 1"), std::string::npos);
    // Two column groups share each line of the summary.
    EXPECT_NE(text.find("Con: JueJug %JG PtsDes Con: JueJug %JG PtsDes"), std::string::npos);
    for (const std::string &p : m_players)
        EXPECT_NE(text.find("Estadisticas de: " + p + " "), std::string::npos) << p;
    const auto info = runProcess({"/usr/bin/pdfinfo", file});
    // 612 x 792 is Letter upright.
    EXPECT_NE(info.out.find("612 x 792"), std::string::npos) << info.out; // Letter, portrait
}

// The open tournament's report: generated and one result entered by the admin tool, then
// written as its print preview shows it, changing nothing in the tables.
TEST_F(AdminReports, TheReportOfTheOpenTournament)
{
    std::string list;
    // All eight initials are joined with commas; only the first has no comma before it.
    for (const std::string &p : m_initials)
        list += (list.empty() ? "" : ",") + p;
    // The tournament gets a fixed date and seed, and all eight players.
    const auto made = runProcess({ZARVENDO_ADMIN,
                                  "tournament",
                                  club(),
                                  "--date",
                                  "06/01/2040",
                                  "--players",
                                  list,
                                  "--seed",
                                  "3"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Enters the scores 120 and 40 for game 1; the report must show them.
    const auto played = runProcess({ZARVENDO_ADMIN, "tournament-result", club(), "1", "120", "40"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    // The Juegos export is taken before the report and compared after it, which shows that the
    // report writes nothing to the table.
    const auto before = runProcess({ZARVENDO_ADMIN, "export", club(), "Juegos"});

    const std::string file = pdf("torneo.pdf");
    const auto r = runProcess({ZARVENDO_ADMIN, "report", club(), "tournament", "--pdf", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Reporte guardado en " + file), std::string::npos);
    EXPECT_EQ(runProcess({ZARVENDO_ADMIN, "export", club(), "Juegos"}).out, before.out);
    const std::string text = pdfText(file);
    for (const std::string expected : {"Torneo de Vododi No.: ",
                                       "Cuotas por juego:",
                                       "Inscripcion y Premios del Torneo:",
                                       "Juegos del torneo:",
                                       "Cuentas de los participantes en este torneo:",
                                       "Inicio Jue01 Jue02 Jue03 Jue04 Jue05 Jue06 Jue07"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    for (const std::string &p : m_initials)
        EXPECT_NE(text.find(p), std::string::npos) << p;
    // The text is squeezed again before looking for game 1's row.
    EXPECT_NE(testsupport::squeezed(text).find(" 2 120 40 "), std::string::npos); // game 1
    const auto info = runProcess({"/usr/bin/pdfinfo", file});
    EXPECT_NE(info.out.find("Reporte del torneo No. "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("612 x 792"), std::string::npos) << info.out; // Letter, portrait
}

TEST_F(AdminReports, AWrongCommandLineIsRefusedWithAReason)
{
    struct Case
    {
        std::vector<std::string> args;
        int exit;
        std::string says;
    } cases[] = {
        {{"report", club(), "performance", "--players", "QQQ", "--pdf", pdf("x.pdf")},
         1,
         "no hay ningun jugador con las iniciales QQQ"},
        {{"report", club(), "performance", "--pdf", pdf("x.pdf")}, 2, "--players"},
        {{"report", club(), "summary", "--pdf", pdf("x.pdf")}, 2, "--players"},
        {{"report", club(), "summary", "--players", "ZZZ", "--pdf", pdf("x.pdf")},
         1,
         "no hay ningun jugador con las iniciales ZZZ"},
        {{"report", club(), "accounts"}, 2, "--pdf"},
        {{"report", club(), "ventas", "--pdf", pdf("x.pdf")}, 2, "unknown report"},
        {{"report", club(), "accounts", "--players", "A", "--pdf", pdf("x.pdf")},
         2,
         "does not take"},
        {{"report", pdf("no-such-folder"), "accounts", "--pdf", pdf("x.pdf")}, 1, "no folder"},
        {{"report", club(), "accounts", "--pdf", pdf("none/x.pdf")}, 1, "x.pdf"},
        {{"report", club(), "tournament", "--pdf", pdf("x.pdf")},
         1,
         "No hay ningun torneo abierto"},
        {{"report", club(), "tournament", "--players", "A", "--pdf", pdf("x.pdf")},
         2,
         "does not take"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = {ZARVENDO_ADMIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = runProcess(argv);
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // No case may leave x.pdf behind, including those refused with status 1.
    EXPECT_FALSE(std::filesystem::exists(pdf("x.pdf")));
}
