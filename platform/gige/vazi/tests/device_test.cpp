// Devices against the fake camera: device classes, discovery, one connection, typed parameters,
// the layer's own parameters, update sinks, link loss and recovery, and USB3 devices.
#include "fixture.h"
#include "platform/clock.h"
#include "platform/gige/camera_process.h"
#include "platform/gige/silent_camera.h"
#include "vazi/testing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vazi_test;

namespace {

using Finding = FakeCameraTest;

TEST_F(Finding, TheDeviceModeGivesTheClass) {
    // The class is the three bits below the top one: (mode >> 28) & 7. So 0x9 gives 1, a receiver,
    // and 0xA gives 2, a transceiver, while 0x3 gives 3 with the top bit clear. 0xF gives 7, which
    // has no class, and counts as a transmitter.
    const struct {
        std::uint32_t mode;
        PvDeviceClass expected;
    } cases[] = {{0x80000000, PvDeviceClassTransmitter},
                 {0x90000000, PvDeviceClassReceiver},
                 {0xA0000000, PvDeviceClassTransceiver},
                 {0x30000000, PvDeviceClassPeripheral},
                 {0xF0000000, PvDeviceClassTransmitter}}; // a class outside the four
    for (const auto& c : cases) {
        camera_->write_register(0x0004, c.mode);
        // A new system in each pass, so the information comes from a discovery made after the
        // register was written.
        PvSystem system;
        const PvDeviceInfo* info = find(system);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetClass(), c.expected) << std::hex << c.mode;
    }
}

TEST_F(Finding, DiscoveryDescribesTheCameraOnItsInterface) {
    PvSystem system;
    system.SetDetectionTimeout(200);
    ASSERT_TRUE(system.Find().IsOK());
    const PvDeviceInfo* found = nullptr;
    const PvInterface* where = nullptr;
    // Keeps the last device met. The device count of one checked afterwards makes that the only
    // candidate.
    for (std::uint32_t i = 0; i < system.GetInterfaceCount(); ++i)
        for (std::uint32_t j = 0; j < system.GetInterface(i)->GetDeviceCount(); ++j) {
            found = system.GetInterface(i)->GetDeviceInfo(j);
            where = system.GetInterface(i);
        }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(system.GetDeviceCount(), 1u);
    EXPECT_EQ(where->GetName(), "lo");
    EXPECT_EQ(where->GetType(), PvInterfaceTypeNetworkAdapter);
    // The same object is expected, not just an equal one: a device points back to the interface
    // that lists it.
    EXPECT_EQ(found->GetInterface(), where);
    EXPECT_EQ(found->GetType(), PvDeviceTypeGEV);
    EXPECT_EQ(found->GetClass(), PvDeviceClassTransmitter);
    const auto* adapter = dynamic_cast<const PvNetworkAdapter*>(where);
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(adapter->IsDoziveDriverInstalled()); // tests run as root
    EXPECT_EQ(found->GetVendorName(), "Aravis");
    EXPECT_EQ(found->GetSerialNumber(), "VZSIM0001");
    const auto* gev = dynamic_cast<const PvDeviceInfoGEV*>(found);
    ASSERT_NE(gev, nullptr);
    EXPECT_EQ(gev->GetMACAddress(), kMacText);
    EXPECT_EQ(gev->GetIPAddress(), "127.0.0.1");
    EXPECT_EQ(found->GetConnectionID(), kMacText);

    // A copy outlives the system's list, which every find makes anew (so `found` is gone after
    // the next one).
    std::unique_ptr<PvDeviceInfo> copy(found->Copy());
    EXPECT_EQ(dynamic_cast<PvDeviceInfoGEV*>(copy.get())->GetMACAddress(), kMacText);
    // The interface belongs to the system, so a copy that may outlive the system does not point to
    // it.
    EXPECT_EQ(copy->GetInterface(), nullptr);

    // Found again by connection ID, by upper-case MAC and by address; a stranger is not.
    for (const char* id : {"00:0A:BC:DE:F1:23", "127.0.0.1"}) {
        const PvDeviceInfo* again = nullptr;
        ASSERT_TRUE(system.FindDevice(id, &again).IsOK()) << id;
        ASSERT_NE(again, nullptr) << id;
        EXPECT_EQ(again->GetConnectionID(), kMacText) << id;
        EXPECT_EQ(again->GetSerialNumber(), "VZSIM0001") << id;
    }
    // Starts non-null on purpose: the null checked below then proves that a failed search clears
    // the caller's pointer.
    const PvDeviceInfo* stranger = &*copy;
    EXPECT_EQ(system.FindDevice("00:11:22:33:44:55", &stranger).GetCode(),
              PvResult::Code::NOT_FOUND);
    EXPECT_EQ(stranger, nullptr);
}

