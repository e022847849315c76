// sapera.fgd driven through the library's frame grabber on simulated Sapera frame grabbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <unistd.h>

#include "acquire/error.h"
#include "acquire/frame_grabber.h"
#include "drivers/file_chooser.h"
#include "platform/clock.h"
#include "platform/sapera_sim.h"
#include "sapera_frame_grabber.h"

using orv3d::core::Frame;
using orv3d::core::FrameGrabber;
using Set = std::tuple<int, int, bool>;

namespace {

// Opens the driver with key=value texts and compares what the simulator recorded, such as
// parameter sets, ring and live objects, with what each text must lead to. The tests share the
// fixture's grabber g and error e: Open fills them, Deliver fires triggers and lets them settle,
// Next hands out one frame that the test must release. A test that opens again releases g and
// nulls it first, since TearDown releases what g still holds before it counts leftovers. Failures
// are injected by name through failNext. The first sample of a frame is its trigger's number,
// counted from 0, which tells the frames apart.
int FirstSample(Frame* f) {
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr);
    return static_cast<unsigned char>(base[vpa[0].column + vpa[0].row]);
}

// Holds one temporary directory, one configuration file and at most one open grabber for each
// test; a non-null g means that TearDown has to release it.
class SaperaDriver : public testing::Test {
protected:
    void SetUp() override {
        sapera::sim::Reset();
        // Process id and test name together keep test processes that run side by side out of each
        // other's directory.
        dir = std::filesystem::path(testing::TempDir()) /
              ("sapera-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        ccf = (dir / "cam.ccf").string();
        std::ofstream(ccf) << "[camera]\n";
    }
    void TearDown() override {
        // The release has to come before the counts below, which would otherwise still see this
        // test's acquisition, transfer and buffers.
        if (g != nullptr)
            orv3d_frame_grabber_release(g);
        // The provider outlives a test, while the lambdas installed here capture locals and
        // members by reference, so it is emptied before those go away.
        orv3d::driver::SetFileChooserProvider({});
        EXPECT_EQ(sapera::sim::LiveAcquisitions(), 0);
        EXPECT_EQ(sapera::sim::LiveTransfers(), 0);
        EXPECT_EQ(sapera::sim::ReservedBuffers(), 0);
        std::filesystem::remove_all(dir);
    }
    int Open(const std::string& config) {
        return orv3d_frame_grabber_new_from_file("sapera.fgd", config.c_str(), &g, &e);
    }
    // The parameter sets of the newest acquisition in call order, as parameter id, value and the
    // flag passed with them; back() is therefore the latest set.
    std::vector<Set> Sets() { return sapera::sim::LastAcquisition()->sets; }
    // Returns only after the triggers are done and their callbacks have run, so the queue and the
    // lost counter can be checked without a race.
    void Deliver(uint64_t n) {
        sapera::sim::Control().trigger(n);
        sapera::sim::Control().waitIdle();
        sapera::sim::WaitCallbacks();
    }
    // A failed wait is recorded but does not stop the test, and f stays null unless a frame is
    // fetched; callers that go on to use the frame in doubtful cases assert on it first.
    Frame* Next() {
        EXPECT_EQ(orv3d_frame_grabber_wait(g, 1000, &e), 0) << e.message;
        Frame* f = nullptr;
        orv3d_frame_grabber_get_frame(g, &f, &e);
        return f;
    }

    // Freeze drains for 1000 ms, at every grabber release too.
    platform::clock::VirtualClockScope clock;
    std::filesystem::path dir;
    std::string ccf;
    FrameGrabber* g = nullptr;
    orv3d_error e{};
};

} // namespace

