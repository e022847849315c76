// The thread pool: tasks run once each on named workers, sequential parts in posting order,
// busy pools refuse or wait, and teardown never hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "acquire/thread_pool.h"
#include "platform/clock.h"
#include "platform/threadname.h"
#include "test_support.h"

namespace {

using acquire_test::StaleRecord;
using orv3d::core::ThreadPool;

// A latch the tasks block on until the test opens it.
struct Gate {
    // Guards both `open` and `arrived`.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int arrived = 0;
    // Counts the arrival before blocking, so a test can know that a worker is really held inside
    // the task. Tasks and the test wait on the same condition variable for different things, hence
    // notify_all: a single wake-up could go to the wrong waiter.
    void pass() {
        std::unique_lock<std::mutex> lock(m);
        ++arrived;
        cv.notify_all();
        // The gate is never closed again, so a task that comes after the release passes straight
        // through.
        cv.wait(lock, [&] { return open; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
    // Returns at once if enough tasks have already arrived, since the count is kept and not just
    // signalled.
    void awaitArrivals(int n) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return arrived >= n; });
    }
};

void Block(void* gate) {
    static_cast<Gate*>(gate)->pass();
}

// Collects events from several workers; their order in the vector is the order in which the
// workers got the lock. Tests read `events` without the lock only after the pool has been waited
// for or deleted.
struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> events;
    void add(const std::string& e) {
        std::lock_guard<std::mutex> lock(m);
        events.push_back(e);
        cv.notify_all();
    }
    void awaitEvents(size_t n) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return events.size() >= n; });
    }
};

// The pool gets a bare pointer to this, so the job, its recorder and its gate must outlive both
// parts.
struct Job {
    Recorder* recorder;
    std::string name;
    Gate* gate = nullptr; // the first part waits here when set
};

// The event is added after the gate, so a held job's ".first" appears only once the test has
// opened it.
void First(void* p) {
    auto* job = static_cast<Job*>(p);
    if (job->gate != nullptr)
        job->gate->pass();
    job->recorder->add(job->name + ".first");
}

void Second(void* p) {
    auto* job = static_cast<Job*>(p);
    job->recorder->add(job->name + ".seq");
}

// `runs` is atomic and needs no lock; `m` guards the set of names.
struct Counter {
    std::atomic<int> runs{0};
    std::mutex m;
    std::set<std::string> names;
};

void Count(void* p) {
    auto* c = static_cast<Counter*>(p);
    {
        std::lock_guard<std::mutex> lock(c->m);
        c->names.insert(platform::current_thread_name());
    }
    c->runs.fetch_add(1);
}

// Without a name the workers are called "pool0", "pool1" and so on. The caller has to delete the
// pool.
ThreadPool* NewPool(int n, const char* name = nullptr) {
    ThreadPool* pool = nullptr;
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_threadpool_new(n, &pool, name, &e), 0) << e.message;
    return pool;
}

} // namespace

TEST(ThreadPool, EveryTaskRunsOnceOnNamedWorkers) {
    for (const char* name : {static_cast<const char*>(nullptr), "grab"}) {
        ThreadPool* pool = NewPool(3, name);
        Counter counter;
        // The argument 1 makes each post wait for a free worker. With 0, posting 200 tasks to
        // three workers could be refused with -47.
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(orv3d_threadpool_post(pool, Count, &counter, 1, nullptr), 0);
        orv3d_error e = StaleRecord();
        // The counter and its names may be read only after this wait, when no task can still be
        // writing them.
        ASSERT_EQ(orv3d_threadpool_wait(pool, &e), 0);
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(counter.runs.load(), 200);
        const std::string base = name != nullptr ? name : "pool";
        // Checks that no other name turns up, not that all three workers took part: a fast worker
        // may take more than its share.
        for (const std::string& n : counter.names)
            EXPECT_TRUE(n == base + "0" || n == base + "1" || n == base + "2") << n;
        ASSERT_EQ(orv3d_threadpool_delete(&pool, &e), 0);
        EXPECT_EQ(pool, nullptr);
        // The first delete set the pointer to null, so a repeated one is refused instead of
        // reaching a freed pool.
        EXPECT_EQ(orv3d_threadpool_delete(&pool, &e), -31);
        EXPECT_STREQ(e.message, "Not a ThreadPool");
    }
}

