// The command line of every test program, through this program's own entry: GoogleTest's help
// answers -h and --help with exit 0 and runs nothing, its flags pass (a value also as the next
// word), anything else is refused.
#include "platform/run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TestMain, HelpAnswersAndOtherArgumentsAreRefused) {
    const std::string program = platform::testing::this_program();
    ASSERT_FALSE(program.empty());
    const struct {
        const char* arguments;
        int exit_code;
        const char* shown; // on standard output or error
        bool runs_tests;
    } cases[] = {
        {"--help", 0, "--gtest_list_tests", false},
        {"-h", 0, "--gtest_list_tests", false},
        {"--gtest_filter=NoSuchTest.* --help", 0, "--gtest_list_tests", false},
        {"--gtest_list_tests", 0, "TestMain.", false},
        // Only a filter that selects nothing: what runs is GoogleTest's frame, no test.
        {"--gtest_filter=NoSuchTest.*", 0, "[==========] 0 tests", true},
        // An option's value as the next word, as every program of the project takes it.
        {"--gtest_filter NoSuchTest.*", 0, "[==========] 0 tests", true},
        {"--gtest_repeat 2 --gtest_filter NoSuchTest.*", 0, "Repeating all tests (iteration 2)",
         true},
        {"--gtest_filter", 2, "option \"--gtest_filter\" needs a value", false},
        // An on-or-off flag keeps GoogleTest's own form: what follows it is no value of it.
        {"--gtest_shuffle 1", 2, "unexpected argument \"1\"", false},
        {"--bogus", 2, "unknown option \"--bogus\"", false},
        {"--gtest_bogus", 2, "unknown option \"--gtest_bogus\"", false},
        {"extra", 2, "unexpected argument \"extra\"", false},
    };
    for (const auto& c : cases) {
        const auto run = platform::testing::run_program(program + " " + c.arguments + " 2>&1");
        EXPECT_EQ(run.exitCode, c.exit_code) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_EQ(run.out.find("[==========] Running") != std::string::npos, c.runs_tests)
            << c.arguments << "\n"
            << run.out;
    }
}

} // namespace
