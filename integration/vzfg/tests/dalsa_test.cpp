// The DALSA back end on simulated Sapera frame grabbers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/clock.h"
#include "platform/sapera_sim.h"
#include "sapera_frame_grabber.h"
#include "vzfg_test_support.h"

namespace sp = sapera;
using Dalsa = vzfg::test::Api<vzfg::SaperaFrameGrabber>;
using Set = std::tuple<int, int, bool>;

namespace {

class DalsaBackEnd : public testing::Test {
protected:
    void SetUp() override {
        sp::sim::Reset();
        sp::sim::SetServers({{"System", 0}, {"Frame_A", 3}, {"Frame_B", 1}});
        sp::sim::SetOutput(sp::fmt::Mono8, 256, 4);
        ccf = files.write("cam.ccf", "[General]\n");
    }
    void TearDown() override {
        Dalsa::Release(g);
        EXPECT_EQ(sp::sim::LiveAcquisitions(), 0);
        EXPECT_EQ(sp::sim::LiveTransfers(), 0);
        EXPECT_EQ(sp::sim::ReservedBuffers(), 0);
    }
    vzFgHandle Open(const std::string& config) {
        Dalsa::Release(g);
        g = Dalsa::Init(config);
        return g;
    }
    void Deliver(uint64_t n) {
        sp::sim::Control().trigger(n);
        sp::sim::Control().waitIdle();
        sp::sim::WaitCallbacks();
    }
    std::vector<Set> SizeSets() {
        std::vector<Set> sets;
        const auto acquisition = sp::sim::LastAcquisition();
        for (const Set& s : acquisition->sets)
            if (std::get<0>(s) != sp::prm::Scan && std::get<0>(s) != sp::prm::Video)
                sets.push_back(s);
        return sets;
    }

    platform::clock::VirtualClockScope clock;
    vzfg::test::ConfigFolder files;
    std::string ccf;
    vzFgHandle g = nullptr;
};

} // namespace

TEST_F(DalsaBackEnd, ConfigurationTextsChooseServerAndResource) {
    struct Case {
        std::string tail;
        const char* server;
        int resource;
    } cases[] = {
        {"", "Frame_A", 0},
        {"|2", "Frame_A", 2},
        {"|Frame_B|0", "Frame_B", 0},
        {"|x", "Frame_A", 0},
        {"||1", "Frame_A", 1},
        {"|Frame_A|", "Frame_A", 0},
        {"|Frame_B|zz", "Frame_B", 0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Open(ccf + c.tail), nullptr) << c.tail;
        const auto acquisition = sp::sim::LastAcquisition();
        EXPECT_EQ(acquisition->server, c.server) << c.tail;
        EXPECT_EQ(acquisition->resource, c.resource) << c.tail;
        EXPECT_EQ(acquisition->config_file, ccf);
        EXPECT_TRUE(sp::sim::AutoEmptyWasSet());
    }
    EXPECT_EQ(Open(ccf + "|Frame_B|1"), nullptr); // Frame_B has one resource
    EXPECT_EQ(Open(ccf + "|Nowhere|0"), nullptr);
    EXPECT_EQ(Open(files.dir / "missing.ccf"), nullptr);
    sp::sim::SetServers({{"System", 0}});
    EXPECT_EQ(Open(ccf), nullptr); // no server name found
    EXPECT_EQ(Open(""), nullptr);  // headless: no file
    sp::sim::SetServers({{"System", 0}, {"Frame_A", 3}});
    vzfg::test::ScriptedChooser chooser(ccf);
    ASSERT_NE(Open("|1"), nullptr);
    EXPECT_EQ(chooser.asked.filters.at(0).first, "Sapera Configuration Files (*.ccf)");
    EXPECT_EQ(sp::sim::LastAcquisition()->resource, 1);
}