TEST(ThreadPool, BusyPoolRefusesOrWaits) {
    ThreadPool* pool = NewPool(2);
    Gate gate;
    ASSERT_EQ(orv3d_threadpool_post(pool, Block, &gate, 0, nullptr), 0);
    ASSERT_EQ(orv3d_threadpool_post(pool, Block, &gate, 0, nullptr), 0);
    // From here on both workers are known to sit in the gate, so the refusals and timeouts below
    // do not depend on scheduling.
    gate.awaitArrivals(2);
    Counter counter;
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_threadpool_post(pool, Count, &counter, 0, &e), -47);
    EXPECT_STREQ(e.message, "Cannot enqueue task, all threads busy");
    // A timeout of 0 only asks whether the pool is idle. Running out of time gives -16 with an
    // empty message, not "Unknown error".
    EXPECT_EQ(orv3d_threadpool_wait_timeout(pool, 0, &e), -16);
    EXPECT_STREQ(e.message, "");
    {
        platform::clock::VirtualClockScope clock;
        EXPECT_EQ(orv3d_threadpool_wait_timeout(pool, 5000, &e), -16);
    }
    // A waiting post returns once a worker is free.
    std::thread opener([&] { gate.release(); });
    // If the gate is still closed, this call blocks until the other thread opens it; this thread
    // could not do so while waiting. If it is already open, the post succeeds just the same.
    EXPECT_EQ(orv3d_threadpool_post(pool, Count, &counter, 1, &e), 0);
    opener.join();
    EXPECT_EQ(orv3d_threadpool_wait_timeout(pool, 60000, &e), 0);
    EXPECT_EQ(counter.runs.load(), 1);
    // Nothing is running any more, so even a wait without any time succeeds.
    EXPECT_EQ(orv3d_threadpool_wait_timeout(pool, 0, &e), 0);
    orv3d_threadpool_delete(&pool, nullptr);
}

TEST(ThreadPool, SequentialPartsRunInPostingOrder) {
    // Three workers for three jobs: A keeps one blocked at its gate, and B and C still find one
    // each although their posts do not wait.
    ThreadPool* pool = NewPool(3);
    Recorder rec;
    Gate slow;
    Job a{&rec, "A", &slow};
    Job b{&rec, "B"};
    Job c{&rec, "C"};
    ASSERT_EQ(orv3d_threadpool_post_sequential(pool, First, &a, Second, &a, 0, nullptr), 0);
    ASSERT_EQ(orv3d_threadpool_post_sequential(pool, First, &b, Second, &b, 0, nullptr), 0);
    // A null sequential function makes a plain task.
    ASSERT_EQ(orv3d_threadpool_post_sequential(pool, First, &c, nullptr, &c, 0, nullptr), 0);
    slow.awaitArrivals(1);
    // B's first part is done long before A's, yet B's sequential part waits for A's.
    rec.awaitEvents(2); // B.first and C.first
    // Up to here "A.first" cannot have been recorded, which fixes the order checked below.
    slow.release();
    ASSERT_EQ(orv3d_threadpool_wait(pool, nullptr), 0);
    // Gives an event's position, or the vector's size if it is missing. The size is checked first:
    // three first parts and two sequential ones make five.
    const auto at = [&](const std::string& e) {
        return std::find(rec.events.begin(), rec.events.end(), e) - rec.events.begin();
    };
    ASSERT_EQ(rec.events.size(), 5u);
    EXPECT_LT(at("B.first"), at("A.first"));
    EXPECT_LT(at("A.first"), at("A.seq"));
    EXPECT_LT(at("A.seq"), at("B.seq"));
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "C.seq"), 0);
    orv3d_threadpool_delete(&pool, nullptr);
}

