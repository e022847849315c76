// The Trellane back end on a simulated runtime-5 board.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "halvrt5_frame_grabber.h"
#include "platform/clock.h"
#include "platform/corvlib5_sim.h"
#include "vzfg_test_support.h"

namespace cv = corvlib5;
using vzfg::HalvRT5FrameGrabber;
using Trellane = vzfg::test::Api<HalvRT5FrameGrabber>;

namespace {

class HalvRT5BackEnd : public testing::Test {
protected:
    void SetUp() override {
        cv::sim::Reset();
        mcf = files.write("card.mcf", "[Port 0]\n");
    }
    void TearDown() override {
        for (vzFgHandle h : handles)
            Trellane::Release(h);
        // What the library's unload does.
        auto& board = HalvRT5FrameGrabber::SharedBoard();
        {
            std::lock_guard<std::mutex> lock(board.mutex());
            EXPECT_TRUE(board.unusedLocked());
            board.closeLocked();
        }
        EXPECT_EQ(cv::sim::Inspect().open_cards, 0);
        EXPECT_EQ(cv::sim::Inspect().live_allocations, 0);
    }
    vzFgHandle Open(const std::string& config) {
        vzFgHandle h = Trellane::Init(config);
        if (h != nullptr)
            handles.push_back(h);
        return h;
    }
    static int32_t Port(vzFgHandle h) { return static_cast<HalvRT5FrameGrabber*>(h)->port(); }
    void Deliver(int port, uint64_t n) {
        cv::sim::Trigger(0, port, n);
        cv::sim::Control().waitIdle();
    }

    platform::clock::VirtualClockScope clock;
    vzfg::test::ConfigFolder files;
    std::string mcf;
    std::vector<vzFgHandle> handles;
};

} // namespace

TEST_F(HalvRT5BackEnd, TwoPortsShareTheBoardAndAThirdGrabberFails) {
    vzFgHandle a = Open(mcf + "|1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Port(a), 1);
    EXPECT_EQ(cv::sim::Inspect().last_init, "config:" + mcf);
    EXPECT_EQ(cv::sim::Parameter(0, 0, cv::param::ChannelSelection), 1);
    EXPECT_EQ(cv::sim::Inspect().last_alloc_images, 15);
    EXPECT_EQ(cv::sim::Inspect().last_alloc_bytes, 15u * 640 * 480);
    vzFgHandle b = Open(mcf + "|1"); // port 1 is taken: the other one
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Port(b), 0);
    EXPECT_EQ(Open(mcf), nullptr); // both ports in use
    EXPECT_EQ(cv::sim::Inspect().open_cards, 1);
    // The failed third creation left the board to the two grabbers.
    for (vzFgHandle h : {a, b}) {
        ASSERT_EQ(Trellane::Start(h), VZFG_OK);
        Deliver(Port(h), 1);
        int32_t size = 0;
        const uint8_t* image = Trellane::Next(h, 1000, &size);
        ASSERT_NE(image, nullptr) << Port(h);
        EXPECT_EQ(size, 640 * 480);
        ASSERT_EQ(Trellane::Stop(h), VZFG_OK);
    }
    // A released grabber's port can be had again.
    Trellane::Release(a);
    handles.erase(handles.begin());
    vzFgHandle c = Open(mcf);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Port(c), 1);
}

