// halvrt5.fgd driven through the library's frame grabber on simulated runtime-5 cards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "acquire/error.h"
#include "acquire/frame_grabber.h"
#include "drivers/file_chooser.h"
#include "halvrt5_frame_grabber.h"
#include "platform/clock.h"
#include "platform/corvlib5_sim.h"

using orv3d::core::Frame;
using orv3d::core::FrameGrabber;
using orv3d::core::driver::HalvRT5FrameGrabber;
namespace cv = corvlib5;

namespace {

// Adds the column offset of x and the row offset of y to the plane's base address; both come from
// the same vpa table. It reads a single byte, so for 16-bit samples it would show only the first
// of the two.
int Sample(Frame* f, int plane, int x, int y) {
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    orv3d_frame_get_vpa(f, plane, &base, &vpa, nullptr);
    return static_cast<unsigned char>(base[vpa[x].column + vpa[y].row]);
}

// Each test opens grabbers through the library and reads the result from the simulator's records.
// Frames taken by a test must be released before its end, because a kept frame holds the card open
// and the checks in TearDown would fail.
class HalvRT5Driver : public testing::Test {
protected:
    void SetUp() override {
        cv::sim::Reset();
        // Process id and test name make the directory unique, so tests running in parallel
        // processes do not delete each other's files.
        dir = std::filesystem::path(testing::TempDir()) /
              ("halvrt5-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        mcf = (dir / "card.mcf").string();
        hap = (dir / "line.hap").string();
        std::ofstream(mcf) << "card\n";
        std::ofstream(hap) << "applet\n";
    }
    void TearDown() override {
        // Releasing comes before the checks: it is what closes the cards and frees the buffers
        // that the three counts below look for.
        for (FrameGrabber* g : grabbers)
            orv3d_frame_grabber_release(g);
        EXPECT_EQ(cv::sim::Inspect().open_cards, 0);
        EXPECT_EQ(cv::sim::Inspect().live_allocations, 0);
        EXPECT_EQ(cv::sim::Inspect().blocked_images, 0);
        // The provider is global and a test's lambda captures its locals by reference, so it must
        // not outlive the test.
        orv3d::driver::SetFileChooserProvider({});
        std::filesystem::remove_all(dir);
    }
    // Opens through the library and compares the status with the expected one, 0 by default. The
    // result is null when the open is refused.
    FrameGrabber* Open(const std::string& config, int expected = 0) {
        FrameGrabber* g = nullptr;
        EXPECT_EQ(orv3d_frame_grabber_new_from_file("halvrt5.fgd", config.c_str(), &g, &e),
                  expected)
            << config << ": " << e.message;
        // Only a grabber that was really opened is remembered for TearDown.
        if (g != nullptr)
            grabbers.push_back(g);
        return g;
    }
    // Drops the grabber from the list first, otherwise TearDown would release it a second time.
    void Close(FrameGrabber* g) {
        std::erase(grabbers, g);
        orv3d_frame_grabber_release(g);
    }
    std::string Card(const std::string& rest = "") {
        return "configfile=" + mcf + (rest.empty() ? "" : "|" + rest);
    }
    // Waits up to 1000 ms, then takes the frame. A failed wait is recorded without ending the
    // test, so the result can be null; the caller releases the frame.
    Frame* Next(FrameGrabber* g) {
        EXPECT_EQ(orv3d_frame_grabber_wait(g, 1000, &e), 0) << e.message;
        Frame* f = nullptr;
        orv3d_frame_grabber_get_frame(g, &f, &e);
        return f;
    }
    // Triggers n images and returns once the simulator is idle, so that the test's next line does
    // not race with the delivery.
    void Deliver(int port, uint64_t n, int card = 0) {
        cv::sim::Trigger(card, port, n);
        cv::sim::Control().waitIdle();
    }

    platform::clock::VirtualClockScope clock;
    std::filesystem::path dir;
    std::string mcf, hap;
    std::vector<FrameGrabber*> grabbers;
    // Shared by the calls of a test, so a message must be checked before the next call that is
    // given this record.
    orv3d_error e{};
};

} // namespace

TEST_F(HalvRT5Driver, TwoChannelsShareOneCardThatClosesWithTheLast) {
    FrameGrabber* a = Open(Card("port=0|device=1"));
    EXPECT_EQ(cv::sim::Inspect().last_init, "config:" + mcf);
    // The device key ends up in the channel selection parameter, while port picks the DMA channel.
    EXPECT_EQ(cv::sim::Parameter(0, 0, cv::param::ChannelSelection), 1);
    FrameGrabber* b = Open(Card("port=1"));
    EXPECT_EQ(cv::sim::Inspect().open_cards, 1);
    // Ports 0 and 1 are both held here, so a third open is refused with -18 and must leave the two
    // open channels alone.
    Open(Card("port=1"), -18);
    EXPECT_STREQ(e.message, "Both channels are already in use");
    // The first close must leave the shared card open for b; only the second one brings the count
    // to 0.
    Close(a);
    EXPECT_EQ(cv::sim::Inspect().open_cards, 1);
    Close(b);
    EXPECT_EQ(cv::sim::Inspect().open_cards, 0);
    Open("card=1|hap=" + hap);
    EXPECT_EQ(cv::sim::Inspect().last_init, "applet:" + hap);
    EXPECT_EQ(cv::sim::Inspect().last_init_card, 1);
}

// Without a port, device=1 leads to channel 1. The second grabber names neither and gets channel
// 0, the one left over.
TEST_F(HalvRT5Driver, WithoutAPortTheChannelSelectionOrTheOtherOneIsTaken) {
    FrameGrabber* a = Open(Card("device=1"));
    FrameGrabber* b = Open(Card());
    HalvRT5FrameGrabber* ha =
        static_cast<HalvRT5FrameGrabber*>(orv3d_frame_grabber_get_driver_data(a, nullptr));
    HalvRT5FrameGrabber* hb =
        static_cast<HalvRT5FrameGrabber*>(orv3d_frame_grabber_get_driver_data(b, nullptr));
    EXPECT_EQ(ha->port(), 1);
    EXPECT_EQ(hb->port(), 0);
}

// Each case must fail with -18, give its exact message and leave no card open, however far the
// initialisation had come.
TEST_F(HalvRT5Driver, InitFailures) {
    struct Case {
        std::string config;
        // The runtime call to fail once, or null when the configuration text alone causes the
        // failure.
        const char* failure;
        const char* text;
    } cases[] = {
        {"card=0", nullptr, "Cannot guess the hap file for the frame grabber"},
        {"configfile=" + (dir / "none.mcf").string(), nullptr,
         "Too few information to initialise the framme grabber. fg_struct no initialised"},
        {Card("format=rgb"), nullptr, "Unknown format: rgb"},
        {Card("width=6000000"), nullptr, "Cannot set the width to 6000000. Error -2001"},
        {Card(), "cv5_get_parameter:100", "Cannot get the width, returned -2200"},
        {Card("pixeldepth=40"), nullptr, "Cannot set the pixeldepth to 140. Error -2001"},
        {Card("port=2"), nullptr, "No DMA channel 2 on the frame grabber"},
        {Card(), "cv5_alloc_mem", "Cannot allocate a buffer of 30720000 bytes for 100 images"},
    };
    for (const Case& c : cases) {
        // Armed just before the open, so that the failure hits a call made by this case and not
        // one of an earlier case.
        if (c.failure != nullptr)
            cv::sim::Control().failNext(c.failure, cv::ErrFailed);
        Open(c.config, -18);
        EXPECT_STREQ(e.message, c.text) << c.config;
        EXPECT_EQ(cv::sim::Inspect().open_cards, 0) << c.config;
    }
}

TEST_F(HalvRT5Driver, BufferSizeIsComputedIn64BitsAndRefusedWhenTooLarge) {
    // Width 1001 is rounded up to 1008 and height 1 to 16, which gives 16128 bytes for one image.
    EXPECT_EQ(HalvRT5FrameGrabber::bufferBytes(1, 1, 1001, 1, 1), 1008u * 16);
    // 6 x 3 x 16384 x 16384 x 100 needs far more than 32 bits.
    EXPECT_EQ(HalvRT5FrameGrabber::bufferBytes(6, 3, 16384, 16384, 100),
              uint64_t{18} * 16384 * 16384 * 100);
    // Three factors of about 2^31 make roughly 2^93 before the 18 is counted, which 64 bits cannot
    // hold, so the answer is 0.
    EXPECT_EQ(HalvRT5FrameGrabber::bufferBytes(6, 3, INT32_MAX, INT32_MAX, INT32_MAX), 0u);
    EXPECT_EQ(HalvRT5FrameGrabber::bufferBytes(1, 1, 640, 480, 0), 0u);
    Open(Card("width=16384|height=16384|format=gray16|nbuffers=100"), -18);
    // 2 bytes x 16384 x 16384 x 100 images is 53687091200. The size fits in 64 bits, so it reaches
    // the runtime unshortened and is refused there.
    EXPECT_STREQ(e.message, "Cannot allocate a buffer of 53687091200 bytes for 100 images");
    EXPECT_EQ(cv::sim::Inspect().last_alloc_bytes, 53687091200u);
}

TEST_F(HalvRT5Driver, FramesShowTheRuntimeBuffersAndUnblockThemWhenReleased) {
    FrameGrabber* g = Open(Card("width=1001|height=2|format=gray8|nbuffers=2|pixeldepth=8"));
    // The card turns the requested 1001 into 1004, and the driver has to work with the value it
    // reads back. The allocation below starts from 1004 too: 1008 x 16 bytes for each of two
    // images.
    EXPECT_EQ(cv::sim::Parameter(0, 0, cv::param::Width), 1004);
    EXPECT_EQ(cv::sim::Parameter(0, 0, cv::param::CameraPixelType), 108);
    EXPECT_EQ(cv::sim::Inspect().last_alloc_bytes, 2u * 1008 * 16);
    ASSERT_EQ(orv3d_frame_grabber_grab(g, &e), 0);
    Deliver(0, 3); // two buffers: the third image is lost in blocking mode
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, &e), 1);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), 0);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), 0); // still the same pending image
    Frame* a = nullptr;
    orv3d_frame_grabber_get_frame(g, &a, &e);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(orv3d_frame_get_width(a, nullptr), 1004);
    EXPECT_EQ(orv3d_frame_get_dimension(a, nullptr), 1);
    EXPECT_EQ(orv3d_frame_get_data_type(a, 0, nullptr), 8);
    // The simulated samples fit x + y + the number of images triggered before: 0 for the first
    // pixel of image 1, and 3 + 1 + 0 = 4 at column 3, row 1.
    EXPECT_EQ(Sample(a, 0, 0, 0), 0);
    EXPECT_EQ(Sample(a, 0, 3, 1), 4);
    Frame* b = nullptr;
    orv3d_frame_grabber_get_frame(g, &b, &e); // finds the next image itself
    EXPECT_EQ(Sample(b, 0, 0, 0), 1);
    // Both buffers are now held by frames a and b, so the card has no room for another image until
    // one is released.
    EXPECT_EQ(cv::sim::Inspect().blocked_images, 2);
    orv3d_frame_release(b, nullptr); // image 2 leaves buffer 1, where image 4 goes
    EXPECT_EQ(cv::sim::Inspect().blocked_images, 1);
    Deliver(0, 1);
    Frame* c = Next(g);
    // Image 3 was lost, so the next frame is image 4 and its first sample is 3. Frame a still
    // holds the other buffer meanwhile.
    EXPECT_EQ(Sample(c, 0, 0, 0), 3);
    orv3d_frame_release(a, nullptr);
    orv3d_frame_release(c, nullptr);
}

