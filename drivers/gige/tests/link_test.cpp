// Link loss and return, and the metric upload over the camera's serial port.
#include <thread>

#include "acquire/error.h"

#include "driver_factory.h"
#include "driver_fixture.h"
#include "gige_frame_grabber.h"
#include "vazi/testing.h"

namespace gige_test {
namespace {

using orv3d::core::driver::GigeDriverFactory;
using orv3d::core::driver::GigEFrameGrabber;

using Link = DriverTest;

// Waits (bounded, in real time) for the layer's link thread to bring the camera back.
bool Reconnected(GigEFrameGrabber& g, int count) {
    for (int i = 0; i < 2000; ++i) {
        if (g.isCameraConnected() && g.getReconnectionsCount() == count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(Link, ALostLinkComesBackWithItsCountsAndTheGrab) {
    Camera3D& camera = Start();
    auto driver = GigeDriverFactory::Open(nullptr, "ip=127.0.0.1");
    auto& g = static_cast<GigEFrameGrabber&>(*driver);
    g.grab();
    orv3d_error e{};
    ASSERT_EQ(g.wait(2000, &e), 0) << e.message;
    orv3d_frame_release(g.getFrame(), nullptr);
    // Lost blocks give the driver a count of its own to keep.
    camera.skip_blocks(2);
    int rc = 0;
    for (int i = 0; i < 20 && rc == 0; ++i) {
        try {
            rc = g.wait(2000, &e);
            if (rc == 0)
                orv3d_frame_release(g.getFrame(), nullptr);
        } catch (const orv3d::Error& failure) {
            rc = failure.code();
        }
    }
    ASSERT_EQ(rc, -6915);
    const int lost = g.getLostFramesCounter();
    EXPECT_EQ(lost, 4);

    vazi::testing::simulate_link_loss(g.device());
    ASSERT_TRUE(Reconnected(g, 1));
    EXPECT_TRUE(g.isCameraConnected());
    // The driver's own count survived the restart; the new stream counts from zero.
    EXPECT_EQ(g.getLostFramesCounter(), 2);
    ASSERT_EQ(g.wait(2000, &e), 0) << e.message;
    orv3d_frame_release(g.getFrame(), nullptr);

    driver->freeze();
    driver->disconnect();
    driver.reset();
    auto again = GigeDriverFactory::Open(nullptr, "ip=127.0.0.1");
    EXPECT_EQ(again->getReconnectionsCount(), 0);
    EXPECT_TRUE(again->isCameraConnected());
}

TEST_F(Link, WithoutRecoveryTheDriverStaysDisconnected) {
    Start();
    auto driver = GigeDriverFactory::Open(nullptr, "ip=127.0.0.1|linkrecover=0");
    auto& g = static_cast<GigEFrameGrabber&>(*driver);
    g.grab();
    vazi::testing::simulate_link_loss(g.device());
    for (int i = 0; i < 2000 && g.isCameraConnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(g.isCameraConnected());
    orv3d_error e{};
    EXPECT_THROW(g.wait(100, &e), orv3d::Error); // the stream was closed
    EXPECT_EQ(g.getReconnectionsCount(), 0);
}

using Metric = DriverTest;

TEST_F(Metric, UploadsInBlocksOfThirtyBytesAfterTheStartRegister) {
    Camera3D& camera = Start();
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    std::vector<uint8_t> data(61);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    auto upload = d.bind<int (*)(void*, const void*, int, orv3d_error*)>("uploadMetricConfig");
    orv3d_error e{};
    ASSERT_EQ(upload(d.data(), data.data(), 61, &e), 0) << e.message;

    // What the camera head received: the greeting, the start register, three blocks, the end.
    auto block = [](uint16_t address, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> frame;
        frame.reserve(bytes.size() + 5);
        frame.push_back(static_cast<uint8_t>(0x60 | bytes.size()));
        frame.push_back(static_cast<uint8_t>(address));
        frame.push_back(static_cast<uint8_t>(address >> 8));
        for (uint8_t b : bytes)
            frame.push_back(b);
        const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, frame.size() - 1);
        frame.push_back(static_cast<uint8_t>(crc));
        frame.push_back(static_cast<uint8_t>(crc >> 8));
        return frame;
    };
    std::vector<uint8_t> expected = {0x01};
    for (const auto& f : {block(2156, {0, 0}), block(2158, {data.begin(), data.begin() + 30}),
                          block(2158, {data.begin() + 30, data.begin() + 60}),
                          block(2158, {data.begin() + 60, data.end()})})
        expected.insert(expected.end(), f.begin(), f.end());
    expected.push_back(0x02);
    camera.with_serial([&](simulators::ecam::ECamera& head) {
        EXPECT_EQ(head.received(), expected);
        EXPECT_EQ(head.byte_at(2158), 61); // the last block's byte
    });
}

TEST_F(Metric, ARefusedBlockEndsTheUpload) {
    Camera3D& camera = Start();
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    camera.with_serial([](simulators::ecam::ECamera& head) { head.set_answer(2158, 0x15); });
    const std::vector<uint8_t> data(61, 7);
    auto upload = d.bind<int (*)(void*, const void*, int, orv3d_error*)>("uploadMetricConfig");
    orv3d_error e{};
    EXPECT_EQ(upload(d.data(), data.data(), 61, &e), -1);
    camera.with_serial([](simulators::ecam::ECamera& head) {
        // Only the first data block went out; no end byte followed.
        const auto r = head.received();
        ASSERT_FALSE(r.empty());
        EXPECT_NE(r.back(), 0x02);
        EXPECT_EQ(r.size(), 1u + 7u + 35u);
    });
    // The port was closed: a second upload opens it again.
    camera.with_serial([](simulators::ecam::ECamera& head) {
        head.set_answer(2158, 0x06);
        head.clear_log();
    });
    EXPECT_EQ(upload(d.data(), data.data(), 61, &e), 0) << e.message;
}

} // namespace
} // namespace gige_test
