// Every program of the USB2 line with the command lines and environments a user gets wrong: the
// exit code and the key words of what it says. No display is needed for any of these.
#include "platform/run_program.h"
#include "platform/signalled_run.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

namespace {

using platform::testing::run_program;

// One program under test: the name for failure messages, the path to run and the start of the
// usage line expected from it.
struct Program {
    const char* name;
    const char* path;
    const char* usage;
};

// The paths are macros that the build must define as string literals. A program added here goes
// through every case of the first test.
const Program kPrograms[] = {
    {"halvusb_demo", HALVUSB_DEMO, "Usage: halvusb_demo"},
    {"usb2board_demo", USB2BOARD_DEMO, "Usage: usb2board_demo"},
    {"usb2grab_demo", USB2GRAB_DEMO, "Usage: usb2grab_demo [--mcf DIR]"},
    {"zentavo", ZENTAVO, "Usage: zentavo [CONFIGURATION.mcf]"},
};

struct Case {
    const char* what;
    const char* environment; // prepended to the command line
    const char* arguments;
    int exit_code;
    const char* message; // "%u": the program's usage line
};

TEST(Usb2Programs, AnswerHelpAndRefuseWhatTheyDoNotTake) {
    // Help wins over other arguments, so "x -h" ends with 0. The values "2x" and "0.5" begin with
    // a valid number: a parser that stopped at the first odd character would take them as 2 boards
    // and as none. 17 is one above the highest count allowed.
    const Case cases[] = {
        {"--help", "", "--help", 0, "%u"},
        {"-h", "", "-h", 0, "%u"},
        {"help after other arguments", "", "x -h", 0, "%u"},
        {"unknown option", "", "--frobnicate", 2, "unknown option \"--frobnicate\""},
        {"unknown short option", "", "-x", 2, "unknown option \"-x\""},
        {"simulated: not a number", "VZ_USB2_SIMULATED=two", "", 2,
         "VZ_USB2_SIMULATED='two' is not a number of simulated boards"},
        {"simulated: text left over", "VZ_USB2_SIMULATED=2x", "", 2, "VZ_USB2_SIMULATED='2x'"},
        {"simulated: negative", "VZ_USB2_SIMULATED=-1", "", 2, "VZ_USB2_SIMULATED='-1'"},
        {"simulated: too many", "VZ_USB2_SIMULATED=17", "", 2,
         "(1 to 16; 0, empty or unset selects none)"},
        {"simulated: a fraction", "VZ_USB2_SIMULATED=0.5", "", 2, "VZ_USB2_SIMULATED='0.5'"},
    };
    // Each program meets each case, 4 times 10 runs, so a message has to hold for all of them;
    // only the usage line differs by program.
    for (const Program& p : kPrograms)
        for (const Case& c : cases) {
            // No display: a program that reaches its toolkit would abort instead of answering.
            const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") +
                                        "QT_QPA_PLATFORM=xcb " + c.environment + " " + p.path +
                                        " " + c.arguments + " 2>&1";
            const auto run = run_program(command);
            // "%u" is compared as a whole text and replaced by the program's usage; it is not a
            // format. The message only has to occur somewhere in the output, which includes stderr
            // because the command joins the two.
            const std::string message = std::string(c.message) == "%u" ? p.usage : c.message;
            EXPECT_EQ(run.exitCode, c.exit_code) << p.name << ", " << c.what << ":\n" << run.out;
            EXPECT_NE(run.out.find(message), std::string::npos)
                << p.name << ", " << c.what << ": expected '" << message << "' in\n"
                << run.out;
        }
}

TEST(Usb2Programs, ExtraArgumentsAreRefused) {
    // Only the first entry names std::tuple; the list takes its element type from it, and the
    // braces after it are converted to that type. The "--mcf" case ends the command line where its
    // value should follow, and zentavo accepts one file, so its message names the second.
    for (const auto& [program, arguments, message] :
         {std::tuple{HALVUSB_DEMO, "extra", "unexpected argument \"extra\""},
          {USB2BOARD_DEMO, "extra", "unexpected argument \"extra\""},
          {USB2GRAB_DEMO, "extra", "unexpected argument \"extra\""},
          {USB2GRAB_DEMO, "--mcf", "option \"--mcf\" needs a value"},
          {ZENTAVO, "a.mcf b.mcf", "unexpected argument \"b.mcf\""}}) {
        const auto run =
            run_program(std::string("env -u DISPLAY ") + program + " " + arguments + " 2>&1");
        EXPECT_EQ(run.exitCode, 2) << program << " " << arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(message), std::string::npos) << run.out;
    }
}