using Device = FakeCameraTest;

TEST_F(Device, ConnectsOnceAndRefusesASecondDevice) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->IsConnected());
    EXPECT_EQ(d->GetType(), PvDeviceTypeGEV);
    auto* gev = dynamic_cast<PvDeviceGEV*>(d.get());
    EXPECT_EQ(gev->GetIPAddress(), "127.0.0.1");
    EXPECT_EQ(gev->GetMACAddress(), kMacText);

    PvSystem system;
    const PvDeviceInfo* info = find(system);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(d->Connect(info).IsOK()); // the same device: nothing to do

    // Address and MAC are both changed, so nothing ties this information to the connected camera.
    vazi::detail::DeviceInfoData other = info->data();
    other.ipText = "127.0.0.2";
    other.macText = "00:11:22:33:44:55";
    PvDeviceInfoGEV stranger(other);
    // A connected device is not switched over silently; it has to be disconnected first.
    EXPECT_EQ(d->Connect(&stranger).GetCode(), PvResult::Code::ALREADY_CONNECTED);

    // The connection ID works as well as the information, also through CreateAndConnect.
    d->Disconnect();
    EXPECT_FALSE(d->IsConnected());
    PvResult r;
    DevicePtr by_address(PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r));
    ASSERT_TRUE(by_address) << r.GetDescription().GetAscii();
    EXPECT_TRUE(by_address->IsConnected());
}

// A camera another application holds is refused, and the result says why.
TEST_F(Device, AHeldCameraIsRefusedNamingWhy) {
    // Stands in for the other application and keeps control of the camera until the test ends, so
    // it must exist before Connect is tried.
    const sim::ControlHolder holder;
    ASSERT_TRUE(holder.holds());
    PvSystem system;
    const PvDeviceInfo* info = find(system);
    ASSERT_NE(info, nullptr);
    PvDeviceGEV d;
    const PvResult r = d.Connect(info);
    EXPECT_EQ(r.GetCode(), PvResult::Code::ACCESS_DENIED);
    // Only part of the description is looked for, so the wording around it may change.
    EXPECT_NE(r.GetDescription().str().find("another application controls the camera"),
              std::string::npos)
        << r.GetDescription().GetAscii();
    EXPECT_FALSE(d.IsConnected());
}

TEST_F(Device, RegistersAndStreamDestination) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    auto* gev = dynamic_cast<PvDeviceGEV*>(d.get());
    std::uint32_t v = 0;
    // Registers are addressed directly here, without going through the features. The fake camera
    // starts with this value at 0x1f0.
    ASSERT_TRUE(gev->ReadRegister(0x1f0, v).IsOK());
    EXPECT_EQ(v, 0x12345678u);
    ASSERT_TRUE(gev->WriteRegister(0x1004, 77).IsOK());
    EXPECT_EQ(camera_->read_register(0x1004), 77u);
    ASSERT_TRUE(gev->SetStreamDestination("127.0.0.1", 40000, 0).IsOK());
    EXPECT_EQ(camera_->read_register(0x0D18), 0x7F000001u);
    EXPECT_EQ(camera_->read_register(0x0D00) & 0xFFFF, 40000u);
    ASSERT_TRUE(gev->ResetStreamDestination(0).IsOK());
    // A zero address means that the channel has no destination any more.
    EXPECT_EQ(camera_->read_register(0x0D18), 0u);
    EXPECT_EQ(gev->SetStreamDestination("not an address", 1, 0).GetCode(),
              PvResult::Code::INVALID_PARAMETER);
    // The heartbeat time-out of the link settings was written at connection.
    EXPECT_EQ(camera_->read_register(0x0938), 3000u);
}

