// Devices on the fake camera: latches and messages, codec consistency, unconditional streaming,
// packet sizes, destinations, sources, the event text and the parameter-update lines.
#include "camera_fixture.h"

#include "gigevision/events.h"
#include "platform/clock.h"
#include "tavrin/stream.h"
#include "vazi/binary_format.h"
#include "vazi/testing.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tavrin;
using namespace tavrin_test;

namespace {

// The registers of the stream channels lie 0x40 apart, so channel 1's packet size is at 0xd44.
// Reading it directly avoids moving the channel selector.
constexpr std::uint32_t kChannel1PacketSize = 0xd04 + 0x40;
// Read from the fake camera's memory, this shows what really arrived there, independent of the
// player's parameter cache.
constexpr std::uint32_t kChannel0Destination = 0xd18;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class DeviceTest : public CameraTest {};

// Runs on the variant without sources. A mode change sends one message and then stays silent until
// the latches are cleared, however many changes follow.
TEST_F(DeviceTest, WithoutSourceSelectorTheModeMessageIsLatched) {
    StartCamera(CameraXml::Kroval);
    Connect();
    EXPECT_FALSE(device_->HasSourceSelector());
    EXPECT_EQ(device_->GetSource(), -1);
    EXPECT_TRUE(device_->GetSources().empty());
    // Drops the messages from connecting, so the comparison below sees those of the mode changes
    // alone.
    controller_.take();
    ASSERT_TRUE(params()->SetEnumValue("AcquisitionMode", PvString("SingleFrame")).IsOK());
    ASSERT_TRUE(params()->SetEnumValue("AcquisitionMode", PvString("Continuous")).IsOK());
    // Two writes, one message: the second change falls on the latch. It is delivered ('D'),
    // neither posted nor sent.
    EXPECT_EQ(controller_.take(), (std::vector<Message>{{WM_REFRESH_ACQ_MODE, 1, 0, 'D'}}));
    // Clearing the latch is what lets the MultiFrame write below produce a message again.
    device_->ClearNotificationLatches();
    ASSERT_TRUE(params()->SetEnumValue("AcquisitionMode", PvString("MultiFrame")).IsOK());
    EXPECT_EQ(controller_.take(), (std::vector<Message>{{WM_REFRESH_ACQ_MODE, 1, 0, 'D'}}));

    std::vector<SourceEntry> modes;
    bool writable = false;
    device_->GetAcquisitionModes(modes, writable);
    ASSERT_EQ(modes.size(), 3u);
    SourceEntry current;
    ASSERT_TRUE(device_->GetCurrentAcquisitionMode(current, writable));
    EXPECT_EQ(current.name, "MultiFrame");
    EXPECT_TRUE(writable);

    // Acquisition state, controls and the state message.
    bool controls[4];
    // Idle, the first control is enabled and the second is not; after the start they swap.
    device_->GetAcquisitionControls(controls);
    EXPECT_TRUE(controls[0]);
    EXPECT_FALSE(controls[1]);
    ASSERT_TRUE(device_->StartAcquisition().IsOK());
    EXPECT_TRUE(device_->IsAcquisitionLocked());
    device_->GetAcquisitionControls(controls);
    EXPECT_FALSE(controls[0]);
    EXPECT_TRUE(controls[1]);
    EXPECT_FALSE(controls[2]);
    ASSERT_TRUE(device_->StopAcquisitionIfApplicable().IsOK());
    // The state is 0 when stopped, 1 while acquiring and -1 once disconnected, as the checks in
    // this file show.
    EXPECT_EQ(device_->GetAcquisitionState(), 0);
    // Start and stop each report a state, hence at least two. More are accepted.
    EXPECT_GE(controller_.count(WM_DEVICE_STATE), 2u);

    EXPECT_TRUE(device_->Disconnect().IsOK());
    EXPECT_EQ(device_->GetAcquisitionState(), -1);
    // A second disconnect is harmless but not OK: it returns code 23, as does a disconnect after a
    // lost link.
    EXPECT_EQ(device_->Disconnect().GetCode(), 23u);
}

TEST_F(DeviceTest, CodecSwitchKeepsTheCameraConsistent) {
    StartCamera(CameraXml::Full, "VZ-Sim");
    Connect();
    player_.has_kroval = true;
    player_.has_tessoval = true;
    // The two widths differ on purpose: a Width of 530 later on can only come from copying
    // WidthInterface.
    ASSERT_TRUE(params()->SetIntegerValue("WidthInterface", 530).IsOK());
    ASSERT_TRUE(params()->SetIntegerValue("Width", 64).IsOK());
    ASSERT_TRUE(params()->SetEnumValue("PixelFormat", PvString("Mono10")).IsOK());

    // No "KR7" in the model name: Kroval leaves Width alone, but still turns Mono10 into Mono8.
    ASSERT_TRUE(params()->SetBooleanValue("Kroval_Enable", true).IsOK());
    EXPECT_EQ(integer("Width"), 64);
    PvString format;
    params()->GetEnumValue("PixelFormat", format);
    EXPECT_EQ(format, "Mono8");
    EXPECT_TRUE(player_.kroval_box.checked);
    // Switching the codec off has to reach the check box as well, not just switching it on.
    ASSERT_TRUE(params()->SetBooleanValue("Kroval_Enable", false).IsOK());
    EXPECT_FALSE(player_.kroval_box.checked);

    // Tessoval copies the width whatever the model; a Bayer 8-bit format stays.
    ASSERT_TRUE(params()->SetEnumValue("PixelFormat", PvString("BayerRG8")).IsOK());
    ASSERT_TRUE(params()->SetBooleanValue("Tessoval_Enable", true).IsOK());
    EXPECT_EQ(integer("Width"), 530);
    params()->GetEnumValue("PixelFormat", format);
    EXPECT_EQ(format, "BayerRG8");
    EXPECT_TRUE(player_.tessoval_box.checked);

    // A disabled check box is left alone.
    player_.kroval_box.enabled = false;
    // The count of SetCheck calls is compared, because checked alone would not reveal a call that
    // sets the same value again.
    const int changes = player_.kroval_box.changes;
    ASSERT_TRUE(params()->SetBooleanValue("Kroval_Enable", true).IsOK());
    EXPECT_EQ(player_.kroval_box.changes, changes);
}

// Counterpart to the codec test: with "KR7" in the model name, Kroval does copy the width.
TEST_F(DeviceTest, Kr7ModelCopiesTheInterfaceWidth) {
    StartCamera(CameraXml::Full, "KR7-Sim");
    Connect();
    player_.has_kroval = true;
    ASSERT_TRUE(params()->SetIntegerValue("WidthInterface", 530).IsOK());
    ASSERT_TRUE(params()->SetIntegerValue("Width", 64).IsOK());
    ASSERT_TRUE(params()->SetIntegerValue("Window_W", 1024).IsOK());
    // The three values tell the outcomes apart: 64 would mean no copy, 1024 a copy of Window_W
    // itself, and 530 is WidthInterface.
    EXPECT_EQ(integer("Width"), 530);
}

TEST_F(DeviceTest, UnconditionalStreaming) {
    StartCamera(CameraXml::Full);
    camera_->write_register(0x1418, 1);          // GevSCCFGUnconditionalStreaming
    camera_->write_register(0x141c, 0x7f000001); // GevSCDA
    Connect();
    EXPECT_TRUE(device_->IsUnconditionalStreaming());
    // No packet-size negotiation.
    EXPECT_TRUE(progress_.warnings.empty());
    EXPECT_EQ(std::count(progress_.statuses.begin(), progress_.statuses.end(),
                         "Negotiating packet size..."),
              0);
    ASSERT_TRUE(device_->StartAcquisition().IsOK());
    // Reports success while leaving the acquisition running, because an unconditionally streaming
    // camera is not stopped as a matter of course. Only ForceStopAcquisition brings the state to
    // 0.
    EXPECT_TRUE(device_->StopAcquisitionIfApplicable().IsOK());
    EXPECT_EQ(device_->GetAcquisitionState(), 1); // not stopped
    EXPECT_TRUE(device_->ForceStopAcquisition().IsOK());
    EXPECT_EQ(device_->GetAcquisitionState(), 0);
    // The destination itself is not written; the transport parameters are locked instead.
    auto* gev = static_cast<DeviceGEV*>(device_.get());
    // Unlocked first, so that the 1 read below proves that SetStreamDestination did the locking.
    params()->SetIntegerValue("TLParamsLocked", 0);
    EXPECT_TRUE(gev->SetStreamDestination("239.192.1.1", 1042, 0).IsOK());
    EXPECT_EQ(integer("TLParamsLocked"), 1);
    EXPECT_EQ(camera_->read_register(kChannel0Destination), 0u);
}

TEST_F(DeviceTest, PacketSizeReachesEveryChannel) {
    StartCamera(CameraXml::Full);
    camera_->write_register(0x1420, 2); // GevStreamChannelCount
    // Stops short of CompleteConnect, which leaves the negotiation to be run by hand with the
    // settings below.
    Connect(tavrin::Setup(), false);
    auto* gev = static_cast<DeviceGEV*>(device_.get());
    // With automatic negotiation off, the default size of 1400 is applied as it is, and the user
    // gets a warning instead of a test of the network.
    device_->GetCommunicationParameters()->SetBooleanValue("AutoNegotiation", false);
    device_->GetCommunicationParameters()->SetIntegerValue("DefaultPacketSize", 1400);
    // Connecting may have left warnings; cleared here, the single one counted below belongs to
    // this call.
    progress_.warnings.clear();
    ASSERT_TRUE(gev->NegotiatePacketSize(&progress_).IsOK());
    ASSERT_EQ(progress_.warnings.size(), 1u);
    EXPECT_EQ(progress_.warnings[0],
              "A packet of size of 1400 bytes was configured for streaming. You may experience "
              "issues if your system configuration cannot support this packet size.");
    EXPECT_EQ(integer("GevSCPSPacketSize"), 1400);
    // The size takes the low 16 bits of the register, so the mask removes whatever the upper half
    // holds. Channel 1 is checked here because the feature above shows just the selected channel.
    EXPECT_EQ(camera_->read_register(kChannel1PacketSize) & 0xFFFF, 1400u);
}

TEST_F(DeviceTest, DestinationsAndSources) {
    StartCamera(CameraXml::Full);
    // Set before Connect, which reads the sources and the stream channel of the current one.
    camera_->write_register(0x1410, 1); // SourceStreamChannel
    tavrin::Setup setup;
    Connect(setup);
    EXPECT_TRUE(device_->HasSourceSelector());
    const auto& sources = device_->GetSources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].name, "Source0");
    EXPECT_TRUE(sources[0].current);
    EXPECT_EQ(device_->GetSource(), 0);
    EXPECT_EQ(device_->GetSourceStreamChannel(), 1);

    // Without a stream the unicast modes set nothing; multicast sends to the group.
    auto* gev = static_cast<DeviceGEV*>(device_.get());
    // A null stream gives no local address or port to send to, so unicast succeeds without
    // touching the register.
    EXPECT_TRUE(gev->ApplyStreamDestination(setup, nullptr, 0).IsOK());
    EXPECT_EQ(camera_->read_register(kChannel0Destination), 0u);
    setup.SetDestination(DestinationMulticast);
    EXPECT_TRUE(gev->ApplyStreamDestination(setup, nullptr, 0).IsOK());
    EXPECT_EQ(camera_->read_register(kChannel0Destination), 0xEFC00101u);
    setup.SetRole(RoleData); // no control: nothing sent
    setup.SetMulticastIP("239.1.1.1");
    EXPECT_TRUE(gev->ApplyStreamDestination(setup, nullptr, 0).IsOK());
    // Had the new group been sent, the register would hold 0xEF010101.
    EXPECT_EQ(camera_->read_register(kChannel0Destination), 0xEFC00101u);

    // Switching the source moves the stream channel selector.
    EXPECT_TRUE(device_->ChangeSource(1));
    EXPECT_EQ(device_->GetSourceSelectorValue(), 1);
    EXPECT_EQ(integer("GevStreamChannelSelector"), 1);
    camera_->write_register(0x1424, 0x0A000105);
    EXPECT_EQ(device_->GetAddress(), "10.0.1.5");
}

