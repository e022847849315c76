// bitflow.fgd driven through the library's frame grabber on simulated BitFlow boards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "acquire/frame_grabber.h"
#include "bitflow_frame_grabber.h"
#include "platform/bitflow.h"
#include "platform/bitflow_sim.h"
#include "platform/clock.h"

using orv3d::core::Frame;
using orv3d::core::FrameGrabber;
namespace bf = bitflow;

namespace {

// Adds the column and row offsets of entry 0 to the plane's base address, which gives its first
// sample. The cast to unsigned char keeps samples above 127 from turning negative where char is
// signed.
int FirstSample(Frame* f) {
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr);
    return static_cast<unsigned char>(base[vpa[0].column + vpa[0].row]);
}

// Each test opens at most one grabber at a time into g. A test that releases it early must set g
// back to nullptr, or TearDown releases it a second time.
class BitflowDriver : public testing::Test {
protected:
    void SetUp() override {
        bf::sim::Reset();
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        dir = std::filesystem::path(testing::TempDir()) /
              ("bitflow-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        file = (dir / "board.txt").string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Open reads it. No BoardNumber is given; the tests choose the board with the device key.
        std::ofstream(file) << "NumBuffers 2\nErrorMode Ignore\n";
    }
    void TearDown() override {
        if (g != nullptr)
            orv3d_frame_grabber_release(g);
        // Checked after the release, so every test that uses this fixture also proves that its
        // board was closed.
        EXPECT_EQ(bf::sim::Inspect().open_boards, 0);
        std::filesystem::remove_all(dir);
    }
    std::string Config(const std::string& rest = "device=0|width=64|height=4") {
        return "configfile=" + file + "|" + rest;
    }
    int Open(const std::string& config) {
        return orv3d_frame_grabber_new_from_file("bitflow.fgd", config.c_str(), &g, &e);
    }
    // Triggers n frames and returns once the simulator is idle, which lets the tests call wait
    // with a time limit of 0 and still get a definite answer.
    void Deliver(uint64_t n) {
        bf::sim::Control().trigger(n);
        bf::sim::Control().waitIdle();
    }
    // The caller must release the frame, because a held frame keeps its ring buffer from being
    // filled again.
    Frame* Take() {
        Frame* f = nullptr;
        orv3d_frame_grabber_get_frame(g, &f, &e);
        return f;
    }

    std::filesystem::path dir;
    std::string file;
    FrameGrabber* g = nullptr;
    orv3d_error e{};
};

} // namespace

TEST_F(BitflowDriver, InitOpensTheBoardWithTheFileSettings) {
    ASSERT_EQ(Open(Config("device=1|width=1001|height=512")), 0) << e.message;
    const auto r = bf::sim::Inspect();
    EXPECT_EQ(r.open_boards, 1);
    EXPECT_EQ(r.last_open_mode, 0x121u);
    // The 2 comes from the file and replaces BitflowConfig's default of 100; the 3 below is
    // kErrorModeIgnore.
    EXPECT_EQ(r.last_setup.buffers, 2);
    EXPECT_EQ(r.last_setup.error_mode, 3);
    EXPECT_EQ(r.last_setup.option, 0);
    EXPECT_EQ(r.last_timeout, 0xFFFFFFFFu);
    // Open writes into g, so the first grabber has to go before the second one is opened.
    orv3d_frame_grabber_release(g);
    g = nullptr;
    ASSERT_EQ(Open(Config("device=0|width=1001|height=512")), 0) << e.message;
    EXPECT_EQ(bf::sim::Inspect().width, 1008u); // the next multiple of 8
    EXPECT_EQ(bf::sim::Inspect().height, 512u);
}