// Goes through each parameter type by way of the typed objects and of the array's shortcuts, and
// looks into the camera's registers where the feature alone could hide a write that never left the
// layer.
TEST_F(Device, TypedParametersReadAndWriteTheFeatures) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    PvGenParameterArray* p = d->GetParameters();
    ASSERT_GT(p->GetCount(), 10u);

    // A step of 4 and a maximum of 1000, so 40 here and 32 further down are valid values.
    PvGenInteger* inc = p->GetInteger("TestIncrement");
    ASSERT_NE(inc, nullptr);
    std::int64_t min = -1, max = 0, step = 0, value = 0;
    ASSERT_TRUE(inc->GetMin(min).IsOK());
    ASSERT_TRUE(inc->GetMax(max).IsOK());
    ASSERT_TRUE(inc->GetIncrement(step).IsOK());
    EXPECT_EQ(max, 1000);
    EXPECT_EQ(step, 4);
    ASSERT_TRUE(inc->SetValue(40).IsOK());
    ASSERT_TRUE(p->GetIntegerValue("TestIncrement", value).IsOK());
    EXPECT_EQ(value, 40);
    EXPECT_EQ(p->Get("TestIncrement"), inc); // one object per parameter

    double f = 0;
    ASSERT_TRUE(p->SetFloatValue("TestFloat", 12.5).IsOK());
    ASSERT_TRUE(p->GetFloatValue("TestFloat", f).IsOK());
    EXPECT_DOUBLE_EQ(f, 12.5);

    PvGenEnum* format = p->GetEnum("PixelFormat");
    ASSERT_NE(format, nullptr);
    std::int64_t count = 0;
    ASSERT_TRUE(format->GetEntriesCount(count).IsOK());
    EXPECT_GE(count, 5);
    const PvGenEnumEntry* entry = nullptr;
    ASSERT_TRUE(format->GetEntryByName("Mono16", &entry).IsOK());
    std::int64_t mono16 = 0;
    entry->GetValue(mono16);
    EXPECT_EQ(mono16, 0x01100007);
    ASSERT_TRUE(format->SetValue("Mono16").IsOK());
    EXPECT_EQ(camera_->read_register(0x128), 0x01100007u);
    // The explicit type selects the overload that takes the numeric value and not the entry's
    // name.
    ASSERT_TRUE(format->SetValue(std::int64_t{0x01080001}).IsOK());
    PvString name;
    format->GetValue(name);
    EXPECT_EQ(name, "Mono8");
    ASSERT_TRUE(format->GetEntryByIndex(0, &entry).IsOK());
    // Indexes run from 0 to count - 1, so count itself is the first one not found.
    EXPECT_EQ(format->GetEntryByIndex(count, &entry).GetCode(), PvResult::Code::NOT_FOUND);
    EXPECT_FALSE(format->SetValue("NoSuchFormat").IsOK());

    ASSERT_TRUE(p->SetBooleanValue("TestBoolean", true).IsOK());
    // This feature's value for true is 321 and not 1, so the register shows the mapping being
    // applied.
    EXPECT_EQ(camera_->read_register(0x1f0), 321u);
    ASSERT_TRUE(p->SetStringValue("TestStringReg", "hello").IsOK());
    PvString s;
    ASSERT_TRUE(p->GetStringValue("TestStringReg", s).IsOK());
    EXPECT_EQ(s, "hello");
    ASSERT_TRUE(p->ExecuteCommand("AcquisitionStart").IsOK());
    EXPECT_EQ(camera_->read_register(0x124), 1u);
    p->ExecuteCommand("AcquisitionStop");

    // Absent and mistyped names.
    EXPECT_EQ(p->Get("NoSuchFeature"), nullptr);
    // The typed getters answer null both for an unknown name and for a parameter of another type.
    // The setters tell the two apart, with NOT_FOUND and WRONG_TYPE.
    EXPECT_EQ(p->GetFloat("TestIncrement"), nullptr);
    EXPECT_EQ(p->SetIntegerValue("NoSuchFeature", 1).GetCode(), PvResult::Code::NOT_FOUND);
    EXPECT_EQ(p->SetIntegerValue("TestFloat", 1).GetCode(), PvResult::Code::WRONG_TYPE);
    EXPECT_FALSE(p->Get("TestReadOnly")->IsWritable());
    EXPECT_TRUE(p->Get("TestReadOnly")->IsReadable());

    PvString text;
    ASSERT_TRUE(p->Get("TestFloat")->ToString(text).IsOK());
    EXPECT_EQ(text, "12.5");
    // Text may be hexadecimal with a prefix: 0x20 is 32, which fits the step of 4.
    ASSERT_TRUE(p->Get("TestIncrement")->FromString("0x20").IsOK());
    inc->GetValue(value);
    EXPECT_EQ(value, 32);
    // Trailing characters make the whole text invalid; the leading 12 is not taken on its own.
    EXPECT_EQ(p->Get("TestIncrement")->FromString("12abc").GetCode(),
              PvResult::Code::INVALID_PARAMETER);
}

