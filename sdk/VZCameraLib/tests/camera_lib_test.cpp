// The class interface against the fake GigE Vision camera and the simulated USB3 Vision devices.
#include "VZCameraLib/VZCameraLib.h"

#include "platform/clock.h"
#include "platform/gige/testing.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace VZCameraDLL;
namespace sim = platform::gige::testing;

namespace {

// Runs during static initialisation, before any test body. The slot table's name carries the
// process id, so test processes running side by side do not share one, and the variable is set
// before enter_private_network and before any camera is opened.
const bool g_private_network = [] {
    static const std::string table = "/vzcameralib-test-slots-" + std::to_string(getpid());
    setenv("VZ_GEV_SLOT_TABLE", table.c_str(), 1);
    // Registered after table is constructed, so at exit the handler runs before the string is
    // destroyed and can still read it. The lambda needs no capture because table is static.
    std::atexit([] { shm_unlink(table.c_str()); });
    return sim::enter_private_network();
}();

class CameraLib : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves SetUp at once and the test body does not run, but TearDown still
        // does, with fake_ null and dir_ empty.
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        fake_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(fake_->running());
        fake_->set_frame_size(64, 32);
        // Process id plus test name keeps tests that run at the same time out of each other's
        // files.
        dir_ = std::filesystem::temp_directory_path() /
               ("vzcameralib-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // A test may have disconnected already, or never connected, so the state is asked first.
        // Disconnecting here happens while the fake camera still runs.
        if (camera_.IsConnected())
            camera_.Disconnect();
        std::filesystem::remove_all(dir_);
    }
    void connect() { ASSERT_EQ(camera_.Connect(2, "ip", "127.0.0.1"), 0); }

    std::unique_ptr<sim::FakeGigeCamera> fake_;
    std::filesystem::path dir_;
    // Declared after fake_, so it is destroyed before the fake camera it talks to.
    VZCamera camera_;
};

TEST_F(CameraLib, DiscoveryListsGigeCamerasBeforeUsb3WithTheirViews) {
    // This switch lies outside the fixture and TearDown does not reset it, so the test turns it
    // off again at its end. One simulated device plus the fake GigE Vision camera make the two
    // entries expected below.
    sim::enable_simulated_usb3(1);
    VZDiscovery discovery;
    ASSERT_EQ(discovery.DiscoverCameras(false), 0);
    ASSERT_EQ(discovery.GetCameraCount(), 2);
    VZCameraInfo* info = nullptr;
    ASSERT_EQ(discovery.GetCameraInfo(info, 0), 0);
    EXPECT_EQ(info->GetProtocol(), CAMERA_GEV);
    EXPECT_EQ(info->GetAccessStatus(), 0);
    ASSERT_NE(info->GetCameraInfoGEV(), nullptr);
    EXPECT_STREQ(info->GetCameraInfoGEV()->GetCamIP(), "127.0.0.1");
    EXPECT_STREQ(info->GetSerialNumber(), "VZSIM0001");
    // Only the view that matches the protocol exists; the other one is null, so callers must test
    // the pointer before using it.
    EXPECT_EQ(info->GetCameraInfoU3V(), nullptr);
    ASSERT_EQ(discovery.GetCameraInfo(info, 1), 0);
    EXPECT_EQ(info->GetProtocol(), CAMERA_U3V);
    ASSERT_NE(info->GetCameraInfoU3V(), nullptr);
    EXPECT_STREQ(info->GetCameraInfoU3V()->GetDeviceGUID(), "VZSIM-U3V-1");
    // With two cameras the valid indices are 0 and 1, so 2 is the first one past the end. The
    // ForceIP check below still passes info and counts on it being the USB3 entry.
    EXPECT_EQ(discovery.GetCameraInfo(info, 2).GetResultCode(), 0x80070000u);
    // Force-IP is for GigE Vision cameras only.
    EXPECT_EQ(discovery.ForceIP(info, "127.0.0.2", "255.0.0.0", "0.0.0.0").GetResultCode(),
              0x80000000u);
    sim::enable_simulated_usb3(0);
}

