// The drivers' frame queue: first in first out, a full queue's push waiting or giving up in
// time, timed waits, and drains that hand over every entry, arriving ones included.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "drivers/frame_queue.h"
#include "platform/clock.h"

using orv3d::driver::FrameQueue;

namespace {

// An entry that owns something, as the drivers' frames own a reference.
struct Owned {
    explicit Owned(int v, std::atomic<int>* alive) : value(v), counter(alive) { ++*counter; }
    Owned(Owned&& o) noexcept : value(o.value), counter(std::exchange(o.counter, nullptr)) {}
    Owned& operator=(Owned&&) = delete;
    ~Owned() {
        if (counter != nullptr)
            --*counter;
    }
    int value;
    std::atomic<int>* counter;
};

} // namespace

TEST(FrameQueue, FirstInFirstOutOverPlainPointers) {
    int a = 1, b = 2;
    FrameQueue<void*> q(3);
    EXPECT_FALSE(q.tryPop().has_value());
    q.push(&a);
    EXPECT_TRUE(q.pushFor(*std::make_unique<void*>(&b), 0));
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.capacity(), 3u);
    EXPECT_EQ(q.pop(), &a);
    EXPECT_EQ(q.tryPop(), std::optional<void*>(&b));
    EXPECT_EQ(q.size(), 0u);
}

TEST(FrameQueue, PushWaitsWhileFull) {
    FrameQueue<int> q(2);
    q.push(1);
    q.push(2);
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        q.push(3);
        pushed = true;
    });
    // Whatever the scheduling, a push into a full queue cannot have finished before a pop.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pushed);
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.pop(), 1);
    producer.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(q.pop(), 2);
    EXPECT_EQ(q.pop(), 3);
}

TEST(FrameQueue, PushForGivesUpAfterItsTimeAndLeavesTheEntry) {
    platform::clock::VirtualClockScope clock;
    std::atomic<int> alive{0};
    FrameQueue<Owned> q(1);
    q.push(Owned(1, &alive));
    Owned extra(2, &alive);
    const uint64_t start = clock.now();
    EXPECT_FALSE(q.pushFor(extra, 100));
    EXPECT_GE(clock.now() - start, 100u);
    EXPECT_EQ(extra.counter, &alive); // still the caller's
    std::thread consumer([&] { q.pop(); });
    EXPECT_TRUE(q.pushFor(extra, 100000));
    consumer.join();
    EXPECT_EQ(extra.counter, nullptr); // moved into the queue
    EXPECT_EQ(q.pop().value, 2);
    EXPECT_EQ(alive, 0); // the shell left in `extra` owns nothing
}

TEST(FrameQueue, TimedWaitTakesNothing) {
    platform::clock::VirtualClockScope clock;
    FrameQueue<int> q(2);
    const uint64_t start = clock.now();
    EXPECT_FALSE(q.waitNotEmpty(0));
    EXPECT_EQ(clock.now(), start); // 0: no wait at all
    EXPECT_FALSE(q.waitNotEmpty(50));
    EXPECT_GE(clock.now() - start, 50u);
    std::thread producer([&] { q.push(7); });
    EXPECT_TRUE(q.waitNotEmpty(-1)); // negative: no limit
    producer.join();
    EXPECT_TRUE(q.waitNotEmpty(0));
    EXPECT_EQ(q.size(), 1u);
}

TEST(FrameQueue, DrainHandsOverEveryEntryAndThoseThatArriveMeanwhile) {
    platform::clock::VirtualClockScope clock;
    FrameQueue<int> q(2);
    q.push(1);
    q.push(2);
    // The producer has a third entry waiting for room; the drain takes it too. The first discard
    // holds on until that entry is in, so a slow-starting producer cannot miss the drain.
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        q.push(3);
        pushed = true;
    });
    std::vector<int> discarded;
    q.drain(100, [&](int&& v) {
        discarded.push_back(v);
        while (v == 1 && !pushed)
            std::this_thread::yield();
    });
    producer.join();
    EXPECT_EQ(discarded, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(q.size(), 0u);
}

TEST(FrameQueue, OwningEntriesGoWithDrainAndWithTheQueue) {
    std::atomic<int> alive{0};
    {
        FrameQueue<Owned> q(5);
        q.push(Owned(1, &alive));
        q.push(Owned(2, &alive));
        EXPECT_EQ(alive, 2);
        q.drain(0);
        EXPECT_EQ(alive, 0);
        q.push(Owned(3, &alive));
    }
    EXPECT_EQ(alive, 0);
}