// These settings live in the layer, not in the camera, and have their own names and range checks.
TEST_F(Device, CommunicationParametersAreTheLayersOwn) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    PvGenParameterArray* c = d->GetCommunicationParameters();
    std::int64_t v = 0;
    ASSERT_TRUE(c->GetIntegerValue("HeartbeatInterval", v).IsOK());
    EXPECT_EQ(v, 1000);
    ASSERT_TRUE(c->SetIntegerValue("AnswerTimeout", 2000).IsOK());
    c->GetIntegerValue("AnswerTimeout", v);
    EXPECT_EQ(v, 2000);
    // Zero is out of range for a time-out and is refused.
    EXPECT_EQ(c->SetIntegerValue("AnswerTimeout", 0).GetCode(), PvResult::Code::INVALID_PARAMETER);
    bool on = true;
    ASSERT_TRUE(c->GetBooleanValue("LinkRecoveryEnabled", on).IsOK());
    EXPECT_FALSE(on);
    EXPECT_EQ(c->Get("GevHeartbeatTimeout"), nullptr); // a device feature, not a link setting
    // An exact count, so a link setting added or removed has to be reflected here.
    EXPECT_EQ(c->GetCount(), 11u);
}

// Records the names in the order of the calls. The optional hook runs after the name is recorded,
// so writes it makes show up behind the update that caused them.
struct RecordingSink : PvGenEventSink {
    std::vector<std::string> updates;
    std::function<void(PvGenParameter*)> also;
    void OnParameterUpdate(PvGenParameter* p) override {
        updates.push_back(p->GetName().str());
        if (also)
            also(p);
    }
};

TEST_F(Device, UpdateSinksHearOfWritesAndOfWhatTheyInvalidate) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    PvGenParameterArray* p = d->GetParameters();
    RecordingSink sink;
    ASSERT_TRUE(p->Get("TestHex")->RegisterEventSink(&sink).IsOK());
    ASSERT_TRUE(p->Get("TestInvalidated")->RegisterEventSink(&sink).IsOK());

    // TestInvalidated names TestHex as an invalidator.
    ASSERT_TRUE(p->SetIntegerValue("TestHex", 5).IsOK());
    // The written parameter is told first, then the one it invalidates, although nobody wrote the
    // latter.
    EXPECT_EQ(sink.updates, (std::vector<std::string>{"TestHex", "TestInvalidated"}));

    // Reads and failed writes raise nothing.
    sink.updates.clear();
    std::int64_t v = 0;
    p->GetIntegerValue("TestHex", v);
    // The write fails because the parameter is read-only.
    p->SetIntegerValue("TestReadOnly", 3);
    EXPECT_TRUE(sink.updates.empty());

    // A sink that writes its own parameter is not called again for that write.
    sink.also = [&](PvGenParameter* q) {
        if (q->GetName() == "TestHex")
            p->SetIntegerValue("TestHex", 6);
    };
    // Writing 7 records TestHex, whose hook then writes 6. That inner write does not call
    // TestHex's sink again but still invalidates TestInvalidated, as does the outer write: one
    // TestHex and two TestInvalidated. The inner value, 6, is the one that stays.
    p->SetIntegerValue("TestHex", 7);
    EXPECT_EQ(sink.updates,
              (std::vector<std::string>{"TestHex", "TestInvalidated", "TestInvalidated"}));
    p->GetIntegerValue("TestHex", v);
    EXPECT_EQ(v, 6);

    sink.updates.clear();
    // The hook is removed before the next write so that it does not write the parameter a second
    // time.
    sink.also = nullptr;
    p->Get("TestHex")->UnregisterEventSink(&sink);
    p->SetIntegerValue("TestHex", 8);
    // Registration is per parameter: the same sink still hears of TestInvalidated after it was
    // removed from TestHex.
    EXPECT_EQ(sink.updates, (std::vector<std::string>{"TestInvalidated"}));
}

// A sink that holds the thread that calls it until it is let go.
struct GateSink : PvGenEventSink {
    std::mutex mutex;
    std::condition_variable cv;
    // inside is true while a call is held. open stays true once set, so later calls pass straight
    // through. Both are guarded by the mutex.
    bool inside = false, open = false;
    void OnParameterUpdate(PvGenParameter*) override {
        std::unique_lock lock(mutex);
        inside = true;
        cv.notify_all();
        // The wait gives the mutex up while it blocks; otherwise wait_inside and let_go could not
        // take it.
        cv.wait(lock, [&] { return open; });
        inside = false;
    }
    // False means that no call arrived within ten seconds, so a broken notification fails the test
    // and does not hang it.
    bool wait_inside() {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside; });
    }
    void let_go() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