TEST_F(BitflowDriver, InitFailuresGiveTheirCodes) {
    struct Case {
        std::string config;
        const char* failure;
        int code;
        const char* text;
    } cases[] = {
        {"device=0|width=64|height=4", nullptr, -50, "Key not found: configfile"},
        {Config("device=0"), nullptr, -50, "Key not found: width"},
        {Config("device=abc|width=64|height=4"), nullptr, -50, "Cannot convert to int: abc"},
        {"configfile=" + (dir / "none.txt").string() + "|device=0|width=64|height=4", nullptr, -18,
         "Unknown error in the framer grabber"},
        {"configfile=|device=0|width=1024|height=512", nullptr, -18,
         "Unknown error in the framer grabber"}, // no one answers the dialog
        {Config("device=5|width=64|height=4"), nullptr, -18, "Unknown error in the framer grabber"},
        {Config(), "setup", -18, "Unknown error in the framer grabber"},
        {Config("device=0|width=9000|height=4"), nullptr, -10, ""},
    };
    for (const Case& c : cases) {
        // A fresh simulator for each case, so that an injected failure or a shown error cannot
        // leak into the next one.
        bf::sim::Reset();
        if (c.failure != nullptr)
            bf::sim::Control().failNext(c.failure, 77);
        EXPECT_EQ(Open(c.config), c.code) << c.config;
        EXPECT_STREQ(e.message, c.text) << c.config;
        EXPECT_EQ(g, nullptr);
        // A failed init must not leave a board open, even when the failure comes as late as the
        // ring's setup.
        EXPECT_EQ(bf::sim::Inspect().open_boards, 0) << c.config;
    }
    bf::sim::Reset();
    Open(Config("device=5|width=64|height=4"));
    EXPECT_EQ(bf::sim::Inspect().shown_errors, std::vector<int>{bf::ErrBoardNotFound});
    // Opening the stream truncates the old settings. "many" is no integer, so Number throws while
    // the file is parsed, and init reports that as -18.
    std::ofstream(file) << "NumBuffers many";
    EXPECT_EQ(Open(Config()), -18);
}

TEST_F(BitflowDriver, EachWaitAddsAFrameAndBuffersReturnWhenFramesGo) {
    ASSERT_EQ(Open(Config()), 0) << e.message;
    ASSERT_EQ(orv3d_frame_grabber_grab(g, &e), 0);
    Deliver(2);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), 0);
    Frame* a = Take();
    Frame* b = Take();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FirstSample(a), 0);
    EXPECT_EQ(FirstSample(b), 1);
    EXPECT_EQ(orv3d_frame_get_width(a, nullptr), 64);
    // One reference is the test's own, and each of the two frames handed out adds another.
    EXPECT_EQ(orv3d_frame_grabber_refcount(g, nullptr), 3);
    // Both ring buffers are held: the board misses the next frame (error mode ignore).
    Deliver(1);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -16);
    orv3d_frame_release(a, nullptr); // buffer 0 goes back to the ring
    Deliver(1);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), 0);
    Frame* c = Take();
    // The board's frame count includes the missed one: samples 0 and 1 went to a and b, 2 was
    // missed, and 3 is the first to land in the returned buffer.
    EXPECT_EQ(FirstSample(c), 3);
    orv3d_frame_release(b, nullptr);
    orv3d_frame_release(c, nullptr);
    // The frame missed while both buffers were held does not show in this counter.
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_get_frame(g, &c, &e), -18); // nothing ready
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), 0);
}

TEST_F(BitflowDriver, WaitFailuresAndTimeouts) {
    platform::clock::VirtualClockScope clock;
    ASSERT_EQ(Open(Config()), 0) << e.message;
    orv3d_frame_grabber_grab(g, nullptr);
    const uint64_t start = clock.now();
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 500, &e), -16);
    EXPECT_STREQ(e.message, "");
    // The 500 ms are measured on the virtual clock, not on real time.
    EXPECT_GE(clock.now() - start, 500u);
    // Two different failures: a bad result from a wait that itself succeeds gives -1 without text,
    // while an error from the call gives -18 with the SDK's number in the message.
    bf::sim::Control().failNext("waitDoneFrame:result", 9);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -1);
    EXPECT_STREQ(e.message, "");
    bf::sim::Control().failNext("waitDoneFrame", 42);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -18);
    EXPECT_STREQ(e.message, "BitFlow error 42 while waiting for a frame");
    // The SDK's own time-out error must look like an ordinary time-out, hence -16 and not -18.
    bf::sim::Control().failNext("waitDoneFrame", bf::ErrTimeout);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -16);
    bf::sim::Control().failNext("cirControl", 5);
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), -18);
    EXPECT_STREQ(e.message, "Unknown error in the framer grabber");
}

