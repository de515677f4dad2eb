#include "support/Process.h"

#include <gtest/gtest.h>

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
    const Case cases[] = {
        {{}, "usage: zarvendo-admin"},
        {{"no-such-command"}, "unknown command \"no-such-command\""},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv{ZARVENDO_ADMIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = runProcess(argv);
        EXPECT_EQ(r.exitCode, 2) << c.expectInErr;
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find(c.expectInErr), std::string::npos) << r.err;
    }
}
