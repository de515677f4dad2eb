// The start-up check and the rebuild on real tables: the messages, the missing-index path,
// packing, the tags, the ratings and balances, the exclusive opens that wait for another
// copy, and the admin tool's verifier afterwards.

#include "club/Rebuild.h"
#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/CapturedMessages.h"
#include "support/ChildProcess.h"
#include "support/FakeClock.h"
#include "support/Process.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <variant>

using namespace store;
using namespace club;
namespace fs = std::filesystem;

namespace {

// Last message of every successful rebuild; each scripted run that ends in Rebuilt expects it as
// an IN message after any earlier ones.
const std::string kDone = "Procedimiento de reordenacion\r\nTERMINADO";

using Value = std::variant<std::string, double, Date>;

// Appends one row through the access layer; `deleted` marks it.
void append(const char *table,
            const std::vector<std::pair<const char *, Value>> &fields,
            bool deleted = false)
{
    // Each call opens and closes the table itself, so rows can be appended before RESTAURAR runs
    // with nothing left open. An ASSERT failure here returns only from append, and the calling
    // test carries on.
    auto alias = ABREARCHIVO(table);
    ASSERT_TRUE(alias.isOk()) << alias.status().toString();
    Table &t = *area(*alias);
    ASSERT_TRUE(LOCKR(1, 0, *alias));
    ASSERT_TRUE(LOCKR(1, -1, *alias));
    for (const auto &[name, value] : fields) {
        // fieldIndex gives a negative value for a name the table lacks, which fails the row here
        // rather than writing to a wrong column.
        const int f = t.fieldIndex(name);
        ASSERT_GE(f, 0) << name;
        Status st;
        // The variant's alternative picks the setter: a string, a double or a Date.
        if (auto *s = std::get_if<std::string>(&value))
            st = t.setString(f, *s);
        else if (auto *d = std::get_if<double>(&value))
            st = t.setNumber(f, *d);
        else
            st = t.setDate(f, std::get<Date>(value));
        ASSERT_TRUE(st) << st.toString();
    }
    // The row is marked after its fields are set, so a deleted row still holds full data until the
    // rebuild packs it away.
    if (deleted) {
        ASSERT_TRUE(t.deleteRecord());
    }
    ASSERT_TRUE(LOCKR(0, -1, *alias));
    CIERRA(*alias);
}

// Meetings are a week apart: day(1) is the base date and day(3) falls 14 days after it.
Date day(int n)
{
    return Date::fromYmd(2010, 3, 5).addDays(7 * (n - 1));
}

// Everything the rebuild shows, as the dialog would.
struct Recorder : RebuildProgress
{
    // shown is true only while work runs, so indexText can check that its text arrives inside the
    // dialog; runs counts how many times the dialog opened.
    void run(const std::function<void()> &work) override
    {
        ++runs;
        shown = true;
        work();
        shown = false;
    }
    void indexText(const std::string &t) override
    {
        EXPECT_TRUE(shown);
        indexTexts.push_back(t);
    }
    // Done may never fall. The last total and done are kept so a test can see where the meter
    // stopped.
    void indexMeter(std::uint64_t done, std::uint64_t total) override
    {
        EXPECT_GE(done, indexDone);
        indexDone = done;
        indexTotal = total;
    }
    // Frames must lie in 0..10. pictures counts those that have a picture, which by the last test
    // are frames 2 through 9.
    void animationFrame(int frame) override
    {
        EXPECT_GE(frame, 0);
        EXPECT_LE(frame, 10);
        if (!framePicture(frame).empty())
            ++pictures;
    }
    void ratingsText(const std::string &t) override { ratingsTexts.push_back(t); }
    void ratingsDetail(const std::string &t) override { details.push_back(t); }
    // Unlike the index meter, ratings progress must also never pass its total.
    void ratingsMeter(std::uint64_t done, std::uint64_t total) override
    {
        EXPECT_GE(done, ratingsDone);
        EXPECT_LE(done, total);
        ratingsDone = done;
        ratingsTotal = total;
    }
    void beep() override { ++beeps; }
    void tone(int hz, int ticks) override { tones.push_back({hz, ticks}); }

