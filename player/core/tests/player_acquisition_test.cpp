// Streaming, acquisition and link recovery of the player on the fake cameras.
#include "player_fixture.h"

#include "gigevision/frame_grabber.h"
#include "platform/clock.h"
#include "vazi/testing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tavrin;
using namespace tavrin_test;

namespace {

namespace sim = platform::gige::testing;

class PlayerAcquisition : public PlayerTest {
protected:
    // Waits (in real time: the link thread reopens over the network) until the device's link
    // callback posted `message` (`count` times in all).
    bool wait_posted(std::uint32_t message, std::size_t count = 1) {
        for (int i = 0; i < 4000; ++i) {
            if (controller_.count(message) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void enable_link_recovery() {
        ASSERT_TRUE(player_->GetCommunicationParameters()
                        ->SetBooleanValue("LinkRecoveryEnabled", true)
                        .IsOK());
        ASSERT_TRUE(player_->IsLinkRecoveryEnabled());
    }
    // The main window's part of a lost and returned link.
    void lose_and_regain_link() {
        const int stops = controller_.timer_stops;
        vazi::testing::simulate_link_loss(player_->GetDevice());
        ASSERT_TRUE(wait_posted(WM_LINK_LOST));
        player_->LinkDisconnected();
        EXPECT_FALSE(player_->IsStreamOpen());
        EXPECT_NE(player_->GetStreamObject(), nullptr);
        EXPECT_EQ(controller_.timer_stops, stops + 1);
        EXPECT_TRUE(player_->GetDeviceObject()->IsLinkDisconnected());
        ASSERT_TRUE(wait_posted(WM_LINK_RESTORED));
        player_->Recover();
    }
};

TEST_F(PlayerAcquisition, PlayWithoutPayloadSizeTakesTheDefaultBufferSize) {
    StartCamera(edited_xml(CameraXml::Kroval, "player-no-payload.xml",
                           {{"Name=\"PayloadSize\"", "Name=\"PayloadSizeAbsent\""},
                            {"<pFeature>PayloadSize</pFeature>", ""}}));
    MakePlayer();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    ASSERT_EQ(player_->GetDevice()->GetPayloadSize(), 0);
    player_->GetBufferOptions().SetDefaultBufferSize(300000);
    player_->Play();
    EXPECT_EQ(player_->GetStreamObject()->GetPipeline()->GetBufferSize(), 300000u);
    EXPECT_TRUE(player_->GetDeviceObject()->IsAcquisitionLocked());
    player_->StopIfApplicable();
    EXPECT_EQ(player_->GetDeviceObject()->GetAcquisitionState(), 0);
}

TEST_F(PlayerAcquisition, ControllerRoleOnlyAcquires) {
    StartCamera(CameraXml::Kroval);
    MakePlayer();
    player_->GetSetup().SetRole(RoleCtrl);
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    player_->Play();
    EXPECT_EQ(player_->GetStreamObject(), nullptr);
    EXPECT_TRUE(player_->GetDeviceObject()->IsAcquisitionLocked());
    EXPECT_EQ(controller_.timer_starts, 0);
    player_->ForceStop();
    EXPECT_EQ(player_->GetDeviceObject()->GetAcquisitionState(), 0);
    // Streaming needs a stream.
    player_->StartStreaming();
    EXPECT_EQ(controller_.timer_starts, 0);
}

TEST_F(PlayerAcquisition, GigEVisionLinkReturnReopensTheStreamInPlace) {
    platform::clock::VirtualClockScope virtual_time;
    StartCamera(CameraXml::Kroval);
    for (bool acquiring : {false, true}) {
        SCOPED_TRACE(acquiring);
        MakePlayer();
        controller_.take();
        ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
        enable_link_recovery();
        if (acquiring)
            player_->Play();
        Stream* stream = player_->GetStreamObject();
        lose_and_regain_link();
        EXPECT_EQ(player_->GetStreamObject(), stream);
        EXPECT_TRUE(player_->IsStreaming());
        EXPECT_FALSE(player_->GetDeviceObject()->IsLinkDisconnected());
        // A stopped acquisition stays stopped.
        EXPECT_EQ(player_->GetDeviceObject()->IsAcquisitionLocked(), acquiring);
        EXPECT_EQ(camera_->read_register(0xd18), 0x7f000001u);
    }
}

TEST_F(PlayerAcquisition, AFailedReopenKeepsTheLinkLost) {
    platform::clock::VirtualClockScope virtual_time;
    StartCamera(CameraXml::Kroval);
    MakePlayer();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    enable_link_recovery();
    HeldPort held;
    // The stream can no longer receive where the setup now says.
    player_->GetSetup().SetDestination(DestinationUnicastSpecific);
    player_->GetSetup().SetSpecificPort(held.port());
    lose_and_regain_link();
    EXPECT_FALSE(player_->IsStreamOpen());
    EXPECT_TRUE(player_->GetDeviceObject()->IsLinkDisconnected());
    EXPECT_TRUE(player_->Disconnect().IsOK());
    EXPECT_TRUE(idle());
}

// Frames the stream has received; waits (in real time: the simulated camera's frames come at
// its own rate) until it has more than `after`.
std::int64_t frames_after(Stream& stream, std::int64_t after) {
    std::int64_t blocks = 0;
    for (int i = 0; i < 2000 && blocks <= after; ++i) {
        stream.GetParameters()->GetIntegerValue("BlockCount", blocks);
        if (blocks <= after)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return blocks;
}

// The stream's counts of one Play: every block the stream was sent is delivered (whole or
// incomplete), missing from the block IDs or dropped for want of a buffer.
struct PlayCounts {
    std::int64_t blocks = 0, incomplete = 0, missing = 0, dropped = 0, errors = 0;
    std::int64_t all() const { return blocks + incomplete + missing + dropped; }
};
PlayCounts counts(Stream& stream) {
    PlayCounts c;
    PvGenParameterArray* p = stream.GetParameters();
    p->GetIntegerValue("BlockCount", c.blocks);
    p->GetIntegerValue("BlocksDropped", c.incomplete);
    p->GetIntegerValue("BlockIDsMissing", c.missing);
    p->GetIntegerValue("PipelineBlocksDropped", c.dropped);
    p->GetIntegerValue("ErrorCount", c.errors);
    return c;
}

// The player's display, which the test can hold in its showing of a buffer: while it holds,
// the display thread keeps the pipeline's one buffer.
class HeldDisplay : public DisplaySink {
public:
    PvBufferConverter& GetConverter() override { return converter_; }
    PvResult Display(const PvBuffer&, bool) override {
        std::unique_lock lock(mutex_);
        ++shown_;
        holding_ = hold_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !hold_; });
        holding_ = false;
        return {};
    }
    PvBuffer* GetInternalBuffer() override { return nullptr; }
    void SetTextOverlay(const PvString&) override {}

    // Until `n` more images than `after` were shown (real time: the camera sends at its own
    // rate); the count.
    int WaitShown(int after, int n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return shown_ >= after + n; });
        return shown_;
    }
    int Shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    // Holds the next image shown until Release; true once the display holds it.
    bool Hold() {
        std::unique_lock lock(mutex_);
        hold_ = true;
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return holding_; });
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            hold_ = false;
        }
        changed_.notify_all();
    }

