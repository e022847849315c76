// The flat library when the camera misbehaves: killed mid-stream and restarted, held by another
// application, reconnected over and over on one record. Each process runs in a network
// namespace of its own.
#include "vzcCameraLib/vzcCameraLib.h"

#include "platform/clock.h"
#include "platform/gige/gvcp.h"
#include "platform/gige/silent_camera.h"
#include "platform/gige/testing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace sim = platform::gige::testing;

namespace {

const bool g_private_network = [] {
    static const std::string table = "/vzc-fault-slots-" + std::to_string(getpid());
    setenv("VZ_GEV_SLOT_TABLE", table.c_str(), 1);
    std::atexit([] { shm_unlink(table.c_str()); });
    return sim::enter_private_network();
}();

// A short heartbeat, so that a killed camera is found gone quickly.
constexpr uint32_t kHeartbeatMs = 1000;

std::atomic<int> g_lost_messages{0};
int count_lost(int32_t, const char* text) {
    if (text != nullptr && std::strstr(text, "has been lost") != nullptr)
        ++g_lost_messages;
    return 1;
}

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class CameraFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        start_camera();
        dir_ = std::filesystem::temp_directory_path() /
               ("vzc-fault-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        std::memset(&discovery_, 0, sizeof discovery_);
        std::memset(&cam_, 0, sizeof cam_);
        cam_.messageCallback = count_lost;
        g_lost_messages = 0;
        discover();
    }
    void TearDown() override {
        if (cam_.protocol != 0)
            vzDisconnect(&cam_);
        vzFreeDiscovery(&discovery_);
        std::filesystem::remove_all(dir_);
    }
    void start_camera() {
        camera_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(camera_->running());
        camera_->set_frame_size(64, 32);
    }
    void discover() {
        vzFreeDiscovery(&discovery_);
        ASSERT_EQ(vzDiscovery(&discovery_, 0), 0u);
        ASSERT_EQ(discovery_.gevCount, 1);
    }

    std::unique_ptr<sim::FakeGigeCamera> camera_;
    std::filesystem::path dir_;
    vzdiscovery_t discovery_;
    vzcamera_t cam_;
};

