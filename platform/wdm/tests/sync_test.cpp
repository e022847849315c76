// Kernel synchronisation: semaphore limits, virtual-clock waits, waits on several objects,
// events set for a later time, and the remove lock during removal.
#include "platform/wdm/sync.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform::wdm;
namespace clk = platform::clock;

// Exercises the wait functions mostly on a virtual clock, so that timeouts of seconds can be
// checked by reading the time afterwards. Two tests use real threads instead, where one thread has
// to wake or hold up another. Semaphore and Event are tested alone and through wait_any, and
// RemoveLock separately.
TEST(Semaphore, ReleaseBeyondLimitChangesNothingAndWaitTakesOneCount) {
    Semaphore s(0, 2);
    EXPECT_TRUE(s.release());
    EXPECT_TRUE(s.release());
    EXPECT_FALSE(s.release());
    EXPECT_EQ(s.read_state(), 2);
    EXPECT_EQ(s.wait(0), STATUS_SUCCESS);
    EXPECT_EQ(s.read_state(), 1);
}

TEST(Semaphore, TimedWaitRunsOnTheVirtualClock) {
    clk::VirtualClockScope scope(1000);
    Semaphore s(0, 100);
    EXPECT_EQ(s.wait(2000), STATUS_TIMEOUT);
    // The clock starts at 1000 and the wait lasts 2000, so it must read at least 3000.
    EXPECT_GE(clk::now_ms(), 3000u);
}

TEST(WaitAny, ReportsThePositionOfTheSignalledObjectAndSatisfiesOnlyIt) {
    clk::VirtualClockScope scope;
    std::vector<Semaphore> sems(20);
    for (auto& s : sems)
        s.initialize(0, 10);
    std::vector<DispatcherObject*> objects;
    for (auto& s : sems)
        objects.push_back(&s);
    // Two objects are signalled at once: the lower position, 17, is reported and loses its count,
    // while 19 keeps its own until it is drained below.
    sems[17].release();
    sems[19].release();
    EXPECT_EQ(wait_any(objects, 100), STATUS_WAIT_0 + 17);
    EXPECT_EQ(sems[17].read_state(), 0);
    EXPECT_EQ(sems[19].read_state(), 1);
    sems[19].wait(0);
    EXPECT_EQ(wait_any(objects, 100), STATUS_TIMEOUT);
}

TEST(WaitAny, WakesWhenAnotherThreadReleases) {
    Semaphore s(0, 1);
    // Either order works: a release that comes before the wait leaves a count of 1, which the wait
    // finds on its first test.
    std::thread t([&] { s.release(); });
    DispatcherObject* o = &s;
    EXPECT_EQ(wait_any(std::span(&o, 1), kInfinite), STATUS_WAIT_0);
    t.join();
}

TEST(Event, ACompletionReportedForLaterCountsOnlyWhenTheWaitLastsThatLong) {
    struct Case {
        uint64_t delay, limit;
        NTSTATUS expected;
    };
    // Starting at 100, the first event is due at 2600 but the wait ends at 2100, a timeout. With a
    // limit of 20000 the wait ends at 2600, when the event is due, not at its own deadline.
    for (const Case& c : {Case{2500, 2000, STATUS_TIMEOUT}, Case{2500, 20000, STATUS_SUCCESS},
                          Case{0, 2000, STATUS_SUCCESS}}) {
        clk::VirtualClockScope scope(100);
        Event e;
        e.set_at(100 + c.delay);
        EXPECT_EQ(e.wait(c.limit), c.expected) << c.delay << " " << c.limit;
        EXPECT_EQ(clk::now_ms(), 100 + std::min(c.delay, c.limit));
    }
}

TEST(Event, SynchronizationEventWakesOneWait) {
    Event e(Event::Type::Synchronization);
    e.set();
    EXPECT_EQ(e.wait(0), STATUS_SUCCESS);
    // The successful wait has already reset the event.
    EXPECT_FALSE(e.is_set());
}

TEST(RemoveLock, RemovalWaitsForHoldersAndRefusesNewOnes) {
    RemoveLock lock;
    ASSERT_EQ(lock.acquire(), STATUS_SUCCESS);
    std::atomic<bool> done{false};
    std::thread remover([&] {
        lock.release_and_wait();
        done = true;
    });
    // Spins until the remover has marked the lock. Each successful acquire is paired with a
    // release; the refused one that ends the loop took no hold and needs none.
    while (lock.acquire() == STATUS_SUCCESS)
        lock.release();
    // The hold taken at the start is still out, so the remover must still be blocked.
    EXPECT_FALSE(done);
    lock.release();
    remover.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(lock.acquire(), STATUS_DELETE_PENDING);
}