// The acquisition-state manager selects the source (an enumeration write whose sinks reach the
// device) under the device's lock, while another thread's feature write runs the device's sink,
// which takes that lock: neither may wait on the other.
TEST_F(DeviceTest, SourceSelectionWhileAParameterChangeIsHandled) {
    StartCamera(CameraXml::Full);
    Connect();
    ASSERT_TRUE(device_->HasSourceSelector());
    // Each round starts and stops once while the main thread writes three modes, so 16 acquisition
    // calls meet 24 writes. A deadlock shows as a hang, not as a failed check.
    constexpr int kRounds = 8;
    // Each counter adds 1 per successful call, so a single failure on either thread leaves its
    // total short.
    std::atomic<int> started{0}, stopped{0}, written{0};
    std::thread acquisition([&] {
        for (int i = 0; i < kRounds; ++i) {
            started += device_->StartAcquisition().IsOK();
            stopped += device_->ForceStopAcquisition().IsOK();
        }
    });
    const char* modes[] = {"SingleFrame", "Continuous", "MultiFrame"};
    // Cycling through the modes makes each write a real change rather than a repeat of the current
    // value.
    for (int i = 0; i < 3 * kRounds; ++i)
        written += params()->SetEnumValue("AcquisitionMode", PvString(modes[i % 3])).IsOK();
    // Joined before the checks, so the counters and the final device state are settled.
    acquisition.join();
    EXPECT_EQ(started, kRounds);
    EXPECT_EQ(stopped, kRounds);
    EXPECT_EQ(written, 3 * kRounds);
    EXPECT_EQ(device_->GetAcquisitionState(), 0);
    EXPECT_EQ(device_->GetSourceSelectorValue(), 0);
    // All 24 changes fall under one latch that nobody clears here, so one message remains.
    EXPECT_EQ(controller_.count(WM_REFRESH_ACQ_MODE), 1u); // latched until cleared
}