// A camera killed while it streams: no call waits out the outage, loss and failure are
// reported, a configuration save leaves the earlier file alone, and the restarted camera can be
// connected again over the same record.
TEST_F(CameraFaults, KilledCameraBoundsEveryCallAndRecoversAfterRestart) {
    ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
    ASSERT_EQ(vzSetHeartbeatRate(&cam_, kHeartbeatMs), 0u);
    ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
    ASSERT_EQ(vzGrab(&cam_, 0), 0u);
    std::vector<uint8_t> data(64 * 32);
    vzimage_t image{};
    image.data = data.data();
    ASSERT_EQ(vzGetImageBuffer(&cam_, &image), 0u);
    const auto cfg = dir_ / "camera.cfg";
    ASSERT_EQ(vzSaveCurrentConfigToFile(&cam_, cfg.c_str()), 0u);
    const std::string saved = read_text(cfg);

    camera_.reset();
    // The bound of one call: retries for one heartbeat time-out, plus the one register access
    // the core waits out before it gives up (its own time-out and retries, under 3 s).
    const double bound_s = kHeartbeatMs / 1000.0 + 3.0;
    bool lost = false;
    for (int i = 0; i < 4 && !lost; ++i) {
        const auto start = std::chrono::steady_clock::now();
        int64_t width = 0;
        const uint32_t r = vzGetCameraFeatureInt(&cam_, "Width", &width);
        EXPECT_LT(seconds_since(start), bound_s) << "call " << i;
        EXPECT_NE(r, 0u) << "call " << i;
        lost = (r & 0xFFFFu) == 0xC00Eu;
    }
    ASSERT_TRUE(lost) << "the heartbeat never reported the camera gone";
    EXPECT_GE(g_lost_messages.load(), 1);

    // From now on every call that needs the camera fails at once, with the loss in its result:
    // the call's own group, or "Heartbeat timeout" for a call that has none.
    const auto start = std::chrono::steady_clock::now();
    int64_t v = 0;
    EXPECT_EQ(vzGetCameraFeatureInt(&cam_, "Width", &v), 0x8030C00Eu);
    EXPECT_EQ(vzSetCameraFeatureInt(&cam_, "Width", 32), 0x8031C00Eu);
    EXPECT_EQ(vzGetImageBuffer(&cam_, &image), 0x8100C00Eu);
    EXPECT_EQ(vzSaveCurrentConfigToFile(&cam_, cfg.c_str()) & 0xFFFFu, 0xC00Eu);
    uint32_t rate = 0;
    EXPECT_EQ(vzGetHeartbeatRate(&cam_, &rate), 0x8078C00Eu);
    double fps = 0;
    EXPECT_EQ(vzGetFPS(&cam_, &fps), 0x8078C00Eu);
    EXPECT_EQ(vzSetHeartbeatRate(&cam_, kHeartbeatMs), 0x8062C00Eu);
    EXPECT_EQ(vzGetFeatureList(&cam_), 0x8069C00Eu);
    // Loading writes nothing: the failure, not SUCCESS.
    EXPECT_EQ(vzLoadConfigFromFile(&cam_, cfg.c_str()), 0x8037C00Eu);
    EXPECT_EQ(vzFreeze(&cam_), 0x8073C00Eu);
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_EQ(read_text(cfg), saved);
    const auto fresh = dir_ / "fresh.cfg";
    EXPECT_NE(vzSaveCurrentConfigToFile(&cam_, fresh.c_str()), 0u);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    // A grab that fails disconnects, at once: nothing is asked of the lost camera. The record
    // then says that it is not connected.
    const auto grab = std::chrono::steady_clock::now();
    EXPECT_EQ(vzGrab(&cam_, 0), 0x806DC00Eu);
    EXPECT_LT(seconds_since(grab), 1.0);
    EXPECT_EQ(cam_.connected, 0);
    EXPECT_EQ(vzDisconnect(&cam_), 0x80100000u);

    start_camera();
    discover();
    ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "Width", 32), 0u);
    ASSERT_EQ(vzGetCameraFeatureInt(&cam_, "Width", &v), 0u);
    EXPECT_EQ(v, 32);
    ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
    ASSERT_EQ(vzGrab(&cam_, 0), 0u);
    EXPECT_EQ(vzGetImageBuffer(&cam_, &image), 0u);
    EXPECT_EQ(image.width, 32u);
    EXPECT_EQ(vzFreeze(&cam_), 0u);
}

