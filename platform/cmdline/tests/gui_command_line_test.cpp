// The command-line checks of the GUI programs, with the display settings of each case.
#include "platform/gui_command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kNoDisplay =
    "prog: no display to show the windows on (DISPLAY is not set; without a screen, run it "
    "under xvfb-run -a or with QT_QPA_PLATFORM=offscreen)\n";

struct Env {
    const char* display;
    const char* platform;
};

std::optional<int> check(std::vector<std::string> args, Env env, std::string* out) {
    env.display ? ::setenv("DISPLAY", env.display, 1) : ::unsetenv("DISPLAY");
    env.platform ? ::setenv("QT_QPA_PLATFORM", env.platform, 1) : ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("WAYLAND_DISPLAY");
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto code = platform::check_gui_command_line(static_cast<int>(argv.size()), argv.data(),
                                                       "prog", "usage: prog\n");
    *out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    return code;
}

TEST(GuiCommandLine, HelpWithoutADisplayAndNoDisplayWithoutAnAbort) {
    const struct {
        std::vector<std::string> args;
        Env env;
        std::optional<int> code;
        const char* out;
    } cases[] = {
        {{"--help"}, {nullptr, nullptr}, 0, "usage: prog\n"},
        {{"-h"}, {":0", nullptr}, 0, "usage: prog\n"},
        {{}, {nullptr, nullptr}, 1, kNoDisplay},
        {{}, {"", nullptr}, 1, kNoDisplay},
        {{}, {":3", nullptr}, std::nullopt, ""},
        {{}, {nullptr, "offscreen"}, std::nullopt, ""},
        {{"-platform", "offscreen"}, {nullptr, nullptr}, std::nullopt, ""},
        {{}, {nullptr, "xcb"}, 1, kNoDisplay},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(check(c.args, c.env, &out), c.code);
        EXPECT_EQ(out, c.out);
    }
}

// What the toolkit left: an option, or an argument more than the program takes.
TEST(GuiCommandLine, ArgumentsLeftAfterTheToolkitAreRefused) {
    const struct {
        std::vector<std::string> args;
        int max_operands;
        std::optional<int> code;
        const char* err;
    } cases[] = {
        {{"--colour", "red"}, 0, 2, "prog: unknown option \"--colour\"\nusage: prog\n"},
        {{"extra"}, 0, 2, "prog: unexpected argument \"extra\"\nusage: prog\n"},
        {{"a.pvcfg"}, 1, std::nullopt, ""},
        {{"a.pvcfg", "b.pvcfg"}, 1, 2, "prog: unexpected argument \"b.pvcfg\"\nusage: prog\n"},
        {{}, 0, std::nullopt, ""},
    };
    for (auto c : cases) {
        c.args.insert(c.args.begin(), "prog");
        std::vector<char*> argv;
        for (auto& a : c.args)
            argv.push_back(a.data());
        testing::internal::CaptureStderr();
        EXPECT_EQ(platform::refuse_unknown_arguments(static_cast<int>(argv.size()), argv.data(),
                                                     "prog", "usage: prog\n", c.max_operands),
                  c.code);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
}

} // namespace
