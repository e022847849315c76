// The BitFlow back end on simulated BitFlow boards.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bitflow_frame_grabber.h"
#include "platform/bitflow_sim.h"
#include "platform/clock.h"
#include "vzfg_test_support.h"

namespace bf = bitflow;
using Bitflow = vzfg::test::Api<vzfg::BitflowFrameGrabber>;

namespace {

// Holds at most one open grabber in g; the tests drive the simulated boards directly and the
// grabber through the exported calls.
class BitflowBackEnd : public testing::Test {
protected:
    void SetUp() override {
        bf::sim::Reset();
        config = files.write("board.txt", "BoardNumber = 1\nNumBuffers = 4\nErrorMode = Ignore\n");
    }
    // Every test, including those that end on a failed creation, must leave no board open.
    void TearDown() override {
        Bitflow::Release(g);
        EXPECT_EQ(bf::sim::Inspect().open_boards, 0);
    }
    vzFgHandle Open(const std::string& text) {
        // The previous grabber goes first, so its board is free for the next one. A failed Init
        // leaves g null, so nothing is released twice and Release must accept null.
        Bitflow::Release(g);
        g = Bitflow::Init(text);
        return g;
    }
    // Returns once the simulator is idle, so the tests can follow it with waits of 0 ms.
    void Deliver(uint64_t n) {
        bf::sim::Control().trigger(n);
        bf::sim::Control().waitIdle();
    }

    platform::clock::VirtualClockScope clock;
    vzfg::test::ConfigFolder files;
    std::string config;
    vzFgHandle g = nullptr;
};

} // namespace

TEST_F(BitflowBackEnd, CreationReadsTheFileAndPreparesTheRing) {
    ASSERT_NE(Open(config), nullptr);
    const auto r = bf::sim::Inspect();
    EXPECT_EQ(r.open_boards, 1);
    EXPECT_EQ(r.last_open_mode, bf::OpenModeDefault);
    EXPECT_EQ(r.last_setup.buffers, 4);
    EXPECT_EQ(r.last_setup.error_mode, 3);
    EXPECT_EQ(r.last_setup.option, 0);
    EXPECT_EQ(r.last_timeout, bf::InfiniteTimeout);
    EXPECT_EQ(Open(files.write("two.txt", "BoardNumber 2")), nullptr); // no such board
    EXPECT_EQ(Open(files.write("bad.txt", "NumBuffers lots")), nullptr);
    EXPECT_EQ(Open(files.dir / "none.txt"), nullptr);
    EXPECT_EQ(Open(""), nullptr); // headless: no file chosen
    vzfg::test::ScriptedChooser chooser(config);
    ASSERT_NE(Open(""), nullptr);
    EXPECT_EQ(chooser.asked.title, "Select the Bitflow Frame Grabber Configuration File");
    // The failure is injected into the ring's setup; the failed creation must leave no board open
    // behind it.
    bf::sim::Control().failNext("setup", bf::ErrBadArgument);
    EXPECT_EQ(Open(config), nullptr);
    EXPECT_EQ(bf::sim::Inspect().open_boards, 0);
}

TEST_F(BitflowBackEnd, SetSizeAsksForTheWidthPlusItsRemainderModuloEight) {
    ASSERT_NE(Open(files.write("board0.txt", "BoardNumber = 0\nNumBuffers = 4")), nullptr);
    // The width asked for is width + width % 8, a multiple of 8 only for remainders 0 and 4: 1004
    // gives 1004 + 4 = 1008, while 1001 gives 1002 and 7 gives 14, both refused.
    struct Case {
        int32_t width;
        uint32_t asked;
        bool granted; // the board takes multiples of 8
    } cases[] = {
        {1024, 1024, true}, {1001, 1002, false}, {1004, 1008, true}, {8, 8, true}, {7, 14, false}};
    // The order matters: each refusal falls back to the size the case before it left, and the last
    // granted size, 8 x 100, is the one the grab below uses.
    for (const Case& c : cases) {
        const auto before = bf::sim::Inspect();
        int32_t w = c.width, h = 100;
        EXPECT_EQ(Bitflow::SetSize(g, &w, &h), c.granted ? VZFG_OK : VZFG_FAILURE) << c.width;
        auto asked = bf::sim::Inspect().frame_size_requests;
        // The simulator's list keeps growing, so the requests made before this case are cut off.
        asked.erase(asked.begin(), asked.begin() + before.frame_size_requests.size());
        // A refusal asks for the previous size again.
        auto expected = std::vector<std::pair<uint32_t, uint32_t>>{{c.asked, 100}};
        // For 1001 the list is 1002 x 100, then 1024 x 100 from the first case.
        if (!c.granted)
            expected.emplace_back(before.width, before.height);
        EXPECT_EQ(asked, expected) << c.width;
        if (c.granted) {
            EXPECT_EQ(w, static_cast<int32_t>(c.asked)); // the board's size
            EXPECT_EQ(h, 100);
        } else {
            EXPECT_EQ(w, c.width); // unchanged
            EXPECT_EQ(bf::sim::Inspect().width, before.width);
        }
    }
    int32_t w = 0, h = 4;
    EXPECT_EQ(Bitflow::SetSize(g, &w, &h), VZFG_FAILURE);
    // The ring stays prepared after a refusal: a grab goes on at the previous size.
    ASSERT_EQ(Bitflow::Start(g), VZFG_OK);
    EXPECT_EQ(bf::sim::Inspect().last_control_option, 512);
    Deliver(1);
    int32_t size = 0;
    ASSERT_NE(Bitflow::Next(g, 0, &size), nullptr);
    // One byte per pixel, at the last granted size; neither the refused 7 nor the refused 0 has
    // changed it.
    EXPECT_EQ(size, 8 * 100);
    // A size change while grabbing ends the acquisition.
    w = 64;
    ASSERT_EQ(Bitflow::SetSize(g, &w, &h), VZFG_OK);
    // This frame must not reach the caller: the size change does not restart the grab, so Start is
    // needed before the next one counts.
    Deliver(1);
    EXPECT_EQ(Bitflow::Wait(g, 0), VZFG_TIMEOUT);
    ASSERT_EQ(Bitflow::Start(g), VZFG_OK);
    Deliver(1);
    ASSERT_NE(Bitflow::Next(g, 0, &size), nullptr);
    // h still holds the 4 of the refused call above, which left the caller's values alone.
    EXPECT_EQ(size, 64 * 4);
}