TEST_F(Device, SinksRunWithoutTheArraysLockAndUnregisteringWaitsForThem) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    PvGenParameterArray* p = d->GetParameters();
    GateSink gate;
    RecordingSink other;
    ASSERT_TRUE(p->Get("TestHex")->RegisterEventSink(&gate).IsOK());
    ASSERT_TRUE(p->Get("TestFloat")->RegisterEventSink(&other).IsOK());
    // The write needs its own thread, because the gate keeps it from returning until let_go.
    std::thread writer([&] { p->SetIntegerValue("TestHex", 9); });
    ASSERT_TRUE(gate.wait_inside());

    // Another thread's write reaches its sinks while the gate still holds the writer.
    std::atomic<bool> other_done{false}, unregistered{false};
    // If sinks were called with the array's lock held, this write would block behind the gate and
    // other_done would stay false.
    std::thread second([&] {
        p->SetFloatValue("TestFloat", 2.5);
        other_done = true;
    });
    // Polls for at most ten seconds, so a blocked second writer shows up as a failed check.
    for (platform::clock::Deadline dl(10000); !other_done && !dl.expired();)
        platform::clock::sleep_ms(1);
    EXPECT_TRUE(other_done);
    EXPECT_EQ(other.updates, (std::vector<std::string>{"TestFloat"}));

    // Unregistering the gate returns only once the writer's call of it has ended.
    std::thread remover([&] {
        p->Get("TestHex")->UnregisterEventSink(&gate);
        unregistered = true;
    });
    // Gives an unregistering that does not wait the time to return. A slow thread start can only
    // hide such an error here; it cannot make a correct run fail.
    platform::clock::sleep_ms(50);
    EXPECT_FALSE(unregistered);
    // Must come before the joins: the writer is stuck in the gate and the remover waits for the
    // writer.
    gate.let_go();
    remover.join();
    writer.join();
    second.join();
    EXPECT_TRUE(unregistered);
    // Read without the lock, as the threads that used the gate have been joined.
    EXPECT_FALSE(gate.inside);
}

// Counts losses and recoveries reported to the device's sinks. The test thread waits on the
// condition variable for counts to be reached.
struct LinkSink : PvDeviceEventSink {
    std::mutex mutex;
    std::condition_variable cv;
    // Totals since the sink was made and not reset after a wait: a second loss with its recovery
    // is waited for as (2, 2).
    int lost = 0, back = 0;
    bool reads_failed = false;
    void OnLinkDisconnected(PvDevice* d) override {
        std::int64_t v = 0;
        // Reads a feature from inside the callback, where the device must already answer as
        // disconnected. The result is stored before lost is raised under the lock, so a test that
        // has waited for the loss sees it.
        reads_failed = d->GetParameters()->GetIntegerValue("Width", v).GetCode() ==
                       PvResult::Code::NOT_CONNECTED;
        std::lock_guard lock(mutex);
        ++lost;
        cv.notify_all();
    }
    void OnLinkReconnected(PvDevice*) override {
        std::lock_guard lock(mutex);
        ++back;
        cv.notify_all();
    }
    // Waits (bounded, in real time) for the link thread.
    bool wait_for(int lost_wanted, int back_wanted) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10),
                           [&] { return lost >= lost_wanted && back >= back_wanted; });
    }
};

using Link = FakeCameraTest;

// Recovery is off by default, so after a loss the device stays disconnected and a parameter object
// fetched earlier answers NOT_CONNECTED.
TEST_F(Link, LossIsReportedAndWithoutRecoveryTheDeviceStaysDown) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    // Fetched while connected, to show that the pointer can still be used after the loss.
    PvGenInteger* width = d->GetParameters()->GetInteger("Width");
    LinkSink sink;
    d->RegisterEventSink(&sink);
    vazi::testing::simulate_link_loss(d.get());
    ASSERT_TRUE(sink.wait_for(1, 0));
    EXPECT_TRUE(sink.reads_failed);
    EXPECT_FALSE(d->IsConnected());
    std::int64_t v = 0;
    EXPECT_EQ(width->GetValue(v).GetCode(), PvResult::Code::NOT_CONNECTED);
    EXPECT_EQ(sink.back, 0);
    // The sink is declared after the device and is destroyed before it, so it has to be taken off
    // the device first.
    d->UnregisterEventSink(&sink);
}