// A camera that dies and stays silent, with a heartbeat time-out longer than one request's
// retries: the first call after the death (a feature read, the stream's opening or the
// acquisition stop) ends with its request's time-out, or with the loss when it retried until the
// heartbeat time-out's end; the camera is lost at that end, and every later call (features,
// frames, stream channel, configuration files, and a disconnect or a grab to end with) answers
// the loss at once, sending the camera nothing and sleeping through no retry, until the camera is
// connected again.
TEST_F(CameraFaults, TheCameraSilentPastItsHeartbeatIsLostAndEveryLaterCallAnswersTheLossAtOnce) {
    int64_t width = 0;
    const struct {
        const char* what;
        bool streaming; // the stream open and the acquisition running at the loss
        std::function<uint32_t()> call;
        uint32_t group;
        bool grab_last; // a grab ends the later calls (and disconnects), else a disconnect
    } firsts[] = {
        {"a feature read", true, [&] { return vzGetCameraFeatureInt(&cam_, "Width", &width); },
         0x80300000u, false},
        {"the stream's opening", false, [&] { return vzOpenStreamChannel(&cam_); }, 0x80640000u,
         true},
        {"the acquisition stop", true, [&] { return vzFreeze(&cam_); }, 0x80730000u, false},
    };
    std::vector<uint8_t> data(64 * 32);
    vzimage_t image{};
    image.data = data.data();
    for (const auto& first : firsts) {
        SCOPED_TRACE(first.what);
        if (!camera_) {
            start_camera();
            discover();
        }
        g_lost_messages = 0;
        ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
        ASSERT_EQ(vzSetHeartbeatRate(&cam_, 3000), 0u);
        if (first.streaming) {
            ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
            ASSERT_EQ(vzGrab(&cam_, 0), 0u);
            ASSERT_EQ(vzGetImageBuffer(&cam_, &image), 0u);
        }
        const auto cfg = dir_ / "camera.cfg";
        ASSERT_EQ(vzSaveCurrentConfigToFile(&cam_, cfg.c_str()), 0u);

        camera_.reset();
        sim::SilentCamera silent;
        ASSERT_TRUE(silent.listening());
        const auto start = std::chrono::steady_clock::now();
        const uint32_t found = first.call();
        // Its own time-out, or the loss when a retry of the call reached the time-out's end.
        EXPECT_TRUE(found == (first.group | 0xC008u) || found == (first.group | 0xC00Eu))
            << std::hex << found;
        // No call waits past the heartbeat time-out (3 s) and the request under way at its end
        // (the core's answer time-out, 500 ms), with room for a loaded machine.
        EXPECT_LT(seconds_since(start), 4.5);
        // The loss is told at the time-out's end, once.
        while (g_lost_messages.load() == 0 && seconds_since(start) < 4.5)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(g_lost_messages.load(), 1);
        const size_t asked = silent.caller_requests().size();
        EXPECT_GE(asked, 1u);

        const platform::clock::VirtualClockScope virtual_time(platform::clock::now_ms());
        const uint64_t before = virtual_time.now();
        const auto fresh = dir_ / "fresh.cfg";
        struct LaterCall {
            const char* call;
            uint32_t result, expected;
        };
        const LaterCall calls[] = {
            {"vzGetCameraFeatureInt", vzGetCameraFeatureInt(&cam_, "Width", &width), 0x8030C00Eu},
            {"vzSetCameraFeatureInt", vzSetCameraFeatureInt(&cam_, "Width", 32), 0x8031C00Eu},
            {"vzSetCameraFeatureEnum", vzSetCameraFeatureEnum(&cam_, "PixelFormat", "Mono8"),
             0x8031C00Eu},
            {"vzGetImageBuffer", vzGetImageBuffer(&cam_, &image), 0x8100C00Eu},
            {"vzFreeze", vzFreeze(&cam_), 0x8073C00Eu},
            {"vzCloseStreamChannel", vzCloseStreamChannel(&cam_), 0x8078C00Eu},
            {"vzOpenStreamChannel", vzOpenStreamChannel(&cam_), 0x8064C00Eu},
            {"vzSaveCurrentConfigToFile", vzSaveCurrentConfigToFile(&cam_, fresh.c_str()) & 0xFFFFu,
             0xC00Eu},
            {"vzLoadConfigFromFile", vzLoadConfigFromFile(&cam_, cfg.c_str()), 0x8037C00Eu},
            first.grab_last ? LaterCall{"vzGrab", vzGrab(&cam_, 0), 0x806DC00Eu}
                            : LaterCall{"vzDisconnect", vzDisconnect(&cam_), 0x8067C00Eu},
        };
        for (const auto& c : calls)
            EXPECT_EQ(c.result, c.expected) << c.call << std::hex << " 0x" << c.result;
        // The failed grab disconnected the record.
        if (first.grab_last) {
            EXPECT_EQ(vzDisconnect(&cam_), 0x80100000u);
        }
        // The release at the disconnect is the one request that follows (after a grab the
        // failed acquisition start disconnected already).
        EXPECT_LE(silent.caller_requests().size(), asked + 1) << "a later call asked the camera";
        EXPECT_EQ(virtual_time.now(), before) << "a later call waited for a retry";
        EXPECT_EQ(g_lost_messages.load(), 1);
        EXPECT_FALSE(std::filesystem::exists(fresh));
        EXPECT_EQ(cam_.connected, 0);
    }
    // Connected again, the camera answers.
    start_camera();
    discover();
    ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
    EXPECT_EQ(vzGetCameraFeatureInt(&cam_, "Width", &width), 0u);
}