TEST_F(HalvRT5Driver, ColourFormatsShowThreePlanesInReverseOrder) {
    // The card's configuration file chose colour; the driver reads the format back with a
    // format key only, so the card is switched to colour and then to grey 16 through the sim.
    FrameGrabber* g = Open(Card("width=8|height=2|nbuffers=2|format=gray8"));
    cv::sim::SetParameter(0, 0, cv::param::Format, cv::format::Color24);
    cv::sim::Control().failNext("cv5_set_parameter:700", cv::Ok); // keep the colour format
    ASSERT_EQ(orv3d_frame_grabber_reconfig(g, "format=gray8", &e), 0) << e.message;
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(0, 1);
    Frame* f = Next(g);
    ASSERT_EQ(orv3d_frame_get_dimension(f, nullptr), 3);
    // Pixel (1, 0) holds the samples 1, 2, 3: plane 0 is the third of them.
    EXPECT_EQ(Sample(f, 0, 1, 0), 3);
    // Plane 2 is the first sample of the pixel, so the planes run backwards through the three
    // bytes.
    EXPECT_EQ(Sample(f, 2, 1, 0), 1);
    orv3d_frame_release(f, nullptr);
    // The acquisition has to stop first, since a reconfig while it runs changes nothing.
    orv3d_frame_grabber_freeze(g, nullptr);
    ASSERT_EQ(orv3d_frame_grabber_reconfig(g, "format=gray16", &e), 0) << e.message;
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(0, 1);
    f = Next(g);
    EXPECT_EQ(orv3d_frame_get_dimension(f, nullptr), 1);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr);
    // Two bytes per pixel put column 1 at offset 2, and the frame is back to a single plane.
    EXPECT_EQ(vpa[1].column, 2);
    orv3d_frame_release(f, nullptr);
}