TEST_F(DalsaBackEnd, OnlyEightAndSixteenBitMonoBuffers) {
    struct Case {
        int format;
        bool accepted;
    } cases[] = {{sp::fmt::Mono8, true},
                 {sp::fmt::Mono16, true},
                 {sp::fmt::Mono32, false},
                 {sp::fmt::Rgb888, false},
                 {sp::fmt::Int8, false}};
    for (const Case& c : cases) {
        sp::sim::SetOutput(c.format, 200, 3);
        EXPECT_EQ(Open(ccf) != nullptr, c.accepted) << std::hex << c.format;
        if (!c.accepted)
            continue;
        ASSERT_EQ(Dalsa::Start(g), VZFG_OK);
        Deliver(1);
        int32_t size = 0;
        ASSERT_NE(Dalsa::Next(g, 0, &size), nullptr);
        const int pitch = (200 * sp::fmt::BytesPerPixel(c.format) + 31) / 32 * 32;
        EXPECT_EQ(size, pitch * 3); // line pitch x height
    }
}

TEST_F(DalsaBackEnd, SetSizeRaisesTheWidthAndRestartsAGrab) {
    struct Case {
        int32_t width, set;
    } cases[] = {{100, 112}, {120, 128}, {112, 112}, {128, 128}, {1001, 1008}, {1, 112}};
    ASSERT_NE(Open(ccf), nullptr);
    for (const Case& c : cases) {
        int32_t w = c.width, h = 10;
        ASSERT_EQ(Dalsa::SetSize(g, &w, &h), VZFG_OK) << c.width;
        const std::vector<Set> expected = {
            Set(sp::prm::Hactive, c.set, false), Set(sp::prm::CropWidth, c.set, false),
            Set(sp::prm::Vactive, 10, false), Set(sp::prm::CropHeight, 10, true)};
        const std::vector<Set> sets = SizeSets();
        ASSERT_GE(sets.size(), 4u);
        EXPECT_EQ(std::vector<Set>(sets.end() - 4, sets.end()), expected) << c.width;
        EXPECT_EQ(w, c.set); // the buffers' size
        EXPECT_EQ(h, 10);
    }
    // While grabbing, the grab is stopped and started again.
    ASSERT_EQ(Dalsa::Start(g), VZFG_OK);
    Deliver(2);
    int32_t w = 256, h = 2;
    ASSERT_EQ(Dalsa::SetSize(g, &w, &h), VZFG_OK);
    EXPECT_EQ(Dalsa::Wait(g, 0), VZFG_TIMEOUT); // the frames of the old size went
    Deliver(1);
    int32_t size = 0;
    ASSERT_NE(Dalsa::Next(g, 0, &size), nullptr);
    EXPECT_EQ(size, 256 * 2);
    // A refused size leaves the grabber without buffers until it is released.
    w = 256;
    h = 0;
    EXPECT_EQ(Dalsa::SetSize(g, &w, &h), VZFG_FAILURE);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Dalsa::Start(g), VZFG_FAILURE);
    EXPECT_EQ(Dalsa::Wait(g, 0), VZFG_TIMEOUT);
}

TEST_F(DalsaBackEnd, WaitsAndImagesGiveTheirBuffersBack) {
    ASSERT_NE(Open(ccf), nullptr);
    ASSERT_EQ(Dalsa::Start(g), VZFG_OK);
    const uint64_t start = clock.now();
    EXPECT_EQ(Dalsa::Wait(g, 0), VZFG_TIMEOUT); // nothing queued: at once
    EXPECT_EQ(clock.now(), start);
    int32_t size = 3;
    EXPECT_EQ(Dalsa::Get(g, nullptr, &size), nullptr);
    EXPECT_EQ(size, 0);
    sp::sim::Control().failNext("IncompleteFrame", 0);
    Deliver(3); // the first frame comes in incomplete and is dropped
    const auto ring = sp::sim::LastRing();
    for (int frame = 1; frame < 3; ++frame) {
        const uint8_t* image = Dalsa::Next(g, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image[0], frame);
        EXPECT_NE(std::find(ring.begin(), ring.end(), image), ring.end());
    }
    EXPECT_EQ(sp::sim::ReservedBuffers(), 1); // only the image handed out last
    EXPECT_EQ(Dalsa::Stop(g), VZFG_OK);
}