// Checks the complete sequence of sets, so a parameter added, dropped or moved in the driver shows
// up here.
TEST_F(SaperaDriver, InitSetsTheAcquisitionUpAsTheTextSays) {
    ASSERT_EQ(
        Open("serveridx=0|device=0|width=1000|height=512|pixeldepth=8|ntaps=2|configfile=" + ccf),
        0)
        << e.message;
    // A copy, so the checks below do not depend on the simulator's own record staying in place.
    const auto acq = *sapera::sim::LastAcquisition();
    EXPECT_EQ(acq.server, "Grabber_1");
    EXPECT_EQ(acq.resource, 0);
    EXPECT_EQ(acq.config_file, ccf);
    // Width 1000 goes out as 1008, once for hactive and once for the crop width, and height 512
    // likewise twice. The four tap directions 0x330004 to 0x330007 are set although ntaps is 2.
    // The flag is true on the last set of the width, height and tap groups and on both depth sets.
    const std::vector<Set> expected = {
        {0x50004, 1, false},     {0x30004, 1, false},          {0xA0004, 1008, false},
        {0x8130004, 1008, true}, {0xC0004, 512, false},        {0x8140004, 512, true},
        {0x60004, 8, true},      {0x8280004, 0x1010800, true}, {0x310004, 2, false},
        {0x330004, 1, false},    {0x330005, 1, false},         {0x330006, 1, false},
        {0x330007, 1, false},    {0x320004, 1, true}};
    EXPECT_EQ(acq.sets, expected);
    EXPECT_EQ(sapera::sim::LastRing().size(), 11u); // ten buffers and the trash buffer
    EXPECT_TRUE(sapera::sim::AutoEmptyWasSet());
}

TEST_F(SaperaDriver, WidthIsAdaptedAndDepthChoosesTheOutputFormat) {
    ASSERT_EQ(Open("device=0"), 0) << e.message;
    // Widths are rounded up to a multiple of 16 and are at least 128: 100 would give 112 and
    // becomes 128, 129 becomes 144, 2048 stays. The crop width is the last set for a width, the
    // output format the last one for a depth.
    struct Case {
        const char* text;
        Set last;
    } cases[] = {
        {"width=100", {0x8130004, 128, true}},
        {"width=129", {0x8130004, 144, true}},
        {"width=2048", {0x8130004, 2048, true}},
        {"pixeldepth=12", {0x8280004, 0x1021000, true}},
        {"pixeldepth=24", {0x8280004, 0x1042000, true}},
    };
    // The same grabber takes the cases one after the other, so each one also shows that a reconfig
    // works on top of the previous one.
    for (const Case& c : cases) {
        EXPECT_EQ(orv3d_frame_grabber_reconfig(g, c.text, &e), 0) << c.text << e.message;
        EXPECT_EQ(Sets().back(), c.last) << c.text;
    }
}

TEST_F(SaperaDriver, ServerAndRingSizeKeys) {
    // The name wins over the index: serveridx=5 alone is refused further down, yet here it does no
    // harm.
    ASSERT_EQ(Open("server=Grabber_2|serveridx=5|device=1"), 0) << e.message;
    EXPECT_EQ(sapera::sim::LastAcquisition()->server, "Grabber_2");
    EXPECT_EQ(sapera::sim::LastAcquisition()->resource, 1);
    orv3d_frame_grabber_release(g);
    g = nullptr;
    // Empty, non-numeric and space-led values all fall back to ten buffers, which makes eleven
    // with the trash buffer; the conversion does not skip the blank in " 3".
    for (const char* text : {"nbuffers=|device=0", "nbuffers=abc", "nbuffers= 3"}) {
        ASSERT_EQ(Open(text), 0) << text;
        EXPECT_EQ(sapera::sim::LastRing().size(), 11u) << text;
        orv3d_frame_grabber_release(g);
        g = nullptr;
    }
    ASSERT_EQ(Open("nbuffers=3"), 0);
    // Three buffers as asked, and the trash buffer on top.
    EXPECT_EQ(sapera::sim::LastRing().size(), 4u);
    orv3d_frame_grabber_release(g);
    g = nullptr;
    // An empty server name counts as none, so the index decides, and no simulated server stands at
    // 5, -1 or 2.
    for (const char* text : {"serveridx=5", "serveridx=-1", "server=|serveridx=2"}) {
        EXPECT_EQ(Open(text), -18) << text;
        EXPECT_STREQ(e.message, "No server name provided") << text;
    }
}

