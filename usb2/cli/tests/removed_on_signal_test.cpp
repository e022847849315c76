// A run's folders removed when a signal stops the program, also where the kernel hands the signal
// to a thread that was there before the remover and does not block it (a sanitizer's, a
// library's), and where it comes while a folder is being made.
#include "usb2cli/removed_on_signal.h"

#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

} // namespace