TEST_F(BitflowBackEnd, WaitsImagesAndBuffersGoingBackToTheRing) {
    bf::sim::SetPixelFormat(2, 12);
    ASSERT_NE(Open(config), nullptr);
    ASSERT_EQ(Bitflow::Start(g), VZFG_OK);
    const uint64_t start = clock.now();
    EXPECT_EQ(Bitflow::Wait(g, 40), VZFG_TIMEOUT);
    EXPECT_GE(clock.now() - start, 40u);
    // A value other than 0, so that the check below shows that Get writes the size even without an
    // image.
    int32_t size = 9;
    EXPECT_EQ(Bitflow::Get(g, nullptr, &size), nullptr); // nothing waited for
    EXPECT_EQ(size, 0);
    // Twelve frames one after another through a ring of four: each buffer comes back when the
    // next image is taken.
    for (int frame = 0; frame < 12; ++frame) {
        Deliver(1);
        const uint8_t* image = Bitflow::Next(g, 0, &size);
        ASSERT_NE(image, nullptr) << frame;
        // The simulator's frames carry their running number in the first byte, so a skipped or
        // repeated frame shows here. After frames 0 to 11 the next two are 12 and 13.
        EXPECT_EQ(image[0], frame);
        EXPECT_EQ(size, 640 * 480 * 2);
    }
    // Two waits, then two images, oldest first.
    Deliver(2);
    // Each wait accounts for one frame, so two waits allow two Get calls without another wait
    // between them.
    ASSERT_EQ(Bitflow::Wait(g, 0), VZFG_OK);
    ASSERT_EQ(Bitflow::Wait(g, 0), VZFG_OK);
    EXPECT_EQ(static_cast<uint8_t*>(Bitflow::Get(g, nullptr, &size))[0], 12);
    EXPECT_EQ(static_cast<uint8_t*>(Bitflow::Get(g, nullptr, &size))[0], 13);
    // A wait without limit ends with the next frame.
    std::thread board([] {
        // A real pause, meant to let the wait below begin before the frame arrives; the expected
        // result is the same if it does not.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        bf::sim::Control().trigger(1);
    });
    EXPECT_EQ(Bitflow::Wait(g, -1), VZFG_OK);
    board.join();
    // Two separate failures are injected, one after the other, and both must come back as
    // VZFG_FAILURE rather than VZFG_TIMEOUT.
    bf::sim::Control().failNext("waitDoneFrame", bf::ErrRingOverflow);
    EXPECT_EQ(Bitflow::Wait(g, 0), VZFG_FAILURE); // not a time-out
    bf::sim::Control().failNext("waitDoneFrame:result", bf::ErrNotSetUp);
    EXPECT_EQ(Bitflow::Wait(g, 0), VZFG_FAILURE);
    ASSERT_EQ(Bitflow::Stop(g), VZFG_OK);
    EXPECT_EQ(bf::sim::Inspect().last_control_command, bf::CirStop);
    bf::sim::Control().failNext("cirControl", bf::ErrBadArgument);
    EXPECT_EQ(Bitflow::Start(g), VZFG_FAILURE);
}

TEST_F(BitflowBackEnd, TheErrorWatchShowsTheRingsError) {
    // Keys and values parted by a space alone are read too, and no board number is given. The
    // overflow at the third frame depends on both lines having been understood.
    ASSERT_NE(Open(files.write("stop.txt", "ErrorMode Stop\nNumBuffers 2")), nullptr);
    ASSERT_EQ(Bitflow::Start(g), VZFG_OK);
    Deliver(3); // two buffers: the third frame finds none free
    // The error is shown some time after the frames, so the test polls for it in real time, for
    // 2000 steps of at least 1 ms, and stops at the first entry.
    for (int i = 0; i < 2000 && bf::sim::Inspect().shown_errors.empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Exactly one entry is expected: the overflow is shown once.
    EXPECT_EQ(bf::sim::Inspect().shown_errors, std::vector<int>{bf::ErrRingOverflow});
}