// A device that dies and stays silent: the call waiting when its heartbeat time-out (1 s, shorter
// than one request's retries) ends answers NOT_CONNECTED, the link is down from then on; every
// later call answers NOT_CONNECTED at once without asking the device again, and the sinks hear of
// the loss.
TEST_F(Link, ADeviceSilentForItsHeartbeatIsLostAndEveryLaterCallAnswersAtOnce) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    auto* gev = dynamic_cast<PvDeviceGEV*>(d.get());
    ASSERT_NE(gev, nullptr);
    PvGenParameterArray* p = d->GetParameters();
    // Set after connecting: the new time-out must apply to the running link.
    ASSERT_TRUE(
        d->GetCommunicationParameters()->SetIntegerValue("DefaultHeartbeatTimeout", 1000).IsOK());
    PvGenInteger* width = p->GetInteger("Width");
    PvGenCommand* stop = p->GetCommand("AcquisitionStop");
    ASSERT_TRUE(width != nullptr && stop != nullptr);
    LinkSink sink;
    d->RegisterEventSink(&sink);

    // The fake camera has to go before the silent one can listen in its place. The device is not
    // told; it only stops getting answers.
    camera_.reset();
    sim::SilentCamera silent;
    ASSERT_TRUE(silent.listening());
    std::int64_t v = 0;
    const PvResult first = width->GetValue(v);
    EXPECT_EQ(first.GetCode(), PvResult::Code::NOT_CONNECTED) << first.GetDescription().GetAscii();
    // The single read counts as one request. This is the mark against which the later calls are
    // measured.
    EXPECT_EQ(silent.caller_requests().size(), 1u);

    // Asked at once, before the link thread has told the sinks.
    std::uint32_t value = 0;
    std::uint8_t bytes[4] = {};
    // The initialisers run in order and all of them before the first check, so the eight calls
    // follow directly on the loss. They cover features, a command, registers, memory and the
    // stream settings.
    const struct {
        const char* call;
        PvResult result;
    } calls[] = {
        {"GetValue", width->GetValue(v)},
        {"SetValue", width->SetValue(32)},
        {"Execute", stop->Execute()},
        {"ReadRegister", gev->ReadRegister(0x0A00, value)},
        {"WriteRegister", gev->WriteRegister(0x0938, 3000)},
        {"ReadMemory", gev->ReadMemory(0x0048, bytes, sizeof bytes)},
        {"SetStreamDestination", gev->SetStreamDestination("127.0.0.1", 5000)},
        {"SetPacketSize", gev->SetPacketSize(1500)},
    };
    for (const auto& c : calls)
        EXPECT_EQ(c.result.GetCode(), PvResult::Code::NOT_CONNECTED)
            << c.call << ": " << c.result.GetDescription().GetAscii();
    // Still the one request from the first read: none of the eight calls reached the network.
    EXPECT_EQ(silent.caller_requests().size(), 1u) << "a later call asked the device again";
    ASSERT_TRUE(sink.wait_for(1, 0));
    EXPECT_TRUE(sink.reads_failed);
    EXPECT_FALSE(d->IsConnected());
    // One loss is reported once, however many calls failed because of it.
    EXPECT_EQ(sink.lost, 1);
    d->UnregisterEventSink(&sink);
}

// The device's description name read from a device that went silent: a read left unanswered
// says so (TIMEOUT) rather than that the device names none, and one waiting when the heartbeat
// time-out ends answers the loss, as any request does.
TEST_F(Link, ADescriptionReadOnASilentDeviceSaysSo) {
    const struct {
        std::int64_t heartbeat_ms;
        std::uint32_t first; // a PvResult::Code
    } cases[] = {
        {3000, PvResult::Code::TIMEOUT},       // the read's retries (2.5 s) end first
        {1000, PvResult::Code::NOT_CONNECTED}, // the heartbeat time-out ends first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("heartbeat " + std::to_string(c.heartbeat_ms) + " ms");
        // The previous pass replaced the camera with a silent one, so it is made anew with the MAC
        // address the fixture gives it.
        if (!camera_) {
            camera_ = std::make_unique<sim::FakeGigeCamera>();
            ASSERT_TRUE(camera_->running());
            camera_->set_mac(kMac);
        }
        DevicePtr d = connect();
        ASSERT_TRUE(d);
        PvGenParameterArray* p = d->GetParameters();
        ASSERT_TRUE(d->GetCommunicationParameters()
                        ->SetIntegerValue("DefaultHeartbeatTimeout", c.heartbeat_ms)
                        .IsOK());
        PvGenInteger* width = p->GetInteger("Width");
        ASSERT_NE(width, nullptr);

        camera_.reset();
        sim::SilentCamera silent;
        ASSERT_TRUE(silent.listening());
        PvString name;
        // The name comes from a register of the device, so this call has to ask it and runs into
        // the silence.
        const PvResult first = d->GetDefaultGenICamXMLFilename(name);
        EXPECT_EQ(first.GetCode(), c.first) << first.GetDescription().GetAscii();
        EXPECT_EQ(silent.caller_requests().size(), 1u);
        // After a plain time-out the link has not been given up yet, so the checks for a lost
        // device apply only to the second case.
        if (c.first != PvResult::Code::NOT_CONNECTED)
            continue;
        std::int64_t v = 0;
        EXPECT_EQ(width->GetValue(v).GetCode(), PvResult::Code::NOT_CONNECTED);
        EXPECT_EQ(silent.caller_requests().size(), 1u) << "a later call asked the device again";
    }
}

