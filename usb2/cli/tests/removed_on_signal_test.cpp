// A run's folders removed when a signal stops the program, also where the kernel hands the signal
// to a thread that was there before the remover and does not block it (a sanitizer's, a
// library's), and where it comes while a folder is being made; and the temporary files of the
// saves in progress removed with them.
#include "usb2cli/removed_on_signal.h"

#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(RemovedOnSignal, ASignalTakenByAnEarlierThreadStillRemovesTheFolders) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const platform::testing::TempDir tmp("removed-on-signal");
        const fs::path folder = tmp.path / "run";
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Started before the remover: the one thread that does not block the signal, so the
            // kernel hands it this one.
            std::thread([] {
                for (;;)
                    ::pause();
            }).detach();
            usb2cli::RemovedOnSignal removed;
            const std::string made = removed.add_made([&] {
                std::error_code ec;
                return fs::create_directory(folder, ec) ? folder.string() : std::string();
            });
            if (made.empty() || ::write(ready[1], "r", 1) != 1)
                ::_exit(3);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not get ready";
        ::close(ready[0]);
        ASSERT_TRUE(fs::is_directory(folder));
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_FALSE(fs::exists(folder)) << "the folder is left";
    }
}

// A signal that comes while a folder is being made removes it once it is there: the remover's
// thread waits for the making to end.
TEST(RemovedOnSignal, ASignalWhileTheFolderIsMadeRemovesItOnceMade) {
    const platform::testing::TempDir tmp("removed-on-signal");
    const fs::path folder = tmp.path / "run";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        usb2cli::RemovedOnSignal removed;
        removed.add_made([&] {
            std::error_code ec;
            fs::create_directory(folder, ec);
            ::kill(::getpid(), SIGTERM);
            // Time for the remover's thread to take the signal while the folder is not yet added.
            ::usleep(100 * 1000);
            return ec ? std::string() : folder.string();
        });
        for (;;)
            ::pause();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(fs::exists(folder)) << "the folder is left";
}

// A save in progress outside the run's folders (a recording into a folder the user chose, onto
// a link to the earlier file) leaves no temporary file beside it, and the earlier file and the
// link stay as they were.
TEST(RemovedOnSignal, ASaveInProgressLeavesTheEarlierFileAndNoTemporaryFile) {
    const platform::testing::TempDir tmp("removed-on-signal");
    const fs::path out = tmp.path / "out";
    fs::create_directory(out);
    std::ofstream(out / "earlier.avi") << "earlier";
    fs::create_symlink("earlier.avi", out / "film.avi");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        usb2cli::RemovedOnSignal removed;
        platform::FileReplacement recording(out / "film.avi");
        if (::write(recording.fd(), "new frames", 10) != 10 || ::write(ready[1], "r", 1) != 1)
            ::_exit(3);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not get ready";
    ::close(ready[0]);
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"earlier.avi", "film.avi"}));
    EXPECT_TRUE(fs::is_symlink(out / "film.avi"));
    std::ifstream in(out / "earlier.avi");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "earlier");
}

} // namespace