// The board demo checks the boards the environment asked for, not its own two.
TEST(Usb2boardDemo, ChecksTheBoardsItWasGiven) {
    // The count has to appear in the output, while the 3 chunks and 32 bytes stay the same for 1
    // and for 3 boards. The text says "boards" even for one.
    for (const char* boards : {"1", "3"}) {
        const auto run = run_program(std::string("VZ_USB2_SIMULATED=") + boards + " " +
                                     USB2BOARD_DEMO + " 2>&1");
        EXPECT_EQ(run.exitCode, 0) << boards << "\n" << run.out;
        EXPECT_NE(run.out.find(std::string("usb2board_demo: ") + boards +
                               " boards, FPGA loaded in 3 chunks, 32 serial bytes echoed\n"),
                  std::string::npos)
            << run.out;
    }
}

TEST(Usb2grabDemo, SavingIntoAFolderThatIsNoFolderOrFullFails) {
    platform::testing::TempDir dir;
    const std::string file = dir / "plain";
    std::ofstream(file) << "x";
    // Two ways of not being a folder: a path that does not exist and a regular file.
    for (const std::string& target : {dir / "missing", file}) {
        const auto run = run_program(std::string(USB2GRAB_DEMO) + " --mcf " + target + " 2>&1");
        // 1 stands for a failed save, apart from the 2 for a wrong command line: the arguments
        // here are well formed.
        EXPECT_EQ(run.exitCode, 1) << target << "\n" << run.out;
        EXPECT_NE(run.out.find("the .mcf file could not be saved: Cannot save " + target),
                  std::string::npos)
            << run.out;
    }
    const platform::testing::TempDir full("usb2-programs-full");
    // Declared after the folder it is mounted on, so it is destroyed first, while that folder
    // still exists.
    const platform::testing::SmallFileSystem small(full.path, "16k");
    // Where the small file system cannot be mounted only the rest is skipped; the checks above
    // have already run.
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const std::string old = "[Kamerasektion]\nan older configuration\n";
    // The temporary stream closes at the end of this statement, so the old text is in the file
    // before the space is used up.
    std::ofstream(full / "norrel_b3q_g12_y.mcf") << old;
    platform::testing::fill_file_system(full.path);
    const auto run =
        run_program(std::string(USB2GRAB_DEMO) + " --mcf " + full.path.string() + " 2>&1");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("No space left on device"), std::string::npos) << run.out;
    std::ifstream kept(full / "norrel_b3q_g12_y.mcf", std::ios::binary);
    // The failed save must leave the earlier configuration byte for byte, neither emptied nor
    // partly overwritten.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), old);
}

// Stopped mid-run by kill or Ctrl+C, the demo removes its folder in TMPDIR and ends by the signal,
// as its shell expects.
TEST(Usb2grabDemo, AStopMidRunRemovesItsFolder) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // A new folder for each signal, so that something left by the SIGTERM run cannot be
        // counted against the SIGINT run.
        const platform::testing::TempDir tmp("usb2grab-signal");
        const auto run =
            platform::testing::run_and_signal(USB2GRAB_DEMO, {}, tmp.path, {"usb2grab_demo-"}, sig);
        ASSERT_TRUE(run.started);
        // Without this the last check would prove nothing: a demo that never made its folder would
        // also leave none behind.
        EXPECT_TRUE(run.folders_seen);
        ASSERT_TRUE(run.ended) << "the demo did not end";
        // The demo must really die by the signal. An ordinary exit with a code such as 143 (128 +
        // 15 for SIGTERM) would not pass.
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == sig) << run.status;
        // (What the toolkit keeps there, its runtime folder, is not the program's.)
        EXPECT_TRUE(!platform::testing::has_folders(tmp.path, {"usb2grab_demo-"}));
    }
}

} // namespace
