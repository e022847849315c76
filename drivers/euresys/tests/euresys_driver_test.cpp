// euresys.fgd driven through the library's frame grabber on simulated MultiCam boards.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "acquire/frame_grabber.h"
#include "platform/clock.h"
#include "platform/multicam_sim.h"

using orv3d::core::Frame;
using orv3d::core::FrameGrabber;
namespace mc = multicam;

namespace {

// Drives the euresys driver through the library's C interface while simulated MultiCam boards
// stand in for hardware. Each test sets up the simulator, opens a grabber, starts it, triggers
// surfaces and pulls the resulting frames. The simulator writes the running number of each
// triggered frame into its surface, so a sample value tells which delivery a frame shows. The
// fixture resets the simulator before a test and afterwards checks that no channel or driver stays
// open. Timing tests run on a virtual clock.
constexpr const char* kConfig = "configfile=D:\\cams\\gl2048.cam";

// The address of a sample is the base plus its column offset plus its row offset, so this adds
// entry 0 of both. It reads one byte, which is enough to tell the small frame numbers used here
// apart.
int FirstSample(Frame* f) {
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr);
    return static_cast<unsigned char>(base[vpa[0].column + vpa[0].row]);
}

class EuresysDriver : public testing::Test {
protected:
    void SetUp() override { mc::sim::Reset(); }
    void TearDown() override {
        // A test that releases the grabber itself must set g to null or open a new one, or it
        // would be released twice here.
        if (g != nullptr)
            orv3d_frame_grabber_release(g);
        // Frames hold references to the grabber, so a test that forgets to release a frame keeps
        // the channel open and fails here.
        EXPECT_EQ(mc::sim::OpenCount(), 0);
        EXPECT_EQ(mc::sim::ChannelCount(), 0);
    }
    void Open(const std::string& config = kConfig) {
        // A failed ASSERT leaves only this helper, not the calling test, which would go on with g
        // unset.
        ASSERT_EQ(orv3d_frame_grabber_new_from_file("euresys.fgd", config.c_str(), &g, &e), 0)
            << e.message;
    }
    // Triggers n frames and waits until the board has delivered them all.
    void Deliver(uint64_t n) {
        mc::sim::Control().trigger(n);
        mc::sim::Control().waitIdle();
    }
    // Waits with a timeout of 0, so the frame must already be queued; call Deliver first. The
    // caller owns the returned frame and must release it.
    Frame* Next() {
        EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), 0) << e.message;
        Frame* f = nullptr;
        EXPECT_EQ(orv3d_frame_grabber_get_frame(g, &f, &e), 0) << e.message;
        return f;
    }

    FrameGrabber* g = nullptr;
    orv3d_error e{};
};

} // namespace

TEST_F(EuresysDriver, InitSetsUpTheChannelAsTheConfigurationSays) {
    // The tail picks board 1 and connector A; without it the defaults are board 0 and connector M.
    Open("configfile=D:\\cams\\gl2048.cam|1|A");
    EXPECT_EQ(mc::sim::OpenCount(), 1);
    EXPECT_EQ(mc::sim::ConfigurationText(mc::param::ErrorLog), "GrablinkError.log");
    EXPECT_EQ(mc::sim::LastChannelInt(mc::param::DriverIndex), 1);
    EXPECT_EQ(mc::sim::LastChannelText(mc::param::Connector), "A");
    EXPECT_EQ(mc::sim::LastChannelText(mc::param::CamFile), "gl2048");
    EXPECT_EQ(mc::sim::LastChannelInt(mc::param::ChannelState), mc::state::Ready);
    // Compares the complete sequence, so an added, missing or reordered parameter fails. The
    // channel state comes last, after everything it depends on has been set.
    const std::vector<std::pair<uint32_t, std::string>> expected = {{mc::param::DriverIndex, "1"},
                                                                    {mc::param::Connector, "A"},
                                                                    {mc::param::CamFile, "gl2048"},
                                                                    {0x22C0000, "7"},
                                                                    {0x3510000, "2"},
                                                                    {0x800000, "6"},
                                                                    {0xA5C000, "1"},
                                                                    {0x353C000, "-1"},
                                                                    {0x60001, "5"},
                                                                    {0x60007, "5"},
                                                                    {mc::param::ChannelState, "3"}};
    EXPECT_EQ(mc::sim::LastChannelSets(), expected);
}