private:
    PvBufferConverter converter_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int shown_ = 0;
    bool hold_ = false, holding_ = false;
};

// One pipeline buffer: the display keeps a copy of what it shows, so that the buffer goes on
// streaming, and the blocks lost for want of it count in the Play they were lost in, also the
// last of a Play, which no later block tells of. The display holds the buffer while the camera
// sends and then stops; the camera's packets go through a link that counts the blocks it
// passes on. Waits in real time (the camera sends at its own rate), each for what it checks.
TEST_F(PlayerAcquisition, OneBufferStreamsAndItsLossesCountInTheirPlay) {
    StartCamera(CameraXml::Kroval);
    // A frame each 10 ms ("AcquisitionFramePeriod").
    camera_->write_register(0x138, 10000);
    HeldDisplay display;
    player_ = std::make_unique<Player>(&controller_, &display, &kroval_box_, &tessoval_box_);
    // The player goes before its display, and a display that holds lets go first, however the
    // test ends.
    struct Ending {
        HeldDisplay& display;
        std::unique_ptr<Player>& player;
        ~Ending() {
            display.Release();
            player.reset();
        }
    } ending{display, player_};
    player_->GetBufferOptions().SetBufferCount(1);
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    Stream& stream = *player_->GetStreamObject();
    ASSERT_EQ(stream.GetPipeline()->GetBufferCount(), 1u);
    sim::LossyStreamLink link(*camera_, {}, {});
    ASSERT_TRUE(link.ok());
    // Until the stream's counts add up to what the link passed on since `before`.
    auto counted = [&](unsigned before, PlayCounts& c) {
        std::int64_t sent = 0;
        for (int i = 0; i < 2000; ++i) {
            c = counts(stream);
            sent = link.blocks_passed() - before;
            if (c.all() == sent)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << c.all() << " blocks counted of " << sent << " sent: " << c.blocks
                      << " whole, " << c.incomplete << " incomplete, " << c.missing << " missing, "
                      << c.dropped << " dropped";
        return false;
    };
    for (int play = 0; play < 2; ++play) {
        SCOPED_TRACE(play);
        const unsigned sent_before = link.blocks_passed();
        player_->Play();
        // Images keep coming through the one buffer.
        const int shown = display.Shown();
        EXPECT_GE(display.WaitShown(shown, 5), shown + 5);
        ASSERT_TRUE(display.Hold());
        // The camera sends on while the display holds the buffer, then stops.
        const unsigned held_at = link.blocks_passed();
        for (int i = 0; i < 2000 && link.blocks_passed() < held_at + 5; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(link.blocks_passed(), held_at + 5);
        player_->StopIfApplicable();
        PlayCounts c;
        EXPECT_TRUE(counted(sent_before, c)) << "while the buffer is held";
        EXPECT_GE(c.dropped, 4);
        EXPECT_EQ(c.missing, 0);
        EXPECT_EQ(c.errors, c.incomplete + c.missing + c.dropped);
        display.Release();
        EXPECT_TRUE(counted(sent_before, c)) << "once the buffer is back";
        EXPECT_EQ(c.missing, 0);
    }
}

TEST_F(PlayerAcquisition, Usb3StreamsOnEachChannelAndReopensOnItAfterTheLinkReturns) {
    sim::enable_simulated_usb3(1);
    ASSERT_TRUE(system_.FindDevice("VZSIM-U3V-1", &info_).IsOK());
    ASSERT_EQ(info_->GetType(), PvDeviceTypeU3V);
    for (std::uint16_t channel : {0, 1}) {
        SCOPED_TRACE(channel);
        platform::clock::VirtualClockScope virtual_time;
        MakePlayer();
        controller_.take(); // the link messages of the round before
        player_->GetSetup().SetDefaultChannel(channel);
        ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
        EXPECT_EQ(player_->GetDeviceGUID(), "VZSIM-U3V-1");
        EXPECT_EQ(player_->GetIPAddress(), "N/A");
        ASSERT_TRUE(player_->IsStreaming());
        Stream* stream = player_->GetStreamObject();
        EXPECT_EQ(stream->GetChannel(), channel);
        const std::int64_t received = frames_after(*stream, 0);
        EXPECT_GT(received, 0);
        // Each channel numbers its own blocks.
        std::int64_t missing = -1;
        ASSERT_TRUE(stream->GetParameters()->GetIntegerValue("BlockIDsMissing", missing).IsOK());
        EXPECT_EQ(missing, 0);
        enable_link_recovery();
        lose_and_regain_link();
        EXPECT_EQ(player_->GetStreamObject(), stream);
        EXPECT_TRUE(player_->IsStreaming());
        EXPECT_EQ(stream->GetChannel(), channel);
        EXPECT_FALSE(player_->GetDeviceObject()->IsLinkDisconnected());
        EXPECT_TRUE(player_->GetDeviceObject()->IsAcquisitionLocked());
        // The reopened stream counts afresh.
        EXPECT_GT(frames_after(*stream, 0), 0);
        EXPECT_TRUE(player_->Disconnect().IsOK());
        EXPECT_TRUE(idle());
    }
}

TEST_F(PlayerAcquisition, Usb3ChannelTheDeviceLacksIsRefusedWithTheReason) {
    sim::enable_simulated_usb3(1);
    ASSERT_TRUE(system_.FindDevice("VZSIM-U3V-1", &info_).IsOK());
    MakePlayer();
    player_->GetSetup().SetDefaultChannel(2);
    const PvResult result = player_->Connect(info_, nullptr);
    EXPECT_EQ(result.GetCode(), PvResult::Code::NOT_FOUND);
    EXPECT_NE(result.GetDescription().str().find("no stream channel 2 (it has 2)"),
              std::string::npos)
        << result.GetDescription().str();
    EXPECT_TRUE(idle());
}

TEST_F(PlayerAcquisition, WithoutSourceSelectorTheFirstCameraBridgeIsDriven) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    ASSERT_TRUE(sim::add_loopback_address("127.0.0.32"));
    simulators::gigevision::FrameGrabberOptions options;
    options.address = "127.0.0.32";
    simulators::gigevision::FrameGrabber grabber(options);
    ASSERT_TRUE(grabber.running());
    grabber.set_script({{"GENCP", "OK"}, {"ACQSTART", "OK"}, {"ACQSTOP", "OK"}});
    system_.SetDetectionTimeout(200);
    ASSERT_TRUE(system_.FindDevice("127.0.0.32", &info_).IsOK());
    MakePlayer();
    player_->GetSetup().SetRole(RoleCtrl);
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    ASSERT_EQ(player_->GetDeviceObject()->GetSourceSelectorValue(), -1);
    EXPECT_EQ(player_->GetCameraBridge(), nullptr); // not connected yet
    PvCameraBridgeManagerWnd* manager = player_->GetCameraBridgeManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_GE(manager->GetBridgeCount(), 1u);
    ASSERT_TRUE(manager->GetBridge(0)->ConnectGenCP(PvString()).IsOK());
    EXPECT_EQ(player_->GetCameraBridge(), manager->GetBridge(0));
    player_->Play();
    player_->StopIfApplicable();
    const auto received = grabber.received();
    EXPECT_NE(std::find(received.begin(), received.end(), "ACQSTART"), received.end());
    EXPECT_NE(std::find(received.begin(), received.end(), "ACQSTOP"), received.end());
    player_.reset();
}

} // namespace
