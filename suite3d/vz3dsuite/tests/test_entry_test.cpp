// The command line of the suite's GUI test programs, through this program's own entry: the help
// and the refusals come before the toolkit starts, so they need no display, and the toolkit never
// sees an argument.
#include "platform/run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SuiteTestEntry, HelpAndRefusalsComeBeforeTheToolkit) {
    const std::string program = platform::testing::this_program();
    ASSERT_FALSE(program.empty());
    const struct {
        const char* arguments;
        int exit_code;
        const char* shown; // on standard output or error
    } cases[] = {
        {"--help", 0, "--gtest_list_tests"},
        {"-h", 0, "--gtest_list_tests"},
        {"--bogus --gtest_filter=NoSuchTest.*", 2, "unknown option \"--bogus\""},
        {"extra", 2, "unexpected argument \"extra\""},
        // Nothing refused: the toolkit is started, and without a display it says so.
        {"--gtest_filter=NoSuchTest.*", 1, "the toolkit did not start"},
    };
    for (const auto& c : cases) {
        const auto run = platform::testing::run_program("env -u DISPLAY -u WAYLAND_DISPLAY '" +
                                                        program + "' " + c.arguments + " 2>&1");
        EXPECT_EQ(run.exitCode, c.exit_code) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_EQ(run.out.find("Unknown long option"), std::string::npos) << c.arguments << "\n"
                                                                          << run.out;
    }
}

} // namespace