    int runs = 0;
    bool shown = false;
    std::vector<std::string> indexTexts, ratingsTexts, details;
    std::uint64_t indexDone = 0, indexTotal = 0, ratingsDone = 0, ratingsTotal = 0;
    int pictures = 0;
    int beeps = 0;
    std::vector<std::pair<int, int>> tones;
};

// Reports every support file as present, so the library check adds no warning or beep to the
// scripted messages.
RebuildOptions everySupportFile()
{
    RebuildOptions o;
    o.supportFilePresent = [](const std::string &) { return true; };
    return o;
}

class Rebuild : public testing::Test
{
protected:
    // Each test starts from a blank installation in its own temporary folder. FINORM starts true
    // so a test can see it turned false, and closing the main window only sets a flag.
    void SetUp() override
    {
        ASSERT_TRUE(createBlankInstallation(m_dir.path().string(), {}));
        core::Session::instance().setInstallationFolder(m_dir.path().string());
        core::Session::instance().FINORM = true;
        core::Session::instance().closeMainWindow = [this] { m_windowClosed = true; };
    }
    // Resets the shared session so the next test does not inherit open tables, aliases or a
    // callback that captures this fixture after it is gone.
    void TearDown() override
    {
        CIERRA();
        core::Session::instance().closeMainWindow = nullptr;
        core::Session::instance().aliases.clear();
        core::Session::instance().FINORM = true;
    }

    // Five players (two of them deleted), three meetings, club rows out of date order.
    void layDownAClub()
    {
        // Indexes 4 and 6, EMMA and GUS, are appended deleted; FELI stays and plays two games.
        const char *players[] = {"ANA", "BETO", "CARL", "DORA", "EMMA", "FELI", "GUS"};
        for (int i = 0; i < 7; ++i)
            append("Jugador",
                   {{"INIC", std::string(players[i])}, {"STAT", std::string("|")}, {"RATI", 500.0}},
                   i == 4 || i == 6);
        struct G
        {
            int meeting;
            const char *p[4];
            double points;
        };
        // Meetings are entered as 2, 1, 3, 1, 2, so only the rebuild's ordering puts them by date.
        const G games[] = {
            {2, {"ANA", "BETO", "CARL", "DORA"}, 2},
            {1, {"ANA", "CARL", "BETO", "DORA"}, 1},
            {3, {"DORA", "BETO", "ANA", "FELI"}, 3},
            {1, {"BETO", "DORA", "ANA", "CARL"}, 1},
            {2, {"FELI", "ANA", "CARL", "DORA"}, 1},
        };
        for (const G &g : games)
            append("Juegos",
                   {{"FECH", day(g.meeting)},
                    {"JUG1", std::string(g.p[0])},
                    {"JUG2", std::string(g.p[1])},
                    {"JUG3", std::string(g.p[2])},
                    {"JUG4", std::string(g.p[3])},
                    {"JSDT", g.points},
                    {"IMGA", 10.0},
                    {"IMPE", 15.0}});
        // A game deleted at the capture: packed away, never rated.
        append("Juegos",
               {{"FECH", day(4)},
                {"JUG1", std::string("ANA")},
                {"JUG2", std::string("BETO")},
                {"JUG3", std::string("CARL")},
                {"JUG4", std::string("DORA")},
                {"JSDT", 1.0}},
               true);
        struct Row
        {
            int meeting;
            const char *description, *key;
            double in, out, stale;
        };
        // SLDO holds stale values that the rebuild must overwrite. The @@@ key sorts before
        // letters, so it comes first within each meeting.
        const Row rows[] = {
            {2, "Impuestos", "@@@", 20, 0, 999},
            {1, "Refrescos", "REF", 0, 45, -1},
            {1, "Impuestos", "@@@", 20, 0, 7},
            {3, "Cuota", "CUO", 100, 0, 0},
            {2, "Botanas", "BOT", 0, 30, 12345},
            {3, "Impuestos", "@@@", 10, 0, 0},
        };
        for (const Row &r : rows)
            append("CtasClub",
                   {{"FECH", day(r.meeting)},
                    {"CONC", std::string(r.description)},
                    {"CCON", std::string(r.key)},
                    {"INGR", r.in},
                    {"EGRE", r.out},
                    {"SLDO", r.stale}});
    }

    bool exists(const std::string &name) const { return fs::exists(m_dir / name); }

    // Runs the admin tool's verifier on the folder. Any output fails the test, and the exit code
    // is left for the caller to check against 0.
    int verify()
    {
        const auto r = testsupport::runProcess({ZARVENDO_ADMIN, "verify", m_dir.path().string()});
        EXPECT_EQ(r.out, "");
        return r.exitCode;
    }