// No image is ever triggered, so each wait must run out. The virtual clock then shows exactly how
// long it took.
TEST_F(HalvRT5Driver, WaitTimeOutsAreWholeSeconds) {
    FrameGrabber* g = Open(Card("nbuffers=2"));
    orv3d_frame_grabber_grab(g, nullptr);
    struct Case {
        uint32_t ms;
        // Virtual milliseconds: 1 is rounded up to 1000 and 2500 to 3000, while 0 and the largest
        // value return without waiting.
        uint64_t waited;
    } cases[] = {{0, 0}, {1, 1000}, {2500, 3000}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        const uint64_t start = clock.now();
        // A timeout has its own status, -16, and leaves the message empty, unlike the -18 of real
        // failures.
        EXPECT_EQ(orv3d_frame_grabber_wait(g, c.ms, &e), -16) << c.ms;
        EXPECT_STREQ(e.message, "");
        EXPECT_EQ(clock.now() - start, c.waited) << c.ms;
    }
}

TEST_F(HalvRT5Driver, ReconfigOnlyWhileStoppedAndFreezeUnblocksReadyImages) {
    FrameGrabber* g = Open(Card("width=64|height=2|nbuffers=4"));
    orv3d_frame_grabber_grab(g, nullptr);
    // While acquiring, reconfig reports success but leaves the parameters as they are: the width
    // stays 64.
    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, "width=640", &e), 0);
    EXPECT_EQ(cv::sim::Parameter(0, 0, cv::param::Width), 64);
    Deliver(0, 3);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), 0);
    // All three images are blocked although none was taken as a frame. Freeze has to unblock them
    // itself, as no frame release will.
    EXPECT_EQ(cv::sim::Inspect().blocked_images, 3);
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), 0);
    EXPECT_EQ(cv::sim::Inspect().blocked_images, 0);
    // Only the test's own reference is left, so the image that was pending does not keep the
    // grabber alive.
    EXPECT_EQ(orv3d_frame_grabber_refcount(g, nullptr), 1);
    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, "width=128|height=4", &e), 0);
    EXPECT_EQ(cv::sim::Parameter(0, 0, cv::param::Width), 128);
    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, "height=0", &e), -18);
    EXPECT_STREQ(e.message, "Cannot set the height to 0. Error -2001");
    EXPECT_EQ(cv::sim::Inspect().live_allocations, 1); // buffers again after the failure
    cv::sim::Control().failNext("cv5_acquire", cv::ErrBusy);
    EXPECT_EQ(orv3d_frame_grabber_grab(g, &e), -18);
    EXPECT_STREQ(e.message, "Cannot start the acquisition. Error -2004");
    cv::sim::Control().failNext("cv5_get_status", cv::ErrFailed);
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, &e), -18);
    EXPECT_STREQ(e.message, "Cannot get the NUMBER_OF_BLOCK_LOST_IMAGES. Error -2200");
}