TEST_F(CameraLib, ConnectsByKeyAndByParameterFile) {
    connect();
    VZCameraInfo* info = nullptr;
    ASSERT_EQ(camera_.GetCameraInfo(info), 0);
    EXPECT_EQ(info->GetProtocol(), CAMERA_GEV);
    EXPECT_EQ(camera_.IsConnected(), 1);
    ASSERT_EQ(camera_.Disconnect(), 0);
    EXPECT_EQ(camera_.IsConnected(), 0);

    const auto params = dir_ / "camera.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Connect reads it.
    std::ofstream(params) << "ip 127.0.0.1\n";
    ASSERT_EQ(camera_.Connect(2, "file", params.c_str()), 0);
    EXPECT_EQ(camera_.IsConnected(), 1);
    // Ends the connected state without a call to Disconnect; TearDown then sees IsConnected give 0
    // and leaves the camera alone.
    camera_.SetDisconnected();
    EXPECT_EQ(camera_.IsConnected(), 0);
}

TEST_F(CameraLib, FailedConnectionsGiveTheLibraryCodes) {
    EXPECT_EQ(camera_.Connect(2, "ip", "127.0.0.9").GetResultCode(), 0x80070000u);
    EXPECT_EQ(camera_.Connect(2, "serial", "1").GetResultCode(), 0x800A0000u);
    EXPECT_EQ(camera_.IsConnected(), 0);
    VZCameraInfo* info = nullptr;
    // Without a connection there is no camera to describe, so the call reports kNotConnected.
    EXPECT_EQ(camera_.GetCameraInfo(info).GetResultCode(), 0x80100000u);
}

TEST_F(CameraLib, FeatureListPutsSelectedFeaturesOnceRightAfterTheirSelector) {
    connect();
    vz_feature_item_info_t* list = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(camera_.GetFeatureList(list, count), 0);
    // The -1 means the selector was not seen; a and b count how often each selected feature
    // appears anywhere in the list.
    int selector = -1, a = 0, b = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = list[i].name;
        if (name == "TestLevelSelector")
            selector = static_cast<int>(i);
        // The comparison adds 1 for each match, so a feature listed both under its selector and
        // again in its own place would end at 2.
        a += name == "TestSelectedA";
        b += name == "TestSelectedB";
    }
    // Must stop the test here, because the checks below index the list with selector.
    ASSERT_GE(selector, 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_STREQ(list[selector + 1].name, "TestSelectedA");
    EXPECT_STREQ(list[selector + 2].name, "TestSelectedB");
    EXPECT_EQ(list[selector + 1].level, list[selector].level + 1);
    EXPECT_EQ(list[selector + 2].level, list[selector].level + 1);
    // The first entry after the selected ones is back at the selector's own level. With the
    // selector at index 10 and level 1, entries 11 and 12 are at level 2 and entry 13 is at level
    // 1 again.
    EXPECT_STREQ(list[selector + 3].name, "TestExposure");
    EXPECT_EQ(list[selector + 3].level, list[selector].level);
}

