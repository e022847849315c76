// The frame ring on a handle state of its own: carving, producer take-back, consumer answers and
// several waiting threads.
#include "../src/buffers.h"
#include "../src/ring.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

using namespace halvusb;

namespace {

// Runs the frame ring without a device or board, with the test playing both sides. The buffers are
// allocated first, then start carves them into slots; after that frame acts as the producer under
// ring_lock, wait as the consumer, and release_slot gives a delivered slot back. Picture numbers
// start at 0 and are also used up by dropped frames, which is how the tests recognise what was
// lost. The destructor frees the buffers.
struct Ring {
    std::unique_ptr<Fs> fs = std::make_unique<Fs>();
    ~Ring() { free_all_buffers(*fs); }

    // Records are filled from index 0, so call this once per ring. A failed assertion leaves just
    // this helper, before buffer_count is set.
    void buffers(uint32_t size, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(AllocateKBuffer(fs->buffers[i], size), STATUS_SUCCESS);
        fs->buffer_count = count;
    }
    NTSTATUS start(uint32_t frame_size) {
        const NTSTATUS s = carve_slots(*fs, frame_size);
        // The stream counts as running only if carving succeeded.
        fs->stream_running = nt_success(s);
        return s;
    }
    // One whole frame from the producer; false when it had to be dropped.
    bool frame(uint32_t length = 16) {
        // Start and completion share one lock hold, so no consumer sees a half-written frame.
        std::lock_guard lock(fs->ring_lock);
        if (!frame_start_locked(*fs))
            return false;
        frame_complete_locked(*fs, length);
        return true;
    }
    UsbFrameEvent wait() {
        bool waited;
        return wait_for_event(*fs, &waited);
    }
};

} // namespace

TEST(RingCarving, BuffersGiveSlotsInRecordOrderAtFrameSizeSteps) {
    Ring r;
    r.buffers(2500, 2);
    ASSERT_EQ(r.start(1000), STATUS_SUCCESS);
    // Each 2500-byte buffer holds two 1000-byte slots and leaves 500 bytes unused; a slot never
    // spans two buffers, so slot 2 begins at the second one.
    ASSERT_EQ(r.fs->nr_frames, 4u);
    const uint8_t* first = r.fs->buffers[0].user;
    const uint8_t* second = r.fs->buffers[1].user;
    EXPECT_EQ(r.fs->slots[0].user, first);
    EXPECT_EQ(r.fs->slots[1].user, first + 1000);
    EXPECT_EQ(r.fs->slots[2].user, second);
    EXPECT_EQ(r.fs->slots[3].user, second + 1000);
    EXPECT_EQ(r.fs->slots[3].system, r.fs->buffers[1].system + 1000);
}

TEST(RingCarving, StartsThatCannotCarveFail) {
    struct Case {
        uint32_t size, count, frame;
        NTSTATUS status;
    };
    // 1025 slots are one too many and 1024 still fit. Three buffers of 100 bytes give no slot for
    // a frame of 101, although they hold 300 bytes together. A frame size of 0 has a status of its
    // own.
    for (const Case& c :
         {Case{1025 * 64, 1, 64, STATUS_INSUFFICIENT_RESOURCES},
          Case{1024 * 64, 1, 64, STATUS_SUCCESS}, Case{100, 3, 101, STATUS_INSUFFICIENT_RESOURCES},
          Case{0, 0, 64, STATUS_INSUFFICIENT_RESOURCES},
          Case{4096, 1, 0, STATUS_INVALID_PARAMETER}}) {
        Ring r;
        r.buffers(c.size, c.count);
        EXPECT_EQ(r.start(c.frame), c.status) << c.size << " " << c.frame;
    }
}