TEST_F(EuresysDriver, InitFailuresGiveTheirCodesAndLeaveMultiCamClosed) {
    // The rows fail at successively later stages: a missing key, a board token that is no number,
    // board 12, which parses but cannot be opened, and then MultiCam calls from opening the driver
    // to registering the callback. Whatever was acquired before the failure must be undone.
    struct Case {
        const char* config;
        const char* failure; // injected MultiCam failure, or null
        int code;
        const char* text;
    } cases[] = {
        {"width=640", nullptr, -50, "Key not found: configfile"},
        {"configfile=x.cam|AB|C", nullptr, -18, "Unknown error in the framer grabber"},
        {"configfile=x.cam|12|A", nullptr, -18, "Unknown error in the framer grabber"},
        {kConfig, "McOpenDriver", -18, "Unknown error in the framer grabber"},
        {kConfig, "McSetParamStr:0x2c000", -18, "Unknown error in the framer grabber"},
        {kConfig, "McSetParamInt:0x800000", -18, "Unknown error in the framer grabber"},
        {kConfig, "McRegisterCallback", -18, "Unknown error in the framer grabber"},
    };
    for (const Case& c : cases) {
        // Resets per row, so that an injected failure or a leftover channel cannot affect the next
        // one.
        mc::sim::Reset();
        if (c.failure != nullptr)
            mc::sim::Control().failNext(c.failure, mc::MC_INVALID_VALUE);
        FrameGrabber* out = nullptr;
        EXPECT_EQ(orv3d_frame_grabber_new_from_file("euresys.fgd", c.config, &out, &e), c.code)
            << c.config << " " << (c.failure ? c.failure : "");
        EXPECT_STREQ(e.message, c.text);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(mc::sim::OpenCount(), 0) << c.config;
        EXPECT_EQ(mc::sim::ChannelCount(), 0) << c.config;
    }
}

TEST_F(EuresysDriver, FramesShowTheSurfacesWithoutCopying) {
    // With two surfaces, frames 0 and 2 land in the same memory and frame 1 in the other, which
    // makes reuse visible after three deliveries.
    mc::sim::SetSurfaceCount(2);
    mc::sim::SetImageSize(100, 8);
    Open();
    ASSERT_EQ(orv3d_frame_grabber_grab(g, &e), 0);
    EXPECT_EQ(mc::sim::LastChannelInt(mc::param::ChannelState), mc::state::Active);
    Deliver(1);
    Frame* first = Next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(orv3d_frame_get_width(first, nullptr), 100);
    EXPECT_EQ(orv3d_frame_get_height(first, nullptr), 8);
    EXPECT_EQ(orv3d_frame_get_data_type(first, 0, nullptr), 8);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    orv3d_frame_get_vpa(first, 0, &base, &vpa, nullptr);
    EXPECT_EQ(vpa[1].row, 128); // the surface pitch, not the width
    EXPECT_EQ(vpa[1].column, 1);
    EXPECT_EQ(FirstSample(first), 0);
    EXPECT_EQ(orv3d_frame_grabber_refcount(g, nullptr), 2); // the client's and the frame's
    // MultiCam fills the same surface again two frames later: the frame shows it.
    Deliver(2);
    // The value changes from 0 to 2 although the client still holds the frame: holding it does not
    // protect the pixels from being overwritten.
    EXPECT_EQ(FirstSample(first), 2);
    for (int expected : {1, 2}) {
        Frame* f = Next();
        EXPECT_EQ(FirstSample(f), expected);
        orv3d_frame_release(f, nullptr);
    }
    orv3d_frame_release(first, nullptr);
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), 0);
    EXPECT_EQ(mc::sim::LastChannelInt(mc::param::ChannelState), mc::state::Idle);
}