TEST_F(CameraLib, FeatureAccessAndTextsCutTo255Characters) {
    connect();
    vz_feature_parameters_t p{};
    ASSERT_EQ(camera_.GetFeatureParams("TestLevelSelector", &p), 0);
    EXPECT_EQ(p.type, 5);
    // The same four entries are read by index in the loop below.
    EXPECT_EQ(p.enumCount, 4);
    ASSERT_EQ(camera_.SetFeatureEnum("TestLevelSelector", "Two"), 0);
    char text[256];
    ASSERT_EQ(camera_.GetFeatureEnum("TestLevelSelector", text), 0);
    EXPECT_STREQ(text, "Two");
    std::string entries;
    for (unsigned i = 0; i < 4; ++i) {
        ASSERT_EQ(camera_.GetFeatureEnumName("TestLevelSelector", i, text), 0);
        entries += std::string(text) + " ";
    }
    EXPECT_EQ(entries, "Zero One Two Three ");
    ASSERT_EQ(camera_.GetFeatureInvalidator("TestFrameTime", 0, text), 0);
    EXPECT_STREQ(text, "TestExposureReg");

    // A text longer than the caller's 256 bytes.
    const std::string long_text(299, 'x');
    // Writes 300 bytes, the 299 characters and their terminating zero, straight into the camera's
    // memory behind TestLongString.
    fake_->write_memory(0x1100, long_text.c_str(), long_text.size() + 1);
    // Eight bytes more than the getter may use, filled with Z, so a write past the 256th byte
    // shows. The cut text takes indices 0 to 254 and its zero index 255, which leaves index 256
    // untouched.
    char buffer[256 + 8];
    std::memset(buffer, 'Z', sizeof buffer);
    ASSERT_EQ(camera_.GetFeatureString("TestLongString", buffer), 0);
    EXPECT_EQ(std::strlen(buffer), 255u);
    EXPECT_EQ(buffer[256], 'Z');
    double f = 0;
    ASSERT_EQ(camera_.SetFeatureFloat("TestFloat", 2.5), 0);
    ASSERT_EQ(camera_.GetFeatureFloat("TestFloat", f), 0);
    EXPECT_DOUBLE_EQ(f, 2.5);
    // Starts as true so that the false expected below can only come from the camera.
    bool on = true;
    ASSERT_EQ(camera_.GetFeatureBool("Kroval_Enable", on), 0);
    EXPECT_FALSE(on);
    // The answer follows the feature's present value: false while Kroval_Enable is off, true as
    // soon as it is set, without a new connection.
    EXPECT_FALSE(camera_.isKRCamera());
    ASSERT_EQ(camera_.SetFeatureBool("Kroval_Enable", true), 0);
    EXPECT_TRUE(camera_.isKRCamera());
    EXPECT_TRUE(camera_.isColorCamera()); // its PixelFormat offers Bayer formats
    std::int64_t v = 0;
    EXPECT_NE(camera_.GetFeatureInt("NoSuchFeature", v), 0);
}

TEST_F(CameraLib, ChannelRecordCarriesPacketAndImageTimeouts) {
    connect();
    VZCameraDLL::vzcamera_channel_t channel{};
    ASSERT_EQ(camera_.GetChannelParameter(channel), 0);
    EXPECT_EQ(channel.imageTimeoutMs, 1000u);
    // Only two fields are changed in the record just read, so the others go back as they were.
    channel.packetTimeoutMs = 40;
    channel.imageTimeoutMs = 250;
    ASSERT_EQ(camera_.SetChannelParameter(channel), 0);
    // A fresh zeroed record, so the values checked must have come from the library and not from
    // the record that was sent.
    VZCameraDLL::vzcamera_channel_t back{};
    ASSERT_EQ(camera_.GetChannelParameter(back), 0);
    EXPECT_EQ(back.packetTimeoutMs, 40u);
    EXPECT_EQ(back.imageTimeoutMs, 250u);
}

