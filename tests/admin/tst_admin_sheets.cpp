// `zarvendo-admin print-sheets`: the game sheets written to a PDF file without a display, read
// back by an independent reader (pdftotext, pdfinfo); blank meeting forms and the forms of a
// tournament the admin tool generated; the complaints about a wrong command line.

#include "support/PdfText.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using testsupport::runProcess;

namespace {

// Each test gets a demo club with 300 games.
class AdminSheets : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto made = runProcess({ZARVENDO_ADMIN, "demo", club(), "--games", "300"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    std::string club() const { return (m_dir / "club").string(); }
    std::string pdf(const std::string &name) const { return (m_dir / name).string(); }
    static std::string pdfText(const std::string &file)
    {
        return testsupport::squeezedPdfText(file);
    }
    // Returns pdfinfo's page-count line with its spacing squeezed, for example "Pages: 4". It
    // returns "" when there is no such line, as for a file that does not exist.
    static std::string pages(const std::string &file)
    {
        const auto r = runProcess({"/usr/bin/pdfinfo", file});
        const std::size_t at = r.out.find("Pages:");
        return at == std::string::npos
                   ? ""
                   : testsupport::squeezed(r.out.substr(at, r.out.find('\n', at) - at));
    }
    // The first `count` players of the club other than the catch-all "XXXX".
    std::vector<std::string> players(std::size_t count) const
    {
        const auto exported = runProcess({ZARVENDO_ADMIN, "export", club(), "Jugador"});
        std::istringstream lines(exported.out);
        std::string line;
        std::getline(lines, line); // heading
        std::vector<std::string> out;
        while (std::getline(lines, line) && out.size() < count) {
            // The initials are parsed the same way as in AdminReports: the first character is
            // skipped and the text runs to the next comma.
            const std::string initials = line.substr(1, line.find(',', 1) - 1);
            if (initials != "XXXX")
                out.push_back(initials);
        }
        return out;
    }

    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(AdminSheets, BlankMeetingFormsFrontsThenBacks)
{
    const std::string file = pdf("hojas.pdf");
    const auto r
        = runProcess({ZARVENDO_ADMIN, "print-sheets", club(), "--pdf", file, "--sheets", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Hojas guardadas en " + file), std::string::npos) << r.out;
    // Two sheets give four pages, two fronts and two backs.
    EXPECT_EQ(pages(file), "Pages: 4");
    const std::string text = pdfText(file);
    EXPECT_NE(text.find("01 02 03 04 05 06"), std::string::npos) << text;
    EXPECT_NE(text.find("07 08 09 10 11 12"), std::string::npos);
    EXPECT_NE(text.find("Tarifas por persona segun tipo de juegos"), std::string::npos);
    // The blank form leaves the date and the sheet number empty.
    EXPECT_NE(text.find("Fecha: / / Hoja: /"), std::string::npos);
    EXPECT_NE(text.find("Juego Ganad Perded TotImp"), std::string::npos);
    // The front's game numbers come before the back's fee text, so the fronts are printed before
    // the backs.
    EXPECT_LT(text.find("01 02 03"), text.find("Tarifas"));
    EXPECT_NE(runProcess({"/usr/bin/pdfinfo", file}).out.find("Hojas para jugadas de domino"),
              std::string::npos);
}

// Eight participants play at two tables: one sheet, a form per table.
TEST_F(AdminSheets, TheFormsOfTheOpenTournament)
{
    const std::vector<std::string> eight = players(8);
    ASSERT_EQ(eight.size(), 8u);
    std::string list;
    for (const std::string &p : eight)
        list += (list.empty() ? "" : ",") + p;
    // The date is read day first: 01/06/2030 appears on the forms as 01/Jun/30.
    const auto made = runProcess({ZARVENDO_ADMIN,
                                  "tournament",
                                  club(),
                                  "--date",
                                  "01/06/2030",
                                  "--players",
                                  list,
                                  "--seed",
                                  "4"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string file = pdf("torneo.pdf");
    const auto r
        = runProcess({ZARVENDO_ADMIN, "print-sheets", club(), "--pdf", file, "--tournament"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The two tables give two pages, marked "Hoja: 1/2" and "Hoja: 2/2".
    EXPECT_EQ(pages(file), "Pages: 2");
    const std::string text = pdfText(file);
    for (const char *expected : {"Fecha: 01/Jun/30 Hoja: 1/2",
                                 "Fecha: 01/Jun/30 Hoja: 2/2",
                                 "Torneo: 0001 Mesa: 1",
                                 "Torneo: 0001 Mesa: 2"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    for (const std::string &p : eight)
        EXPECT_NE(text.find(p), std::string::npos) << p;
}

TEST_F(AdminSheets, Complaints)
{
    const std::string file = pdf("nada.pdf");
    // Before any tournament exists, --tournament fails with status 1 because TORNEO.INI is
    // missing.
    const auto none
        = runProcess({ZARVENDO_ADMIN, "print-sheets", club(), "--pdf", file, "--tournament"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(
        none.err.find("No existe el archivo TORNEO.INI que contiene la informacion del torneo"),
        std::string::npos)
        << none.err;
    // Each of these is a usage error with status 2: 0 or 100 sheets, --sheets together with
    // --tournament, no --pdf, and the unknown --copies.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--pdf", file, "--sheets", "0"},
          {"--pdf", file, "--sheets", "100"},
          {"--pdf", file, "--sheets", "2", "--tournament"},
          {"--sheets", "2"},
          {"--pdf", file, "--copies", "2"}}) {
        std::vector<std::string> command = {ZARVENDO_ADMIN, "print-sheets", club()};
        command.insert(command.end(), args.begin(), args.end());
        const auto r = runProcess(command);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_NE(r.err.find("see --help"), std::string::npos) << r.err;
    }
    // None of the refused runs may have written the file.
    EXPECT_FALSE(std::filesystem::exists(file));
}
