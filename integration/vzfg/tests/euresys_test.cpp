// The Euresys back end on simulated Grablink boards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "grablink_frame_grabber.h"
#include "platform/clock.h"
#include "platform/multicam_sim.h"
#include "vzfg_test_support.h"

namespace mc = multicam;
using Euresys = vzfg::test::Api<vzfg::GrablinkFrameGrabber>;

namespace {

class EuresysBackEnd : public testing::Test {
protected:
    void SetUp() override {
        mc::sim::Reset();
        cam = files.write("line.cam", "; camera file\n");
    }
    void TearDown() override {
        Euresys::Release(g);
        EXPECT_EQ(mc::sim::OpenCount(), 0);
        EXPECT_EQ(mc::sim::ChannelCount(), 0);
    }
    vzFgHandle Open(const std::string& config) {
        Euresys::Release(g);
        g = Euresys::Init(config);
        return g;
    }
    void Deliver(uint64_t n) {
        mc::sim::Control().trigger(n);
        mc::sim::Control().waitIdle();
    }

    platform::clock::VirtualClockScope clock;
    vzfg::test::ConfigFolder files;
    std::string cam;
    vzFgHandle g = nullptr;
};

} // namespace

TEST_F(EuresysBackEnd, ConfigurationTextsChooseBoardAndConnector) {
    struct Case {
        std::string tail;
        int64_t board;
        const char* connector;
    } cases[] = {
        {"|1", 0, "1"}, {"|1|A", 1, "A"}, {"", 0, "M"}, {"||B", 0, "B"}, {"|+1|X", 1, "X"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Open(cam + c.tail), nullptr) << c.tail;
        EXPECT_EQ(mc::sim::LastChannelInt(mc::param::DriverIndex), c.board) << c.tail;
        EXPECT_EQ(mc::sim::LastChannelText(mc::param::Connector), c.connector) << c.tail;
        EXPECT_EQ(mc::sim::LastChannelText(mc::param::CamFile), cam); // the path as it stands
        EXPECT_EQ(mc::sim::ConfigurationText(mc::param::ErrorLog), "GrablinkError.log");
        EXPECT_EQ(mc::sim::LastChannelInt(mc::param::SignalEnable + 1), 5);
        EXPECT_EQ(mc::sim::LastChannelInt(mc::param::SignalEnable + 7), 5);
        EXPECT_EQ(mc::sim::LastChannelInt(mc::param::ChannelState), mc::state::Ready);
    }
    // A board index that is no number, or no board of the enumerated ones, fails the creation.
    for (const std::string tail : {"|x|A", "|1.0|A", "|2|A", "|-1|A"}) {
        EXPECT_EQ(Open(cam + tail), nullptr) << tail;
        EXPECT_EQ(mc::sim::OpenCount(), 0) << tail;
        EXPECT_EQ(mc::sim::ChannelCount(), 0) << tail;
    }
}

TEST_F(EuresysBackEnd, AnEmptyPathAsksForACameraFile) {
    EXPECT_EQ(Open("|1|A"), nullptr); // headless: the dialog is cancelled
    vzfg::test::ScriptedChooser chooser(cam);
    ASSERT_NE(Open("|1|A"), nullptr);
    EXPECT_EQ(chooser.asked.title, "Select the Configuration File");
    EXPECT_EQ(chooser.asked.filters.at(0).first, "Euresys Grablink Configuration Files (*.cam)");
    EXPECT_EQ(mc::sim::LastChannelText(mc::param::CamFile), cam);
}

TEST_F(EuresysBackEnd, SetSizeTakesWhatTheBoardReadsBack) {
    struct Case {
        int32_t format;
        int32_t bytes; // 0: refused
    } cases[] = {{mc::ColorFormatY8, 1},
                 {mc::ColorFormatY10, 2},
                 {mc::ColorFormatY16, 2},
                 {mc::ColorFormatRGB24, 0}};
    mc::sim::SetSensorSize(1000, 800);
    for (const Case& c : cases) {
        mc::sim::SetColorFormat(c.format);
        ASSERT_NE(Open(cam), nullptr);
        int32_t w = 1200, h = 600;
        if (c.bytes == 0) {
            EXPECT_EQ(Euresys::SetSize(g, &w, &h), VZFG_FAILURE);
            EXPECT_EQ(w, 1200); // unchanged
            continue;
        }
        ASSERT_EQ(Euresys::SetSize(g, &w, &h), VZFG_OK);
        EXPECT_EQ(w, 1000); // the sensor cut the window
        EXPECT_EQ(h, 600);
        ASSERT_EQ(Euresys::Start(g), VZFG_OK);
        Deliver(1);
        int32_t size = 0;
        const uint8_t* image = Euresys::Next(g, 1000, &size);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(size, 1000 * 600 * c.bytes);
        // The whole image lies in one surface of the board.
        const auto surfaces = mc::sim::LastChannelSurfaces();
        EXPECT_NE(std::find(surfaces.begin(), surfaces.end(), image), surfaces.end());
        std::vector<uint8_t> copy(static_cast<size_t>(size));
        Deliver(1);
        ASSERT_EQ(Euresys::Wait(g, 1000), VZFG_OK);
        EXPECT_EQ(Euresys::Get(g, copy.data(), &size), copy.data());
        EXPECT_EQ(copy[0], 1); // frame 1 of the counting pattern
    }
}