TEST_F(SaperaDriver, EveryRefusalHasItsText) {
    // Contains every key whose parameter is made to fail below. 2000 is already 125 * 16, so the
    // messages show the same number before and after the adaptation.
    const std::string full = "width=2000|height=512|pixeldepth=8|ntaps=2";
    struct Case {
        const char* failure;
        const char* text;
    } cases[] = {
        {"SapAcquisition::Create", "Failed to create the SapAcquisition"},
        {"SapAcquisition::SetParameter:0x50004",
         "Failed to set the acquisition parameter CORACQ_PRM_VIDEO,CORACQ_VAL_VIDEO_MONO,false"},
        {"SapAcquisition::SetParameter:0x30004",
         "Failed to set the acquisition parameter CORACQ_PRM_SCAN, CORACQ_VAL_SCAN_AREA, false"},
        {"SapAcquisition::SetParameter:0xa0004",
         "Failed to set hactive to 2000 (adapted from 2000)"},
        {"SapAcquisition::SetParameter:0x8130004",
         "Failed to set crop_width to 2000 (adapted from 2000)"},
        {"SapAcquisition::SetParameter:0xc0004", "Failed to set vactive to 512 (adapted from 512)"},
        {"SapAcquisition::SetParameter:0x60004", "Failed to set the Pixel Depth to 8"},
        {"SapAcquisition::SetParameter:0x8280004", "Failed to set the Output Format to 16844800"},
        {"SapAcquisition::SetParameter:0x310004", "Failed to set the TAPS to 2"},
        {"SapAcquisition::SetParameter:0x330006", "Failed to set the tap 3 direction to LR"},
        {"SapAcquisition::SetParameter:0x320004", "Failed to set the tap output to alternate"},
        {"SapBuffer::Create", "Failed to create the SapBuffer"},
        {"SapTransfer::Create", "Failed to create the SapTransfer"},
    };
    for (const Case& c : cases) {
        // Each case breaks a later point of the opening than the one before, from the creation of
        // the acquisition to that of the transfer.
        sapera::sim::Control().failNext(c.failure, 0);
        EXPECT_EQ(Open(full), -18) << c.failure;
        EXPECT_STREQ(e.message, c.text);
        EXPECT_EQ(g, nullptr);
        // Whatever was built before the failing step must be gone again, even when the transfer,
        // the last step, is the one that fails.
        EXPECT_EQ(sapera::sim::LiveAcquisitions(), 0);
        // Keeps an injected failure from carrying over into the next case.
        sapera::sim::Control().reset();
    }
    EXPECT_EQ(Open("width=12x"), 0) << e.message; // stream extraction reads 12, adapted to 128
    EXPECT_EQ(Sets().back(), Set(0x8130004, 128, true));
    // Without a leading digit there is nothing to extract, so "tall" is refused where "12x"
    // passed, and with the code -50 instead of -18.
    EXPECT_EQ(orv3d_frame_grabber_reconfig(g, "height=tall", &e), -50);
    EXPECT_STREQ(e.message, "Cannot convert to int: tall");
}

// The dialog is the driver's own: these run the driver class linked into the test.
TEST_F(SaperaDriver, EmptyTextAsksForTheConfigurationFile) {
    using orv3d::core::driver::SaperaFrameGrabber;
    orv3d::driver::OpenFileRequest asked;
    // A default result is not confirmed and stands for a cancelled dialog; the request is kept so
    // that its title, filters and buffer size can be checked afterwards.
    orv3d::driver::SetFileChooserProvider([&](const orv3d::driver::OpenFileRequest& r) {
        asked = r;
        return orv3d::driver::OpenFileResult{};
    });
    // Called on the class itself, the driver reports by exception instead of by return code, so
    // reaching the line after Open is already a failure.
    try {
        SaperaFrameGrabber::Open(nullptr, "");
        ADD_FAILURE() << "opened without a file";
    } catch (const orv3d::Error& error) {
        EXPECT_EQ(error.code(), -18);
        EXPECT_STREQ(error.what(), "No config file provided");
    }
    EXPECT_EQ(asked.title, "Select the Configuration File");
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[0].first, "Sapera Configuration Files (*.ccf)");
    EXPECT_EQ(asked.buffer_chars, 260u);

    orv3d::driver::SetFileChooserProvider([&](const orv3d::driver::OpenFileRequest&) {
        orv3d::driver::OpenFileResult r;
        r.confirmed = true;
        r.selection.strings = {ccf};
        // The offset points at the file name behind the last slash: for "/tmp/x/cam.ccf" the slash
        // is at 6 and the offset is 7.
        r.selection.file_offset = ccf.rfind('/') + 1;
        return r;
    });
    {
        // The grabber is local to this block and destroyed at its end, before TearDown counts the
        // live objects; g stays null throughout.
        auto grabber = SaperaFrameGrabber::Open(nullptr, "");
        EXPECT_EQ(sapera::sim::LastAcquisition()->config_file, ccf);
        EXPECT_TRUE(Sets().empty()); // nothing set beyond the file
        EXPECT_EQ(sapera::sim::LiveTransfers(), 1);
    }
}