TEST(ThreadPool, TeardownRunsHandedOverTasksAndNeverHangs) {
    // Tasks handed to workers just before the teardown still run, sequential parts included, so
    // no worker is left waiting for a turn.
    for (int round = 0; round < 20; ++round) {
        // A new pool each round, as the moment at which the teardown meets the tasks varies from
        // run to run. With four workers for four jobs, no post has to wait or be refused.
        ThreadPool* pool = NewPool(4);
        Recorder rec;
        // All jobs are in the vector before the first address is posted, because growing it could
        // move the elements.
        std::vector<Job> jobs;
        jobs.reserve(4);
        for (int i = 0; i < 4; ++i)
            jobs.push_back(Job{&rec, std::to_string(i)});
        for (Job& j : jobs)
            ASSERT_EQ(orv3d_threadpool_post_sequential(pool, First, &j, Second, &j, 0, nullptr), 0);
        // Deleted without a wait before it, so the delete itself has to let the tasks finish.
        // `rec` and `jobs` may go out of scope only after it returns.
        ASSERT_EQ(orv3d_threadpool_delete(&pool, nullptr), 0);
        EXPECT_EQ(rec.events.size(), 8u);
        std::vector<std::string> seq;
        // First parts may finish in any order, so only the sequential events are compared. Names
        // are one digit long, so the text after the first character is exactly ".seq".
        for (const std::string& e : rec.events)
            if (e.size() > 2 && e.substr(1) == ".seq")
                seq.push_back(e);
        EXPECT_EQ(seq, (std::vector<std::string>{"0.seq", "1.seq", "2.seq", "3.seq"}));
    }
}

TEST(ThreadPool, EdgeCases) {
    orv3d_error e = StaleRecord();
    // A marker address, never used as a pool; a refused creation must leave it in place.
    ThreadPool* pool = reinterpret_cast<ThreadPool*>(&e);
    EXPECT_EQ(orv3d_threadpool_new(-1, &pool, nullptr, &e), -1);
    EXPECT_STREQ(e.message, "Unknown error");
    EXPECT_EQ(pool, reinterpret_cast<ThreadPool*>(&e));

    // No workers is a valid size, unlike -1. Waiting returns at once because nothing can be
    // pending.
    ThreadPool* empty = NewPool(0);
    EXPECT_EQ(orv3d_threadpool_wait(empty, &e), 0);
    Counter counter;
    EXPECT_EQ(orv3d_threadpool_post(empty, Count, &counter, 0, &e), -47);
    // Waiting for a worker that can never come would never end: refused at once.
    EXPECT_EQ(orv3d_threadpool_post(empty, Count, &counter, 1, &e), -47);
    EXPECT_EQ(orv3d_threadpool_delete(&empty, &e), 0);

    EXPECT_EQ(orv3d_threadpool_check_validity(nullptr, &e), -31);
    // The address of an error record passes too, so a 0 from this check does not prove that a
    // handle is a pool.
    EXPECT_EQ(orv3d_threadpool_check_validity(&e, &e), 0);
    EXPECT_EQ(orv3d_threadpool_post(nullptr, Count, &counter, 0, &e), -31);
    EXPECT_EQ(orv3d_threadpool_wait(nullptr, &e), -31);
    EXPECT_EQ(orv3d_threadpool_wait_timeout(nullptr, 1, &e), -31);

    // A null first part is skipped; the sequential part still runs.
    ThreadPool* one = NewPool(1);
    Recorder rec;
    Job j{&rec, "J"};
    EXPECT_EQ(orv3d_threadpool_post_sequential(one, nullptr, nullptr, Second, &j, 1, &e), 0);
    EXPECT_EQ(orv3d_threadpool_wait(one, &e), 0);
    EXPECT_EQ(rec.events, std::vector<std::string>{"J.seq"});
    orv3d_threadpool_delete(&one, nullptr);
}