TEST_F(EuresysDriver, SixteenBitFormatsAndUnsupportedOnes) {
    mc::sim::SetColorFormat(mc::ColorFormatY10);
    Open();
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(1);
    Frame* f = Next();
    EXPECT_EQ(orv3d_frame_get_data_type(f, 0, nullptr), 16);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr);
    EXPECT_EQ(vpa[1].column, 2);
    orv3d_frame_release(f, nullptr);
    // The first grabber must go before Open overwrites g, or its reference would be lost.
    orv3d_frame_grabber_release(g);

    mc::sim::SetColorFormat(mc::ColorFormatRGB24);
    Open();
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(2);
    // Surfaces in an unsupported format yield no frame and are not counted as lost either; the
    // client sees only a timeout.
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -16);
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, nullptr), 0);
}

TEST_F(EuresysDriver, SlowClientLosesFramesAfterTheQueueStaysFull) {
    platform::clock::VirtualClockScope clock;
    Open();
    orv3d_frame_grabber_grab(g, nullptr);
    const uint64_t start = clock.now();
    // The queue takes nine frames, 0 to 8. Each of the other three waits 100 ms for room and is
    // then dropped, giving 3 lost frames and at least 300 ms on the virtual clock.
    Deliver(12);
    EXPECT_GE(clock.now() - start, 300u); // three surfaces waited 100 ms each
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, &e), 3);
    for (int expected = 0; expected < 9; ++expected) {
        Frame* f = Next();
        EXPECT_EQ(FirstSample(f), expected);
        orv3d_frame_release(f, nullptr);
    }
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -16);
    // A new grab sets the lost counter back from 3 to 0.
    EXPECT_EQ(orv3d_frame_grabber_grab(g, &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, &e), 0);
    mc::sim::Control().dropNext(1); // the board misses one: no count, a gap in the numbers
    Deliver(2);
    Frame* f = Next();
    // Numbers 0 to 11 were used by the first twelve triggers and 12 is the dropped one, so the
    // first frame to arrive is 13.
    EXPECT_EQ(FirstSample(f), 13);
    orv3d_frame_release(f, nullptr);
}

TEST_F(EuresysDriver, WaitTimesOutOnTheClockOrWaitsWithoutLimit) {
    platform::clock::VirtualClockScope clock;
    Open();
    orv3d_frame_grabber_grab(g, nullptr);
    // A timeout of 0 only polls the queue and reports the timeout at once.
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -16);
    EXPECT_STREQ(e.message, "Timeout");
    const uint64_t start = clock.now();
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 500, &e), -16);
    EXPECT_GE(clock.now() - start, 500u);
    std::thread board([] {
        platform::clock::sleep_ms(50);
        mc::sim::Control().trigger(1);
    });
    // The largest 32-bit value means no limit, so only the frame triggered by the other thread
    // after 50 ms ends this wait.
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0xFFFFFFFF, &e), 0);
    board.join();
    // The success must have cleared the -16 that the earlier wait left in e.
    EXPECT_EQ(e.code, 0);
}