TEST_F(DalsaBackEnd, AFullQueueHoldsTheCallbackAndAStopDoesNotWaitItOut) {
    ASSERT_NE(Open(ccf), nullptr);
    ASSERT_EQ(Dalsa::Start(g), VZFG_OK);
    // Ten frames into ten buffers: nine are queued and the tenth callback waits for room. The
    // two after them find the ring full and go to the trash buffer.
    sp::sim::Control().trigger(10);
    sp::sim::Control().waitIdle();
    sp::sim::Control().trigger(2);
    sp::sim::Control().waitIdle();
    for (int frame = 0; frame < 10; ++frame) {
        const uint8_t* image = Dalsa::Next(g, 1000);
        ASSERT_NE(image, nullptr) << frame;
        EXPECT_EQ(image[0], frame);
    }
    EXPECT_EQ(Dalsa::Wait(g, 100), VZFG_TIMEOUT);
    EXPECT_EQ(sp::sim::ReservedBuffers(), 1);

    // Once more with the queue full and the callback waiting: the stop does not wait out the
    // freeze's 5 s.
    int32_t w = 256, h = 4;
    ASSERT_EQ(Dalsa::SetSize(g, &w, &h), VZFG_OK); // gives every buffer back, grabs on
    EXPECT_EQ(sp::sim::ReservedBuffers(), 0);
    sp::sim::Control().trigger(10);
    // Nine addresses queued and the tenth reserved by the callback that waits for room.
    for (int i = 0; i < 5000 && sp::sim::ReservedBuffers() < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(sp::sim::ReservedBuffers(), 10);
    const uint64_t before_stop = clock.now();
    ASSERT_EQ(Dalsa::Stop(g), VZFG_OK);
    EXPECT_LT(clock.now() - before_stop, 1000u);
    EXPECT_EQ(Dalsa::Wait(g, 0), VZFG_TIMEOUT);
    EXPECT_EQ(sp::sim::ReservedBuffers(), 0);
}

TEST_F(DalsaBackEnd, InjectedFailuresGiveNullOrFailureAndLeaveNothingOpen) {
    for (const char* call :
         {"SapAcquisition::Create", "SapBuffer::Create", "SapTransfer::Create"}) {
        sp::sim::Control().failNext(call, 0);
        EXPECT_EQ(Open(ccf), nullptr) << call;
        EXPECT_EQ(sp::sim::LiveAcquisitions(), 0) << call;
        EXPECT_EQ(sp::sim::LiveTransfers(), 0) << call;
    }
    ASSERT_NE(Open(ccf), nullptr);
    sp::sim::Control().failNext("SapTransfer::Grab", 0);
    EXPECT_EQ(Dalsa::Start(g), VZFG_FAILURE);
    ASSERT_EQ(Dalsa::Start(g), VZFG_OK);
    sp::sim::Control().failNext("SapTransfer::Freeze", 0);
    EXPECT_EQ(Dalsa::Stop(g), VZFG_FAILURE);
    sp::sim::Control().failNext("SapBuffer::GetAddress", 0);
    Deliver(2); // no address for the first frame: dropped
    const uint8_t* image = Dalsa::Next(g, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image[0], 1);
    int32_t w = 256, h = 4;
    sp::sim::Control().failNext("SapAcquisition::SetParameter:0x8140004", 0);
    EXPECT_EQ(Dalsa::SetSize(g, &w, &h), VZFG_FAILURE);
    // Released while grabbing and with frames queued: everything is given back.
    sp::sim::Control().trigger(5);
}