    testsupport::TempDir m_dir;
    testsupport::FakeClock m_clock;
    bool m_windowClosed = false;
};

} // namespace

TEST_F(Rebuild, AMissingIndexFileAtStartRebuildsEverythingAndThenTheStartIsNormal)
{
    layDownAClub();
    // Removing one index file is enough to send the start-up check down the rebuild path.
    fs::remove(m_dir / "Juegos.CDX");
    Recorder shown;
    {
        testsupport::ScriptedMessages script;
        script
            .expect("IN",
                    "No existe el archivo\r\nJuegos.CDX\r\nProcedere a reordenar y reconstruir "
                    "archivos.")
            .expect("IN", kDone);
        // In start-up mode 0, the missing index is reported first, and the rebuild then runs
        // inside a single dialog run.
        EXPECT_EQ(RESTAURAR(0, shown, everySupportFile()), RebuildOutcome::Rebuilt);
    }
    EXPECT_EQ(shown.beeps, 1);
    EXPECT_EQ(shown.runs, 1);
    const std::vector<std::pair<int, int>> tones = {{1000, 4}, {1500, 4}, {1000, 4}};
    EXPECT_EQ(shown.tones, tones);
    // Counted after packing: the two deleted players and the deleted game are gone (the
    // installation's own player "XXXX" stays).
    const std::vector<std::string> texts = {
        "6 Jugadores por Identificador e Iniciales",
        "6 Jugadores por Iniciales",
        "5 Juegos jugados por fecha de reunion",
        "0 Desempe\u00f1os por fecha de reunion",
        "0 Otros Ingresos/Egresos de participantes por fecha de reunion y Jugador",
        "6 Cuentas del club por fecha de reunion y Clave de Concepto",
        "1 Conceptos para Cuentas del club por Clave de Concepto",
        "Reconstruccion de indices: TERMINADO",
    };
    EXPECT_EQ(shown.indexTexts, texts);
    // The total was counted before packing (8 × 2 + 6 + 0 + 0 + 6 + 1): the meter stops short.
    EXPECT_EQ(shown.indexTotal, 29u);
    // After packing, the count is 6 players twice plus 5 games, 6 club rows and 1 concept, which
    // gives 24, five short of the 29 counted first.
    EXPECT_EQ(shown.indexDone, 24u);
    EXPECT_GT(shown.pictures, 0);
    EXPECT_EQ(shown.ratingsTexts, std::vector<std::string>{"Calculando Desempe\u00f1os"});
    const std::vector<std::string> details
        = {day(1).display(), day(2).display(), day(3).display(), "TERMINADO"};
    EXPECT_EQ(shown.details, details);
    EXPECT_EQ(shown.ratingsTotal, 6u);

    // Alone no more, and nothing left open.
    EXPECT_FALSE(exists("TodFuera.DBF"));
    for (int a = 1; a <= kWorkAreas; ++a)
        EXPECT_EQ(area(a), nullptr) << a;
    for (const auto &[name, alias] : core::Session::instance().aliases)
        EXPECT_EQ(alias, "") << name;

    // Players and games packed, ratings and balances recomputed.
    auto jugador = ABREARCHIVO("Jugador");
    ASSERT_TRUE(jugador.isOk());
    EXPECT_EQ(*area(*jugador)->recordCount(), 6u);
    ASSERT_TRUE(*area(*jugador)->seek("ANA"));
    // ANA's surviving games fall in meetings 1, 2 and 3; the deleted meeting-4 game would have
    // raised this count to 4.
    EXPECT_EQ(area(*jugador)->getNumber(area(*jugador)->fieldIndex("SEAS")), 3);
    EXPECT_FALSE(*area(*jugador)->seek("EMMA"));
    auto ratings = ABREARCHIVO("Ratings");
    ASSERT_TRUE(ratings.isOk());
    // The key is the prefix RatP plus the dtos form of the last meeting's date.
    ASSERT_TRUE(*area(*ratings)->seek("RatP" + day(3).dtos()));
    EXPECT_EQ(area(*ratings)->getNumber(area(*ratings)->fieldIndex("NSES")), 3);
    CIERRA();

    {
        testsupport::ScriptedMessages none;
        // A second start on the rebuilt folder finds everything and shows no message at all.
        EXPECT_EQ(RESTAURAR(0, shown, everySupportFile()), RebuildOutcome::Checked);
    }
    EXPECT_EQ(verify(), 0);
}