TEST_F(SaperaDriver, FramesShowTheRingAndTrashTransfersCountAsLost) {
    // Two buffers make the ring overflow after two frames that nobody has fetched.
    ASSERT_EQ(Open("nbuffers=2|width=128|height=4"), 0) << e.message;
    ASSERT_EQ(orv3d_frame_grabber_grab(g, &e), 0);
    Deliver(5); // two frames fill the ring, the client holds none yet: three go to the trash
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, &e), 3);
    // The buffer addresses, against which the frames' base pointers are compared below.
    const auto ring = sapera::sim::LastRing();
    for (int expected : {0, 1}) {
        Frame* f = Next();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(FirstSample(f), expected);
        char* base = nullptr;
        const VpaEntry* vpa = nullptr;
        orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr);
        EXPECT_EQ(base, ring[static_cast<size_t>(expected)]); // no copy
        EXPECT_EQ(orv3d_frame_get_width(f, nullptr), 128);
        orv3d_frame_release(f, nullptr);
    }
    // With the queue empty and a timeout of 0 the wait gives up at once; the timeout has its own
    // code, -16, and carries no text.
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -16);
    EXPECT_STREQ(e.message, "");
    Deliver(1);
    Frame* f = Next();
    // Both frames were released, so the ring has room again. Triggers 0 to 4 are used up,
    // including the three that went to the trash, hence sample 5.
    EXPECT_EQ(FirstSample(f), 5);
    orv3d_frame_release(f, nullptr);
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), 0);
    // The three lost frames are no longer counted once the grabber has been frozen.
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, &e), 0);
}

TEST_F(SaperaDriver, BufferFormatsGiveTheirFrameLayouts) {
    // column_step is the distance in bytes between neighbouring pixels; it need not follow from
    // the data type, as Mono24 has 24 bits but steps by 4 bytes.
    struct Case {
        int format;
        int datatype, planes, column_step;
    } cases[] = {
        {sapera::fmt::Rgb888, 8, 3, 3},     {sapera::fmt::Mono64, 64, 1, 8},
        {sapera::fmt::Rgb161616, 16, 3, 6}, {sapera::fmt::Int16, 0x110, 1, 2},
        {sapera::fmt::Mono24, 24, 1, 4},
    };
    for (const Case& c : cases) {
        // The format is chosen before the opening, so that the ring is created with it.
        sapera::sim::SetOutput(c.format, 128, 2);
        ASSERT_EQ(Open("device=0"), 0) << e.message;
        orv3d_frame_grabber_grab(g, nullptr);
        Deliver(1);
        Frame* f = Next();
        ASSERT_NE(f, nullptr) << c.format;
        EXPECT_EQ(orv3d_frame_get_dimension(f, nullptr), c.planes);
        EXPECT_EQ(orv3d_frame_get_data_type(f, 0, nullptr), c.datatype);
        char* base = nullptr;
        const VpaEntry* vpa = nullptr;
        orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr);
        EXPECT_EQ(vpa[1].column, c.column_step);
        if (c.planes == 3) {
            char* base1 = nullptr;
            orv3d_frame_get_vpa(f, 1, &base1, &vpa, nullptr);
            // Colour planes are interleaved, so plane 1 starts one sample after plane 0: 3 / 3 = 1
            // byte for Rgb888, 6 / 3 = 2 bytes for Rgb161616.
            EXPECT_EQ(base1 - base, c.column_step / 3);
        }
        orv3d_frame_release(f, nullptr);
        // The next case opens into g again, and its ring needs the new format.
        orv3d_frame_grabber_release(g);
        g = nullptr;
    }
}