TEST_F(BitflowDriver, ReconfigChangesTheSizeOnlyWhileStopped) {
    ASSERT_EQ(Open(Config()), 0) << e.message;
    orv3d_frame_grabber_grab(g, nullptr);
    // The refusal comes after the ring was cleaned up, so changeFrameSize asks for the old size
    // again and sets the ring up once more.
    EXPECT_EQ(orv3d_frame_grabber_set_size(g, 9000, 4, &e), -10);
    EXPECT_STREQ(e.message, "");
    EXPECT_EQ(bf::sim::Inspect().width, 64u); // the previous size stays
    EXPECT_EQ(orv3d_frame_grabber_set_size(g, 100, 8, &e), 0);
    // 100 is rounded up to 13 * 8 = 104, and the frame taken below reports that width as well.
    EXPECT_EQ(bf::sim::Inspect().width, 104u);
    Deliver(1);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -16); // acquisition is not restarted
    ASSERT_EQ(orv3d_frame_grabber_grab(g, &e), 0);
    Deliver(1);
    ASSERT_EQ(orv3d_frame_grabber_wait(g, 0, &e), 0);
    Frame* f = Take();
    EXPECT_EQ(orv3d_frame_get_width(f, nullptr), 104);
    EXPECT_EQ(orv3d_frame_get_height(f, nullptr), 8);
    orv3d_frame_release(f, nullptr);
    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, "width=64", &e), -50);
    EXPECT_STREQ(e.message, "Key not found: height");
    // After this failure the ring stays down and the error watch sleeps until the next setup or
    // the end. TearDown therefore also covers closing a board without a ring.
    bf::sim::Control().failNext("setup", 3);
    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, "width=64|height=4", &e), -1);
    EXPECT_STREQ(e.message, "");
}

TEST_F(BitflowDriver, ColourBuffersShowThreePlanes) {
    bf::sim::SetPixelFormat(3, 8);
    ASSERT_EQ(Open(Config()), 0) << e.message;
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(1);
    ASSERT_EQ(orv3d_frame_grabber_wait(g, 0, &e), 0);
    Frame* f = Take();
    EXPECT_EQ(orv3d_frame_get_dimension(f, nullptr), 3);
    EXPECT_EQ(orv3d_frame_get_data_type(f, 0, nullptr), 8);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr);
    EXPECT_EQ(vpa[1].column, 3);
    EXPECT_EQ(vpa[1].row, 64 * 3);
    orv3d_frame_release(f, nullptr);
}

TEST_F(BitflowDriver, TheFirstRingErrorIsShownOnce) {
    ASSERT_EQ(Open(Config()), 0) << e.message;
    bf::sim::RaiseRingError(bf::ErrRingOverflow);
    platform::clock::Deadline deadline(10000);
    // The error is shown by the watch thread, so the test polls for it, for 10 seconds at most.
    while (bf::sim::Inspect().shown_errors.empty() && !deadline.expired())
        platform::clock::sleep_ms(1);
    bf::sim::RaiseRingError(999);
    // Releasing joins the watch thread, so a wrongly shown second error would already be in the
    // list when it is compared.
    orv3d_frame_grabber_release(g);
    g = nullptr;
    EXPECT_EQ(bf::sim::Inspect().shown_errors, std::vector<int>{bf::ErrRingOverflow});
}

TEST_F(BitflowDriver, FramesLeftInTheReadyListDoNotKeepTheBoardOpen) {
    ASSERT_EQ(Open(Config()), 0) << e.message;
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(2);
    // Both waits put a frame in the ready list, and neither is taken.
    orv3d_frame_grabber_wait(g, 0, &e);
    orv3d_frame_grabber_wait(g, 0, &e);
    // A result of 0 means no reference is left; frames still in the list must not count as holders
    // the way frames handed out do.
    EXPECT_EQ(orv3d_frame_grabber_release(g), 0);
    g = nullptr;
    EXPECT_EQ(bf::sim::Inspect().open_boards, 0);
}

TEST(BitflowAcquisitionWidth, IsTheNextMultipleOfEight) {
    // The first entry names std::pair so that the list's element type can be deduced. Exact
    // multiples stay as they are, 0 included, while 1004 = 125 * 8 + 4 goes up to 1008.
    for (auto [in, out] : {std::pair{1024, 1024}, {1004, 1008}, {1001, 1008}, {1, 8}, {0, 0}})
        EXPECT_EQ(orv3d::driver::BitflowAcquisitionWidth(in), out) << in;
}
