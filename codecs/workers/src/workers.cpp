// The process-wide pool: up to 15 workers started on demand; the caller works on its own batch
// too, and a task's exception is thrown again on the caller's thread.
#include "codecs/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace codecs {
namespace {

// The tasks of one parallelFor call. It lives on the caller's stack; tasks are claimed one at a
// time by the caller and by the workers that picked up one of its queue entries.
struct Batch {
    const std::function<void(int)>* task = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    std::vector<std::exception_ptr> errors;
    // Guarded by the pool mutex: tasks ended and workers still holding the batch.
    int finished = 0;
    int holders = 0;
    std::condition_variable done;
};

class Pool {
public:
    static constexpr int kMostWorkers = 15;

    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
    }

    void run(Batch& batch, int helpers) {
        helpers = std::min({helpers, batch.count - 1, kMostWorkers});
        int queued = 0;
        if (helpers > 0) {
            std::lock_guard lock(mutex_);
            startThreads(helpers);
            queued = std::min<int>(helpers, static_cast<int>(threads_.size()));
            for (int k = 0; k < queued; ++k) {
                queue_.push_back(&batch);
            }
        }
        for (int k = 0; k < queued; ++k) {
            work_.notify_one();
        }
        workOn(batch);
        std::unique_lock lock(mutex_);
        // Entries no worker picked up are dropped: every task has been claimed by now.
        queue_.erase(std::remove(queue_.begin(), queue_.end(), &batch), queue_.end());
        batch.done.wait(lock, [&] { return batch.finished == batch.count && batch.holders == 0; });
    }

private:
    // Called with the mutex held.
    void startThreads(int wanted) {
        while (static_cast<int>(threads_.size()) < wanted) {
            try {
                threads_.emplace_back([this] { worker(); });
            } catch (const std::system_error&) {
                return;
            }
        }
    }

    void worker() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) {
                return;
            }
            Batch& batch = *queue_.front();
            queue_.pop_front();
            ++batch.holders;
            lock.unlock();
            workOn(batch);
            lock.lock();
            if (--batch.holders == 0 && batch.finished == batch.count) {
                batch.done.notify_all();
            }
        }
    }

    void workOn(Batch& batch) {
        for (;;) {
            const int i = batch.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= batch.count) {
                return;
            }
            try {
                (*batch.task)(i);
            } catch (...) {
                batch.errors[static_cast<std::size_t>(i)] = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            if (++batch.finished == batch.count && batch.holders == 0) {
                batch.done.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Batch*> queue_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

Pool& pool() {
    static Pool p;
    return p;
}

} // namespace

void parallelFor(int count, int threads, const std::function<void(int)>& task) {
    if (count <= 0) {
        return;
    }
    if (threads <= 1 || count == 1) {
        for (int i = 0; i < count; ++i) {
            task(i);
        }
        return;
    }
    Batch batch;
    batch.task = &task;
    batch.count = count;
    batch.errors.resize(static_cast<std::size_t>(count));
    pool().run(batch, threads - 1);
    for (const std::exception_ptr& e : batch.errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

} // namespace codecs