TEST(RingProducer, WithEverySlotFilledTheOldestQueuedFrameIsDropped) {
    Ring r;
    r.buffers(4 * 64, 1);
    r.start(64);
    // Pictures 0 to 3 fill the four slots; the fifth frame, picture 4, takes back the slot of
    // picture 0.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(r.frame());
    std::vector<int32_t> pictures;
    for (int i = 0; i < 4; ++i) {
        const UsbFrameEvent e = r.wait();
        ASSERT_GE(e.index, 0);
        pictures.push_back(e.picture);
        release_slot(*r.fs, static_cast<uint32_t>(e.index));
    }
    EXPECT_EQ(pictures, (std::vector<int32_t>{1, 2, 3, 4}));
    const Statistics s = statistics(*r.fs);
    EXPECT_EQ(s.no_free_slot, 1u);
    // The dropped picture keeps its number, so five are counted though four arrive.
    EXPECT_EQ(s.pictures, 5u);
    EXPECT_EQ(s.queued, 0u);
}

TEST(RingProducer, ASlotTakenBackBetweenWaitAndReadArrivesAsLost) {
    Ring r;
    r.buffers(3 * 64, 1);
    r.start(64);
    for (int i = 0; i < 3; ++i)
        r.frame();
    // A caller has taken a count and not yet its entry when the next frame starts.
    ASSERT_EQ(r.fs->frame_semaphore->wait(0), STATUS_SUCCESS);
    ASSERT_TRUE(r.frame());
    // Giving the count back lets the next wait finish the interrupted one. It receives the notice
    // for picture 0, whose slot went to the new frame, and the wait after it continues with
    // picture 1.
    r.fs->frame_semaphore->release();
    const UsbFrameEvent lost = r.wait();
    EXPECT_EQ(lost.index, kFrameLost);
    EXPECT_EQ(lost.picture, -1);
    EXPECT_EQ(lost.length, -1);
    EXPECT_EQ(lost.queued, 3);
    EXPECT_EQ(lost.time, 0xFFFFFFFFu);
    EXPECT_EQ(r.wait().picture, 1);
}

TEST(RingProducer, WhenTheCallerHoldsEverySlotTheNewFrameIsDropped) {
    Ring r;
    r.buffers(2 * 64, 1);
    r.start(64);
    r.frame();
    r.frame();
    r.wait();
    r.wait(); // both delivered and held, nothing queued
    // A delivered slot stays filled until release_slot, so with an empty queue the producer has
    // nothing to take back.
    EXPECT_FALSE(r.frame());
    post_empty_event(*r.fs); // an empty marker as the oldest entry cannot be taken back either
    EXPECT_FALSE(r.frame());
    const Statistics s = statistics(*r.fs);
    EXPECT_EQ(s.no_free_slot, 2u);
    // Two delivered and two dropped frames used numbers 0 to 3, so the first frame after the
    // release is picture 4.
    EXPECT_EQ(s.pictures, 4u);
    EXPECT_EQ(r.wait().index, kFrameEmpty);
    release_slot(*r.fs, 0);
    EXPECT_TRUE(r.frame());
    EXPECT_EQ(r.wait().picture, 4);
}

TEST(RingConsumer, AnswersForReleaseEmptyEventsAndTimeOuts) {
    Ring r;
    // An empty event on a handle without slots, with a stream running.
    r.fs->stream_running = true;
    post_empty_event(*r.fs);
    EXPECT_EQ(r.wait().index, kFrameEmpty);

    r.buffers(2 * 64, 1);
    r.start(64);
    r.frame(10);
    const UsbFrameEvent e = r.wait();
    EXPECT_EQ(e.index, 0);
    EXPECT_EQ(e.length, 10);
    EXPECT_EQ(e.queued, 1);
    // Two slots were carved, which makes 2 the first index out of range. Slot 0 stays filled
    // because it was delivered and not released.
    release_slot(*r.fs, 2); // past the slot count: nothing changes
    release_slot(*r.fs, 1000);
    EXPECT_TRUE(r.fs->slots[0].filled);
    // A timeout of 0 makes the wait return without blocking; the limit of 1000 ms below leaves
    // room for a slow machine.
    r.fs->timeout_ms = 0;
    const uint64_t before = platform::clock::now_ms();
    EXPECT_EQ(r.wait().index, kFrameTimeout);
    EXPECT_LT(platform::clock::now_ms() - before, 1000u);
    EXPECT_EQ(test_for_event(*r.fs).index, kFrameTimeout);
    // With the queue still empty, this flag alone turns the answer from time-out to no stream.
    r.fs->stream_running = false;
    EXPECT_EQ(r.wait().index, kNoStream);
    EXPECT_EQ(test_for_event(*r.fs).index, kNoStream);
}