TEST_F(Rebuild, TheBalanceRunsInDateAndConceptOrder)
{
    layDownAClub();
    Recorder shown;
    {
        testsupport::ScriptedMessages script;
        script.expect("IN", kDone);
        ASSERT_EQ(RESTAURAR(1, shown, everySupportFile()), RebuildOutcome::Rebuilt);
    }
    auto alias = ABREARCHIVO("CtasClub");
    ASSERT_TRUE(alias.isOk());
    Table &t = *area(*alias);
    std::vector<double> balances;
    ASSERT_TRUE(t.goTop());
    while (!t.eof()) {
        balances.push_back(t.getNumber(t.fieldIndex("SLDO")));
        ASSERT_TRUE(t.skip(1));
    }
    // Meeting 1: @@@ +20, REF −45; meeting 2: @@@ +20, BOT −30; meeting 3: @@@ +10, CUO +100.
    const std::vector<double> expected = {20, -25, -5, -35, -25, 75};
    EXPECT_EQ(balances, expected);
    CIERRA();
    EXPECT_EQ(verify(), 0);
}

TEST_F(Rebuild, AMissingDataFileEndsTheSessionWithoutOpeningATable)
{
    fs::remove(m_dir / "Concepto.DBF");
    // The index timestamp shows that the abandoned check rewrote nothing.
    const auto before = fs::last_write_time(m_dir / "Juegos.CDX");
    Recorder shown;
    {
        testsupport::ScriptedMessages script;
        script.expect("ERROR", "No existe el archivo:\r\nConcepto.DBF\r\nSe abandona el sistema");
        EXPECT_EQ(RESTAURAR(1, shown, everySupportFile()), RebuildOutcome::Abandoned);
    }
    EXPECT_TRUE(m_windowClosed);
    EXPECT_FALSE(core::Session::instance().FINORM);
    // runs stays 0: the session ends before the progress dialog opens.
    EXPECT_EQ(shown.runs, 0);
    EXPECT_EQ(currentArea(), 0);
    EXPECT_FALSE(exists("TodFuera.DBF"));
    EXPECT_EQ(fs::last_write_time(m_dir / "Juegos.CDX"), before);
}

TEST_F(Rebuild, MissingSupportFilesAreWarnedAboutAndTheCheckGoesOn)
{
    const std::string preview
        = "Al no contar con el archivo: \"libQt6PrintSupport.so.6\",\r\nposiblemente no podras "
          "ver \"Vistas previas\" o enviar reportes a la pantalla.";
    const std::string pictures
        = "Al no contar con el archivo: \"libfreeimage.so.3\",\r\nposiblemente no podras entrar a "
          "las ventanas que contengan imagenes o fotos.";
    struct Case
    {
        std::vector<std::string> missing;
        std::vector<std::string> warnings;
    };
    // The third case lists the missing files in the opposite order, yet the warnings still come
    // preview first, so their order follows the check, not the list.
    const Case cases[] = {
        {{"libQt6PrintSupport.so.6"}, {preview}},
        {{"libfreeimage.so.3"}, {pictures}},
        {{"libfreeimage.so.3", "libQt6PrintSupport.so.6"}, {preview, pictures}},
    };
    for (const Case &c : cases) {
        RebuildOptions options;
        options.supportFilePresent = [&](const std::string &file) {
            return std::find(c.missing.begin(), c.missing.end(), file) == c.missing.end();
        };
        Recorder shown;
        testsupport::ScriptedMessages script;
        for (const auto &w : c.warnings)
            script.expect("AL", w);
        EXPECT_EQ(RESTAURAR(0, shown, options), RebuildOutcome::Checked);
        // One beep per warning shown.
        EXPECT_EQ(shown.beeps, int(c.warnings.size()));
    }
    // The real search: what the program links is found, a name nobody has is not.
    EXPECT_TRUE(libraryAvailable("libfreeimage.so.3"));
    EXPECT_FALSE(libraryAvailable("libzarvendo-nothing.so.9"));
}