// A grab after a stop, on a camera that died in between, asks it the image size once: that
// request finds the camera silent, and the grab ends without asking more than the release of the
// disconnect its failure makes.
TEST_F(CameraFaults, AGrabAfterAStopAsksTheSilentCameraOnce) {
    ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
    ASSERT_EQ(vzSetHeartbeatRate(&cam_, 3000), 0u);
    ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
    ASSERT_EQ(vzGrab(&cam_, 0), 0u);
    std::vector<uint8_t> data(64 * 32);
    vzimage_t image{};
    image.data = data.data();
    ASSERT_EQ(vzGetImageBuffer(&cam_, &image), 0u);
    ASSERT_EQ(vzFreeze(&cam_), 0u);
    g_lost_messages = 0;

    camera_.reset();
    sim::SilentCamera silent;
    ASSERT_TRUE(silent.listening());
    const uint32_t r = vzGrab(&cam_, 0);
    EXPECT_TRUE(r == 0x806DC008u || r == 0x806DC00Eu) << std::hex << r;
    const auto requests = silent.caller_requests();
    ASSERT_GE(requests.size(), 1u);
    EXPECT_NE(requests[0].address, 0x0A00u);
    size_t others = 0;
    for (const auto& q : requests)
        others += q.address != 0x0A00u ? 1 : 0;
    EXPECT_EQ(others, 1u);
    EXPECT_LE(requests.size(), 2u);
    EXPECT_LE(g_lost_messages.load(), 1);
}

// Disconnecting a lost camera closes the connection here at once and frees its slot, whether a
// call found the camera gone, the heartbeat did, or nothing has noticed yet (right after the
// kill): each closing request is sent once at most, never repeated, and the result says that the
// camera was lost.
TEST_F(CameraFaults, DisconnectOfALostCameraClosesLocallyAtOnce) {
    enum class Noticed { no, by_a_call, by_the_heartbeat };
    constexpr uint32_t kStreamChannelPort = 0x0D00; // the stream's release writes 0 to it
    const struct {
        Noticed noticed;
        unsigned stream_stops; // sent after the kill
        const char* what;
    } losses[] = {{Noticed::no, 1, "not noticed yet"},
                  {Noticed::by_a_call, 0, "found by a call"},
                  {Noticed::by_the_heartbeat, 0, "found by the heartbeat"}};
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.what);
        if (!camera_) {
            start_camera();
            discover();
        }
        g_lost_messages = 0;
        ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
        ASSERT_EQ(vzSetHeartbeatRate(&cam_, kHeartbeatMs), 0u);
        ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
        ASSERT_EQ(vzGrab(&cam_, 0), 0u);
        std::vector<uint8_t> data(64 * 32);
        vzimage_t image{};
        image.data = data.data();
        ASSERT_EQ(vzGetImageBuffer(&cam_, &image), 0u);

        camera_.reset();
        if (loss.noticed == Noticed::by_the_heartbeat) {
            // No call meanwhile: the core's own heartbeat tells (several time-outs at most).
            const auto waited = std::chrono::steady_clock::now();
            while (g_lost_messages.load() == 0 && seconds_since(waited) < 30)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_GE(g_lost_messages.load(), 1) << "the heartbeat never reported the loss";
        } else if (loss.noticed == Noticed::by_a_call) {
            bool lost = false;
            for (int i = 0; i < 4 && !lost; ++i) {
                int64_t width = 0;
                lost = (vzGetCameraFeatureInt(&cam_, "Width", &width) & 0xFFFFu) == 0xC00Eu;
            }
            ASSERT_TRUE(lost) << "no call found the camera gone";
        }
        sim::GvcpCapture capture;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(vzDisconnect(&cam_), 0x8067C00Eu);
        // One unanswered request waits out the core's answer time-out (500 ms) once; a request
        // sent again would cost as much more, and the core's retries of one request 2.5 s.
        EXPECT_LT(seconds_since(start), 1.5);
        EXPECT_EQ(cam_.connected, 0);
        EXPECT_EQ(cam_.protocol, 0u);
        EXPECT_EQ(cam_.slot, 0);
        EXPECT_GE(g_lost_messages.load(), 1);
        if (capture.ok()) {
            unsigned stream_stops = 0;
            std::vector<uint32_t> written;
            for (const auto& w : capture.register_writes()) {
                EXPECT_EQ(std::count(written.begin(), written.end(), w.address), 0)
                    << "register 0x" << std::hex << w.address << " written again";
                written.push_back(w.address);
                stream_stops += w.address == kStreamChannelPort ? 1 : 0;
            }
            EXPECT_EQ(stream_stops, loss.stream_stops);
        }
    }
    // The slot went back: the restarted camera is connected on the first one again.
    start_camera();
    discover();
    ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
    EXPECT_EQ(cam_.slot, 1);
}

