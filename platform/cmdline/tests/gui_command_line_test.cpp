// The start of the windowed programs: the command line read before the display is tried, and a
// display that is missing or does not answer, for each toolkit and each way of naming it.
#include "platform/gui_command_line.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A display number no X server uses here: neither its socket nor its lock file exists.
int unusedDisplayNumber() {
    for (int n = 177; n < 400; ++n) {
        struct stat st {};
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (::stat(socket.c_str(), &st) != 0 && ::stat(lock.c_str(), &st) != 0)
            return n;
    }
    return 399;
}

const std::string kDead = ":" + std::to_string(unusedDisplayNumber());
// A forwarded display whose tunnel has gone: nothing listens on its port.
const std::string kDeadTcp = "localhost:" + std::to_string(unusedDisplayNumber()) + ".0";

const char* const kVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "GDK_BACKEND"};

// The environment a case runs in: every variable of kVariables it does not name is unset.
using Environment = std::map<std::string, std::string>;

struct Outcome {
    std::optional<int> code;
    std::string out, err;
};

Outcome run(std::vector<std::string> args, const Environment& env,
            const platform::GuiCommandLine& line) {
    for (const char* name : kVariables) {
        const auto it = env.find(name);
        it != env.end() ? ::setenv(name, it->second.c_str(), 1) : ::unsetenv(name);
    }
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome o;
    o.code = platform::check_gui_command_line(static_cast<int>(argv.size()) - 1, argv.data(), line);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

platform::GuiCommandLine qtProgram(int maxOperands = 0) {
    platform::GuiCommandLine line;
    line.program = "prog";
    line.usage = "usage: prog\n";
    line.toolkitOptions = true;
    line.maxOperands = maxOperands;
    return line;
}

std::string unreachable(const std::string& display, const char* advice) {
    return "prog: cannot reach display " + display +
           " (no X server answers there, or it does not let this user in; without a screen, " +
           advice + ")\n";
}
std::string missing(const char* advice) {
    return std::string("prog: no display to show the windows on (DISPLAY is not set; without a "
                       "screen, ") +
           advice + ")\n";
}
const char* const kQtAdvice = "run it under xvfb-run -a or with QT_QPA_PLATFORM=offscreen";
const char* const kGtkAdvice = "run it under xvfb-run -a";

TEST(GuiCommandLine, TheCommandLineIsReadBeforeTheDisplayIsTried) {
    const struct {
        std::vector<std::string> args;
        Environment env;
        std::optional<int> code;
        std::string out, err;
    } cases[] = {
        // Help and refusals need no display, and a dead one does not hide them.
        {{"--help"}, {}, 0, "usage: prog\n", ""},
        {{"-h"}, {{"DISPLAY", kDead}}, 0, "usage: prog\n", ""},
        {{"--bogus-option"}, {}, 2, "", "prog: unknown option \"--bogus-option\"\nusage: prog\n"},
        {{"--bogus-option"},
         {{"DISPLAY", kDead}},
         2,
         "",
         "prog: unknown option \"--bogus-option\"\nusage: prog\n"},
        {{"extra"}, {}, 2, "", "prog: unexpected argument \"extra\"\nusage: prog\n"},
        // Qt's own options are the toolkit's, with their values, in both spellings.
        {{"-style", "fusion", "--reverse", "-stylesheet=a.qss"},
         {{"QT_QPA_PLATFORM", "offscreen"}},
         std::nullopt,
         "",
         ""},
        {{"--platform", "offscreen"}, {}, std::nullopt, "", ""},
        {{"-platform=offscreen"},
         {},
         2,
         "",
         "prog: unknown option \"-platform=offscreen\"\nusage: prog\n"},
        // What the display is: missing, dead, forwarded through a tunnel that has gone, or named
        // by -display; offscreen and Wayland need no X server.
        {{}, {}, 1, "", missing(kQtAdvice)},
        {{}, {{"DISPLAY", ""}}, 1, "", missing(kQtAdvice)},
        {{}, {{"DISPLAY", kDead}}, 1, "", unreachable(kDead, kQtAdvice)},
        {{}, {{"DISPLAY", kDeadTcp}}, 1, "", unreachable(kDeadTcp, kQtAdvice)},
        {{},
         {{"DISPLAY", kDead}, {"QT_QPA_PLATFORM", "xcb"}},
         1,
         "",
         unreachable(kDead, kQtAdvice)},
        {{"-display", kDead}, {}, 1, "", unreachable(kDead, kQtAdvice)},
        {{}, {{"DISPLAY", kDead}, {"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt, "", ""},
        {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.env));
        const Outcome o = run(c.args, c.env, qtProgram());
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
    }
}

// Each of Qt's options that takes a value, given last without it, in both spellings: the
// option is named as one without its value (2), even where no display answers; help still wins,
// and an earlier problem is named first.
TEST(GuiCommandLine, AToolkitOptionWithoutItsValueIsNamed) {
    const char* const takingValues[] = {"platform",
                                        "platformpluginpath",
                                        "platformtheme",
                                        "plugin",
                                        "qwindowgeometry",
                                        "qwindowicon",
                                        "qwindowtitle",
                                        "session",
                                        "display",
                                        "geometry",
                                        "title",
                                        "icon",
                                        "name",
                                        "visual",
                                        "style",
                                        "stylesheet"};
    for (const char* name : takingValues) {
        for (const char* dashes : {"-", "--"}) {
            const std::string option = dashes + std::string(name);
            SCOPED_TRACE(option);
            Outcome o = run({"-reverse", option}, {{"DISPLAY", kDead}}, qtProgram());
            EXPECT_EQ(o.code, 2);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, "prog: option \"" + option + "\" needs a value\nusage: prog\n");
            o = run({"--help", option}, {}, qtProgram());
            EXPECT_EQ(o.code, 0);
            EXPECT_EQ(o.out, "usage: prog\n");
        }
    }
    // A value given as the next argument is taken, even one that begins with '-'; the refusal
    // of an earlier problem comes first.
    Outcome o = run({"-style", "-platform"}, {{"QT_QPA_PLATFORM", "offscreen"}}, qtProgram());
    EXPECT_EQ(o.code, std::nullopt);
    EXPECT_EQ(o.err, "");
    o = run({"--bogus", "-platform"}, {}, qtProgram());
    EXPECT_EQ(o.err, "prog: unknown option \"--bogus\"\nusage: prog\n");

    // The program's own options keep their values beside the refusal.
    vz_option options[] = {{"--verbose", nullptr, 0, nullptr}, {nullptr, nullptr, 0, nullptr}};
    platform::GuiCommandLine line = qtProgram();
    line.options = options;
    o = run({"--verbose", "-display"}, {}, line);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "prog: option \"-display\" needs a value\nusage: prog\n");
    EXPECT_STREQ(options[0].value, "");
}

// A program that keeps its arguments from Qt, and one on GTK: Qt's options are no options of
// theirs, and GTK draws on nothing but a display.
TEST(GuiCommandLine, ProgramsThatHandTheToolkitNothingAndGtk) {
    platform::GuiCommandLine own = qtProgram();
    own.toolkitOptions = false;
    Outcome o = run({"-platform", "offscreen"}, {}, own);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "prog: unknown option \"-platform\"\nusage: prog\n");

    platform::GuiCommandLine gtk = qtProgram();
    gtk.toolkit = platform::GuiToolkit::gtk;
    vz_option options[] = {{"--verbose", nullptr, 0, nullptr}, {nullptr, nullptr, 0, nullptr}};
    gtk.options = options;
    const struct {
        std::vector<std::string> args;
        Environment env;
        std::optional<int> code;
        std::string err;
    } cases[] = {
        {{"--verbose"}, {}, 1, missing(kGtkAdvice)},
        {{}, {{"DISPLAY", kDead}}, 1, unreachable(kDead, kGtkAdvice)},
        // Qt's way of drawing without a display does nothing for GTK.
        {{},
         {{"DISPLAY", kDead}, {"QT_QPA_PLATFORM", "offscreen"}},
         1,
         unreachable(kDead, kGtkAdvice)},
        {{"-style", "fusion"}, {}, 2, "prog: unknown option \"-style\"\nusage: prog\n"},
        {{}, {{"DISPLAY", kDead}, {"GDK_BACKEND", "broadway"}}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.env));
        o = run(c.args, c.env, gtk);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.err, c.err);
    }
    EXPECT_NE(options[0].value, nullptr);

    ::setenv("DISPLAY", kDead.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("GDK_BACKEND");
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::check_gui_display("prog", platform::GuiToolkit::gtk), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), unreachable(kDead, kGtkAdvice));
}