TEST_F(HalvRT5BackEnd, PortAndFormatFromTheConfiguration) {
    struct Case {
        std::string tail;
        int32_t port;
    } cases[] = {{"", 0}, {"|0", 0}, {"|1", 1}, {"|x", 0}, {"|card|1", 1}};
    for (const Case& c : cases) {
        vzFgHandle h = Open(mcf + c.tail);
        ASSERT_NE(h, nullptr) << c.tail;
        EXPECT_EQ(Port(h), c.port) << c.tail;
        Trellane::Release(h);
        handles.clear();
        std::lock_guard<std::mutex> lock(HalvRT5FrameGrabber::SharedBoard().mutex());
        HalvRT5FrameGrabber::SharedBoard().closeLocked(); // so that the next one opens it
    }
    struct Format {
        int32_t format;
        int64_t bytes; // 0: refused
    } formats[] = {{cv::format::Gray8, 1},
                   {cv::format::Gray16, 2},
                   {cv::format::Color24, 3},
                   {cv::format::Color48, 6},
                   {5, 0}};
    for (const Format& f : formats) {
        vzFgHandle keep = Open(mcf + "|1"); // keeps the board open
        ASSERT_NE(keep, nullptr);
        cv::sim::SetParameter(0, 0, cv::param::Format, f.format);
        vzFgHandle h = Open(mcf);
        EXPECT_EQ(h != nullptr, f.bytes != 0) << f.format;
        if (h != nullptr) {
            EXPECT_EQ(cv::sim::Inspect().last_alloc_bytes,
                      static_cast<uint64_t>(15 * 640 * 480 * f.bytes));
        }
        for (vzFgHandle g : handles)
            Trellane::Release(g);
        handles.clear();
    }
    EXPECT_EQ(Open(""), nullptr); // headless: no file
    vzfg::test::ScriptedChooser chooser(mcf);
    ASSERT_NE(Open("|1"), nullptr);
    EXPECT_EQ(chooser.asked.filters.at(0).first, "Trellane Configuration Files (*.mcf)");
}

TEST_F(HalvRT5BackEnd, AFailedCreationClosesAndForgetsTheBoard) {
    for (const char* call : {"cv5_alloc_mem", "cv5_get_parameter:100", "cv5_get_parameter:2000",
                             "cv5_get_parameter:3000", "cv5_init_config"}) {
        cv::sim::Control().failNext(call, cv::ErrFailed);
        EXPECT_EQ(Open(mcf), nullptr) << call;
        EXPECT_EQ(cv::sim::Inspect().open_cards, 0) << call;
        EXPECT_EQ(HalvRT5FrameGrabber::SharedBoard().runtime(), nullptr);
    }
    ASSERT_NE(Open(mcf), nullptr); // opens the board again
    EXPECT_EQ(cv::sim::Inspect().open_cards, 1);
    // With a port in use, a failed creation leaves the board open.
    cv::sim::Control().failNext("cv5_alloc_mem", cv::ErrFailed);
    EXPECT_EQ(Open(mcf), nullptr);
    EXPECT_EQ(cv::sim::Inspect().open_cards, 1);
}

TEST_F(HalvRT5BackEnd, SetSizeRaisesTheWidthToAMultipleOfFour) {
    vzFgHandle h = Open(mcf);
    ASSERT_NE(h, nullptr);
    struct Case {
        int32_t width, set;
    } cases[] = {{1001, 1004}, {1004, 1004}, {1002, 1004}, {5, 8}};
    for (const Case& c : cases) {
        int32_t w = c.width, hg = 7;
        ASSERT_EQ(Trellane::SetSize(h, &w, &hg), VZFG_OK) << c.width;
        EXPECT_EQ(w, c.set);
        EXPECT_EQ(hg, 7);
        EXPECT_EQ(cv::sim::Parameter(0, 0, cv::param::Width), c.set);
        EXPECT_EQ(cv::sim::Inspect().last_alloc_bytes, 15u * c.set * 7);
    }
    // A refused height: the old size stays on the board and its memory comes back.
    int32_t w = 2000, hg = 0;
    EXPECT_EQ(Trellane::SetSize(h, &w, &hg), VZFG_FAILURE);
    EXPECT_EQ(w, 2000);
    EXPECT_EQ(cv::sim::Parameter(0, 0, cv::param::Width), 8);
    EXPECT_EQ(cv::sim::Inspect().last_alloc_bytes, 15u * 8 * 7);
    EXPECT_EQ(cv::sim::Inspect().live_allocations, 1);
    cv::sim::Control().failNext("cv5_set_parameter:100", cv::ErrInvalidValue);
    w = 64;
    hg = 2;
    EXPECT_EQ(Trellane::SetSize(h, &w, &hg), VZFG_FAILURE);
    EXPECT_EQ(cv::sim::Inspect().live_allocations, 1);
    ASSERT_EQ(Trellane::Start(h), VZFG_OK);
    Deliver(0, 1);
    int32_t size = 0;
    ASSERT_NE(Trellane::Next(h, 1000, &size), nullptr);
    EXPECT_EQ(size, 8 * 7);
    EXPECT_EQ(Trellane::SetSize(h, &w, &hg), VZFG_FAILURE); // only while stopped
    EXPECT_EQ(cv::sim::Parameter(0, 0, cv::param::Width), 8);
}

