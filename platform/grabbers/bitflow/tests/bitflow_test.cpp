// The simulated board SDK: the ring holds done buffers until they are given back and stops on
// overflow, unbounded waits end with the clean-up, and controls and size requests are recorded.
#include <gtest/gtest.h>

#include <thread>

#include "platform/bitflow.h"
#include "platform/bitflow_sim.h"
#include "platform/clock.h"

using namespace bitflow;

TEST(BitflowSdk, RingHoldsDoneBuffersUntilGivenBackAndStopsOnOverflow) {
    sim::Reset();
    CircularInterface ci;
    ci.open(0, 0x121);
    EXPECT_THROW(CircularInterface().open(0, 0x121), BFException); // board taken
    ASSERT_EQ(CiAqFrameSize(ci.getBoardHandle(), 64, 2, 0), 0);
    EXPECT_NE(CiAqFrameSize(ci.getBoardHandle(), 60, 2, 0), 0);
    ci.setup(2, ErrorModeStop, 0);
    int ring_result = -1;
    std::thread watcher([&] { ring_result = ci.cirErrorWait(); });
    ci.cirControl(CirStart, 512);
    sim::Control().trigger(3); // two buffers: the third finds no free one
    sim::Control().waitIdle();
    watcher.join();
    EXPECT_EQ(ring_result, ErrRingError);
    EXPECT_EQ(ci.getCirError(), ErrRingOverflow);
    BufferHandle h;
    ASSERT_EQ(ci.waitDoneFrame(0, &h), 0);
    EXPECT_EQ(h.buffer_number, 0);
    EXPECT_EQ(static_cast<uint8_t*>(h.address)[1], 1);
    ASSERT_EQ(ci.waitDoneFrame(0, &h), 0);
    EXPECT_EQ(h.buffer_number, 1);
    try {
        ci.waitDoneFrame(0, &h);
        ADD_FAILURE();
    } catch (const BFException& e) {
        EXPECT_EQ(e.getErrorNumber(), ErrTimeout);
    }
    ci.cleanup();
    EXPECT_EQ(ci.cirErrorWait(), 0);
    ci.close();
    EXPECT_EQ(sim::Inspect().open_boards, 0);
}

TEST(BitflowSdk, WaitWithoutLimitEndsWhenTheRingIsCleanedUp) {
    platform::clock::VirtualClockScope clock;
    sim::Reset();
    CircularInterface ci;
    ci.open(1, 0x121);
    ci.setup(4, ErrorModeIgnore, 0);
    int result = 0;
    std::thread client([&] {
        BufferHandle h;
        result = ci.waitDoneFrame(InfiniteTimeout, &h);
    });
    platform::clock::sleep_ms(10);
    ci.cleanup();
    client.join();
    EXPECT_NE(result, 0);
}

TEST(BitflowSdk, ConstructorOpensAndSetsUpAndRecordsControlsAndSizeRequests) {
    sim::Reset();
    {
        CircularInterface ci(1, 3, ErrorModeStop, 0);
        EXPECT_TRUE(ci.isOpen());
        EXPECT_TRUE(ci.isSetup());
        EXPECT_EQ(sim::Inspect().last_setup.buffers, 3);
        EXPECT_EQ(sim::Inspect().last_open_mode, OpenModeDefault);
        ci.cirControl(CirStop, 512);
        EXPECT_EQ(sim::Inspect().last_control_command, CirStop);
        EXPECT_EQ(sim::Inspect().last_control_option, 512);
        EXPECT_NE(CiAqFrameSize(ci.getBoardHandle(), 1002, 7, 0), 0); // not a multiple of 8
        EXPECT_EQ(sim::Inspect().frame_size_requests.back(), std::make_pair(1002u, 7u));
    }
    EXPECT_EQ(sim::Inspect().open_boards, 0);
    EXPECT_THROW(CircularInterface(7, 3, ErrorModeStop, 0), BFException); // no such board
    sim::Control().failNext("setup", ErrBadArgument);
    EXPECT_THROW(CircularInterface(0, 3, ErrorModeStop, 0), BFException);
    EXPECT_EQ(sim::Inspect().open_boards, 0); // a failed set-up leaves the board closed
}