TEST(RingConsumer, PictureCounterCountsDeliveredLostAndAbandonedFrames) {
    Ring r;
    r.buffers(8 * 64, 1);
    r.start(64);
    r.frame();
    {
        std::lock_guard lock(r.fs->ring_lock);
        // The lost and the abandoned frame use numbers 1 and 2, so the next whole frame is picture
        // 3. Only the first of them raises the lost count.
        lose_frame_locked(*r.fs, true);
        abandon_frame_locked(*r.fs);
    }
    r.frame();
    EXPECT_EQ(r.wait().picture, 0);
    EXPECT_EQ(r.wait().picture, 3);
    const Statistics s = statistics(*r.fs);
    EXPECT_EQ(s.pictures, 4u);
    EXPECT_EQ(s.lost, 1u);
}

TEST(RingThreads, EveryFrameGoesToOneOfSeveralWaiters) {
    Ring r;
    r.buffers(16 * 64, 1);
    r.start(64);
    constexpr int kFrames = 3000;
    std::mutex m;
    // A multiset keeps duplicates, so comparing its size with that of a set reveals a frame
    // delivered twice.
    std::multiset<int32_t> delivered;
    std::atomic<bool> done{false};
    auto consumer = [&] {
        for (;;) {
            const UsbFrameEvent e = r.wait();
            if (e.index == kNoStream)
                return;
            // A negative index names no slot, so there is nothing to read or release.
            if (e.index < 0)
                continue;
            // The slot is still held here and cannot be refilled before release_slot, so the stamp
            // can be read without ring_lock.
            const int32_t stamped = *reinterpret_cast<int32_t*>(r.fs->slots[e.index].system);
            {
                std::lock_guard lock(m);
                EXPECT_EQ(stamped, e.picture);
                delivered.insert(e.picture);
            }
            release_slot(*r.fs, static_cast<uint32_t>(e.index));
        }
    };
    std::vector<std::thread> consumers;
    for (int i = 0; i < 4; ++i)
        consumers.emplace_back(consumer);
    for (int i = 0; i < kFrames; ++i) {
        std::lock_guard lock(r.fs->ring_lock);
        if (!frame_start_locked(*r.fs))
            continue;
        // Before completion the counter holds the number this frame will get, so the consumer can
        // compare the stamp with the event's picture.
        std::memcpy(r.fs->iso_buf_pnt, &r.fs->picture_counter, 4);
        frame_complete_locked(*r.fs, 4);
        if (i % 64 == 0) {
            // The guard still owns the lock, so it must be taken again before the scope ends. The
            // gap gives the waiters a chance to run.
            r.fs->ring_lock.unlock();
            std::this_thread::yield();
            r.fs->ring_lock.lock();
        }
    }
    // Let the waiters drain, then end the stream and wake them all.
    while (statistics(*r.fs).queued > 0)
        std::this_thread::yield();
    // The flag must fall before the releases, so that a woken waiter finds no stream and returns.
    // One release per consumer is needed, as each takes one count.
    r.fs->stream_running = false;
    done = true;
    for (int i = 0; i < 4; ++i)
        r.fs->frame_semaphore->release();
    for (auto& t : consumers)
        t.join();
    std::set<int32_t> unique(delivered.begin(), delivered.end());
    EXPECT_EQ(unique.size(), delivered.size()) << "a frame went to two waiters";
    const Statistics s = statistics(*r.fs);
    // Frames dropped for want of a slot are counted too, so the total is exact while the number
    // delivered depends on timing.
    EXPECT_EQ(s.pictures, static_cast<uint32_t>(kFrames));
    EXPECT_GT(delivered.size(), 0u);
}
