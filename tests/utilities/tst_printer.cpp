// The print margins of the printer definition: record 5 as two right-aligned numbers of
// tenths, 0 proposed as 0.5, and the questions over a real installation.

#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "utilities/Printer.h"

#include <gtest/gtest.h>

#include <variant>

using namespace utilities;

namespace {

// The prompt texts that ScriptedMessages expects, matched in the order defineMargins asks them.
const std::string kTop = "Indica el No. de CENTIMETROS que deseas que se\r\ndejen en la parte "
                         "SUPERIOR al imprimir.\r\n\r\n";
const std::string kLeft = "Indica el No. de CENTIMETROS que deseas que se\r\ndejen en la parte "
                          "IZQUIERDA al imprimir.\r\n\r\n";

// Reads the PARA field of record 5 in PARAMETR and closes the table again, so the work-area check
// at the end finds every area free.
std::string record5()
{
    auto alias = store::ABREARCHIVO("PARAMETR");
    EXPECT_TRUE(alias.isOk());
    store::Table *t = store::area(*alias);
    EXPECT_TRUE(t->goTo(5));
    const std::string text = t->getString(t->fieldIndex("PARA"));
    store::CIERRA(*alias);
    return text;
}

} // namespace

TEST(PrintMargins, StoredAsTwoRightAlignedNumbersOfTenths)
{
    struct Case
    {
        double top, left;
        const char *stored;
    };
    // Each margin is stored as tenths in three right-aligned characters, top first and then left.
    // For example, 1.5 gives 15 → " 15" and 12.3 gives 123 → "123". A value of 0.04 becomes 0
    // tenths.
    const Case cases[] = {
        {1.5, 12.3, " 15123"},
        {0.5, 0.7, "  5  7"},
        {10, 15, "100150"},
        {0, 0, "  0  0"},
        {99.9, 0.04, "999  0"},
        // What 3 characters cannot hold is taken as the nearest that fits.
        {-2, 150, "  0999"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(marginsRecord(c.top, c.left), c.stored) << c.top << " " << c.left;
}

TEST(PrintMargins, ProposedAsStoredWithZeroAsHalfACentimetre)
{
    struct Case
    {
        const char *record;
        double top, left;
    };
    // Only the first six characters are read, as three for top and three for left. A blank or zero
    // margin is proposed as 0.5, and any text after the sixth character is ignored.
    const Case cases[] = {
        {" 15123", 1.5, 12.3},
        {"", 0.5, 0.5},
        {"      ", 0.5, 0.5},
        {"  0  0", 0.5, 0.5},
        {"100  0", 10, 0.5},
        {"  5  7 y algo mas", 0.5, 0.7},
    };
    for (const Case &c : cases) {
        const PrintMargins m = proposedMargins(c.record);
        EXPECT_DOUBLE_EQ(m.top, c.top) << '"' << c.record << '"';
        EXPECT_DOUBLE_EQ(m.left, c.left) << '"' << c.record << '"';
    }
}

TEST(PrintMargins, TheQuestionsProposeRecordFiveAndStoreTheAnswers)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(store::createBlankInstallation(dir.path().string(), {}));
    core::Session::instance().setInstallationFolder(dir.path().string());

    struct Round
    {
        double top, left; // typed
        double offeredTop, offeredLeft;
        const char *stored;
    };
    // An empty record proposes 0.5 and 0.5; what is typed is proposed next time; a margin
    // typed as 0 is stored as 0 and proposed as 0.5.
    const Round rounds[] = {
        {1.5, 12.3, 0.5, 0.5, " 15123"},
        {0, 2, 1.5, 12.3, "  0 20"},
        {3, 0.7, 0.5, 2, " 30  7"},
    };
    for (const Round &r : rounds) {
        testsupport::ScriptedMessages messages;
        messages.expectQuestion(kTop, r.top).expectQuestion(kLeft, r.left);
        defineMargins();
        ASSERT_TRUE(messages.done());
        const auto &log = messages.log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(std::get<double>(log[0].offered), r.offeredTop);
        EXPECT_EQ(std::get<double>(log[1].offered), r.offeredLeft);
        EXPECT_EQ(log[0].caption, "Definir margen SUPERIOR al imprimir");
        EXPECT_EQ(log[1].caption, "Definir margen IZQUIERDO al imprimir");
        EXPECT_EQ(log[0].help, "Defi_Imp");
        EXPECT_EQ(record5().substr(0, 6), r.stored);
        // Whatever follows the six margin characters in record 5 is only spaces.
        EXPECT_EQ(record5().find_first_not_of(' ', 6), std::string::npos);
    }
    // defineMargins leaves no table open in any work area.
    for (int n = 1; n <= store::kWorkAreas; ++n)
        EXPECT_EQ(store::aliasOf(n), "");
}