// Connects by hand because the fixture's Connect keeps the channel to itself, and here the value
// handed back is the point.
TEST_F(DeviceTest, SourceChannelReadAtConnect) {
    StartCamera(CameraXml::Full);
    camera_->write_register(0x1410, 3);
    device_.reset(Device::Create(info_, &controller_, &log_));
    std::uint16_t channel = 0;
    ASSERT_TRUE(device_->Connect(&progress_, tavrin::Setup(), info_, channel, PvString()).IsOK());
    // Passed in as 0 and replaced with 3 from the camera's register.
    EXPECT_EQ(channel, 3);
}

TEST_F(DeviceTest, EventTextWithItsDump) {
    StartCamera(CameraXml::Full);
    Connect();
    const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    camera_->write_memory(0x1440, bytes, sizeof bytes);
    std::vector<PvGenParameter*> data = {params()->Get("EventTestDataLength"),
                                         params()->Get("EventTestData")};
    // The register holds 16 bytes, but a length of 4 limits the dump to the first four.
    camera_->write_register(0x1430, 4);
    // Called directly with a hand-made parameter list, which makes the exact text predictable
    // without sending an event.
    std::string text = Device::FormatGenICamEvent(0x9001, 1, 0x1234, &data);
    EXPECT_EQ(text, "Event ID: 0x9001 Channel: 0x1 Timestamp: 0x1234\r\n                "
                    "EventTestDataLength: 4\r\n                EventTestData: \r\n" +
                        PvBinaryFormat::Format(bytes, 4, PvString(std::string(20, ' '))).str());
    // A length past the register dumps the register only.
    camera_->write_register(0x1430, 4096);
    text = Device::FormatGenICamEvent(0x9001, 1, 0x1234, &data);
    EXPECT_NE(text.find(PvBinaryFormat::Format(bytes, 16, PvString(std::string(20, ' '))).str()),
              std::string::npos);
    // A row starting at offset 0x10 would hold byte 17, so its absence shows that the dump ended
    // with the register.
    EXPECT_EQ(text.find("0010: "), std::string::npos);

    // Logged only while messaging-channel events are on.
    log_.TakeLines();
    // A null parameter list is allowed and produces the first line of the text with no values
    // after it.
    device_->OnGenICamEvent(1, 0, 0, nullptr);
    EXPECT_TRUE(log_.TakeLines().empty());
    log_.eventsEnabled = true;
    device_->OnGenICamEvent(1, 0, 0, nullptr);
    const auto lines = log_.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("    Event ID: 0x1 Channel: 0x0 Timestamp: 0x0"), std::string::npos);
}

