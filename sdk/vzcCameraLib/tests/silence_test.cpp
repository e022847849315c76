// The flat library against a camera that falls silent: the fake camera program paused, resumed
// and killed inside the test's private network. A silence shorter than the heartbeat time-out
// passes unseen; a longer one loses the camera at the time-out's end, whatever call waits.
#include "vzcCameraLib/vzcCameraLib.h"

#include "platform/gige/camera_process.h"
#include "platform/gige/testing.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace sim = platform::gige::testing;

namespace {

const bool g_private_network = sim::enter_private_network();

std::atomic<int> g_lost_messages{0};
std::string g_last_message;
int note_message(int32_t, const char* text) {
    const std::string t = text != nullptr ? text : "";
    if (t.find("has been lost") != std::string::npos)
        ++g_lost_messages;
    g_last_message = t;
    return 1;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Register writes of the control channel privilege register that release control.
size_t releases(sim::GvcpCapture& capture) {
    size_t n = 0;
    for (const auto& w : capture.register_writes())
        if (w.address == 0x0A00 && w.value == 0)
            ++n;
    return n;
}

class CameraSilence : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private_network)
            GTEST_SKIP() << sim::private_network_problem();
        camera_ = std::make_unique<sim::CameraProcess>();
        if (!camera_->running())
            GTEST_SKIP() << camera_->problem();
        std::memset(&discovery_, 0, sizeof discovery_);
        std::memset(&cam_, 0, sizeof cam_);
        cam_.messageCallback = note_message;
        g_lost_messages = 0;
        ASSERT_EQ(vzDiscovery(&discovery_, 0), 0u);
        ASSERT_EQ(discovery_.gevCount, 1);
    }
    void TearDown() override {
        if (cam_.protocol != 0)
            vzDisconnect(&cam_);
        vzFreeDiscovery(&discovery_);
    }
    void connect_streaming(uint32_t heartbeat_ms) {
        ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
        ASSERT_EQ(vzSetHeartbeatRate(&cam_, heartbeat_ms), 0u);
        ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
        ASSERT_EQ(vzGrab(&cam_, 0), 0u);
        ASSERT_EQ(grab(), 0u);
    }
    uint32_t grab() {
        int64_t w = 0, h = 0;
        vzGetCameraFeatureInt(&cam_, "Width", &w);
        vzGetCameraFeatureInt(&cam_, "Height", &h);
        data_.assign(static_cast<size_t>(std::max<int64_t>(w * h * 2, 1)), 0);
        vzimage_t image{};
        image.data = data_.data();
        return vzGetImageBuffer(&cam_, &image);
    }

    std::unique_ptr<sim::CameraProcess> camera_;
    vzdiscovery_t discovery_;
    vzcamera_t cam_;
    std::vector<uint8_t> data_;
};

enum class During { feature_read, grab, idle };