TEST_F(EuresysBackEnd, WaitsGrabbingAndStopping) {
    ASSERT_NE(Open(cam + "|0|M"), nullptr);
    int32_t w = 64, h = 4;
    ASSERT_EQ(Euresys::SetSize(g, &w, &h), VZFG_OK);
    ASSERT_EQ(Euresys::Start(g), VZFG_OK);
    EXPECT_EQ(mc::sim::LastChannelInt(mc::param::ChannelState), mc::state::Active);
    const uint64_t start = clock.now();
    EXPECT_EQ(Euresys::Wait(g, 0), VZFG_TIMEOUT); // nothing queued: at once
    EXPECT_EQ(clock.now(), start);
    EXPECT_EQ(Euresys::Wait(g, 50), VZFG_TIMEOUT);
    EXPECT_GE(clock.now() - start, 50u);
    int32_t size = 7;
    EXPECT_EQ(Euresys::Get(g, nullptr, &size), nullptr); // no image ready: null at once
    EXPECT_EQ(size, 0);
    Deliver(3);
    for (int frame = 0; frame < 3; ++frame) {
        const uint8_t* image = Euresys::Next(g, 0, &size);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image[0], frame);
        EXPECT_EQ(size, 64 * 4);
    }
    Deliver(2);
    ASSERT_EQ(Euresys::Stop(g), VZFG_OK); // the queued frames go
    EXPECT_EQ(mc::sim::LastChannelInt(mc::param::ChannelState), mc::state::Idle);
    EXPECT_EQ(Euresys::Wait(g, 0), VZFG_TIMEOUT);
    // A size change while grabbing ends the acquisition; a new start follows.
    ASSERT_EQ(Euresys::Start(g), VZFG_OK);
    Deliver(2);
    ASSERT_EQ(Euresys::SetSize(g, &w, &h), VZFG_OK);
    EXPECT_EQ(mc::sim::LastChannelInt(mc::param::ChannelState), mc::state::Idle);
    EXPECT_EQ(Euresys::Wait(g, 0), VZFG_TIMEOUT);
}

TEST_F(EuresysBackEnd, AFullQueueHoldsTheBoardBackInsteadOfLosingFrames) {
    ASSERT_NE(Open(cam), nullptr);
    int32_t w = 64, h = 2;
    ASSERT_EQ(Euresys::SetSize(g, &w, &h), VZFG_OK);
    ASSERT_EQ(Euresys::Start(g), VZFG_OK);
    mc::sim::Control().trigger(14); // more than the queue's 9
    for (int frame = 0; frame < 14; ++frame) {
        const uint8_t* image = Euresys::Next(g, 1000);
        ASSERT_NE(image, nullptr) << frame;
        EXPECT_EQ(image[0], frame);
    }
    EXPECT_EQ(Euresys::Wait(g, 0), VZFG_TIMEOUT);
}

TEST_F(EuresysBackEnd, InjectedFailuresGiveNullOrFailureAndLeaveNothingOpen) {
    for (const char* call :
         {"McOpenDriver", "McCreate", "McRegisterCallback", "McSetParamStr:0x144000",
          "McSetParamStr:0x2c000", "McSetParamStr:0xaa8000", "McSetParamInt:0x60001",
          "McSetParamInt:0x60007", "McGetParamInt:0x3c000", "McSetParamInt:0x3c000"}) {
        mc::sim::Control().failNext(call, mc::MC_INTERNAL_ERROR);
        EXPECT_EQ(Open(cam), nullptr) << call;
        EXPECT_EQ(mc::sim::OpenCount(), 0) << call;
        EXPECT_EQ(mc::sim::ChannelCount(), 0) << call;
        mc::sim::Control().reset();
    }
    ASSERT_NE(Open(cam), nullptr);
    int32_t w = 64, h = 2;
    for (const char* call : {"McSetParamInt:0xff4000", "McSetParamInt:0xb18000",
                             "McGetParamInt:0x82c000", "McGetParamInt:0x1008000"}) {
        mc::sim::Control().failNext(call, mc::MC_INTERNAL_ERROR);
        EXPECT_EQ(Euresys::SetSize(g, &w, &h), VZFG_FAILURE) << call;
    }
    mc::sim::Control().failNext("McSetParamInt:0x3c000", mc::MC_INTERNAL_ERROR);
    EXPECT_EQ(Euresys::Start(g), VZFG_FAILURE);
    ASSERT_EQ(Euresys::SetSize(g, &w, &h), VZFG_OK);
    ASSERT_EQ(Euresys::Start(g), VZFG_OK);
    mc::sim::Control().failNext("McGetParamPtr:0x70000", mc::MC_INTERNAL_ERROR);
    Deliver(2); // the first surface's address cannot be read: that frame is dropped
    const uint8_t* image = Euresys::Next(g, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image[0], 1);
}
