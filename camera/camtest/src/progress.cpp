// A progress line every few seconds while a camera call runs, from a thread that waits on the
// platform clock.
#include "progress.h"

#include "platform/clock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace camtest {

std::string progress_line(const std::string& what, uint64_t elapsed_ms) {
    return "camtest: " + what + " is still running (" + std::to_string(elapsed_ms / 1000) +
           " s so far)";
}

int run_with_progress(const std::string& what, const std::function<int()>& call,
                      const std::function<void(const std::string&)>& tell) {
    namespace clock = platform::clock;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    const uint64_t start = clock::now_ms();
    std::thread reporter([&] {
        std::unique_lock lock(mutex);
        while (!done) {
            const uint64_t now = clock::now_ms();
            // The next whole interval: a clock that jumped past several tells once.
            const uint64_t next = start + ((now - start) / kProgressEveryMs + 1) * kProgressEveryMs;
            clock::wait_for(lock, ended, next - now,
                            [&] { return done || clock::now_ms() >= next; });
            if (!done)
                tell(progress_line(what, clock::now_ms() - start));
        }
    });
    const int result = call();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    reporter.join();
    return result;
}

} // namespace camtest