// Every frame the camera sent and the stream did not deliver counts lost once: dropped as
// incomplete, or never seen at all (a gap in the frame ids).
TEST_F(CameraLib, LostFramesCountEachFrameNotDeliveredOnce) {
    fake_->set_frame_size(512, 8); // a few packets a frame
    fake_->set_lost_ratio(0.15);
    connect();
    // Resending is off, so a lost packet stays lost, and incomplete frames are not accepted, so
    // GetNextBuffer drops and counts them instead of delivering them.
    VZStreamGEV stream(false, false, false, false);
    ASSERT_EQ(camera_.AddStream(&stream), 0);
    ASSERT_EQ(camera_.Grab(), 0);
    VZBuffer buffer;
    std::uint64_t first = 0, last = 0, delivered = 0, early = 0;
    // The loop ends on a delivered frame. That matters because a gap in the ids is only counted
    // when the next frame arrives, so losses after the last delivery would otherwise be missing
    // from the statistics.
    for (int i = 0; i < 400 && delivered < 25; ++i) {
        const VZResult r = stream.GetNextBuffer(&buffer);
        if (buffer.GetRawData() != nullptr) {
            // Zero means that no frame has been delivered yet.
            if (first == 0)
                first = buffer.GetFrameCounter();
            last = buffer.GetFrameCounter();
            ++delivered;
        } else if (first == 0 && (r.GetInternalCode() == 0xC010 || r.GetInternalCode() == 0xC019)) {
            ++early; // dropped before the first delivered frame: outside the id range
        }
    }
    ASSERT_EQ(delivered, 25u);
    const auto stats = stream.GetStreamStatistics();
    EXPECT_EQ(stats.totalFrames, delivered);
    // Without a single loss the next check would hold trivially, so the id range must be larger
    // than the number delivered.
    EXPECT_GT(last - first + 1, delivered) << "no frame was lost";
    // If ids 4 to 31 span 28 frames and 25 were delivered, 3 were lost inside the range; one early
    // drop makes 4. Count reaches the same sum by adding each reported drop at once and later only
    // the part of a gap that exceeds those drops: ids 7 then 10 with one drop reported add 1 for
    // the drop and 1 for the gap.
    EXPECT_EQ(stats.lostFrames, early + (last - first + 1 - delivered));
    camera_.Freeze();
}

// Frames lost between camera and host, against exactly what a link dropped: frames of which
// nothing came and frames missing a packet (leader included) count lost once each, a frame whose
// packets only came out of order is delivered.
TEST_F(CameraLib, LostFramesAreTheFramesADroppingLinkKeptBack) {
    using Link = sim::LossyStreamLink;
    // Each entry is a block, counted from the first one sent, and a packet in it. Blocks 2 and 5
    // vanish entirely, block 8 misses a payload packet and block 11 its leader.
    const std::vector<Link::Packet> drop = {
        {2, Link::kEveryPacket}, {5, Link::kEveryPacket}, {8, 3}, {11, 0}};
    // Must name the same blocks as drop, since the expected deliveries and the lost count are both
    // derived from it.
    const std::set<unsigned> lost = {2, 5, 8, 11};
    // Blocks 0 to 17, of which 14 should arrive. Block 17 is not dropped, so a delivered frame
    // follows the last loss and closes its gap in the count.
    constexpr unsigned kBlocks = 18;
    connect();
    // A 64 by 32 frame has 2048 bytes. Of the 576 bytes a packet, 36 are IP, UDP and stream
    // headers, which leaves 540 for the image, so 2048 bytes need four packets.
    ASSERT_EQ(camera_.SetFeatureInt("GevSCPSPacketSize", 576), 0); // four payload packets
    // A frame every 50 ms: a reader slowed down (the thread sanitizer) still takes each.
    ASSERT_EQ(camera_.SetFeatureInt("AcquisitionFramePeriod", 50000), 0);
    VZStreamGEV stream(false, false, false, false);
    ASSERT_EQ(camera_.AddStream(&stream), 0);
    // Set up before Grab so that the first block already passes through the link. The last
    // argument delays packet 2 of block 14, which must not cost that frame.
    Link link(*fake_, drop, {{14, 2}});
    ASSERT_TRUE(link.ok());
    ASSERT_EQ(camera_.Grab(), 0);
    VZBuffer buffer;
    std::vector<unsigned> delivered;
    // The spare tries cover calls that return without a frame, such as those for the incomplete
    // blocks.
    for (int i = 0; i < 40 && delivered.size() < kBlocks - lost.size(); ++i) {
        stream.GetNextBuffer(&buffer);
        // Delivered counters are turned into block numbers relative to the first block, the
        // numbering that drop and lost use.
        if (buffer.GetRawData() != nullptr)
            delivered.push_back(
                static_cast<std::uint16_t>(buffer.GetFrameCounter() - link.first_block_id()));
    }
    camera_.Freeze();
    std::vector<unsigned> expected;
    for (unsigned b = 0; b < kBlocks; ++b)
        if (lost.count(b) == 0)
            expected.push_back(b);
    EXPECT_EQ(delivered, expected);
    const auto stats = stream.GetStreamStatistics();
    EXPECT_EQ(stats.totalFrames, expected.size());
    // A block that vanished shows only as an id gap, while an incomplete one may be reported as a
    // drop and also leave a gap; the total of four shows that neither kind is counted twice.
    EXPECT_EQ(stats.lostFrames, lost.size());
}

