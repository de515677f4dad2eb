// A blank installation as the program ships it, checked by our engine, by the admin tool's
// verifier and by independent readers.

#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/Process.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace store;

namespace {

// Each test gets a fresh installation made by the admin tool's init command in its own temporary
// folder.
class Installation : public testing::Test
{
protected:
    // The session must point at the new folder before any test opens a table by name.
    void SetUp() override
    {
        m_folder = (m_dir.path() / "club").string();
        // The admin tool runs as a separate process, so the tests check what it writes to disk,
        // not its in-process state.
        const auto r = testsupport::runProcess({ZARVENDO_ADMIN, "init", m_folder});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        core::Session::instance().setInstallationFolder(m_folder);
    }
    // CIERRA() with no alias runs after every test, including one that stopped at a failed ASSERT
    // before reaching its own CIERRA(*alias).
    void TearDown() override { CIERRA(); }
    testsupport::TempDir m_dir;
    std::string m_folder;
};

} // namespace

// Each table of the schema must open, carry exactly its declared tags and fields, and hold only
// the rows that init writes.
TEST_F(Installation, EveryTableWithItsTagsAndOnlyTheFixedRows)
{
    testsupport::ScriptedMessages none;
    for (const auto &layout : schema()) {
        SCOPED_TRACE(layout.name);
        auto alias = ABREARCHIVO(layout.name);
        // A table that fails to open ends this layout's checks, because area() needs a valid
        // alias.
        ASSERT_TRUE(alias.isOk()) << alias.status().toString();
        Table *t = area(*alias);
        std::vector<std::string> tags;
        for (const auto &tag : layout.tags)
            tags.push_back(tag.name);
        // Tag names must match in the schema's order as well as in content.
        EXPECT_EQ(t->tagNames(), tags);
        EXPECT_EQ(t->order(), layout.defaultTag);
        ASSERT_EQ(t->fields().size(), layout.fields.size());
        for (std::size_t i = 0; i < layout.fields.size(); ++i) {
            EXPECT_EQ(t->fields()[i].name, layout.fields[i].name);
            EXPECT_EQ(t->fields()[i].type, layout.fields[i].type);
            // Length and decimals are compared only for character and numeric fields; the other
            // types are checked by name and type alone.
            if (layout.fields[i].type == 'C' || layout.fields[i].type == 'N') {
                EXPECT_EQ(t->fields()[i].length, layout.fields[i].length);
                EXPECT_EQ(t->fields()[i].decimals, layout.fields[i].decimals);
            }
        }
        // recordCount() returns a result that is dereferenced directly, so a failed read here
        // would not be reported as a test failure.
        const std::uint32_t rows = *t->recordCount();
        if (layout.name == "Jugador") {
            ASSERT_EQ(rows, 1u);
            ASSERT_TRUE(t->goTop());
            EXPECT_EQ(t->getString(t->fieldIndex("INIC")), "XXXX");
            EXPECT_EQ(t->getString(t->fieldIndex("STAT")), "|");
            EXPECT_EQ(t->getNumber(t->fieldIndex("RATI")), 500);
        } else if (layout.name == "Concepto") {
            ASSERT_EQ(rows, 1u);
            // The Concepto row is found through the open order's key rather than by record number,
            // so the default tag must already index it.
            auto found = t->seek("@@@");
            ASSERT_TRUE(found.isOk());
            EXPECT_TRUE(*found);
        } else if (layout.name == "Parametr") {
            ASSERT_EQ(rows, 5u);
            for (std::uint32_t r = 1; r <= 5; ++r) {
                ASSERT_TRUE(t->goTo(r));
                EXPECT_EQ(t->getTrimmed(0), "");
            }
        } else {
            // Every table not named above must ship empty.
            EXPECT_EQ(rows, 0u);
        }
        CIERRA(*alias);
    }
    // Init also lays down the memo file and two resource pictures; a size above 1000 bytes only
    // rules out empty or stub files.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m_folder) / "Textos.FPT"));
    for (const char *picture : {"LogoSis.BMP", "LogoClub.JPG"})
        EXPECT_GT(
            std::filesystem::file_size(std::filesystem::path(m_folder) / "RECURSOS" / picture),
            1000u);
}

// The same installation must pass the admin tool's verify command and be readable by two
// independent Python DBF readers and an index dump tool.
TEST_F(Installation, TheVerifierAndIndependentReadersAcceptIt)
{
    const auto verify = testsupport::runProcess({ZARVENDO_ADMIN, "verify", m_folder});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    // A clean verify prints nothing on stdout, so any output at all counts as a finding.
    EXPECT_EQ(verify.out, "");
    const std::string script = std::string(ZARVENDO_TESTS_DIR) + "/store/readers/read_dbf.py";
    struct Expected
    {
        const char *file;
        const char *rows;
    };
    // Each reader prints one line per record as "number - fields joined by |"; an empty string
    // means no records.
    const Expected tables[] = {
        {"Jugador.DBF", "1 - XXXX||||~|~|~|500.00\n"},
        {"Concepto.DBF", "1 - @@@|Impuestos\n"},
        {"PARAMETR.DBF", "1 - \n2 - \n3 - \n4 - \n5 - \n"},
        {"Juegos.DBF", ""},
        {"Textos.DBF", ""},
    };
    for (const auto &t : tables)
        for (const char *reader : {"dbfread", "dbf"}) {
            // Every table is read by both reader back ends, so a disagreement shows which library
            // rejects the file.
            const auto r = testsupport::runProcess(
                {"/usr/bin/python3", script, reader, m_folder + "/" + t.file});
            EXPECT_EQ(r.exitCode, 0) << t.file << " " << reader << ": " << r.err;
            EXPECT_EQ(r.out, t.rows) << t.file << " " << reader;
        }
    const auto tags = testsupport::runProcess(
        {"/usr/bin/index_dump", "--type=char", "--tag=STAT", m_folder + "/Jugador.CDX"});
    EXPECT_EQ(tags.exitCode, 0) << tags.err;
    // The STAT tag holds a single key, the row's STAT followed by its INIC, for record 1.
    EXPECT_EQ(tags.out, "|XXXX 1\n");
}

// SetUp has already run init on m_folder, so this second init finds tables there and must exit
// with status 1.
TEST_F(Installation, InitRefusesAFolderThatHoldsTables)
{
    const auto r = testsupport::runProcess({ZARVENDO_ADMIN, "init", m_folder});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("already holds tables"), std::string::npos) << r.err;
}
