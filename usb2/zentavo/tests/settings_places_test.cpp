// zentavo and its walkthrough started where the machine-wide settings cannot be read: each says
// the place and the system's reason once and goes on (the viewer up until it is ended, the
// walkthrough through all its steps), never ending on the settings.
#include "platform/clock.h"
#include "platform/other_user.h"
#include "platform/run_program.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"
#include "spawn_zentavo.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace clk = platform::clock;
namespace fs = std::filesystem;

// Runs the viewer and the walkthrough with VZ_SYSTEM_CONFIG_DIR naming a place that yields no
// settings, and checks what they print and how they end. Each row of places() spoils the folder in
// one way; Folders builds it beside fresh work, temporary and configuration folders and supplies
// the environment. Rows that depend on permissions run as another user. The viewer has to be ended
// by a signal, while the walkthrough finishes by itself. This limit applies separately to the wait
// for the viewer's window and the wait for its end.
constexpr uint64_t kLimitMs = 30000;
// The viewer's window is looked up by this title, so a changed title there makes the wait run out.
const std::string kMainTitle = "Halvemark ZentavoUSB 2.4.2 Buildversion # 61";

// Makes one shell word of any text. A quote inside closes the word, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that cannot be opened gives an empty string, so this can be used in failure messages
// before the program has written anything.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of `text` that name `place`.
std::vector<std::string> lines_naming(const std::string& text, const std::string& place) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(place) != std::string::npos)
            found.push_back(line);
    return found;
}

// A machine-wide folder that gives no settings, as a row makes it in `root`.
struct Place {
    const char* what;
    // The row relies on permission bits, which do not stop root and, with these modes, do not stop
    // the files' owner either.
    bool other_user;
    // The folder VZ_SYSTEM_CONFIG_DIR names, and what is told about it.
    std::function<fs::path(const fs::path& root)> make;
    // Looked for as a part of the printed line, so the row need not give the folder's path.
    const char* told;
};

const std::vector<Place>& places() {
    static const std::vector<Place> rows = {
        {"a file where the folder belongs", false,
         [](const fs::path& root) {
             std::ofstream(root / "system") << "[VZCamera/Info]\n";
             return root / "system";
         },
         "which is no folder: no machine-wide settings are read"},
        {"a folder the user may not read or search", true,
         [](const fs::path& root) {
             // Mode 0700 leaves other users neither reading nor searching, so they cannot even
             // learn whether usb2.ini exists. The file is written first, so the refusal is all
             // that hides it.
             fs::create_directory(root / "system");
             std::ofstream(root / "system" / "usb2.ini") << "[VZCamera/Info]\n";
             ::chmod((root / "system").c_str(), 0700);
             return root / "system";
         },
         "which cannot be read (Permission denied): no machine-wide settings are read"},
        {"a folder whose usb2.ini is a folder", false,
         [](const fs::path& root) {
             // The last part of the path becomes a folder too, so the name exists but has no
             // content to read as a file.
             fs::create_directories(root / "system" / "usb2.ini");
             return root / "system";
         },
         "usb2.ini: Is a directory: no machine-wide settings are read"},
        {"a folder whose usb2.ini is a FIFO", false,
         [](const fs::path& root) {
             // Opening a FIFO for reading normally waits for a writer, and none comes here. A
             // program that opened it without checking the file type would hang instead of giving
             // its reason.
             fs::create_directory(root / "system");
             ::mkfifo((root / "system" / "usb2.ini").c_str(), 0644);
             return root / "system";
         },
         "usb2.ini: not a regular file: no machine-wide settings are read"},
        {"a folder whose usb2.ini the user may not read", true,
         [](const fs::path& root) {
             // The folder is open at 0755 and only the file is closed at 0600, so the refusal
             // comes from the file. This is why the expected text names usb2.ini, unlike the
             // closed folder's row.
             fs::create_directory(root / "system");
             std::ofstream(root / "system" / "usb2.ini") << "[VZCamera/Info]\n";
             ::chmod((root / "system" / "usb2.ini").c_str(), 0600);
             ::chmod((root / "system").c_str(), 0755);
             return root / "system";
         },
         "usb2.ini: Permission denied: no machine-wide settings are read"},
    };
    return rows;
}

// A row's folders, open to the other user where the row runs as that user.
struct Folders {
    // Declared first because the paths below are built from it, and members are initialised in the
    // order of declaration.
    platform::testing::TempDir dir{"zentavo-places"};
    fs::path work = dir.path / "work", tmp = dir.path / "tmp", config = dir.path / "config";
    fs::path system;
    // The modes are set by chmod because the umask would take bits away from those that
    // create_directories asks for.
    explicit Folders(const Place& place) {
        for (const fs::path& p : {work, tmp, config}) {
            fs::create_directories(p);
            ::chmod(p.c_str(), 0777);
        }
        // Comes before the row makes its folder, so it cannot loosen the modes that the row sets.
        platform::testing::open_to_others(dir.path);
        system = place.make(dir.path);
    }
    // The C locale keeps the system's reasons in English, as the rows spell them. The fresh
    // XDG_CONFIG_HOME keeps the settings of whoever runs the tests out of the result.
    std::vector<std::string> environment(bool simulated) const {
        return {"VZ_SYSTEM_CONFIG_DIR=" + system.string(),
                "XDG_CONFIG_HOME=" + config.string(),
                "TMPDIR=" + tmp.string(),
                "LC_ALL=C",
                "LANG=C",
                std::string("VZ_USB2_SIMULATED=") + (simulated ? "1" : "0")};
    }
};