// The operands a program takes, up to its number.
TEST(GuiCommandLine, OperandsUpToTheProgramsNumber) {
    std::vector<std::string> operands;
    platform::GuiCommandLine line = qtProgram(1);
    line.operands = &operands;
    const Environment offscreen{{"QT_QPA_PLATFORM", "offscreen"}};
    Outcome o = run({"-style", "fusion", "a.pvcfg"}, offscreen, line);
    EXPECT_EQ(o.code, std::nullopt);
    EXPECT_EQ(operands, std::vector<std::string>{"a.pvcfg"});
    o = run({"a.pvcfg", "b.pvcfg"}, offscreen, line);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "prog: unexpected argument \"b.pvcfg\"\nusage: prog\n");
}

// An X server of the test's own as xvfb-run starts it, which resets itself when its last client
// leaves; the display's name once it is ready, empty when it could not start.
class ResettingXServer {
public:
    ResettingXServer() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(), "-nolisten", "tcp",
                              "-screen", "0",          "64x64x24", nullptr};
        if (::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = 0;
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts clients; the pipe ends if it fails.
        char number[16] = {};
        const ssize_t n = ::read(fds[0], number, sizeof number - 1);
        ::close(fds[0]);
        if (pid_ != 0 && n > 0)
            name_ = ":" + std::string(number, number + std::strcspn(number, "\n"));
    }
    ~ResettingXServer() {
        if (pid_ != 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

// An atom `name` as the server at `display` knows it: interned by this client (`create`), or
// looked up only, XCB_NONE when the server has none (as after a reset).
xcb_atom_t atomOn(const std::string& display, const char* name, bool create) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_atom_t atom = XCB_NONE;
    if (xcb_connection_has_error(c) == 0) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, create ? 0 : 1, std::strlen(name), name), nullptr);
        if (reply != nullptr)
            atom = reply->atom;
        std::free(reply);
    }
    xcb_disconnect(c);
    return atom;
}

// Trying the display must not leave the server without a client: one that resets then refuses
// the toolkit's connection for a moment. Whether the server reset shows in what it forgets: an
// atom a passing client interned lives on only while another client stays connected.
TEST(GuiCommandLine, TheDisplayTriedStaysConnectedSoTheServerDoesNotReset) {
    const ResettingXServer server;
    if (server.name().empty())
        GTEST_SKIP() << "Xvfb could not start";
    const Outcome o = run({}, {{"DISPLAY", server.name()}}, qtProgram());
    ASSERT_EQ(o.code, std::nullopt) << o.err;
    ASSERT_NE(atomOn(server.name(), "VZ_DISPLAY_TRIED", true), XCB_NONE);
    EXPECT_NE(atomOn(server.name(), "VZ_DISPLAY_TRIED", false), XCB_NONE)
        << "the server reset after the display was tried";
}

} // namespace