TEST_F(EuresysDriver, PacedBoardDeliversOnItsOwnThread) {
    platform::clock::VirtualClockScope clock;
    mc::sim::Control().setRate(50);
    Open();
    orv3d_frame_grabber_grab(g, nullptr);
    // Only the board waits on the clock here: two timed virtual waits would race to jump.
    for (int expected = 0; expected < 3; ++expected) {
        // ASSERT rather than EXPECT, since without a frame the sample read below would use a null
        // pointer.
        ASSERT_EQ(orv3d_frame_grabber_wait(g, 0xFFFFFFFF, &e), 0);
        Frame* f = nullptr;
        orv3d_frame_grabber_get_frame(g, &f, nullptr);
        EXPECT_EQ(FirstSample(f), expected);
        orv3d_frame_release(f, nullptr);
    }
    // At 50 frames a second they come 20 ms apart, so the third cannot arrive before 60 ms.
    EXPECT_GE(clock.now(), 60u);
    mc::sim::Control().setStalled(true);
    // Freeze must succeed even though the board has stopped delivering, and the wait after it
    // finds nothing queued.
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 200, &e), -16);
}

TEST_F(EuresysDriver, ReconfigRestartsAnActiveChannelAndOnlySetsAnIdleOne) {
    platform::clock::VirtualClockScope clock;
    Open();
    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, "width=800|height=600|ntaps=2|pixeldepth=8", &e), 0);
    EXPECT_EQ(mc::sim::LastChannelInt(mc::param::ImageSizeX), 800);
    EXPECT_EQ(mc::sim::LastChannelInt(mc::param::ImageSizeY), 600);
    // The new size is stored, but an idle channel must not start grabbing because of it.
    EXPECT_NE(mc::sim::LastChannelInt(mc::param::ChannelState), mc::state::Active);

    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(12); // nine queued, three lost
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, nullptr), 3);
    // A size change while grabbing restarts the channel, which empties the queue and clears the
    // lost counter; frames delivered afterwards have the new size.
    EXPECT_EQ(orv3d_frame_grabber_set_size(g, 1024, 512, &e), 0);
    EXPECT_EQ(mc::sim::LastChannelInt(mc::param::ChannelState), mc::state::Active);
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, nullptr), 0);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -16); // the queued frames were released
    Deliver(1);
    Frame* f = Next();
    EXPECT_EQ(orv3d_frame_get_width(f, nullptr), 1024);
    EXPECT_EQ(orv3d_frame_get_height(f, nullptr), 512);
    orv3d_frame_release(f, nullptr);

    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, "width=12px|height=abc", &e), -50);
    // The message names abc and not 12px: trailing text after digits is no conversion error.
    EXPECT_STREQ(e.message, "Cannot convert to int: abc");
    // Zero converts to a number, so the failure is the general -18 and not the -50 of a bad
    // conversion.
    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, "width=0", &e), -18);
    EXPECT_STREQ(e.message, "Unknown error in the framer grabber");
}

TEST_F(EuresysDriver, QueuedFramesDoNotKeepAReleasedGrabberAlive) {
    platform::clock::VirtualClockScope clock;
    Open();
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(4);
    Frame* kept = Next();
    // The client lets the grabber go while it still grabs, with three frames queued.
    EXPECT_EQ(orv3d_frame_grabber_release(g), 1); // the kept frame's reference
    // Keeps TearDown from releasing the grabber a second time.
    g = nullptr;
    EXPECT_EQ(mc::sim::OpenCount(), 1);
    EXPECT_EQ(FirstSample(kept), 0);
    orv3d_frame_release(kept, nullptr); // the last reference: freeze, release, unload
    EXPECT_EQ(mc::sim::OpenCount(), 0);
    EXPECT_EQ(mc::sim::ChannelCount(), 0);
}

TEST_F(EuresysDriver, ReleaseOfANullHandleSucceeds) {
    Open();
    using ReleaseFn = int32_t (*)(void*, orv3d_error*);
    // Fetches the driver's own entry point, because the library's release would pass it a real
    // handle.
    auto release =
        reinterpret_cast<ReleaseFn>(orv3d_frame_grabber_get_function_pointer(g, "release", &e));
    ASSERT_NE(release, nullptr);
    // Starts with a stale error, so the checks below prove that the record is really cleared.
    orv3d_error r{-5, "stale"};
    EXPECT_EQ(release(nullptr, &r), 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_STREQ(r.message, "");
}