TEST(SettingsPlaces, TheViewerSaysAnUnreadableMachineFolderOnceAndGoesOn) {
    platform::testing::X11Windows x;
    if (!x.connected())
        GTEST_SKIP() << "no X display";
    const platform::testing::OtherUser nobody(ZENTAVO);
    for (const Place& place : places()) {
        // With a simulated board, the viewer makes a machine of its own; without one, it runs
        // on its defaults.
        for (const bool simulated : {true, false}) {
            SCOPED_TRACE(std::string(place.what) + (simulated ? ", simulated board" : ""));
            // Only this row is passed over: GTEST_SKIP would leave the whole test and lose the
            // rows after it.
            if (place.other_user && !nobody.problem().empty()) {
                std::cout << "[ SKIPPED  ] " << place.what << ": " << nobody.problem() << "\n";
                continue;
            }
            Folders run(place);
            // The shell opens this file as the test's user before it execs the program, so the
            // other user needs no right to create it.
            const fs::path errors = run.dir.path / "errors.txt";
            const std::string program = place.other_user ? nobody.command("") : quoted(ZENTAVO);
            // exec all the way: the process number is the viewer's.
            const pid_t pid = spawn_zentavo(run.work, run.environment(simulated), {}, "/bin/sh",
                                            {"-c", "exec " + program + " 2>" + quoted(errors)});
            ASSERT_GT(pid, 0);
            std::optional<unsigned long> main;
            int status = 0;
            bool ended = false;
            // Also stops when the viewer ends early, rather than waiting out the limit. That
            // waitpid reaps the child, so its status is kept and ended guards the signals below
            // from going to a number no longer in use.
            for (const clk::Deadline d(kLimitMs); !main && !ended && !d.expired();
                 clk::sleep_ms(20)) {
                main = x.find(kMainTitle, pid);
                ended = ::waitpid(pid, &status, WNOHANG) == pid;
            }
            EXPECT_TRUE(main) << "the main window shows\n" << read_all(errors);
            if (!ended) {
                ::kill(pid, SIGTERM);
                for (const clk::Deadline d(kLimitMs); !ended && !d.expired(); clk::sleep_ms(20))
                    ended = ::waitpid(pid, &status, WNOHANG) == pid;
            }
            // The killed child is reaped as well, so that no zombie stays behind for the next row.
            if (!ended) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                ADD_FAILURE() << "zentavo did not end";
                continue;
            }
            // A viewer that exited by itself or crashed before the signal fails here too, because
            // its status is not a death by SIGTERM.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
                << "up until it was ended; status " << status << "\n"
                << read_all(errors);
            // Read after the process has ended, so a repeated message printed late is counted as
            // well.
            const std::string said = read_all(errors);
            const auto told = lines_naming(said, run.system.string());
            ASSERT_EQ(told.size(), 1u) << said;
            EXPECT_EQ(told[0].rfind("zentavo: ", 0), 0u) << told[0];
            EXPECT_NE(told[0].find(place.told), std::string::npos) << told[0];
        }
    }
}

TEST(SettingsPlaces, TheWalkthroughSaysAnUnreadableMachineFolderOnceAndRunsEveryStep) {
    const platform::testing::OtherUser nobody(
        WALKTHROUGH, {"plugins/usb2", "plugins/usb2sim.so", "share/zentavo"});
    for (const Place& place : places()) {
        SCOPED_TRACE(place.what);
        if (place.other_user && !nobody.problem().empty()) {
            std::cout << "[ SKIPPED  ] " << place.what << ": " << nobody.problem() << "\n";
            continue;
        }
        Folders run(place);
        // Each variable is quoted as a whole word for env, so spaces or quotes in the temporary
        // path do not split it.
        std::string command = "cd " + quoted(run.work.string()) + " && env";
        for (const std::string& e : run.environment(true))
            command += " " + quoted(e);
        // A run that hangs gets SIGTERM after 120 seconds and SIGKILL 5 seconds later, which gives
        // a nonzero exit code. Standard error is merged in because the checks search a single
        // text.
        command += " timeout -k 5 120 " +
                   (place.other_user ? nobody.command("") : quoted(WALKTHROUGH)) + " 2>&1";
        const auto result = platform::testing::run_program(command);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        // The number of steps is left open here, so adding a step does not break this test.
        EXPECT_NE(result.out.find(" steps ok\n"), std::string::npos) << result.out;
        const auto told = lines_naming(result.out, run.system.string());
        ASSERT_EQ(told.size(), 1u) << result.out;
        EXPECT_EQ(told[0].rfind("zentavo_walkthrough: ", 0), 0u) << told[0];
        EXPECT_NE(told[0].find(place.told), std::string::npos) << told[0];
    }
}

} // namespace