// A camera killed before a grab, with nothing noticed yet: the grab's one register access waits
// until the heartbeat time-out (1 s) loses the camera, the disconnect that follows asks nothing
// more than the release, and
// the record that failure closed answers "Camera not connected" to every call at once (no file is
// made) until it is connected again.
TEST_F(CameraFaults, AGrabWithoutAnswerEndsInTimeAndLeavesTheRecordNotConnected) {
    ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
    ASSERT_EQ(vzSetHeartbeatRate(&cam_, kHeartbeatMs), 0u);
    ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
    camera_.reset();

    const auto grab = std::chrono::steady_clock::now();
    EXPECT_EQ(vzGrab(&cam_, 0), 0x806DC00Eu);
    // The heartbeat time-out (1 s), the request under way at its end (0.5 s) and the release's
    // short wait, with room for a loaded machine; waiting out the disconnect's requests as well
    // took 10 s.
    EXPECT_LT(seconds_since(grab), 2.5);
    EXPECT_EQ(cam_.connected, 0);

    constexpr uint32_t kNotConnected = 0x80100000u;
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> data(64 * 32);
    vzimage_t image{};
    image.data = data.data();
    int64_t width = 0;
    uint32_t rate = 0;
    const auto cfg = dir_ / "camera.cfg";
    { std::ofstream(cfg) << "mac 00:00:00:00:00:00\nWidth 32\n"; }
    const auto fresh = dir_ / "fresh.cfg";
    const auto xml = dir_ / "camera.xml";
    const struct {
        const char* call;
        uint32_t result;
    } calls[] = {
        {"vzDisconnect", vzDisconnect(&cam_)},
        {"vzOpenStreamChannel", vzOpenStreamChannel(&cam_)},
        {"vzCloseStreamChannel", vzCloseStreamChannel(&cam_)},
        {"vzGrab", vzGrab(&cam_, 0)},
        {"vzFreeze", vzFreeze(&cam_)},
        {"vzGetImageBuffer", vzGetImageBuffer(&cam_, &image)},
        {"vzGetCameraFeatureInt", vzGetCameraFeatureInt(&cam_, "Width", &width)},
        {"vzSetCameraFeatureInt", vzSetCameraFeatureInt(&cam_, "Width", 32)},
        {"vzGetHeartbeatRate", vzGetHeartbeatRate(&cam_, &rate)},
        {"vzGetFeatureList", vzGetFeatureList(&cam_)},
        {"vzSaveCurrentConfigToFile", vzSaveCurrentConfigToFile(&cam_, fresh.c_str())},
        {"vzLoadConfigFromFile", vzLoadConfigFromFile(&cam_, cfg.c_str())},
        {"vzGetXMLFile", vzGetXMLFile(&cam_, xml.c_str())},
        {"vzDisconnect again", vzDisconnect(&cam_)},
    };
    for (const auto& c : calls)
        EXPECT_EQ(c.result, kNotConnected) << c.call << std::hex << " 0x" << c.result;
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_FALSE(std::filesystem::exists(xml));

    start_camera();
    discover();
    ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
    EXPECT_EQ(cam_.slot, 1);
    ASSERT_EQ(vzGetCameraFeatureInt(&cam_, "Width", &width), 0u);
    EXPECT_EQ(vzDisconnect(&cam_), 0u);
}

