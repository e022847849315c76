#pragma once
// Folders a program of the USB2 line makes for one run (in TMPDIR), removed also when SIGTERM
// (kill, a service manager) or SIGINT (Ctrl+C) ends it, and the temporary files of its saves still
// in progress with them (the files saved onto stay as they were); the program then ends by that
// signal, as its parent expects. Made first in main, before any other thread of the program: the
// two signals are blocked in the threads the program starts from then on, and a thread of this
// object's takes them. A thread that was there before (a sanitizer's, a library's) does not block
// them; one that the kernel hands them to passes them on to that thread. The folders are removed
// while the program is stopped, by a shell started for it, so that no thread of the program writes
// into them meanwhile.
//
// One object per process; add_made() on any thread.
#include "platform/atomic_file.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace usb2cli {

class RemovedOnSignal {
public:
    RemovedOnSignal() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signals_, &before_);
        waiter_ = std::thread([this] { wait(); });
        waiter_thread() = waiter_.native_handle();
        struct sigaction forward {};
        forward.sa_handler = &forward_to_waiter;
        sigemptyset(&forward.sa_mask);
        sigaction(SIGTERM, &forward, &term_before_);
        sigaction(SIGINT, &forward, &int_before_);
    }
    // The run is over: no signal removes anything any more, and one that comes now ends the
    // program as it would have without this object.
    ~RemovedOnSignal() {
        sigaction(SIGTERM, &term_before_, nullptr);
        sigaction(SIGINT, &int_before_, nullptr);
        ending_ = true;
        pthread_kill(waiter_.native_handle(), SIGTERM);
        waiter_.join();
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    // Makes a folder with `make`, which returns its path ("" when it made none), and adds it in
    // one step for the signal's thread: a signal that comes while the folder is being made
    // removes it once it is there. Returns what `make` returned.
    template <class Make>
    std::string add_made(Make make) {
        std::lock_guard lock(mutex_);
        std::string folder = make();
        if (!folder.empty())
            folders_.emplace_back(folder);
        return folder;
    }

private:
    static pthread_t& waiter_thread() {
        static pthread_t thread{};
        return thread;
    }
    // On a thread that does not block the signal: the waiter takes it as if it had come there.
    static void forward_to_waiter(int signal_number) {
        pthread_kill(waiter_thread(), signal_number);
    }

    // sh -c kRemover sh PID SIGNAL FOLDER...: stops PID and waits until each of its threads is,
    // removes the folders, then ends PID by SIGNAL.
    static constexpr const char* kRemover = R"(p=$1 s=$2
shift 2
kill -STOP "$p"
n=0
while [ "$n" -lt 5000 ]; do
    all=1
    for t in /proc/"$p"/task/*/stat; do
        read -r line <"$t" 2>/dev/null || continue
        case ${line##*) } in [Tt]*) ;; *) all=0 ;; esac
    done
    [ "$all" = 1 ] && break
    n=$((n + 1))
done
rm -rf -- "$@"
kill -"$s" "$p"
kill -CONT "$p")";

    static void remove(const std::vector<std::filesystem::path>& folders) {
        for (const std::filesystem::path& folder : folders) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }

    void wait() {
        int received = 0;
        if (sigwait(&signals_, &received) != 0 || ending_)
            return;
        // From here on the signal ends the program, taken by this thread only.
        std::signal(received, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, received);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        std::vector<std::filesystem::path> folders;
        {
            std::lock_guard lock(mutex_);
            folders = folders_;
        }
        // Saves outside the folders (a file the user named) leave no temporary file either.
        platform::abandon_saves_for_exit();
        // The program's other threads would go on writing into the folders while they are
        // removed, and make them again: a shell stops the program, removes them and ends the
        // program by the signal. posix_spawn's child runs none of this program's code (a forked
        // copy could wait forever on a lock another thread held).
        std::vector<std::string> args = {
            "sh", "-c", kRemover, "sh", std::to_string(::getpid()), std::to_string(received)};
        for (const std::filesystem::path& folder : folders)
            args.push_back(folder.string());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t remover = 0;
        if (::posix_spawn(&remover, "/bin/sh", nullptr, nullptr, argv.data(), environ) == 0)
            ::waitpid(remover, nullptr, 0); // returns only where the signal did not end this
        else
            remove(folders); // no shell for it: removed from here, as well as it goes
        std::raise(received);
    }

    sigset_t signals_{}, before_{};
    struct sigaction term_before_ {
    }, int_before_{};
    std::atomic<bool> ending_{false};
    std::mutex mutex_;
    std::vector<std::filesystem::path> folders_;
    std::thread waiter_;
};

} // namespace usb2cli
