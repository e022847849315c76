// The thread pool: one task slot per worker, a FIFO of idle workers and a FIFO of the turns of
// the sequential parts, all under one mutex.
#include <new>
#include <stdexcept>
#include <system_error>

#include "acquire/error.h"
#include "export_frame.h"
#include "platform/clock.h"
#include "platform/threadname.h"
#include "thread_pool_impl.h"

namespace orv3d::core {

// Every worker starts idle, so free_list begins as 0 to count - 1. Whenever the mutex is free, an
// index is either in free_list or has its busy flag set. The vectors get their full size here and
// are not resized later, which wake needs because a condition variable cannot be moved.
ThreadPool::Shared::Shared(int32_t count)
    : n(count), wake(static_cast<size_t>(count)), slots(static_cast<size_t>(count)),
      busy(static_cast<size_t>(count), 0) {
    for (int32_t i = 0; i < count; ++i)
        free_list.push_back(i);
}

// One pass of the loop takes the task from the worker's own slot, runs fn without the lock, runs
// seq_fn in its turn under the lock, and then puts the worker back into free_list.
void ThreadPool::ThreadMain::operator()() const {
    platform::set_current_thread_name(name + std::to_string(index));
    Shared& s = *shared;
    for (;;) {
        ThreadPoolTask task;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            // The flag decides, not the notification: a task posted before this thread first gets
            // here is found at once, and a spurious wake-up goes back to sleep.
            s.wake[index].wait(lock, [&] { return s.busy[index] != 0 || s.stop; });
            // A task handed over before the stop still runs, so that no turn of a sequential
            // part is left behind for another worker to wait on.
            if (s.busy[index] == 0)
                return;
            task = s.slots[index];
        }
        if (task.fn != nullptr)
            task.fn(task.arg);
        if (task.seq_fn != nullptr) {
            std::unique_lock<std::mutex> lock(s.mutex);
            // A worker is in turns at most once, because it becomes idle again only after taking
            // its turn off, so comparing the front with index is enough.
            s.pool.wait(lock, [&] { return s.turns.front() == index; });
            s.turns.pop_front();
            // The mutex is held during the call, so sequential parts cannot overlap. It also means
            // that seq_fn must not call back into this pool, whose methods lock the same mutex.
            task.seq_fn(task.seq_arg);
        }
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.busy[index] = 0;
            s.free_list.push_back(index);
        }
        // Posters waiting for an idle worker, callers of wait() and workers waiting for their turn
        // all sleep on this one condition variable. Waking a single sleeper could pick one whose
        // condition still fails.
        s.pool.notify_all();
    }
}

ThreadPool::ThreadPool(int32_t threads, const std::string& name) : n_(threads) {
    // Checked before Shared is built, since a negative count cast to size_t would become a huge
    // vector size.
    if (threads < 0)
        throw std::invalid_argument("negative number of workers");
    shared_ = std::make_unique<Shared>(threads);
    workers_.reserve(static_cast<size_t>(threads));
    try {
        for (int32_t i = 0; i < threads; ++i)
            workers_.emplace_back(ThreadMain{shared_.get(), i, name});
    } catch (...) {
        stopAndJoin();
        throw;
    }
}

ThreadPool::~ThreadPool() {
    stopAndJoin();
}

// The flag is set under the mutex, so a worker cannot miss it between testing its condition and
// falling asleep. After a failed start workers_ holds only the threads that did start, and just
// those are joined.
void ThreadPool::stopAndJoin() noexcept {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stop = true;
    }
    for (std::condition_variable& cv : shared_->wake)
        cv.notify_one();
    for (std::thread& worker : workers_)
        if (worker.joinable())
            worker.join();
}

bool ThreadPool::post(const ThreadPoolTask& task, bool wait) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.free_list.empty()) {
        // A pool without workers never gets an idle one: waiting would never end.
        if (!wait || n_ == 0)
            return false;
        // Several posters may wake for one idle worker. The first to get the lock takes it, and
        // the others find the list empty again and go on waiting.
        s.pool.wait(lock, [&] { return !s.free_list.empty(); });
    }
    const int32_t i = s.free_list.front();
    s.free_list.pop_front();
    s.slots[i] = task;
    s.busy[i] = 1;
    // The turn is queued in the same locked step as the hand-over, so sequential parts run in
    // posting order. With A posted to worker 0 and then B to worker 1, turns is {0, 1}, and B
    // waits for A even if B's fn ends first.
    if (task.seq_fn != nullptr)
        s.turns.push_back(i);
    s.wake[i].notify_one();
    return true;
}