TEST_F(CameraLib, StreamDeliversFramesAndCountsThem) {
    connect();
    VZStreamGEV stream(false, true, true, false);
    VZBuffer buffer;
    // The stream has not been added to a camera yet, so GetNextBuffer clears the buffer and
    // returns kNotConnected.
    EXPECT_EQ(stream.GetNextBuffer(&buffer).GetResultCode(), 0x80100000u);
    ASSERT_EQ(camera_.AddStream(&stream), 0);
    ASSERT_EQ(camera_.SetFeatureEnum("AcquisitionMode", "MultiFrame"), 0);
    ASSERT_EQ(camera_.SetFeatureInt("AcquisitionFrameCount", 3), 0);
    ASSERT_EQ(camera_.Grab(), 0);
    EXPECT_EQ(camera_.IsGrabbing(), 1);
    // The stream reports the count handed to StartCounting, here the three frames just set as
    // AcquisitionFrameCount.
    EXPECT_EQ(stream.GetAcquisitionFrameCount(), 3u);
    int frames = 0;
    // A call may return without a frame, so there are more tries than frames.
    for (int i = 0; i < 20 && frames < 3; ++i)
        if (stream.GetNextBuffer(&buffer) == 0 && buffer.GetRawData() != nullptr)
            ++frames;
    EXPECT_EQ(frames, 3);
    // The buffer still holds the third frame, 64 by 32 pixels of one byte each, 2048 bytes.
    EXPECT_EQ(buffer.GetRawSize(), 64u * 32u);
    VZImage image;
    ASSERT_EQ(buffer.GetImage(image), 0);
    EXPECT_EQ(image.GetWidth(), 64u);
    EXPECT_EQ(image.GetPixelType(), vzPixelMono8);
    EXPECT_EQ(stream.GetStreamStatistics().totalFrames, 3u);
    ASSERT_EQ(camera_.Freeze(), 0);
    EXPECT_EQ(camera_.IsGrabbing(), 0);
}

// The stream channel stays open from one grab to the next: a grab after the image grew gets its
// frames whole, the last row too, not the old size's part of them.
TEST_F(CameraLib, AGrabAfterTheImageGrewDeliversWholeFrames) {
    // Byte values run from 1 to 251 and are never 0, so memory left at zero shows. The period of
    // 251 shares no factor with the row length of 64, so neighbouring rows differ and a misplaced
    // row shows too.
    fake_->set_fill([](sim::FakeFrame& f) {
        for (std::size_t i = 0; i < f.size; ++i)
            f.data[i] = static_cast<std::uint8_t>(1 + i % 251);
    });
    connect();
    ASSERT_EQ(camera_.SetFeatureEnum("AcquisitionMode", "Continuous"), 0);
    // Retries only calls that fail or bring no data, at most 50 times. The first frame that does
    // arrive decides the result, so a single frame of the old size after the change makes it
    // false.
    const auto wholeFrame = [&](VZStream& stream, std::uint32_t width, std::uint32_t height) {
        VZBuffer buffer;
        for (int tries = 0; tries < 50; ++tries) {
            if (stream.GetNextBuffer(&buffer) != 0 || buffer.GetRawData() == nullptr)
                continue;
            if (buffer.GetRawSize() != std::uint64_t(width) * height)
                return false;
            for (std::uint64_t i = 0; i < buffer.GetRawSize(); ++i)
                if (buffer.GetRawData()[i] != 1 + i % 251)
                    return false;
            return true;
        }
        return false;
    };
    {
        // The inner scope destroys this stream, whose destructor removes it from the camera,
        // before the second one is added; the camera stays connected throughout.
        VZStreamGEV stream(false, true, true, false);
        ASSERT_EQ(camera_.AddStream(&stream), 0);
        ASSERT_EQ(camera_.Grab(), 0);
        EXPECT_TRUE(wholeFrame(stream, 64, 32));
        ASSERT_EQ(camera_.Freeze(), 0);
    }
    // Three times the old height: frames grow from 2048 to 6144 bytes, so two thirds of each lie
    // beyond the old size.
    ASSERT_EQ(camera_.SetFeatureInt("Height", 96), 0);
    VZStreamGEV stream(false, true, true, false);
    ASSERT_EQ(camera_.AddStream(&stream), 0);
    ASSERT_EQ(camera_.Grab(), 0);
    EXPECT_TRUE(wholeFrame(stream, 64, 96)) << "the frames are not whole at the new size";
    ASSERT_EQ(camera_.Freeze(), 0);
}

