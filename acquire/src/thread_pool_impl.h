#pragma once
// The thread pool behind an orv3d::core::ThreadPool* handle.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquire/thread_pool.h"

namespace orv3d::core {

struct ThreadPoolTask {
    orv3d_task_fn fn = nullptr;
    void* arg = nullptr;
    orv3d_task_fn seq_fn = nullptr;
    void* seq_arg = nullptr;
};

class ThreadPool {
public:
    // Starts `threads` workers named name + index. Throws std::invalid_argument for a negative
    // count and std::system_error when a thread cannot be started (those started are joined).
    ThreadPool(int32_t threads, const std::string& name);
    // Lets every worker finish the task handed to it, then joins them all.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // False when no worker is idle and `wait` is false (or the pool has no workers).
    bool post(const ThreadPoolTask& task, bool wait);
    void wait();
    // False when a worker is still busy after `ms` milliseconds.
    bool waitFor(uint64_t ms);

    // The part every worker shares.
    struct Shared {
        explicit Shared(int32_t n);
        int32_t n;
        std::mutex mutex;
        std::vector<std::condition_variable> wake;
        std::condition_variable pool;
        bool stop = false;
        std::vector<ThreadPoolTask> slots;
        std::vector<char> busy;
        std::deque<int32_t> free_list;
        std::deque<int32_t> turns;
    };

    // What each worker thread runs.
    struct ThreadMain {
        Shared* shared;
        int32_t index;
        std::string name;
        void operator()() const;
    };

private:
    void stopAndJoin() noexcept;

    int32_t n_;
    std::unique_ptr<Shared> shared_;
    std::vector<std::thread> workers_;
};

} // namespace orv3d::core
