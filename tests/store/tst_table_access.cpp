// The table access layer: work areas and aliases, the waiting opens and locks with their
// messages, the fatal path, and the marker of a copy working alone.

#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/ChildProcess.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace store;
using testsupport::ChildProcess;

namespace {

// Exact text of the busy message for Juegos. The waiting-open test matches it against each ERROR
// message, so any change to its wording or its \r\n break fails that test.
const std::string kBusyJuegos
    = "El archivo: \"Juegos\" esta siendo utilizado por otro usuario.\r\nAvisale que lo desocupe";

// Reads the file as raw bytes, so line ends are left as they are. A file that cannot be opened
// yields an empty string, because the stream then gives no characters.
std::string readFile(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Captures what a child process is told, to report it through its exit status.
class CapturedMessages : public core::Messages
{
public:
    // Installs itself as the process-wide messages sink and removes it on destruction, so it must
    // not outlive the scope where messages are expected. The marker check builds it on the child's
    // own stack.
    CapturedMessages() { core::setMessages(this); }
    ~CapturedMessages() override { core::setMessages(nullptr); }
    // Records only the text argument and answers false to every question.
    bool qormsg(const std::string &,
                const std::string &t,
                const std::string &,
                const std::string &) override
    {
        texts.push_back(t);
        return false;
    }
    void error(const std::string &t, const std::string &) override { texts.push_back(t); }
    void errsis(const std::string &t, const std::string &) override { texts.push_back(t); }
    // Hands back the default it was given, so a prompt in the child never waits for input.
    core::PromptValue pregunta(const std::string &,
                               const core::PromptValue &v,
                               const std::string &,
                               const std::string &,
                               const std::string &) override
    {
        return v;
    }
    std::vector<std::string> texts;
};

std::string noRowText(int line)
{
    return "No es posible bloquear un registro inexistente.\r\nAbortare el sistema.\r\n(TestBody/"
           + std::to_string(line) + "/JUGADOR0)";
}

class TableAccess : public testing::Test
{
protected:
    // The session is a singleton shared by every test, so each test gets a fresh blank
    // installation. FINORM is set true here so the fatal-path test can see it cleared.
    void SetUp() override
    {
        ASSERT_TRUE(createBlankInstallation(m_dir.path().string(), {}));
        core::Session::instance().setInstallationFolder(m_dir.path().string());
        core::Session::instance().FINORM = true;
    }
    // CIERRA() with no alias closes every area. The close-window callback is reset because it
    // captures a test's locals, and the aliases are cleared so the next test starts with none.
    void TearDown() override
    {
        CIERRA();
        core::Session::instance().closeMainWindow = nullptr;
        core::Session::instance().aliases.clear();
    }
    testsupport::TempDir m_dir;
    testsupport::FakeClock m_clock;
};

} // namespace

// Each alias is the table name in upper case plus one character for its area: area 1 gives "0",
// area 10 gives "9", area 11 gives "A" and area 37 gives "_".
TEST_F(TableAccess, AliasesTakeTheCharacterOfTheFirstFreeArea)
{
    testsupport::ScriptedMessages none;
    struct Step
    {
        const char *table;
        const char *alias;
    };
    // The same table opened twice takes two areas, so Juegos gets both JUEGOS1 and JUGOS4's slot,
    // JUEGOS4.
    const Step steps[] = {{"Jugador", "JUGADOR0"},
                          {"Juegos", "JUEGOS1"},
                          {"Ratings", "RATINGS2"},
                          {"IngEgrSe", "INGEGRSE3"},
                          {"Juegos", "JUEGOS4"}};
    for (const auto &s : steps) {
        auto alias = ABREARCHIVO(s.table);
        ASSERT_TRUE(alias.isOk()) << alias.status().toString();
        EXPECT_EQ(*alias, s.alias);
        EXPECT_EQ(aliasOf(currentArea()), s.alias); // the new area is current
    }
    // Closing frees the area for the next open; the current area stays when another closes.
    select("JUEGOS4");
    CIERRA("JUGADOR0");
    EXPECT_EQ(aliasOf(currentArea()), "JUEGOS4");
    // Closing JUGADOR0 makes area 1 the first free one again, so Concepto takes "0".
    EXPECT_EQ(*ABREARCHIVO("Concepto"), "CONCEPTO0");
    // Areas 10, 11 and 37 take "9", "A" and "_"; with all 37 taken the name is the alias.
    CIERRA();
    const std::map<int, std::string> some
        = {{10, "PARAMETR9"}, {11, "PARAMETRA"}, {37, "PARAMETR_"}};
    // Fills every work area. Only the three areas listed in some have their alias checked.
    for (int i = 1; i <= kWorkAreas; ++i) {
        auto alias = ABREARCHIVO("Parametr");
        ASSERT_TRUE(alias.isOk());
        const auto expected = some.find(i);
        EXPECT_TRUE(expected == some.end() || *alias == expected->second) << i << ": " << *alias;
    }
    // With all areas taken, the open still succeeds, the alias is the bare name, and area() still
    // finds it.
    auto overflow = ABREARCHIVO("Parametr");
    ASSERT_TRUE(overflow.isOk());
    EXPECT_EQ(*overflow, "PARAMETR");
    EXPECT_NE(area("PARAMETR"), nullptr);
}

TEST_F(TableAccess, TwoCopiesBothGetTheirOwnFirstArea)
{
    // Aliases belong to each process, so a child holding Jugador open does not push the parent's
    // copy into another area. The exit code reports whether the child also got JUGADOR0.
    ChildProcess other([&](ChildProcess &self) {
        auto alias = ABREARCHIVO("Jugador");
        self.signal();
        self.await();
        return alias && *alias == "JUGADOR0" ? 0 : 1;
    });
    ASSERT_TRUE(other.await());
    testsupport::ScriptedMessages none;
    auto alias = ABREARCHIVO("Jugador");
    ASSERT_TRUE(alias.isOk());
    EXPECT_EQ(*alias, "JUGADOR0");
    other.signal();
    EXPECT_EQ(other.wait(), 0);
}

TEST_F(TableAccess, DefaultTagsByTableNameAndRecordOrderWhenRefused)
{
    testsupport::ScriptedMessages none;
    struct Case
    {
        std::string name;
        bool defaultTag;
        const char *order;
    };
    // An empty order means record order. A table name given as a full path also ends up in record
    // order.
    const Case cases[] = {
        {"Jugador", true, "INIC"},
        {"Jugador", false, ""},
        {"Juegos", true, "FECH"},
        {"Ratings", true, "FECH"},
        {"IngEgrSe", true, "FECH"},
        {"CtasClub", true, "FECH"},
        {"Concepto", true, "CLVE"},
        {"TorneosR", true, ""},
        {"Parametr", true, ""},
        {m_dir.path().string() + "/PARAMETR", true, ""},
    };
    for (const auto &c : cases) {
        auto alias = ABREARCHIVO(c.name, true, c.defaultTag);
        ASSERT_TRUE(alias.isOk()) << c.name << ": " << alias.status().toString();
        EXPECT_EQ(area(*alias)->order(), c.order) << c.name;
        CIERRA(*alias);
    }
}

TEST_F(TableAccess, TablesCopiedWithOtherCaseAreFound)
{
    namespace fs = std::filesystem;
    // Both the DBF and the CDX are renamed. Order INIC after the open shows the index was found
    // despite its lower-case name.
    fs::rename(m_dir / "Jugador.DBF", m_dir / "JUGADOR.DBF");
    fs::rename(m_dir / "Jugador.CDX", m_dir / "jugador.cdx");
    fs::rename(m_dir / "PARAMETR.DBF", m_dir / "parametr.dbf");
    testsupport::ScriptedMessages none;
    auto jugador = ABREARCHIVO("Jugador");
    ASSERT_TRUE(jugador.isOk()) << jugador.status().toString();
    EXPECT_EQ(area(*jugador)->order(), "INIC");
    EXPECT_TRUE(ABREARCHIVO("Parametr").isOk());
}

TEST_F(TableAccess, ExclusiveOpenWaitsWithTheBusyMessageUntilTheOtherCopyCloses)
{
    ChildProcess other([&](ChildProcess &self) {
        auto alias = ABREARCHIVO("Juegos");
        if (!alias)
            return 1;
        self.signal();
        self.await(); // close when told
        CIERRA();
        self.signal();
        return 0;
    });
    ASSERT_TRUE(other.await());
    testsupport::ScriptedMessages script;
    int messages = 0;
    // The callback runs on each repeat of the busy message. On the second repeat it tells the
    // child to close and waits until it has, so the next attempt succeeds and no third message
    // appears.
    script.expectRepeated("ERROR", kBusyJuegos, [&](int count) {
        messages = count;
        if (count == 2) {
            other.signal();
            other.await(); // closed
        }
    });
    const int pausesBefore = m_clock.pauses();
    auto alias = ABREARCHIVO("Juegos", false);
    ASSERT_TRUE(alias.isOk()) << alias.status().toString();
    EXPECT_EQ(messages, 2); // one every five seconds, none once the table is free
    // At least 19 pauses on the fake clock for each message shown. A loop that retried without
    // pausing would fail here.
    EXPECT_GE(m_clock.pauses() - pausesBefore, 2 * 19); // it paused between attempts
    EXPECT_EQ(other.wait(), 0);
}

TEST_F(TableAccess, LockingWhereThereIsNoRowEndsTheSessionAndWritesNothing)
{
    testsupport::ScriptedMessages script;
    bool windowClosed = false;
    core::Session::instance().closeMainWindow = [&] { windowClosed = true; };
    auto alias = ABREARCHIVO("Jugador");
    ASSERT_TRUE(alias.isOk());
    Table *t = area(*alias);
    // Stepping past the last row leaves the table at eof, so the LOCKR below finds no row to lock.
    ASSERT_TRUE(t->goBottom());
    ASSERT_TRUE(t->skip(1));
    ASSERT_TRUE(t->eof());
    const std::string before = readFile(m_dir / "Jugador.DBF");
    // The offset must match the distance to the LOCKR call. A line inserted between them changes
    // the expected text and fails the test.
    const int line = __LINE__ + 2; // the LOCKR call below
    script.expect("ERRSIS", noRowText(line));
    // The fatal path is expected to show ERRSIS, call closeMainWindow and clear FINORM. The file
    // bytes compared after CIERRA show that nothing was written.
    const Status st = LOCKR(1);
    EXPECT_FALSE(st.isOk());
    EXPECT_TRUE(windowClosed);
    EXPECT_FALSE(core::Session::instance().FINORM);
    EXPECT_FALSE(t->setString(0, "ZZZZ").isOk()); // nothing locked, nothing written
    CIERRA();
    EXPECT_EQ(readFile(m_dir / "Jugador.DBF"), before);
}

TEST_F(TableAccess, AppendingToAnEmptyTableLeavesOneBlankUnlockedCurrentRow)
{
    testsupport::ScriptedMessages none;
    auto alias = ABREARCHIVO("Juegos");
    ASSERT_TRUE(alias.isOk());
    Table *t = area(*alias);
    // On an empty table, LOCKR(1, 0) leaves exactly one blank row, current and unlocked. Only the
    // later LOCKR(1) locks it, and LOCKR(0) releases it, with the change kept.
    ASSERT_TRUE(LOCKR(1, 0));
    EXPECT_EQ(*t->recordCount(), 1u);
    EXPECT_EQ(t->recno(), 1u);
    EXPECT_FALSE(t->eof());
    EXPECT_FALSE(t->isLocked(1));
    EXPECT_EQ(t->getTrimmed(1), "");
    ASSERT_TRUE(LOCKR(1));
    EXPECT_TRUE(t->isLocked(1));
    ASSERT_TRUE(t->setString(t->fieldIndex("JUG1"), "ABC"));
    ASSERT_TRUE(LOCKR(0));
    EXPECT_FALSE(t->isLocked(1));
    ASSERT_TRUE(t->goTo(1));
    EXPECT_EQ(t->getTrimmed(t->fieldIndex("JUG1")), "ABC");
}

TEST_F(TableAccess, ARowHeldByAnotherCopyIsRetriedWithBothMessages)
{
    // The child holds record 1 until signalled, then releases it and waits again, so its exit does
    // not release the row early.
    ChildProcess other([&](ChildProcess &self) {
        auto alias = ABREARCHIVO("Jugador");
        if (!alias || !area(*alias)->lockRecord(1))
            return 1;
        self.signal();
        self.await();
        area(*alias)->unlockAll();
        self.signal();
        self.await();
        return 0;
    });
    ASSERT_TRUE(other.await());
    testsupport::ScriptedMessages script;
    const std::string rowBusy = "El registro: 1 del archivo: \"JUGADOR0\" no puede ser bloqueado";
    // The row-busy message may repeat. The busy-file message that follows is where the child is
    // told to let go, so the parent's next try takes the row, and script.done() confirms both
    // messages were shown.
    script.expectRepeated("ERROR", rowBusy)
        .expect("ERROR",
                "El archivo: \"JUGADOR0\" esta siendo utilizado por otro usuario.\r\nAvisale que "
                "lo desocupe",
                false,
                [&] {
                    other.signal(); // let go of the row
                    other.await();
                });
    auto alias = ABREARCHIVO("Jugador");
    ASSERT_TRUE(alias.isOk());
    ASSERT_TRUE(area(*alias)->goTo(1));
    ASSERT_TRUE(LOCKR(1));
    EXPECT_TRUE(area(*alias)->isLocked(1));
    EXPECT_TRUE(script.done());
    other.signal();
    EXPECT_EQ(other.wait(), 0);
}

TEST_F(TableAccess, TheMarkerOfACopyWorkingAlone)
{
    testsupport::ScriptedMessages none;
    const auto marker = m_dir / "TodFuera.DBF";
    auto jugador = ABREARCHIVO("Jugador");
    ASSERT_TRUE(jugador.isOk());
    const int before = currentArea();
    // "D" with no marker present still succeeds. Neither "D" nor "M" changes the current area.
    EXPECT_TRUE(TODOSFUERA("D")); // nothing to clear
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(TODOSFUERA("M"));
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(currentArea(), before);

    // Runs "V" in a fresh child process. Exit code 10 or 11 means free (with no messages or with
    // some), 20 means refused with exactly the one expected message, and 21 means anything else.
    auto check = [&] {
        ChildProcess other([&](ChildProcess &) {
            CapturedMessages captured;
            const bool free = TODOSFUERA("V");
            if (free)
                return captured.texts.empty() ? 10 : 11;
            return captured.texts.size() == 1
                           && captured.texts[0]
                                  == "El usuario:  esta ocupando el sistema por "
                                     "completo.\r\nIntenta entrar mas tarde"
                       ? 20
                       : 21;
        });
        return other.wait();
    };
    // The marker was made in this process, so the child sees it held by another copy and is
    // refused.
    EXPECT_EQ(check(), 20); // another copy holds it: refused with the message
    EXPECT_TRUE(TODOSFUERA("D"));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(check(), 10); // no marker: free
    EXPECT_EQ(currentArea(), before);
}

TEST_F(TableAccess, AnInstallationWithOtherWidthsIsReadAndWritten)
{
    // An older installation may have made its fields wider or narrower than ours.
    namespace fs = std::filesystem;
    fs::remove(m_dir / "Jugador.DBF");
    fs::remove(m_dir / "Jugador.CDX");
    const std::string path = (m_dir / "Jugador.DBF").string();
    // Recreates Jugador with the field layout listed here, then adds the STAT and INIC tags in an
    // exclusive open. The inner block closes that table before ABREARCHIVO opens it again.
    ASSERT_TRUE(Table::create(FileSystem::native(),
                              path,
                              {{"INIC", 'C', 4, 0},
                               {"NOMB", 'C', 40, 0},
                               {"STAT", 'C', 1, 0},
                               {"SEAS", 'N', 8, 0},
                               {"FULS", 'D', 8, 0},
                               {"PUGA", 'N', 10, 0},
                               {"RATI", 'N', 12, 4}}));
    {
        TableOpenOptions o;
        o.exclusive = true;
        auto t = Table::open(FileSystem::native(), path, o);
        ASSERT_TRUE(t.isOk());
        ASSERT_TRUE((*t)->createTag("STAT", "Stat+Inic"));
        ASSERT_TRUE((*t)->createTag("INIC", "Inic"));
    }
    testsupport::ScriptedMessages none;
    auto alias = ABREARCHIVO("Jugador");
    ASSERT_TRUE(alias.isOk());
    Table *t = area(*alias);
    ASSERT_TRUE(LOCKR(1, 0));
    ASSERT_TRUE(LOCKR(1));
    ASSERT_TRUE(t->setString(t->fieldIndex("INIC"), "LARG"));
    // Each value fits its field as created here: 38 characters in the 40-wide NOMB, 1234.5678 in
    // RATI's 12 width with 4 decimals, and -1234567 in the 10-wide PUGA.
    ASSERT_TRUE(t->setString(t->fieldIndex("NOMB"), std::string(38, 'n')));
    ASSERT_TRUE(t->setNumber(t->fieldIndex("RATI"), 1234.5678));
    ASSERT_TRUE(t->setNumber(t->fieldIndex("PUGA"), -1234567));
    ASSERT_TRUE(LOCKR(0));
    CIERRA();
    alias = ABREARCHIVO("Jugador");
    ASSERT_TRUE(alias.isOk());
    t = area(*alias);
    // Finding "LARG" after reopening shows the write reached both the row and its index.
    auto found = t->seek("LARG");
    ASSERT_TRUE(found.isOk());
    ASSERT_TRUE(*found);
    EXPECT_EQ(t->getTrimmed(t->fieldIndex("NOMB")), std::string(38, 'n'));
    EXPECT_DOUBLE_EQ(t->getNumber(t->fieldIndex("RATI")), 1234.5678);
    EXPECT_EQ(t->getNumber(t->fieldIndex("PUGA")), -1234567);
}