// Packets lost and reordered between the camera and the host: an incomplete frame counts exactly
// the packets that did not come, a frame of which nothing came is not delivered (its ID is
// skipped), and packets that came late within their frame are no loss. Counting them asks the
// core nothing it cannot answer: no GLib warning.
TEST_F(CameraFaults, LossCountsAreWhatWasDroppedAndReorderingIsNoLoss) {
    const sim::GlibWarnings warnings;
    using Link = sim::LossyStreamLink;
    constexpr uint32_t kEvery = Link::kEveryPacket;
    // 64 x 32 bytes in packets of 576: leader 0, payload packets 1-4 (540 bytes, the last 428),
    // trailer 5.
    const struct {
        unsigned block;
        std::vector<uint32_t> drop;
        int hold; // sent after the packet that follows it
        const char* what;
    } faults[] = {
        {2, {kEvery}, -1, "whole frame"},
        {4, {2}, -1, "one payload packet"},
        {6, {1, 3, 4}, -1, "three payload packets, the last one among them"},
        {8, {0}, -1, "leader"},
        {10, {5}, -1, "trailer"},
        {12, {0, 5}, -1, "leader and trailer"},
        {14, {}, 2, "payload packet after the next"},
        {16, {}, 4, "trailer before the last payload packet"},
    };
    constexpr unsigned kBlocks = 19;
    std::vector<Link::Packet> drop, hold;
    for (const auto& f : faults) {
        for (const uint32_t p : f.drop)
            drop.push_back({f.block, p});
        if (f.hold >= 0)
            hold.push_back({f.block, static_cast<uint32_t>(f.hold)});
    }
    auto pattern = [](uint64_t frame, size_t i) {
        return static_cast<uint8_t>(frame * 7 + i * 13);
    };
    camera_->set_fill([&](sim::FakeFrame& f) {
        for (size_t i = 0; i < f.size; ++i)
            f.data[i] = pattern(f.frame_id, i);
    });

    ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "GevSCPSPacketSize", 576), 0u);
    // Slow enough for a reader slowed by a sanitizer to take each frame before the next comes:
    // the test follows every block ID.
    ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "AcquisitionFramePeriod", 50000), 0u);
    // Incomplete blocks close when the next begins; the retention only covers a link held up.
    vzcamera_channel_t channel{};
    ASSERT_EQ(vzGetChannelParameter(&cam_, &channel), 0u);
    channel.frameRetentionMs = 1000;
    ASSERT_EQ(vzSetChannelParameter(&cam_, &channel), 0u);
    // On the standard socket, then on the packet socket the filter driver stands for.
    for (const bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "packet socket" : "standard socket");
        if (filter && vzInitFilterDriver(&cam_) != 0)
            continue; // no packet sockets for this process
        ASSERT_EQ(vzOpenStreamChannel(&cam_), 0u);
        Link link(*camera_, drop, hold);
        ASSERT_TRUE(link.ok());
        ASSERT_EQ(vzGrab(&cam_, 0), 0u);
        std::vector<uint8_t> data(64 * 32);
        for (unsigned block = 0; block < kBlocks; ++block) {
            const auto fault = std::find_if(std::begin(faults), std::end(faults),
                                            [&](const auto& f) { return f.block == block; });
            const bool has_fault = fault != std::end(faults);
            SCOPED_TRACE(testing::Message()
                         << "block " << block << ": " << (has_fault ? fault->what : "no fault"));
            if (has_fault && !fault->drop.empty() && fault->drop[0] == kEvery)
                continue; // never delivered
            const auto lost = static_cast<uint32_t>(has_fault ? fault->drop.size() : 0);
            vzimage_t image{};
            image.data = data.data();
            const uint32_t r = vzGetImageBuffer(&cam_, &image);
            EXPECT_EQ(r, lost == 0 ? 0u : 0x8103C010u) << std::hex << r;
            EXPECT_EQ(image.missingPackets, lost);
            const bool leader_lost =
                has_fault && std::count(fault->drop.begin(), fault->drop.end(), 0u) != 0;
            if (leader_lost)
                continue; // the frame ID came with the leader
            EXPECT_EQ(static_cast<uint16_t>(image.frameId - link.first_block_id()), block);
            if (lost == 0) {
                for (size_t i = 0; i < data.size(); ++i)
                    ASSERT_EQ(data[i], pattern(image.frameId, i)) << "byte " << i;
            }
        }
        EXPECT_EQ(vzFreeze(&cam_), 0u);
        EXPECT_EQ(vzCloseStreamChannel(&cam_), 0u);
        EXPECT_EQ(link.dropped(), 6u + 1 + 3 + 1 + 1 + 2);
    }
    for (const std::string& m : warnings.messages())
        ADD_FAILURE() << "GLib: " << m;
}

