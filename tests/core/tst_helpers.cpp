/*
 * Checks the shared helpers: DIV0 division that yields 0 for a zero divisor, REDON rounding,
 * NOMMES Spanish month names, and BORRARCH file deletion. Each BORRARCH test works in a fresh
 * temporary folder and states the message box text it expects through ScriptedMessages.
 */
#include "core/Helpers.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(Helpers, Div0GivesZeroForAZeroDivisor)
{
    EXPECT_EQ(core::DIV0(5, 0), 0.0);
    EXPECT_EQ(core::DIV0(5, 2), 2.5);
    EXPECT_EQ(core::DIV0(-7, 0.0), 0.0);
    EXPECT_EQ(core::DIV0(0, 4), 0.0);
}

TEST(Helpers, RedonAddsOneHalfAndDropsTheFraction)
{
    // The negative cases are the program's own rule, not plain rounding.
    const struct
    {
        double in, out;
    } cases[] = {{0.5, 1},
                 {2.5, 3},
                 {2.49, 2},
                 {0, 0},
                 {1234.5, 1235},
                 {-0.5, 0},
                 {-2.5, -2},
                 {-2.6, -2},
                 {-1.2, 0},
                 {-3.7, -3}};
    // REDON adds 0.5 and then truncates toward zero. So -2.6 + 0.5 = -2.1 gives -2, and -1.2 + 0.5
    // = -0.7 gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(core::REDON(c.in), c.out) << "REDON(" << c.in << ")";
}

TEST(Helpers, NommesNamesEveryMonth)
{
    const char *names[] = {"Enero",
                           "Febrero",
                           "Marzo",
                           "Abril",
                           "Mayo",
                           "Junio",
                           "Julio",
                           "Agosto",
                           "Septiembre",
                           "Octubre",
                           "Noviembre",
                           "Diciembre"};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(core::NOMMES(core::Date::fromYmd(2010, month, 28)), names[month - 1]);
}

class Borrarch : public ::testing::Test
{
protected:
    // Creates a one-byte file of that name in the test's folder and returns its full path.
    std::string write(const std::string &name)
    {
        const fs::path path = m_dir / name;
        std::ofstream(path) << "x";
        return path.string();
    }
    testsupport::TempDir m_dir;
};

TEST_F(Borrarch, DeletesAReadOnlyFile)
{
    const std::string file = write("Torneo.INI");
    // Only read bits are left, so the deletion must succeed even without write permission.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    testsupport::ScriptedMessages none;
    EXPECT_TRUE(core::BORRARCH(file));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Borrarch, AMissingFileIsAlreadyGone)
{
    testsupport::ScriptedMessages none;
    // A file that does not exist counts as deleted, so BORRARCH returns true.
    EXPECT_TRUE(core::BORRARCH((m_dir / "Juegos.CDX").string()));
}

TEST_F(Borrarch, AFailureIsReportedWithTheCodeInThreeCharacters)
{
    // A folder of that name cannot be deleted as a file: EISDIR (21).
    const fs::path folder = m_dir / "RECURSOS";
    fs::create_directory(folder);
    {
        testsupport::ScriptedMessages messages;
        messages.expect("ERROR",
                        "No se pudo borrar el archivo: " + folder.string()
                            + "\r\nDebido al error: 21");
        EXPECT_FALSE(core::BORRARCH(folder.string()));
    }
    testsupport::ScriptedMessages silent;
    // A false second argument keeps the failure silent: the result is still false and the folder
    // stays.
    EXPECT_FALSE(core::BORRARCH(folder.string(), false));
    EXPECT_TRUE(fs::exists(folder));
}