// The fake camera program paused during a register read (or between calls) and resumed: within
// the link's heartbeat time-out the device stays connected and answers; past it the device is
// lost at the time-out's end, the sinks hear of it once, every later call answers NOT_CONNECTED
// at once, and the camera back is connected again at the first try.
TEST(LinkSilence, ASilenceWithinTheHeartbeatPassesAndALongerOneLosesTheDeviceAtItsEnd) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    auto camera = std::make_unique<sim::CameraProcess>();
    if (!camera->running())
        GTEST_SKIP() << camera->problem();
    // 3200 ms exceeds the 2500 ms of a request's retries but stays within the 5000 ms heartbeat,
    // so the read must be kept going. 600 ms is within 1000 ms and passes; 1800 ms is not and
    // loses the device, whether or not a call is waiting.
    const struct {
        std::int64_t heartbeat_ms;
        int pause_ms;
        bool reading; // a read waits through the silence
        bool kept;
    } cases[] = {
        {5000, 3200, true, true}, // longer than one request's retries (5 x 500 ms)
        {1000, 600, false, true},
        {1000, 1800, true, false},
        {1000, 1800, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("heartbeat " + std::to_string(c.heartbeat_ms) + " ms, silent " +
                     std::to_string(c.pause_ms) + " ms" + (c.reading ? ", reading" : ""));
        PvResult r;
        DevicePtr d(PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r));
        ASSERT_TRUE(d) << r.GetDescription().GetAscii();
        ASSERT_TRUE(d->GetCommunicationParameters()
                        ->SetIntegerValue("DefaultHeartbeatTimeout", c.heartbeat_ms)
                        .IsOK());
        PvGenInteger* width = d->GetParameters()->GetInteger("Width");
        ASSERT_NE(width, nullptr);
        auto* gev = dynamic_cast<PvDeviceGEV*>(d.get());
        ASSERT_NE(gev, nullptr);
        LinkSink sink;
        d->RegisterEventSink(&sink);

        // Taken before the pause, so the measured time includes it and the upper bounds are not
        // flattered.
        const auto paused = std::chrono::steady_clock::now();
        camera->pause();
        // Resuming needs its own thread, as this one may be blocked in the register read for the
        // whole silence.
        std::thread resume([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
            camera->resume();
        });
        std::int64_t v = 0;
        std::uint32_t heartbeat = 0;
        // A register read goes to the camera every time (a parameter's value may be cached).
        const PvResult during = c.reading ? gev->ReadRegister(0x0938, heartbeat) : PvResult();
        // The longer of heartbeat and pause plus 0.6 s of slack: 5.6 s for the first case, 1.6 s
        // for the second, 2.4 s for the last two.
        const double bound_s = std::max(c.heartbeat_ms / 1000.0, c.pause_ms / 1000.0) + 0.6;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - paused).count(),
                  bound_s);
        // After the join the camera answers again, so in the kept cases the reads below test the
        // old connection and not the silence.
        resume.join();
        if (c.kept) {
            // Without a read during the pause this is a default result, which counts as OK.
            EXPECT_TRUE(during.IsOK()) << during.GetDescription().GetAscii();
            EXPECT_TRUE(width->GetValue(v).IsOK());
            EXPECT_TRUE(d->IsConnected());
            EXPECT_EQ(sink.lost, 0);
        } else {
            if (c.reading) {
                EXPECT_EQ(during.GetCode(), PvResult::Code::NOT_CONNECTED)
                    << during.GetDescription().GetAscii();
            }
            ASSERT_TRUE(sink.wait_for(1, 0));
            EXPECT_LT(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - paused).count(),
                bound_s);
            const auto later = std::chrono::steady_clock::now();
            // The camera is running again by now, but a lost device does not come back by itself,
            // so the answer is still NOT_CONNECTED.
            EXPECT_EQ(width->GetValue(v).GetCode(), PvResult::Code::NOT_CONNECTED);
            // Never looked up before: not there now, rather than no such parameter.
            EXPECT_EQ(d->GetParameters()->GetIntegerValue("Height", v).GetCode(),
                      PvResult::Code::NOT_CONNECTED);
            // Two calls in under half a second: a single unanswered try takes 500 ms, so neither
            // can have waited for the network.
            EXPECT_LT(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - later).count(),
                0.5);
            EXPECT_EQ(sink.lost, 1);
        }
        d->UnregisterEventSink(&sink);
        d->Disconnect();
        // The camera back is free for the next connect at once.
        DevicePtr again(PvDevice::CreateAndConnect(PvString("127.0.0.1"), &r));
        ASSERT_TRUE(again) << r.GetDescription().GetAscii();
        // Reading a feature shows that the new connection works. Both devices are released at the
        // end of the pass, which leaves the camera free for the next case.
        EXPECT_TRUE(again->GetParameters()->GetIntegerValue("Width", v).IsOK());
    }
}