TEST_F(CameraFaults, ConnectWithoutControlIsDenied) {
    sim::ControlHolder other;
    ASSERT_TRUE(other.holds());
    EXPECT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0x80618006u);
    EXPECT_EQ(cam_.connected, 0);
    EXPECT_EQ(cam_.protocol, 0u);
}

// Every reconnect gives its slot and the camera's control back first: more reconnects than
// there are slots all succeed, and the camera takes writes after each.
TEST_F(CameraFaults, ReconnectingOneRecordKeepsItsSlot) {
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(vzConnect(discovery_.cameras[0], &cam_), 0u);
        const int64_t width = 16 + 8 * (i % 4);
        ASSERT_EQ(vzSetCameraFeatureInt(&cam_, "Width", width), 0u);
        int64_t v = 0;
        ASSERT_EQ(vzGetCameraFeatureInt(&cam_, "Width", &v), 0u);
        EXPECT_EQ(v, width);
    }
    EXPECT_EQ(cam_.slot, 1);
}

TEST(CameraFaultsUsb3, ReconnectingOneRecordKeepsItsSlot) {
    sim::enable_simulated_usb3(1);
    vzdiscovery_t d{};
    vzDiscovery(&d, 0);
    ASSERT_EQ(d.u3vCount, 1);
    vzcamera_t cam{};
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(vzConnect(d.cameras[d.gevCount], &cam), 0u);
        EXPECT_EQ(cam.slot, 0);
        ASSERT_EQ(vzSetCameraFeatureInt(&cam, "TestIncrement", 8), 0u);
    }
    EXPECT_EQ(vzDisconnect(&cam), 0u);
    vzFreeDiscovery(&d);
}