// The frame holds a reference to the grabber. Closing the grabber drops only the test's reference,
// so card and buffers stay until the frame is released.
TEST_F(HalvRT5Driver, AFrameKeptAfterTheGrabberKeepsTheCardOpen) {
    FrameGrabber* g = Open(Card("nbuffers=2"));
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(0, 1);
    Frame* f = Next(g);
    Close(g);
    EXPECT_EQ(cv::sim::Inspect().open_cards, 1);
    // Reads the runtime's buffer after the close, which works only while the allocation still
    // exists.
    EXPECT_EQ(Sample(f, 0, 0, 0), 0);
    orv3d_frame_release(f, nullptr);
    EXPECT_EQ(cv::sim::Inspect().open_cards, 0);
}

TEST_F(HalvRT5Driver, EmptyTextAsksForTheCardFile) {
    orv3d::driver::OpenFileRequest asked;
    orv3d::driver::SetFileChooserProvider([&](const orv3d::driver::OpenFileRequest& r) {
        asked = r;
        // An empty result is not confirmed and stands for a cancelled dialog, which must end in
        // the error below.
        return orv3d::driver::OpenFileResult{};
    });
    try {
        // Called directly and not through the library, so the exception itself reaches the test.
        // The owner can be null because no frame is taken.
        HalvRT5FrameGrabber::Open(nullptr, "");
        ADD_FAILURE();
    } catch (const orv3d::Error& error) {
        EXPECT_STREQ(error.what(), "Cannot get a configuration file name");
    }
    EXPECT_EQ(asked.title, "Select the Trellane Configuration File");
    EXPECT_EQ(asked.buffer_chars, 256u);
    orv3d::driver::SetFileChooserProvider([&](const orv3d::driver::OpenFileRequest&) {
        orv3d::driver::OpenFileResult r;
        r.confirmed = true;
        r.selection.strings = {mcf};
        // The offset points at the file name, just behind the last slash of the path.
        r.selection.file_offset = mcf.rfind('/') + 1;
        return r;
    });
    // Not in the grabbers list: the local pointer destroys the handle at the end of the test body,
    // before TearDown counts the open cards.
    auto g = HalvRT5FrameGrabber::Open(nullptr, "");
    EXPECT_EQ(cv::sim::Inspect().last_init, "config:" + mcf);
}