TEST_F(HalvRT5BackEnd, WaitsInWholeSecondsAndNegativeMeansNoLimit) {
    vzFgHandle h = Open(mcf);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Trellane::Start(h), VZFG_OK);
    struct Case {
        int32_t ms;
        uint64_t waited;
    } cases[] = {{0, 0}, {1, 1000}, {999, 1000}, {1000, 1000}, {1001, 2000}};
    for (const Case& c : cases) {
        const uint64_t start = clock.now();
        EXPECT_EQ(Trellane::Wait(h, c.ms), VZFG_TIMEOUT) << c.ms;
        EXPECT_EQ(clock.now() - start, c.waited) << c.ms;
    }
    // After the failed waits the next one still asks for picture 1.
    Deliver(0, 1);
    ASSERT_EQ(Trellane::Wait(h, 0), VZFG_OK);
    EXPECT_EQ(Trellane::Wait(h, 0), VZFG_OK); // still pending
    int32_t size = 0;
    ASSERT_NE(Trellane::Get(h, nullptr, &size), nullptr);
    // No limit: the wait outlasts any time-out until the picture comes.
    std::atomic<int32_t> result{1};
    const uint64_t start = clock.now();
    std::thread waiter([&] { result = Trellane::Wait(h, -1); });
    while (clock.now() - start < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(result, 1); // still waiting after 20 s
    cv::sim::Trigger(0, 0, 1);
    waiter.join();
    EXPECT_EQ(result, VZFG_OK);
}

TEST_F(HalvRT5BackEnd, GetImageTakesTheNewestPictureAndIsBounded) {
    vzFgHandle h = Open(mcf);
    ASSERT_NE(h, nullptr);
    int32_t size = 5;
    EXPECT_EQ(Trellane::Get(h, nullptr, &size), nullptr); // nothing waited for: at once
    EXPECT_EQ(size, 0);
    ASSERT_EQ(Trellane::Start(h), VZFG_OK);
    Deliver(0, 3);
    ASSERT_EQ(Trellane::Wait(h, 0), VZFG_OK); // picture 1 came
    const uint8_t* image = static_cast<uint8_t*>(Trellane::Get(h, nullptr, &size));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image[0], 2); // the newest of the three
    EXPECT_EQ(size, 640 * 480);
    // The wait after that asks for picture 2, which is there; the runtime then stops answering.
    ASSERT_EQ(Trellane::Wait(h, 0), VZFG_OK);
    cv::sim::Control().failNext("cv5_last_picture_number", 0, -1);
    const uint64_t start = clock.now();
    EXPECT_EQ(Trellane::Get(h, nullptr, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_GE(clock.now() - start, 10000u);
    EXPECT_LT(clock.now() - start, 11000u);
    cv::sim::Control().reset();
    EXPECT_EQ(Trellane::Get(h, nullptr, &size), nullptr); // that image was used up
    ASSERT_EQ(Trellane::Stop(h), VZFG_OK);
}

TEST_F(HalvRT5BackEnd, RuntimeFailuresGiveFailures) {
    vzFgHandle h = Open(mcf);
    ASSERT_NE(h, nullptr);
    cv::sim::Control().failNext("cv5_acquire", cv::ErrBusy);
    EXPECT_EQ(Trellane::Start(h), VZFG_FAILURE);
    ASSERT_EQ(Trellane::Start(h), VZFG_OK);
    cv::sim::Control().failNext("cv5_stop_acquire", cv::ErrBusy);
    EXPECT_EQ(Trellane::Stop(h), VZFG_FAILURE);
    cv::sim::Control().failNext("cv5_get_image", cv::ErrFailed);
    EXPECT_EQ(Trellane::Wait(h, 1000), VZFG_TIMEOUT); // every answer below 1 is a time-out
    // Released while grabbing: stopped, memory freed, port free.
}