// A USB3 Vision start that fails (no stream channel open) disconnects the record, which then
// says so to every call until it is connected again; its slot is free for that.
TEST(CameraFaultsUsb3, AFailedGrabLeavesTheRecordNotConnected) {
    sim::enable_simulated_usb3(1);
    vzdiscovery_t d{};
    vzDiscovery(&d, 0);
    ASSERT_EQ(d.u3vCount, 1);
    vzcamera_t cam{};
    ASSERT_EQ(vzConnect(d.cameras[d.gevCount], &cam), 0u);
    EXPECT_EQ(vzGrab(&cam, 0) & 0xFFFF0000u, 0x90080000u);
    EXPECT_EQ(cam.connected, 0);
    int64_t v = 0;
    EXPECT_EQ(vzGetCameraFeatureInt(&cam, "TestIncrement", &v), 0x80100000u);
    EXPECT_EQ(vzOpenStreamChannel(&cam), 0x80100000u);
    EXPECT_EQ(vzFreeze(&cam), 0x80100000u);
    EXPECT_EQ(vzDisconnect(&cam), 0x80100000u);
    ASSERT_EQ(vzConnect(d.cameras[d.gevCount], &cam), 0u);
    EXPECT_EQ(cam.slot, 0);
    EXPECT_EQ(vzGetCameraFeatureInt(&cam, "TestIncrement", &v), 0u);
    EXPECT_EQ(vzDisconnect(&cam), 0u);
    vzFreeDiscovery(&d);
}

namespace gvcp = platform::gige::gvcp;

// Many devices behind one loopback port: each discovery request gets one answer per device,
// device k at 127.0.1.k (or outside the subnet when it has the long serial).
class ManyDevices {
public:
    ManyDevices(unsigned count, const std::string& long_serial)
        : count_(count), long_(long_serial) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(gvcp::kPort);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
        thread_ = std::thread([this] { serve(); });
    }
    ~ManyDevices() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    bool bound() const { return bound_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            std::uint8_t req[64];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                recvfrom(fd_, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 8 || req[3] != gvcp::kDiscoveryCmd)
                continue;
            for (unsigned k = 1; k <= count_; ++k) {
                std::uint8_t a[gvcp::kHeaderSize + gvcp::kDiscoveryAckPayload] = {};
                a[3] = gvcp::kDiscoveryAck;
                a[5] = gvcp::kDiscoveryAckPayload;
                a[6] = req[6];
                a[7] = req[7];
                std::uint8_t* d = a + gvcp::kHeaderSize;
                d[15] = static_cast<std::uint8_t>(k); // MAC 00:00:00:00:00:k
                const bool is_long = k == 5 && !long_.empty();
                const std::uint32_t ip = is_long ? htonl(0x0A090909) : htonl(0x7F000100 | k);
                std::memcpy(d + 36, &ip, 4);
                const std::string serial = is_long ? long_ : "DEV" + std::to_string(k);
                std::memcpy(d + 216, serial.data(), std::min<size_t>(serial.size(), 16));
                sendto(fd_, a, sizeof a, 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }
    unsigned count_;
    std::string long_;
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Discovery lists every answering device the record holds, and says so when more answered or a
// serial did not fit its field; "sn," still finds a device by its whole serial.
TEST(CameraFaultsDiscovery, ManyDevicesAndLongSerialsAreListedOrReported) {
    if (!g_private_network)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    const struct {
        unsigned answering;
        const char* long_serial;
        uint32_t result;
        unsigned listed;
    } cases[] = {
        {25, "", 0, 25},
        {45, "", 0x8060800Du, 40},
        {25, "VZ16CHARSERIAL01", 0x8060800Du, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answering);
        ManyDevices devices(c.answering, c.long_serial);
        ASSERT_TRUE(devices.bound());
        vzdiscovery_t d{};
        EXPECT_EQ(vzDiscovery(&d, 0), c.result);
        EXPECT_EQ(d.gevCount, c.listed);
        if (c.long_serial[0] != '\0') {
            vzcamera_t cam{};
            std::string text = std::string("sn,") + c.long_serial;
            // Found by its whole serial; it sits outside the subnet, so it is not connected.
            EXPECT_EQ(vzConnectWithParamsString(&d, &cam, text.data()), 0x80060000u);
            text.pop_back();
            EXPECT_EQ(vzConnectWithParamsString(&d, &cam, text.data()), 0x80070000u);
        }
        vzFreeDiscovery(&d);
    }
}

} // namespace