// Registered after the player's device: once it has seen an event, so has the device.
struct EventArrival : PvDeviceEventSink {
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t count = 0;
    void OnEventGenICam(PvDevice*, std::uint16_t, std::uint64_t, std::uint64_t,
                        PvGenParameterList*) override {
        // The count changes under the mutex, so a waiting test cannot miss an event between its
        // check and its sleep.
        std::lock_guard lock(mutex);
        ++count;
        arrived.notify_all();
    }
    // n counts from the registration, not from the previous wait: after wait(2), the next event is
    // wait(3). Events that came earlier satisfy it at once, and after five seconds it gives up
    // with false.
    bool wait(std::size_t n) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5), [&] { return count >= n; });
    }
};

TEST_F(DeviceTest, CameraEventsReachTheLog) {
    StartCamera(CameraXml::Kroval);
    Connect();
    EventArrival arrival;
    // Has to follow Connect, since the order of registration is what the waits below rely on.
    ASSERT_TRUE(device_->GetDevice()->RegisterEventSink(&arrival).IsOK());
    log_.eventsEnabled = true;
    log_.TakeLines();
    namespace gv = simulators::gigevision;
    // 21 bytes, matching the EventDataLength in the expected text; more than 16, so the dump needs
    // a second row.
    const std::vector<std::uint8_t> bytes = {0xDE, 0xAD, 0xBE, 0xEF, 1,  2,  3,  4,  5,  6, 7,
                                             8,    9,    10,   11,   12, 13, 14, 15, 16, 17};
    ASSERT_TRUE(gv::SendEvent(*camera_, "127.0.0.1", {0x9002, 1, 8, 0x1234, true, bytes}));
    // An event without data, with a timestamp wider than 32 bits, which must come through uncut.
    ASSERT_TRUE(gv::SendEvent(*camera_, "127.0.0.1", {0x9001, 0xFFFF, 9, 0xABCDEF0123, false, {}}));
    // Events arrive on another thread; the log may be read only once both have been handled.
    ASSERT_TRUE(arrival.wait(2));
    const auto lines = log_.TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string indent = "\r\n" + std::string(16, ' ');
    // Cuts off the prefix of the log line, which varies from run to run, by skipping past the
    // first four spaces.
    auto text = [](const std::string& line) { return line.substr(line.find("    ") + 4); };
    // The parameters show decimal values while the first line shows hexadecimal ones: 0x9002 is
    // 36866 and 0x1234 is 4660.
    EXPECT_EQ(text(lines[0]),
              "Event ID: 0x9002 Channel: 0x1 Timestamp: 0x1234" + indent + "EventID: 36866" +
                  indent + "EventChannel: 1" + indent + "EventBlockID: 8" + indent +
                  "EventTimestamp: 4660" + indent + "EventDataLength: 21" + indent +
                  "EventData: \r\n" +
                  PvBinaryFormat::Format(bytes.data(), bytes.size(), PvString(std::string(20, ' ')))
                      .str());
    EXPECT_EQ(text(lines[1]), "Event ID: 0x9001 Channel: 0xFFFF Timestamp: 0xABCDEF0123");

    // Off: nothing logged.
    log_.eventsEnabled = false;
    ASSERT_TRUE(gv::SendEvent(*camera_, "127.0.0.1", {0x9003, 0, 1, 1, false, {}}));
    // Waiting for the third arrival shows that the event was handled and not logged, rather than
    // still on its way.
    ASSERT_TRUE(arrival.wait(3));
    EXPECT_TRUE(log_.TakeLines().empty());
    // The sink is a local object, so it must be unregistered before the test returns and destroys
    // it.
    ASSERT_TRUE(device_->GetDevice()->UnregisterEventSink(&arrival).IsOK());
}