void ThreadPool::wait() {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    // All workers are idle when free_list is back to n entries. A pool with n = 0 passes at once.
    // A task must not wait on its own pool, because its worker is not in the list until the task
    // ends.
    s.pool.wait(lock, [&] { return static_cast<int32_t>(s.free_list.size()) >= s.n; });
}

bool ThreadPool::waitFor(uint64_t ms) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    return platform::clock::wait_for(
        lock, s.pool, ms, [&] { return static_cast<int32_t>(s.free_list.size()) >= s.n; });
}

} // namespace orv3d::core

using orv3d::ClearErrorRecord;
using orv3d::IsThreadPool;
using orv3d::SetErrorRecord;
using orv3d::SetUnknownErrorRecord;
using orv3d::core::ThreadPool;

namespace orv3d {

bool IsThreadPool(const void* handle) {
    return handle != nullptr;
}

} // namespace orv3d

namespace {

int NotAThreadPool(orv3d_error* err) {
    return SetErrorRecord(err, -31, "Not a ThreadPool");
}

int Post(ThreadPool* pool, const orv3d::core::ThreadPoolTask& task, int32_t wait,
         orv3d_error* err) {
    if (!IsThreadPool(pool))
        return NotAThreadPool(err);
    try {
        // False covers both a refusal without waiting and a pool that has no workers, so both are
        // reported as -47.
        if (!pool->post(task, wait != 0))
            return SetErrorRecord(err, -47, "Cannot enqueue task, all threads busy");
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

} // namespace

extern "C" {

int orv3d_threadpool_new(int32_t threads, ThreadPool** out, const char* name, orv3d_error* err) {
    try {
        // The constructor finishes before *out is written, so a failed start leaves the caller's
        // pointer as it was.
        auto* pool = new ThreadPool(threads, name != nullptr ? name : "pool");
        *out = pool;
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_threadpool_delete(ThreadPool** pool, orv3d_error* err) {
    if (!IsThreadPool(*pool))
        return NotAThreadPool(err);
    try {
        // Blocks until the tasks already handed over have run. The handle is then set to null, so
        // a second call with the same variable returns -31 instead of deleting twice.
        delete *pool;
        *pool = nullptr;
        return ClearErrorRecord(err);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_threadpool_post(ThreadPool* pool, orv3d_task_fn fn, void* arg, int32_t wait,
                          orv3d_error* err) {
    return Post(pool, {fn, arg, nullptr, nullptr}, wait, err);
}

int orv3d_threadpool_post_sequential(ThreadPool* pool, orv3d_task_fn fn, void* arg,
                                     orv3d_task_fn seq_fn, void* seq_arg, int32_t wait,
                                     orv3d_error* err) {
    // Without a sequential function the argument means nothing either.
    return Post(pool, {fn, arg, seq_fn, seq_fn != nullptr ? seq_arg : nullptr}, wait, err);
}

int orv3d_threadpool_wait(ThreadPool* pool, orv3d_error* err) {
    if (!IsThreadPool(pool))
        return NotAThreadPool(err);
    try {
        pool->wait();
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_threadpool_wait_timeout(ThreadPool* pool, int32_t milliseconds, orv3d_error* err) {
    if (!IsThreadPool(pool))
        return NotAThreadPool(err);
    try {
        // A negative time counts as 0. Cast directly, -1 would become 18446744073709551615
        // milliseconds.
        const uint64_t ms = milliseconds > 0 ? static_cast<uint64_t>(milliseconds) : 0;
        if (!pool->waitFor(ms))
            return SetErrorRecord(err, -16, "%s", "");
        return ClearErrorRecord(err);
    } catch (const std::bad_alloc& e) {
        return orv3d::ReportBadAlloc(err, e);
    } catch (...) {
        return SetUnknownErrorRecord(err);
    }
}

int orv3d_threadpool_check_validity(const void* pool, orv3d_error* err) {
    if (!IsThreadPool(pool))
        return NotAThreadPool(err);
    return ClearErrorRecord(err);
}

} // extern "C"