// Both rates are of the last second: when the frames shrink (a smaller Width) the network rate
// falls with them within a second, instead of staying near the average since the grab began.
TEST_F(CameraLib, NetworkRateFollowsAFrameSizeChangeWithinASecond) {
    connect();
    fake_->set_frame_size(512, 64);
    // A frame every 2 ms of real time: no wait for one outlasts the virtual clock's grace (made
    // long for a loaded machine), so virtual time moves only as the loop below moves it, 20 ms a
    // frame (50 frames a second).
    fake_->write_register(0x138, 2000); // the fake camera's frame period in microseconds
    // Must be in force before the grab, since StartCounting takes the start of the rate window
    // from this clock and Count measures against it.
    platform::clock::VirtualClockScope clock(1000, std::chrono::milliseconds(500));
    VZStreamGEV stream(false, true, true, false);
    ASSERT_EQ(camera_.AddStream(&stream), 0);
    ASSERT_EQ(camera_.SetFeatureEnum("AcquisitionMode", "Continuous"), 0);
    ASSERT_EQ(camera_.Grab(), 0);
    VZBuffer buffer;
    const auto streamFrames = [&](int frames, std::size_t size) {
        int got = 0;
        // Frames of another size, such as old ones still queued after the change, are read but
        // neither counted nor given any virtual time. The limit on tries keeps a silent camera
        // from looping forever.
        for (int tries = 0; got < frames && tries < frames * 50; ++tries)
            if (stream.GetNextBuffer(&buffer) == 0 && buffer.GetRawSize() == size) {
                ++got;
                // At 20 ms a frame, 50 frames fill the 1000 ms window that Count uses.
                clock.advance(20);
            }
        return got;
    };
    // Megabits per second at 50 frames a second: 512 by 64 bytes give about 13.1, and 320 by 64
    // bytes about 8.2.
    const auto mbps = [](double bytes) { return bytes * 8.0 * 50.0 / 1e6; };
    ASSERT_EQ(streamFrames(150, 512 * 64), 150);
    EXPECT_NEAR(stream.GetStreamStatistics().megabitsPerSecond, mbps(512 * 64),
                0.1 * mbps(512 * 64));
    fake_->set_frame_size(320, 64);
    // 75 frames are 1.5 virtual seconds. The first window to close may still hold large frames,
    // but a second one made of small frames closes within that time.
    ASSERT_EQ(streamFrames(75, 320 * 64), 75);
    const StreamStatistics after = stream.GetStreamStatistics();
    // An average over the 225 frames would be near 11.5, well outside the ten percent allowed
    // around 8.2, so only a rate taken from the latest window passes.
    EXPECT_NEAR(after.megabitsPerSecond, mbps(320 * 64), 0.1 * mbps(320 * 64));
    EXPECT_NEAR(after.framesPerSecond, 50.0, 5.0);
    ASSERT_EQ(camera_.Freeze(), 0);
}