TEST_F(DeviceTest, ParameterUpdateLines) {
    StartCamera(CameraXml::Full);
    Connect();
    // Attaching may log by itself, so the log is emptied between Attach and the update. The result
    // is the line without its prefix, or an empty string unless exactly one line was logged.
    auto report = [&](const char* name) {
        ParameterInfo info;
        info.Attach(params()->Get(name), &log_);
        log_.TakeLines();
        info.OnParameterUpdate(params()->Get(name));
        const auto lines = log_.TakeLines();
        return lines.size() == 1 ? lines[0].substr(lines[0].find("    ") + 4) : std::string();
    };
    // A parameter that cannot be read is still reported, with nothing after the colon; a register
    // is shown by a placeholder instead of its bytes.
    EXPECT_EQ(report("TestWriteOnly"), "TestWriteOnly: ");
    EXPECT_EQ(report("EventTestData"), "EventTestData: {Register}");
    log_.genicamEnabled = false;
    EXPECT_EQ(report("TestWriteOnly"), "");
    log_.genicamEnabled = true;

    // The connect handed the device's parameters to the log.
    EXPECT_GT(log_.GetParameterCount(), 10u);
    log_.TakeLines();
    ASSERT_TRUE(params()->SetIntegerValue("Window_W", 640).IsOK());
    auto lines = log_.TakeLines();
    ASSERT_FALSE(lines.empty());
    // Looks at the last line because one write may also update dependent parameters, which log
    // lines of their own.
    EXPECT_NE(lines.back().find("Window_W: 640"), std::string::npos);
    // Silences the parameter lines altogether, so a successful write leaves the log empty.
    log_.SetParameterLogging(false);
    ASSERT_TRUE(params()->SetIntegerValue("Window_W", 320).IsOK());
    EXPECT_TRUE(log_.TakeLines().empty());
    log_.SetParameterLogging(true);

    // After a lost link the disconnect still lets go of the device's parameters.
    vazi::testing::simulate_link_loss(device_->GetDevice());
    // The sink marks the loss before it posts the message.
    for (platform::clock::Deadline d(5000); controller_.count(WM_LINK_LOST) == 0 && !d.expired();)
        platform::clock::sleep_ms(1);
    // Checked after the message was seen, since the loss is noticed on another thread. The loop
    // polls for up to 5000 ms, and a timeout fails here.
    ASSERT_TRUE(device_->IsLinkDisconnected());
    EXPECT_EQ(controller_.count(WM_LINK_LOST), 1u);
    EXPECT_EQ(device_->Disconnect().GetCode(), 23u);
    // Although Disconnect returned 23, the log must no longer hold parameters of a device that is
    // about to be destroyed.
    EXPECT_EQ(log_.GetParameterCount(), 0u);
    device_.reset();
}

} // namespace
