// The simulated board engine: triggered frames numbered with gaps for drops, pacing on the
// platform clock with stalls, failures consumed in order, and the frame sources' samples.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/grabbers/sim_board.h"

using platform::grabbers::CountingPattern;
using platform::grabbers::FramePacer;
using platform::grabbers::FrameTarget;
using platform::grabbers::SimBoardControl;

namespace {

// Drives the simulated board through a SimBoardControl and checks what comes out. In the pacing
// tests the control triggers, drops or stalls frames, a FramePacer passes the delivered numbers to
// this recorder's callback, and the test reads a copy once it has waited for delivery. The mutex
// guards the numbers between callback and test. The failure and frame-source tests need no pacer
// and call their objects directly.
struct Recorder {
    std::mutex mutex;
    std::vector<uint64_t> numbers;
    // The callback keeps a pointer to this recorder, so tests declare the recorder before the
    // pacer, which is then destroyed first.
    FramePacer::Deliver deliver() {
        return [this](uint64_t n) {
            std::lock_guard<std::mutex> lock(mutex);
            numbers.push_back(n);
        };
    }
    std::vector<uint64_t> get() {
        std::lock_guard<std::mutex> lock(mutex);
        return numbers;
    }
};

} // namespace

TEST(SimBoard, TriggeredFramesAreNumberedAndDropsLeaveGaps) {
    SimBoardControl control;
    Recorder rec;
    FramePacer pacer(control, "sim", rec.deliver());
    control.trigger(2); // not running: ignored
    control.waitIdle();
    EXPECT_TRUE(rec.get().empty());
    pacer.start();
    control.trigger(2);
    control.waitIdle();
    // The drop uses up number 2 of the next two frames, so only 3 arrives, yet framesMade counts
    // both and gives 4.
    control.dropNext(1);
    control.trigger(2);
    control.waitIdle();
    EXPECT_EQ(rec.get(), (std::vector<uint64_t>{0, 1, 3}));
    EXPECT_EQ(pacer.framesMade(), 4u);
    pacer.stop();
    // A restart goes on counting: the next frame is 4, not 0.
    pacer.start();
    control.trigger(1);
    control.waitIdle();
    EXPECT_EQ(rec.get().back(), 4u);
}

TEST(SimBoard, PacesFramesOnThePlatformClockAndStallsOnRequest) {
    platform::clock::VirtualClockScope clock;
    SimBoardControl control;
    Recorder rec;
    FramePacer pacer(control, "sim", rec.deliver());
    control.setRate(100); // 10 ms a frame
    pacer.start();
    while (rec.get().size() < 3)
        platform::clock::sleep_ms(1);
    // Three periods of 10 ms: the first frame is due after a full period, not at the start.
    EXPECT_GE(clock.now(), 30u);
    control.setStalled(true);
    // Lets a frame already on its way arrive before the count is taken; otherwise it could look
    // like one made during the stall.
    pacer.waitDelivered();
    const size_t seen = rec.get().size();
    control.trigger(5);
    control.waitIdle(); // a stalled board has nothing to deliver
    EXPECT_EQ(rec.get().size(), seen);
}

TEST(SimBoard, FailuresAreConsumedInOrderOrStayUntilReset) {
    SimBoardControl control;
    control.failNext("open", -3, 2);
    control.failNext("open", -4);
    EXPECT_EQ(control.takeFailure("open"), -3);
    EXPECT_EQ(control.takeFailure("open"), -3);
    EXPECT_EQ(control.takeFailure("open"), -4);
    EXPECT_EQ(control.takeFailure("open"), std::nullopt);
    // A count of -1 never runs out; only reset clears it.
    control.failNext("grab", -9, -1);
    EXPECT_EQ(control.takeFailure("grab"), -9);
    EXPECT_EQ(control.takeFailure("grab"), -9);
    control.reset();
    EXPECT_EQ(control.takeFailure("grab"), std::nullopt);
}

TEST(SimBoard, CountingPatternFillsInterleavedSamplesLittleEndian) {
    // Each 16-byte row holds 2 pixels of 3 two-byte samples, 12 bytes, which leaves 4 of padding.
    std::vector<uint8_t> buffer(2 * 16, 0xEE);
    FrameTarget t{buffer.data(), 2, 2, 16, 2, 3};
    CountingPattern().fill(t, 0x1FF);
    // pixel (1, 1), sample 2: 0x1FF + 1 + 1 + 2 = 0x203
    const uint8_t* p = buffer.data() + 16 + (1 * 3 + 2) * 2;
    EXPECT_EQ(p[0], 0x03);
    EXPECT_EQ(p[1], 0x02);
    EXPECT_EQ(buffer[12], 0xEE); // the row padding is left alone
    std::vector<uint8_t> gray(4 * 2);
    CountingPattern().fill(FrameTarget{gray.data(), 4, 2, 4, 1, 1}, 254);
    // One-byte samples wrap: 254 + 2 = 256 is stored as 0.
    EXPECT_EQ(gray, (std::vector<uint8_t>{254, 255, 0, 1, 255, 0, 1, 2}));
}

TEST(SimBoard, StampedFramesCarryTheirWholeNumber) {
    using platform::grabbers::StampedFrames;
    std::vector<uint8_t> buffer(16 * 2, 0xEE);
    const FrameTarget t{buffer.data(), 16, 2, 16, 1, 1};
    // The number needs more than 32 bits, so a shortened stamp would show.
    StampedFrames(std::make_shared<CountingPattern>()).fill(t, 0x123456789AULL);
    EXPECT_EQ(StampedFrames::stampOf(buffer.data()), 0x123456789AULL);
    EXPECT_EQ(buffer[8], static_cast<uint8_t>(0x9A + 8)); // the pattern after the stamp
    std::vector<uint8_t> bare(16 * 2, 0xEE);
    StampedFrames().fill(FrameTarget{bare.data(), 16, 2, 16, 1, 1}, 300);
    EXPECT_EQ(StampedFrames::stampOf(bare.data()), 300u);
    EXPECT_EQ(bare[8], 0xEE); // no pattern: the rest is left alone
    std::vector<uint8_t> tiny(3, 0xEE);
    StampedFrames().fill(FrameTarget{tiny.data(), 3, 1, 3, 1, 1}, 0x0A0B0C0D);
    EXPECT_EQ(tiny, (std::vector<uint8_t>{0x0D, 0x0C, 0x0B})); // only what the frame holds
}