TEST_F(Rebuild, EveryIndexFileInTheFolderIsDeleted)
{
    // A stray copy of a real index and a lowercase file with junk content must both go, whether
    // the extension is upper or lower case and whatever the file holds.
    fs::copy_file(m_dir / "Juegos.CDX", m_dir / "OTRO.CDX");
    std::ofstream(m_dir / "viejo.cdx") << "not an index";
    Recorder shown;
    {
        testsupport::ScriptedMessages script;
        script.expect("IN", kDone);
        ASSERT_EQ(RESTAURAR(1, shown, everySupportFile()), RebuildOutcome::Rebuilt);
    }
    EXPECT_FALSE(exists("OTRO.CDX"));
    EXPECT_FALSE(exists("viejo.cdx"));
    // Afterwards each data file that names an index has it rebuilt; entries with an empty
    // indexFile are skipped.
    for (const auto &d : dataFiles())
        EXPECT_TRUE(d.indexFile.empty() || exists(d.indexFile)) << d.indexFile;
    EXPECT_EQ(verify(), 0);
}

TEST_F(Rebuild, ATableHeldByAnotherCopyMakesTheRebuildWaitForIt)
{
    layDownAClub();
    // The child keeps Juegos open until told to let go, then closes it and exits 0; a failed open
    // makes it exit 1.
    testsupport::ChildProcess other([&](testsupport::ChildProcess &self) {
        auto alias = ABREARCHIVO("Juegos");
        if (!alias)
            return 1;
        self.signal();
        self.await(); // let go when told
        CIERRA();
        return 0;
    });
    // Waits for the child's signal so the table is surely held before the rebuild starts.
    ASSERT_TRUE(other.await());
    Recorder shown;
    {
        testsupport::ScriptedMessages script;
        script
            .expectRepeated("ERROR",
                            "El archivo: \"Juegos\" esta siendo utilizado por otro "
                            "usuario.\r\nAvisale que lo desocupe",
                            [&](int count) {
                                // On the second showing of the busy message the child is told to
                                // release Juegos, so the rebuild's next try succeeds and it goes
                                // on to the done message.
                                if (count == 2)
                                    other.signal();
                            })
            .expect("IN", kDone);
        EXPECT_EQ(RESTAURAR(1, shown, everySupportFile()), RebuildOutcome::Rebuilt);
    }
    // The child's exit code shows that it did open, hold and close the table.
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(verify(), 0);
}

using Captured = testsupport::CapturedMessages;

TEST_F(Rebuild, ADamagedTableStopsTheRebuildWithAReportAndLeavesNobodyLockedOut)
{
    layDownAClub();
    // The header of CtasClub claims rows far beyond the end of the file.
    {
        // Four bytes at offset 4 are overwritten in place, and the rest of the file is kept as it
        // was.
        std::fstream f(m_dir / "CtasClub.DBF", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4);
        const char count[4] = {char(0xFF), char(0xFF), 0, 0};
        f.write(count, 4);
    }
    Recorder shown;
    // Captured rather than scripted messages: whatever is shown is collected for the checks below.
    Captured messages;
    EXPECT_EQ(RESTAURAR(1, shown, everySupportFile()), RebuildOutcome::Failed);
    ASSERT_EQ(messages.shown.size(), 1u);
    // rfind at position 0 tests that the message starts with the prefix.
    EXPECT_EQ(messages.shown[0].rfind("ERRSIS: No fue posible reconstruir la informacion:\r\n", 0),
              0u)
        << messages.shown[0];
    EXPECT_NE(messages.shown[0].find("CtasClub"), std::string::npos) << messages.shown[0];
    // Even on failure TodFuera.DBF is removed and every area is closed, so other copies are not
    // left locked out.
    EXPECT_FALSE(exists("TodFuera.DBF"));
    for (int a = 1; a <= kWorkAreas; ++a)
        EXPECT_EQ(area(a), nullptr) << a;
}

TEST(RebuildPictures, OnlyFramesTwoToNineHaveAPicture)
{
    // Both bounds of 2..9 are checked, along with the frames just outside them; -1 and 10 give an
    // empty name, as 0 and 1 do.
    const std::pair<int, const char *> frames[]
        = {{-1, ""}, {0, ""}, {1, ""}, {2, "INDEXA2"}, {9, "INDEXA9"}, {10, ""}};
    for (const auto &[frame, picture] : frames)
        EXPECT_EQ(framePicture(frame), picture) << frame;
}