TEST_F(CameraLib, Usb3DevicesConnectAndStream) {
    sim::enable_simulated_usb3(1);
    VZDiscovery discovery;
    ASSERT_EQ(discovery.DiscoverCameras(false), 0);
    VZCameraInfo* info = nullptr;
    // Index 0 is the fake GigE Vision camera, which is listed first.
    ASSERT_EQ(discovery.GetCameraInfo(info, 1), 0);
    ASSERT_EQ(info->GetProtocol(), CAMERA_U3V);
    ASSERT_EQ(camera_.Connect(*info), 0);
    // A stream made for the other protocol is refused with kProtocolNotSupported, and the camera
    // can still take the right one afterwards.
    VZStreamGEV wrong(false, false, false, false);
    EXPECT_EQ(camera_.AddStream(&wrong).GetResultCode(), 0x80000000u);
    VZStreamU3V stream;
    ASSERT_EQ(camera_.AddStream(&stream), 0);
    ASSERT_EQ(camera_.Grab(), 0);
    VZBuffer buffer;
    int frames = 0;
    for (int i = 0; i < 20 && frames < 2; ++i)
        if (stream.GetNextBuffer(&buffer) == 0 && buffer.GetRawData() != nullptr)
            ++frames;
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(camera_.Freeze(), 0);
    // The channel record belongs to GigE Vision cameras.
    VZCameraDLL::vzcamera_channel_t channel{};
    EXPECT_NE(camera_.GetChannelParameter(channel), 0);
    // Disconnects while the simulated device is still enabled; leaving this to TearDown would come
    // after the switch below.
    camera_.Disconnect();
    sim::enable_simulated_usb3(0);
}

TEST_F(CameraLib, AStreamThatGoesIsNoLongerTheCamerasStream) {
    connect();
    {
        // Leaving this block runs the destructor, which calls RemoveStream. Otherwise the camera
        // would keep a pointer to a stream that no longer exists.
        VZStreamGEV stream(false, false, false, false);
        ASSERT_EQ(camera_.AddStream(&stream), 0);
    }
    // Reports kNotConnected for want of a stream, although the camera itself is still connected,
    // as the Disconnect below shows.
    EXPECT_EQ(camera_.Grab().GetResultCode(), 0x80100000u);
    EXPECT_EQ(camera_.Disconnect(), 0);
}

TEST_F(CameraLib, ConfigurationAndDescriptionFiles) {
    connect();
    const auto config = dir_ / "camera.cfg";
    const auto xml = dir_ / "camera.xml";
    ASSERT_EQ(camera_.SaveCurrentConfigToFile(config.c_str()), 0);
    // Loads the settings that were just saved, so the file written must be one the library itself
    // accepts.
    EXPECT_EQ(camera_.LoadConfigFromFile(config.c_str()), 0);
    ASSERT_EQ(camera_.GetXMLFile(xml.c_str()), 0);
    EXPECT_GT(std::filesystem::file_size(xml), 1000u);
}

TEST(CameraLibResults, TextsAndDescriptionsComeFromTheFlatTables) {
    char name[64], text[160];
    VZGetErrorString(0x80790000u, name, text);
    EXPECT_STREQ(name, "ERROR_CONNECTION_FAILURE");
    // Must equal the description and not the name, both of which the flat call fills.
    EXPECT_EQ(VZResult(0x80790000u).GetDescription(), text);
    // The internal code is the low 16 bits, 0xC010 out of 0x8103C010. GetNextBuffer compares this
    // part to recognise incomplete frames.
    EXPECT_EQ(VZResult(0x8103C010u).GetInternalCode(), 0xC010u);
    EXPECT_TRUE(VZResult(0) == 0);
    // Twelve bits a pixel are one and a half bytes, hence the float result.
    EXPECT_FLOAT_EQ(GetPixelSizeBytes(vzPixelMono12Packed), 1.5f);
}

} // namespace
