/*
 * Runs the zarvendo-admin program as a child process and checks its exit status and both output
 * streams. --help prints a usage text with status 0. A missing or unknown command gives status 2,
 * with the reason on standard error only. For rebuild, standard output holds one progress line and
 * a closing line, and verify then accepts the folder. A missing table or a missing folder makes
 * rebuild end with status 1.
 */
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using testsupport::runProcess;

TEST(AdminCli, HelpListsCommandsAndExitsZero)
{
    const auto r = runProcess({ZARVENDO_ADMIN, "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("usage: zarvendo-admin"), std::string::npos);
    EXPECT_NE(r.out.find("Commands:"), std::string::npos);
}

TEST(AdminCli, MisuseIsReportedOnStandardErrorWithStatusTwo)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string expectInErr;
    };
    // With no arguments at all the usage text still appears, but on standard error and with status
    // 2, unlike --help.
    const Case cases[] = {
        {{}, "usage: zarvendo-admin"},
        {{"no-such-command"}, "unknown command \"no-such-command\""},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv{ZARVENDO_ADMIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = runProcess(argv);
        EXPECT_EQ(r.exitCode, 2) << c.expectInErr;
        // Misuse must leave standard output empty, so scripts that read it get nothing by mistake.
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find(c.expectInErr), std::string::npos) << r.err;
    }
}

TEST(AdminCli, RebuildShowsOneProgressLineAndLeavesAConsistentFolder)
{
    testsupport::TempDir dir;
    const std::string club = (dir.path() / "club").string();
    // Every later run in this test works on the folder that init creates here, so the test stops
    // if init fails.
    ASSERT_EQ(runProcess({ZARVENDO_ADMIN, "init", club}).exitCode, 0);
    // A new installation has the game timer's warnings: MPEG audio files of its own.
    for (const char *sound :
         {"AvisoTorneo0.MP3", "AvisoTorneo1.MP3", "AvisoTorneo2.MP3", "AvisoTorneoFin.MP3"}) {
        std::ifstream in(dir.path() / "club" / "RECURSOS" / sound, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Each sound must be over 1000 bytes and start with the byte 0xFF, the first byte of an
        // MPEG audio frame header.
        ASSERT_GT(bytes.size(), 1000u) << sound;
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF) << sound;
    }
    const auto r = runProcess({ZARVENDO_ADMIN, "rebuild", club});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The progress line is rewritten in place; the closing message has a line of its own.
    const std::string done = "\nProcedimiento de reordenacion TERMINADO\n";
    ASSERT_GE(r.out.size(), done.size());
    EXPECT_EQ(r.out.substr(r.out.size() - done.size()), done);
    // With the closing line cut off, what remains is the progress output, and it may contain no
    // newline at all.
    const std::string progress = r.out.substr(0, r.out.size() - done.size());
    EXPECT_EQ(progress.find('\n'), std::string::npos) << progress;
    EXPECT_NE(progress.find("Reconstruccion de indices: TERMINADO"), std::string::npos);
    EXPECT_NE(progress.find("Calculando Desempe\u00f1os TERMINADO"), std::string::npos);
    const auto verify = runProcess({ZARVENDO_ADMIN, "verify", club});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;

    // With one table removed, rebuild stops with status 1 and this exact message. A folder that
    // does not exist also gives status 1.
    std::filesystem::remove(dir.path() / "club" / "Concepto.DBF");
    const auto missing = runProcess({ZARVENDO_ADMIN, "rebuild", club});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "ERROR: No existe el archivo: Concepto.DBF Se abandona el sistema.\n");
    EXPECT_EQ(runProcess({ZARVENDO_ADMIN, "rebuild", club + "/nowhere"}).exitCode, 1);
}
