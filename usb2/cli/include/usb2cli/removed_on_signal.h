#pragma once
// Folders a program of the USB2 line makes for one run (in TMPDIR), removed also when SIGTERM
// (kill, a service manager) or SIGINT (Ctrl+C) ends it; the program then ends by that signal, as
// its parent expects. Made first in main, before any other thread of the program: the two signals
// are blocked in the threads the program starts from then on, and a thread of this object's takes
// them. A thread that was there before (a sanitizer's, a library's) does not block them; one that
// the kernel hands them to passes them on to that thread.
//
// One object per process; add() on any thread.
#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

    void add(std::filesystem::path folder) {
        std::lock_guard lock(mutex_);
        folders_.push_back(std::move(folder));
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

    void wait() {
        int received = 0;
        if (sigwait(&signals_, &received) != 0 || ending_)
            return;
        {
            std::lock_guard lock(mutex_);
            for (const std::filesystem::path& folder : folders_) {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            }
        }
        std::signal(received, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, received);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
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