TEST_F(Link, RecoveryReopensTheDeviceByItsIdentity) {
    // The layer's waits run on a virtual clock, so recovery intervals pass without real waiting.
    // The scope is declared first and thus outlives the device that uses it.
    platform::clock::VirtualClockScope virtual_time;
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    PvGenInteger* width = d->GetParameters()->GetInteger("Width");
    d->GetCommunicationParameters()->SetBooleanValue("LinkRecoveryEnabled", true);
    LinkSink sink;
    d->RegisterEventSink(&sink);
    const std::uint64_t before = virtual_time.now();
    vazi::testing::simulate_link_loss(d.get());
    // One loss and one recovery; the sink itself waits in real time, for ten seconds at most.
    ASSERT_TRUE(sink.wait_for(1, 1));
    EXPECT_TRUE(d->IsConnected());
    // The same parameter object works over the new connection.
    std::int64_t v = 0;
    ASSERT_TRUE(width->GetValue(v).IsOK());
    EXPECT_EQ(v, 64);
    // The first attempt comes after an interval and not at once, so at least 1000 ms of virtual
    // time have passed.
    EXPECT_GE(virtual_time.now() - before, 1000u); // one recovery interval
    // A second loss is reported again.
    vazi::testing::simulate_link_loss(d.get());
    // The totals go to two, so the link thread must have kept watching after its first recovery.
    ASSERT_TRUE(sink.wait_for(2, 2));
    d->UnregisterEventSink(&sink);
}

TEST_F(Link, RecoveryGivesUpAfterItsAttempts) {
    platform::clock::VirtualClockScope virtual_time;
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    PvGenParameterArray* c = d->GetCommunicationParameters();
    c->SetBooleanValue("LinkRecoveryEnabled", true);
    // Three attempts at intervals of 1000 ms give the 3000 ms checked below.
    c->SetIntegerValue("LinkRecoveryAttempts", 3);
    LinkSink sink;
    d->RegisterEventSink(&sink);
    const std::uint64_t before = virtual_time.now();
    // Another camera answers at the address now: not the device, so the link stays down.
    camera_->set_mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    vazi::testing::simulate_link_loss(d.get());
    ASSERT_TRUE(sink.wait_for(1, 0));
    // Lets the virtual clock pass all three attempts. Up to 1000 sleeps of 5 ms bound this to
    // roughly five real seconds if the clock does not advance.
    for (int i = 0; i < 1000 && virtual_time.now() - before < 3000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    d->Disconnect(); // waits for the link thread
    EXPECT_FALSE(d->IsConnected());
    // The link thread has ended with Disconnect, so the counter can be read without the sink's
    // lock.
    EXPECT_EQ(sink.back, 0);
    EXPECT_GE(virtual_time.now() - before, 3000u);
    d->UnregisterEventSink(&sink);
}

// A USB3 device goes through the same discovery, connection and parameter calls as a network
// camera, but is listed under a USB host controller.
TEST(VaziUsb3, SimulatedDevicesAreFoundAndConnected) {
    platform::gige::testing::enable_simulated_usb3(1);
    PvSystem system;
    system.SetDetectionTimeout(50);
    system.Find();
    const PvDeviceInfo* info = nullptr;
    ASSERT_TRUE(system.FindDevice("VZSIM-U3V-1", &info).IsOK());
    EXPECT_EQ(info->GetType(), PvDeviceTypeU3V);
    // The GUID is the identifier by which the device was found, as the MAC address is for a
    // network camera.
    EXPECT_EQ(dynamic_cast<const PvDeviceInfoU3V*>(info)->GetDeviceGUID(), "VZSIM-U3V-1");
    EXPECT_EQ(info->GetInterface()->GetType(), PvInterfaceTypeUSBHostController);
    PvResult r;
    DevicePtr d(PvDevice::CreateAndConnect(info, &r));
    ASSERT_TRUE(d) << r.GetDescription().GetAscii();
    EXPECT_EQ(d->GetType(), PvDeviceTypeU3V);
    std::int64_t v = 0;
    ASSERT_TRUE(d->GetParameters()->SetIntegerValue("TestIncrement", 12).IsOK());
    ASSERT_TRUE(d->GetParameters()->GetIntegerValue("TestIncrement", v).IsOK());
    EXPECT_EQ(v, 12);
    PvDeviceGEV gev;
    // The device class has to match the kind of information: a network device refuses a USB3 one
    // by type.
    EXPECT_EQ(gev.Connect(info).GetCode(), PvResult::Code::WRONG_TYPE);
}

} // namespace