// The camera paused for a while during a call (or between calls) and resumed: within its
// heartbeat time-out the session, its stream and its heartbeat go on; past it the camera is lost
// at the time-out's end, every later call answers the loss at once, the disconnect tells the
// camera once, and the camera is connected again at the first try.
TEST_F(CameraSilence, ASilenceWithinTheHeartbeatPassesAndALongerOneLosesTheCameraAtItsEnd) {
    const struct Case {
        uint32_t heartbeat_ms;
        uint32_t pause_ms;
        During during;
        bool kept;
    } cases[] = {
        // Longer than one request's retries (5 x 500 ms), shorter than the heartbeat.
        {3000, 2700, During::feature_read, true}, {5000, 3200, During::feature_read, true},
        {10000, 5000, During::idle, true},        {1000, 600, During::grab, true},
        {1000, 600, During::idle, true},          {1000, 1800, During::feature_read, false},
        {1000, 1800, During::grab, false},        {1000, 1800, During::idle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("heartbeat " + std::to_string(c.heartbeat_ms) + " ms, silent " +
                     std::to_string(c.pause_ms) + " ms, during " +
                     std::to_string(static_cast<int>(c.during)));
        if (!camera_->running()) {
            camera_ = std::make_unique<sim::CameraProcess>();
            ASSERT_TRUE(camera_->running()) << camera_->problem();
        }
        g_lost_messages = 0;
        connect_streaming(c.heartbeat_ms);
        sim::GvcpCapture capture;

        const auto paused = std::chrono::steady_clock::now();
        camera_->pause();
        std::thread resume([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
            camera_->resume();
        });
        const double bound_s = c.heartbeat_ms / 1000.0 + 0.6;
        uint32_t during = 0;
        int64_t width = 0;
        if (c.during == During::feature_read)
            during = vzGetCameraFeatureInt(&cam_, "Width", &width);
        else if (c.during == During::grab)
            during = grab();
        EXPECT_LT(seconds_since(paused), std::max(bound_s, c.pause_ms / 1000.0 + 0.6));
        resume.join();

        if (c.kept) {
            if (c.during == During::feature_read) {
                EXPECT_EQ(during, 0u) << std::hex << during;
            }
            EXPECT_EQ(vzGetCameraFeatureInt(&cam_, "Width", &width), 0u);
            // Streams again; the first frame may be one the silence cut short.
            uint32_t frame = grab();
            for (int i = 0; i < 3 && frame != 0; ++i)
                frame = grab();
            EXPECT_EQ(frame, 0u) << std::hex << frame;
            EXPECT_EQ(g_lost_messages.load(), 0);
            EXPECT_EQ(vzFreeze(&cam_), 0u);
            EXPECT_EQ(vzDisconnect(&cam_), 0u);
            continue;
        }
        if (c.during == During::feature_read) {
            EXPECT_EQ(during, 0x8030C00Eu) << std::hex << during;
        }
        // Whatever waited, the loss is known at the time-out's end: the next call answers it.
        const auto next = std::chrono::steady_clock::now();
        EXPECT_EQ(vzGetCameraFeatureInt(&cam_, "Width", &width), 0x8030C00Eu);
        EXPECT_LT(seconds_since(paused), std::max(bound_s, c.pause_ms / 1000.0 + 0.6));
        EXPECT_EQ(g_lost_messages.load(), 1);
        // Every later call at once, the camera back or not.
        EXPECT_EQ(vzSetCameraFeatureInt(&cam_, "Width", 32), 0x8031C00Eu);
        EXPECT_EQ(vzFreeze(&cam_), 0x8073C00Eu);
        EXPECT_EQ(vzFindMaxPacketSize(&cam_, 1500, 576, 4), 0x8078C00Eu);
        EXPECT_LT(seconds_since(next), 0.5);
        const size_t before = capture.ok() ? releases(capture) : 0;
        EXPECT_EQ(before, 0u);
        EXPECT_EQ(vzDisconnect(&cam_), 0x8067C00Eu);
        if (capture.ok()) {
            EXPECT_EQ(releases(capture), 1u) << "the camera back is told once";
        }
        EXPECT_EQ(g_lost_messages.load(), 1);
        ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u) << "the camera is free at once";
        EXPECT_EQ(vzGetCameraFeatureInt(&cam_, "Width", &width), 0u);
        EXPECT_EQ(vzDisconnect(&cam_), 0u);
    }
}

// A camera killed while frames are awaited: the loss is told at the heartbeat's end, not a
// request's retries later, and every call after it answers at once.
TEST_F(CameraSilence, AKilledCameraIsLostAtTheHeartbeatsEnd) {
    connect_streaming(2000);
    const auto killed = std::chrono::steady_clock::now();
    camera_->kill();
    vzimage_t image{};
    image.data = data_.data();
    EXPECT_EQ(vzGetImageBuffer(&cam_, &image), 0x8101C008u); // the frame time-out, 1 s
    int64_t width = 0;
    EXPECT_EQ(vzGetCameraFeatureInt(&cam_, "Width", &width), 0x8030C00Eu);
    EXPECT_LT(seconds_since(killed), 2.0 + 0.6);
    EXPECT_EQ(g_lost_messages.load(), 1);
    const auto later = std::chrono::steady_clock::now();
    EXPECT_EQ(vzOpenStreamChannel(&cam_), 0x8064C00Eu);
    vzcamera_channel_t channel{};
    EXPECT_EQ(vzGetChannelParameter(&cam_, &channel), 0x8072C00Eu);
    // The channel-parameter failure closed the transport's camera: the loss all the same, and
    // the disconnect says that too.
    EXPECT_EQ(vzGetCameraFeatureInt(&cam_, "Width", &width), 0x8030C00Eu);
    EXPECT_EQ(vzFreeze(&cam_), 0x8073C00Eu);
    EXPECT_EQ(vzFindMaxPacketSize(&cam_, 1500, 576, 4), 0x8078C00Eu);
    EXPECT_EQ(vzDisconnect(&cam_), 0x8067C00Eu);
    EXPECT_LT(seconds_since(later), 0.5 + 0.4); // the one release waits for its answer
    EXPECT_EQ(g_lost_messages.load(), 1);
}

// A camera another application holds is refused after the take-over's own retries, without a
// release for control never held, and the message says why.
TEST_F(CameraSilence, AHeldCameraIsRefusedWithoutARelease) {
    sim::ControlHolder holder;
    ASSERT_TRUE(holder.holds());
    sim::GvcpCapture capture;
    g_last_message.clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0x80618006u);
    EXPECT_LT(seconds_since(start), 2.5 + 0.9);
    if (capture.ok()) {
        EXPECT_EQ(releases(capture), 0u);
    }
    EXPECT_NE(g_last_message.find("another application controls the camera"), std::string::npos)
        << g_last_message;
}

} // namespace
