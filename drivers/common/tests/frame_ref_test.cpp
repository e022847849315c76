// Frame references in the driver's queue: released by the drain and by the queue's destruction.
#include <gtest/gtest.h>

#include "drivers/frame_ref.h"

using orv3d::core::Frame;
using orv3d::driver::DriverFrameQueue;
using orv3d::driver::FrameRef;

namespace {

FrameRef NewFrame() {
    Frame* f = nullptr;
    EXPECT_EQ(orv3d_frame_new(2, 2, 1, &f, nullptr), 0);
    return FrameRef(f);
}

} // namespace

TEST(DriverFrameQueue, QueuedReferencesGoWithTheDrainAndWithTheQueue) {
    FrameRef kept = NewFrame();
    Frame* watched = kept.get();
    orv3d_frame_share(watched, nullptr); // this test's own reference
    {
        DriverFrameQueue q(5);
        q.push(std::move(kept));
        q.push(NewFrame());
        EXPECT_EQ(orv3d_frame_refcount(watched, nullptr), 2);
        q.drain(0);
        EXPECT_EQ(orv3d_frame_refcount(watched, nullptr), 1);
        orv3d_frame_share(watched, nullptr);
        q.push(FrameRef(watched));
        FrameRef refused = NewFrame();
        EXPECT_TRUE(q.pushFor(refused, 0));
    } // the queue goes with two frames in it
    EXPECT_EQ(orv3d_frame_refcount(watched, nullptr), 1);
    orv3d_frame_release(watched, nullptr);
}
