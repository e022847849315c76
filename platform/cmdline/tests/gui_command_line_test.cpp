// The command-line checks of the GUI programs, with the display settings of each case.
#include "platform/gui_command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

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
        {{},
         {nullptr, nullptr},
         1,
         "prog: no display to show the windows on (DISPLAY is not set)\n"},
        {{}, {"", nullptr}, 1, "prog: no display to show the windows on (DISPLAY is not set)\n"},
        {{}, {":3", nullptr}, std::nullopt, ""},
        {{}, {nullptr, "offscreen"}, std::nullopt, ""},
        {{"-platform", "offscreen"}, {nullptr, nullptr}, std::nullopt, ""},
        {{}, {nullptr, "xcb"}, 1, "prog: no display to show the windows on (DISPLAY is not set)\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(check(c.args, c.env, &out), c.code);
        EXPECT_EQ(out, c.out);
    }
}

TEST(GuiCommandLine, OptionsLeftAfterTheToolkitAreRefused) {
    std::vector<std::string> args = {"prog", "--colour", "red"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::refuse_unknown_options(3, argv.data(), "prog", "usage: prog\n"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "prog: unknown option \"--colour\"\nusage: prog\n");
    EXPECT_EQ(platform::refuse_unknown_options(1, argv.data(), "prog", "usage: prog\n"),
              std::nullopt);
}

} // namespace
