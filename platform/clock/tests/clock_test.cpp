// The clock: real sleeps, virtual time-outs that take no real time, waits ended by another
// thread, bounded poll loops, and one virtual clock at a time.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace clk = platform::clock;
using namespace std::chrono_literals;

TEST(Clock, RealClockIsMonotonicAndSleeps) {
    const uint64_t a = clk::now_ms();
    clk::sleep_ms(2);
    EXPECT_GE(clk::now_ms(), a + 2);
    EXPECT_FALSE(clk::is_virtual());
}

TEST(Clock, VirtualTimeoutOf2000msTakesNoRealTime) {
    const auto real_start = std::chrono::steady_clock::now();
    clk::VirtualClockScope virt(1000);
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    const uint64_t before = clk::now_ms();
    EXPECT_FALSE(clk::wait_for(lock, cv, 2000, [] { return false; }));
    EXPECT_GE(clk::now_ms(), before + 2000);
    // The real cost is the grace period, not the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, 1500ms);
}

TEST(Clock, VirtualWaitReturnsWhenAnotherThreadSignals) {
    // A grace long enough for the producer to run on a loaded machine; the wait ends at its signal.
    clk::VirtualClockScope virt(0, std::chrono::seconds(10));
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::thread producer([&] {
        std::lock_guard lock(m);
        ready = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    EXPECT_TRUE(clk::wait_for(lock, cv, 10'000'000, [&] { return ready; }));
    lock.unlock();
    producer.join();
}

TEST(Clock, VirtualSleepAndDeadlineBoundAPollLoop) {
    clk::VirtualClockScope virt(50);
    clk::Deadline deadline(250);
    int polls = 0;
    while (!deadline.expired()) {
        ++polls;
        clk::sleep_ms(10);
    }
    EXPECT_EQ(polls, 25);
    EXPECT_EQ(deadline.remaining_ms(), 0u);
    EXPECT_EQ(clk::now_ms(), 300u);
}

TEST(Clock, OnlyOneVirtualClockAtATime) {
    clk::VirtualClockScope virt;
    EXPECT_THROW(clk::VirtualClockScope second, std::logic_error);
    EXPECT_TRUE(clk::is_virtual());
}
