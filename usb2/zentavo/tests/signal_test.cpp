// zentavo ended by SIGTERM (a service manager, kill) or SIGINT (Ctrl+C in its terminal): it ends
// through its own exit path, removes its run folder, and dies of the signal it was sent, as its
// parent expects. Sent while the start picture shows and once the program waits in its loop.
#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"
#include "spawn_zentavo.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace clk = platform::clock;
namespace fs = std::filesystem;

constexpr uint64_t kLimitMs = 30000;
const std::string kMainTitle = "Halvemark ZentavoUSB 2.4.2 Buildversion # 61";

// The run folders zentavo made in `tmp`.
std::vector<fs::path> run_folders(const fs::path& tmp) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(tmp))
        if (e.path().filename().string().rfind("zentavo-sim-", 0) == 0)
            found.push_back(e.path());
    return found;
}

pid_t start(const fs::path& work, const fs::path& tmp) {
    return spawn_zentavo(work, {"VZ_USB2_SIMULATED=1", "LC_ALL=C", "TMPDIR=" + tmp.string()});
}

TEST(Signals, EndTheViewerThroughItsExitAndRemoveItsRunFolder) {
    platform::testing::X11Windows x;
    if (!x.connected())
        GTEST_SKIP() << "no X display";
    struct Case {
        const char* what;
        int sig;
        bool in_loop; // else while the start picture shows
    };
    const Case cases[] = {
        {"SIGTERM at start", SIGTERM, false},
        {"SIGINT at start", SIGINT, false},
        {"SIGTERM in the loop", SIGTERM, true},
        {"SIGINT in the loop", SIGINT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::testing::TempDir dir("zentavo-signal");
        const fs::path work = dir.path / "work", tmp = dir.path / "tmp";
        fs::create_directories(work);
        fs::create_directories(tmp);
        const pid_t pid = start(work, tmp);
        ASSERT_GT(pid, 0);
        std::optional<unsigned long> main;
        for (const clk::Deadline d(kLimitMs); !main && !d.expired(); clk::sleep_ms(20))
            main = x.find(kMainTitle, pid);
        ASSERT_TRUE(main) << "the main window shows";
        if (c.in_loop) {
            // The camera selection (a light dialog at the workspace's top left) comes after the
            // start picture, from the loop.
            auto selection_shown = [&] {
                const auto shot = x.capture(*main);
                if (shot.width < 40 || shot.height < 130)
                    return false;
                const uint32_t p = shot.at(30, 120);
                return (p & 0xff) > 220 && ((p >> 8) & 0xff) > 220 && ((p >> 16) & 0xff) > 220;
            };
            bool shown = false;
            for (const clk::Deadline d(kLimitMs); !shown && !d.expired(); clk::sleep_ms(50))
                shown = selection_shown();
            EXPECT_TRUE(shown) << "the camera selection shows";
        }
        EXPECT_EQ(run_folders(tmp).size(), 1u) << "the simulated machine's run folder";

        ASSERT_EQ(::kill(pid, c.sig), 0);
        int status = 0;
        bool ended = false;
        for (const clk::Deadline d(kLimitMs); !ended && !d.expired(); clk::sleep_ms(20))
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ADD_FAILURE() << "zentavo did not end";
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig)
            << "ended by the signal it was sent; status " << status;
        EXPECT_TRUE(run_folders(tmp).empty()) << "the run folder is removed";
    }
}

} // namespace
