/*
 * Checks the queue's order, time-outs, waiting and draining with real 2 x 2 frames. Tests that
 * wait with a time limit run on a virtual clock. Every frame made here must have its reference
 * released, either by the test after a pop or by the queue's drain.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "drivers/frame_queue.h"
#include "platform/clock.h"

using orv3d::core::Frame;
using orv3d::driver::FrameQueue;

namespace {

// The new frame carries one reference, which the caller must release or pass on to a queue.
Frame* NewFrame() {
    Frame* f = nullptr;
    EXPECT_EQ(orv3d_frame_new(2, 2, 1, &f, nullptr), 0);
    return f;
}

} // namespace

TEST(FrameQueue, FirstInFirstOut) {
    FrameQueue q(3);
    Frame* a = NewFrame();
    Frame* b = NewFrame();
    q.push(a);
    EXPECT_TRUE(q.pushFor(b, 0));
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.pop(), a);
    EXPECT_EQ(q.pop(), b);
    // Popping handed the references back, so the test releases them.
    orv3d_frame_release(a, nullptr);
    orv3d_frame_release(b, nullptr);
}

TEST(FrameQueue, PushForTimesOutWhenFullAndSucceedsOncePopped) {
    platform::clock::VirtualClockScope clock;
    FrameQueue q(9);
    std::vector<Frame*> frames;
    for (int i = 0; i < 9; ++i) {
        frames.push_back(NewFrame());
        q.push(frames.back());
    }
    Frame* extra = NewFrame();
    const uint64_t start = platform::clock::now_ms();
    // The refused frame still belongs to the test, which offers it again below.
    EXPECT_FALSE(q.pushFor(extra, 100));
    EXPECT_GE(platform::clock::now_ms() - start, 100u);
    EXPECT_EQ(q.size(), 9u);

    std::thread consumer([&] { orv3d_frame_release(q.pop(), nullptr); });
    // Either thread may go first: the push finds room already or waits until the pop signals it.
    // One frame leaves and one enters, so the size is 9 again.
    EXPECT_TRUE(q.pushFor(extra, 100000));
    consumer.join();
    EXPECT_EQ(q.size(), 9u);
    q.drain(0);
    EXPECT_EQ(q.size(), 0u);
}

TEST(FrameQueue, WaitNotEmpty) {
    platform::clock::VirtualClockScope clock;
    FrameQueue q(2);
    EXPECT_FALSE(q.waitNotEmpty(0));
    EXPECT_FALSE(q.waitNotEmpty(50));
    Frame* f = NewFrame();
    std::thread producer([&] { q.push(f); });
    // Waiting without limit makes the producer's start time irrelevant.
    EXPECT_TRUE(q.waitNotEmpty(-1));
    producer.join();
    EXPECT_TRUE(q.waitNotEmpty(0));
    q.drain(0);
}

TEST(FrameQueue, DrainReleasesEverything) {
    FrameQueue q(5);
    Frame* kept = NewFrame();
    orv3d_frame_share(kept, nullptr); // watch the queue's reference go
    q.push(kept);
    q.push(NewFrame());
    q.push(NewFrame());
    q.drain(0);
    EXPECT_EQ(q.size(), 0u);
    // The frame had two references, its first and the shared one; the drain dropped the first.
    EXPECT_EQ(orv3d_frame_refcount(kept, nullptr), 1);
    orv3d_frame_release(kept, nullptr);
}