TEST_F(SaperaDriver, UnsupportedOrIncompleteBuffersAreDroppedWithoutACount) {
    // A format for which the driver builds no frame: the transfers happen, but nothing reaches the
    // queue.
    sapera::sim::SetOutput(0x2010800, 128, 2);
    ASSERT_EQ(Open("device=0"), 0);
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(2);
    EXPECT_EQ(orv3d_frame_grabber_wait(g, 0, &e), -16);
    // A dropped transfer must give its buffer back, or the ring would run dry without any frame
    // being held.
    EXPECT_EQ(sapera::sim::ReservedBuffers(), 0);
    orv3d_frame_grabber_release(g);
    g = nullptr;

    sapera::sim::SetOutput(sapera::fmt::Mono8, 128, 2);
    ASSERT_EQ(Open("device=0"), 0);
    orv3d_frame_grabber_grab(g, nullptr);
    // Only the first of the two transfers is incomplete. Numbering restarted with the new grabber,
    // so the surviving frame carries sample 1.
    sapera::sim::Control().failNext("IncompleteFrame", 0);
    Deliver(2);
    Frame* f = Next();
    EXPECT_EQ(FirstSample(f), 1);
    orv3d_frame_release(f, nullptr);
    // Only transfers into the trash buffer count as lost, not a frame dropped for being
    // incomplete.
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, nullptr), 0);
}

TEST_F(SaperaDriver, GrabAndFreezeFailures) {
    ASSERT_EQ(Open("device=0"), 0);
    sapera::sim::Control().failNext("SapTransfer::Grab", 0);
    EXPECT_EQ(orv3d_frame_grabber_grab(g, &e), -18);
    EXPECT_STREQ(e.message, "Failed to Grab the SapTransfer");
    // A refused grab leaves the grabber usable, and the next attempt succeeds.
    ASSERT_EQ(orv3d_frame_grabber_grab(g, &e), 0);
    sapera::sim::Control().failNext("SapTransfer::Freeze", 0);
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), -18);
    EXPECT_STREQ(e.message, "Failed to Freeze the SapTransfer");
    // Freeze has two steps that can fail, the request to stop and the wait for the transfer to
    // end, and each has its own message.
    sapera::sim::Control().failNext("SapTransfer::Wait", 0);
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), -18);
    EXPECT_STREQ(e.message, "Failed on transfer.Wait(10000) after transfer.Freeze()");
    // The clock is virtual, so the drain can be measured without the test really spending that
    // time.
    const uint64_t start = clock.now();
    EXPECT_EQ(orv3d_frame_grabber_freeze(g, &e), 0);
    EXPECT_GE(clock.now() - start, 1000u); // the drain waits for stragglers
}

TEST_F(SaperaDriver, ReconfigWhileGrabbingRebuildsAndGrabsAgain) {
    ASSERT_EQ(Open("nbuffers=2|width=128|height=2"), 0);
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(4);
    // Four triggers on a ring of two: two frames are queued and two lost, which gives the reconfig
    // both a queue and a counter to clear.
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, nullptr), 2);
    ASSERT_EQ(orv3d_frame_grabber_reconfig(g, "width=2048", &e), 0) << e.message;
    EXPECT_EQ(orv3d_frame_grabber_get_lost_frames_counter(g, nullptr), 0);
    // The old transfer must be gone, not merely stopped, when the new one exists.
    EXPECT_EQ(sapera::sim::LiveTransfers(), 1);
    // No grab is called in between: a frame arrives only because the reconfig resumed grabbing by
    // itself. Its width of 2048 shows that it is not one of the two queued before.
    Deliver(1);
    Frame* f = Next();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(orv3d_frame_get_width(f, nullptr), 2048);
    orv3d_frame_release(f, nullptr);
}

TEST_F(SaperaDriver, QueuedFramesDoNotKeepAReleasedGrabberAlive) {
    ASSERT_EQ(Open("nbuffers=4"), 0);
    orv3d_frame_grabber_grab(g, nullptr);
    Deliver(3);
    Frame* kept = Next();
    // The 1 is the reference held by the kept frame; the two frames still in the queue do not add
    // to it.
    EXPECT_EQ(orv3d_frame_grabber_release(g), 1);
    g = nullptr;
    EXPECT_EQ(sapera::sim::LiveAcquisitions(), 1);
    // The kept frame is the last thing holding the acquisition, so its release ends the grabber as
    // well.
    orv3d_frame_release(kept, nullptr);
    EXPECT_EQ(sapera::sim::LiveAcquisitions(), 0);
}
