// The camera device on a scripted camera and discovery: frame, connection, features, grabbing.
#include "fakes.h"

#include "VZDeviceManager/VZCameraDevice.h"
#include "kr7evaluator/modulator.h"
#include "platform/clock.h"
#include "vzKroval/vzKroval.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using fakes::ScriptedFrame;

// Waits for a condition another thread makes true (bounded, so a fault fails the test).
template <typename Pred>
bool eventually(Pred pred) {
    // The sleeps add up to at least five seconds, after which the condition is tried once more, as
    // it may have come true during the last sleep. pred can run many times, so one that consumes
    // something has to return true on the very call that does so.
    for (int i = 0; i < 5000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// Fixture for a device on a scripted camera, discovery and receiver. The device is declared last
// and so destroyed first, while the objects it points to still exist.
class Device : public ::testing::Test {
protected:
    fakes::Camera camera;
    fakes::Discovery discovery;
    fakes::Receiver receiver;
    std::unique_ptr<VZCameraDevice> device = std::make_unique<VZCameraDevice>(&camera, &discovery);

    void SetUp() override { device->setReceiver(&receiver); }

    // Runs startGrab on another thread, because it blocks until the run ends, and returns once the
    // receiver has seen a start. That count is not reset here, so a test that starts twice must
    // clear it or the second wait passes at once. The future waits for the run when it is
    // destroyed, so the run has to be ended first.
    std::future<int> start(bool keep = false, bool accept = false) {
        auto run =
            std::async(std::launch::async, [=, this] { return device->startGrab(keep, accept); });
        EXPECT_TRUE(eventually([&] { return receiver.started.load() > 0; }));
        return run;
    }
    bool has_text(const std::string& t) {
        // The run's thread may add texts while the test looks for one, hence the lock.
        std::lock_guard lock(receiver.mutex);
        return std::find(receiver.texts.begin(), receiver.texts.end(), t) != receiver.texts.end();
    }
};

// ---- frame -----------------------------------------------------------------------------------

TEST_F(Device, LastErrorIsReadOnceAndDevicesAreNumbered) {
    std::int64_t v = 0;
    EXPECT_EQ(device->getFeatureInt("Missing", v), static_cast<int>(0x8030C106u));
    // Reading the code also clears it, so the second read gives 0.
    EXPECT_EQ(device->getLastError(), static_cast<int>(0x8030C106u));
    EXPECT_EQ(device->getLastError(), 0);

    const std::string first = device->name();
    VZCameraDevice second(&camera, &discovery);
    // Only the difference is checked, because the number of the fixture's device depends on how
    // many were made before it: if that one is 7, the next must be 8.
    const auto n = std::stoul(first.substr(std::strlen("VZCameraDevice:")));
    EXPECT_EQ(second.name(), "VZCameraDevice:" + std::to_string(n + 1));
}

TEST_F(Device, ErrorStringsNameTheDevicesOwnCodes) {
    char name[64], text[160];
    ASSERT_EQ(device->getErrorString(static_cast<int>(0x801e0000u), name, text), 0);
    EXPECT_STREQ(name, "ERROR_IMAGE_QUEUE_EMPTY");
    ASSERT_EQ(device->getErrorString(static_cast<int>(0x80260000u), name, text), 0);
    EXPECT_STREQ(name, "ERROR_GRAB_STOP_TIMEOUT");
    // An unknown code is not a failure of the call: it returns 0 and fills in a placeholder name.
    ASSERT_EQ(device->getErrorString(static_cast<int>(0x80990000u), name, text), 0);
    EXPECT_STREQ(name, "UNKNOWN");
}

TEST_F(Device, ConnectionFailureEventStopsGrabbingWithAndWithoutReceiver) {
    // A device that makes its own camera registers for the library's events.
    for (bool withReceiver : {true, false}) {
        SCOPED_TRACE(withReceiver);
        // The receiver is declared before the device so that it outlives it.
        fakes::Receiver r;
        VZCameraDevice own;
        if (withReceiver)
            own.setReceiver(&r);
        // An event with another code must neither reach the receiver nor end the connection; only
        // the one below does.
        VZCameraDLL::SendEventError(0x12345678, "other");
        EXPECT_TRUE(r.texts.empty());
        VZCameraDLL::SendEventError(static_cast<std::int32_t>(0x80790000u), "lost");
        EXPECT_EQ(own.getCamera()->IsConnected(), 0);
        EXPECT_EQ(r.lost.load(), withReceiver ? 1 : 0);
        if (withReceiver) {
            // The whole list is compared, so a second text for the same event would fail the test
            // as well.
            EXPECT_EQ(r.texts,
                      std::vector<std::string>{"Heartbeat timeout error. Camera connection lost!"});
        }
    }
}

TEST_F(Device, GivenObjectsAreKeptAndNotRegistered) {
    // The given camera and discovery outlive the device (used below), and its events do not
    // reach it.
    device.reset();
    EXPECT_EQ(camera.IsConnected(), 1);
    EXPECT_EQ(discovery.GetCameraCount(), 0);
    VZCameraDLL::SendEventError(static_cast<std::int32_t>(0x80790000u), "lost");
    EXPECT_EQ(camera.IsConnected(), 1);
}

// ---- connection ------------------------------------------------------------------------------

TEST_F(Device, ConnectDiscoversOnlyOnAnEmptyList) {
    discovery.addGev(fakes::gev_info("M", "00:11:22:33:44:55", "192.168.1.10"));
    camera.connected = false;
    EXPECT_EQ(device->connect(0), 0);
    EXPECT_EQ(discovery.discoveries, 1);
    EXPECT_TRUE(has_text("Connected!"));
    // The first connect left the camera in the list, so this one does not search again and the
    // count stays at 1.
    EXPECT_EQ(device->connect(0), 0);
    EXPECT_EQ(discovery.discoveries, 1);
}

TEST_F(Device, WrongIndexAndFailuresGiveTheirCodesAndTexts) {
    discovery.addGev(fakes::gev_info("M", "00:11:22:33:44:55", "192.168.1.10"));
    std::int64_t v = 0;
    device->getFeatureInt("Missing", v); // lastError now holds a code
    EXPECT_EQ(device->connect(1), static_cast<int>(0x80050000u));
    EXPECT_TRUE(has_text("Camera not discovered! - Wrong index"));
    // A wrong index is found by the device itself without a failing library call, so the older
    // code is still there to be read.
    EXPECT_EQ(device->getLastError(), static_cast<int>(0x8030C106u));

    camera.connectResult = 0x80610000u | 0xC008u;
    // The caller gets the device's general code, while the library's more exact one is kept for
    // getLastError.
    EXPECT_EQ(device->connect(0), static_cast<int>(0x80060000u));
    EXPECT_TRUE(has_text("Cannot connect Camera!"));
    EXPECT_EQ(device->getLastError(), static_cast<int>(0x8061C008u));

    fakes::Discovery failing;
    failing.discoverResult = 0x80680000u;
    VZCameraDevice other(&camera, &failing);
    // A failed search returns the same code as a wrong index; only getLastError tells the two
    // apart.
    EXPECT_EQ(other.connect(0), static_cast<int>(0x80050000u));
    EXPECT_EQ(other.getLastError(), static_cast<int>(0x80680000u));
}

// A refused connect keeps the library's code for getLastError; only a camera that another host
// controls gives that code back itself, and without a line on standard output.
TEST_F(Device, ConnectFailuresReturnTheirCodesAndOnlyConnectionErrorsPrint) {
    discovery.addGev(fakes::gev_info("M", "00:11:22:33:44:55", "192.168.1.10"));
    const struct {
        std::uint32_t library;
        std::uint32_t returned;
        bool printed;
    } cases[] = {
        {0x8061C008u, 0x80060000u, true},  // no answer
        {0x80618006u, 0x80618006u, false}, // another host has control
        {0x80608006u, 0x80608006u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        // Each case has its own capture, so a line printed in one cannot count for the next.
        camera.connectResult = c.library;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(device->connect(0), static_cast<int>(c.returned));
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(!out.empty(), c.printed) << out;
        EXPECT_EQ(device->getLastError(), static_cast<int>(c.library));
        EXPECT_TRUE(has_text("Cannot connect Camera!"));
    }
}

TEST_F(Device, ListTextsMatchExactly) {
    discovery.addGev(fakes::gev_info("M", "00:11:22:33:44:55", "192.168.1.10"));
    discovery.addU3v(fakes::u3v_info("U", "GUID-1"));
    std::vector<DiscoveryItemGEV> gev;
    std::vector<DiscoveryItemU3V> u3v;
    ASSERT_EQ(device->getListOfCameras(gev, u3v, false), 0);
    ASSERT_EQ(gev.size(), 1u);
    ASSERT_EQ(u3v.size(), 1u);
    EXPECT_STREQ(gev[0].cameraIp, "192.168.1.10");
    EXPECT_STREQ(u3v[0].deviceGUID, "GUID-1");

    // GigE cameras come first in the combined numbering, so the USB3 camera has index 1 although
    // it is the first of its own list. The last three texts differ from the valid one by a missing
    // space, a cut address and a trailing space, and none may match. Protocol 0 marks rows without
    // an item to check.
    const struct {
        const char* text;
        int result;
        int protocol;
    } cases[] = {
        {"M [00:11:22:33:44:55]  [192.168.1.10]", 0, 1},
        {"'U' GUID-1", 1, 2},
        {"M [00:11:22:33:44:55] [192.168.1.10]", static_cast<int>(0x80070000u), 0},
        {"M [00:11:22:33:44:55]  [192.168.1.1", static_cast<int>(0x80070000u), 0},
        {"M [00:11:22:33:44:55]  [192.168.1.10] ", static_cast<int>(0x80070000u), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::shared_ptr<DiscoveryItem> item;
        EXPECT_EQ(device->findCameraInList(c.text, item), c.result);
        if (c.protocol != 0) {
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->protocol, c.protocol);
        }
    }
}

TEST_F(Device, ForceIpOnUsb3AndFailedDiscoveryTouchNothing) {
    discovery.addU3v(fakes::u3v_info("U", "GUID-1"));
    // Starting with two blank entries shows that the call replaces the list's contents instead of
    // adding to them.
    std::vector<DiscoveryItemGEV> gev(2);
    std::vector<DiscoveryItemU3V> u3v;
    ASSERT_EQ(device->getListOfCameras(gev, u3v, false), 0);
    EXPECT_TRUE(gev.empty());
    NetworkData data;
    data.newIp = "10.0.0.2";
    data.newSubnetMask = "255.0.0.0";
    data.newGateway = "0.0.0.0";
    // With no GigE camera present, index 0 is the USB3 one. The addresses are well formed, so the
    // refusal is due to the kind of camera, and no request may go out.
    EXPECT_EQ(device->forceIP(0, data), static_cast<int>(0x80000000u));
    EXPECT_EQ(discovery.forceIPs, 0);

    discovery.discoverResult = 0x80680000u;
    ASSERT_EQ(u3v.size(), 1u);
    // The single entry from the earlier call has to survive, so the lists may be replaced only
    // after a successful search.
    EXPECT_EQ(device->getListOfCameras(gev, u3v, false), static_cast<int>(0x80680000u));
    EXPECT_EQ(u3v.size(), 1u);
}

// ---- features and statistics -------------------------------------------------------------------

TEST_F(Device, DeviceResetChecksTheCameraStillAnswers) {
    EXPECT_EQ(device->setFeatureCommand("DeviceReset", 1), 0);
    EXPECT_EQ(device->isConnected(), 1);
    // From here on the camera no longer answers after a reset. The next two names still succeed,
    // which shows that the check applies to the exact, case-sensitive name only.
    camera.answersAfterReset = false;
    EXPECT_EQ(device->setFeatureCommand("DeviceResetX", 1), 0);
    EXPECT_EQ(device->setFeatureCommand("devicereset", 1), 0);
    EXPECT_EQ(device->isConnected(), 1);
    EXPECT_EQ(device->setFeatureCommand("DeviceReset", 1), static_cast<int>(0x8030C008u));
    EXPECT_EQ(device->isConnected(), 0);
    // The count includes the reset that failed: the command went out, and only the check after it
    // gave the error.
    EXPECT_EQ(camera.commands.load(), 4);
}

TEST_F(Device, StatisticsWithoutAStreamAndSavingWithoutAnImage) {
    // The outputs start with values that cannot be mistaken for a result. Without a stream the
    // frame rate is left untouched, while the lost and acquisition counts are set to 0.
    double fps = 7.5;
    std::uint64_t lost = 9, total = 9, count = 9;
    EXPECT_EQ(device->getFPS(fps), static_cast<int>(0x80100000u));
    EXPECT_EQ(fps, 7.5);
    EXPECT_EQ(device->getLostFrames(lost), static_cast<int>(0x80100000u));
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(device->getTotalFrames(total), static_cast<int>(0x80100000u));
    EXPECT_EQ(device->getAcquisitionFrameCount(count), static_cast<int>(0x80100000u));
    EXPECT_EQ(count, 0u);
    std::int64_t v = 0;
    device->getFeatureInt("Missing", v);
    EXPECT_EQ(device->saveImageFile("/tmp/never.raw", VZCameraDLL::vzImageFileRaw),
              static_cast<int>(0x800d0000u));
    // Saving without an image returns its own code and does not replace the older one kept here.
    EXPECT_EQ(device->getLastError(), static_cast<int>(0x8030C106u));
}

TEST_F(Device, StreamChannelSettingsCrossFieldByField) {
    // The numbers all differ, so two fields swapped on the way to the camera or back would be
    // noticed.
    VZStreamChannelConfig config{1500, 7, true, 40, false, 250};
    ASSERT_EQ(device->setStreamChannelConfig(config), 0);
    EXPECT_EQ(camera.channel.packetSize, 1500u);
    EXPECT_EQ(camera.channel.packetTimeoutMs, 40u);
    EXPECT_EQ(camera.channel.imageTimeoutMs, 250u);
    VZStreamChannelConfig back;
    ASSERT_EQ(device->getStreamChannelConfig(back), 0);
    EXPECT_EQ(back.channelValue2, 7u);
    EXPECT_TRUE(back.channelFlag1);
    EXPECT_EQ(back.imageTimeoutMs, 250u);
    // A failed read leaves the record as it was and the code for one getLastError.
    camera.channelResult = 0x80720000u;
    VZStreamChannelConfig untouched{1, 2, false, 3, true, 4};
    EXPECT_EQ(device->getStreamChannelConfig(untouched), static_cast<int>(0x80720000u));
    EXPECT_EQ(untouched.channelValue1, 1u);
    EXPECT_EQ(untouched.imageTimeoutMs, 4u);
    EXPECT_EQ(device->getLastError(), static_cast<int>(0x80720000u));
    EXPECT_EQ(device->getLastError(), 0);
}

// The camera library's file calls run on a call thread of their own: the system's reason for a
// file that cannot be written still reaches the caller's errno.
TEST_F(Device, AFailedFileCallLeavesTheSystemsReasonInTheCallersErrno) {
    const struct {
        const char* call;
        std::function<int()> run;
    } calls[] = {
        {"save configuration", [&] { return device->saveCurrentConfigToFile("/cfg/a.txt"); }},
        {"save description", [&] { return device->saveXMLFile("/cfg/a.xml"); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        camera.fileResult = 0x800B0000u;
        camera.fileErrno = EISDIR;
        // errno belongs to one thread, so the value set on the call thread has to be carried over
        // to this one. Clearing it first means that EISDIR can only come from this call.
        errno = 0;
        EXPECT_EQ(c.run(), static_cast<int>(0x800B0000u));
        EXPECT_EQ(errno, EISDIR);
        camera.fileResult = 0;
        camera.fileErrno = 0;
        EXPECT_EQ(c.run(), 0);
    }
}

// ---- grabbing --------------------------------------------------------------------------------

TEST_F(Device, CountedRunEndsByItselfWithTheFinishedEvent) {
    camera.frameCount = 5;
    camera.freezeResult = 0;
    // The frames are queued up before the start, so startGrab can run on the test's own thread: it
    // returns by itself after the fifth.
    for (int i = 0; i < 5; ++i)
        camera.push(ScriptedFrame{});
    EXPECT_EQ(device->startGrab(false, false), 0);
    EXPECT_EQ(receiver.finished.load(), 1);
    EXPECT_EQ(camera.freezes.load(), 1);
    // The end of a run does not empty the queue; unread frames can still be fetched.
    EXPECT_EQ(device->getQueueLength(), 5);
    double fps = 0;
    EXPECT_EQ(device->getFPS(fps), static_cast<int>(0x80100000u)); // the run took its stream
}

// Frames that stop coming take both rates to nothing within a second or two, also where the
// stream's own rates stay as its last frames left them; frames that come again bring them back.
TEST_F(Device, RatesFallToNothingWhenFramesStopAndComeBackWithThem) {
    // The virtual clock is in place before the run starts, so that the rates depend on the steps
    // below and not on how fast the test executes.
    platform::clock::VirtualClockScope clock(1000);
    auto run = start();
    std::uint64_t pushed = 0;
    // Frames 40 ms apart on the clock (25 a second), each taken by the run before the next.
    const auto stream = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            camera.push(ScriptedFrame{});
            ++pushed;
            // The clock may move only after the frame has been taken, or several frames would
            // share one time and the rate would be wrong. At 40 ms a frame, 60 frames cover 2400
            // ms at 25 a second.
            ASSERT_TRUE(eventually([&] { return camera.delivered() == pushed; }));
            clock.advance(40);
        }
    };
    double fps = 0, rate = 0;
    stream(60);
    ASSERT_EQ(device->getFPS(fps), 0);
    ASSERT_EQ(device->getNetworkUsageRate(rate), 0);
    EXPECT_NEAR(fps, 25.0, 1.0);
    EXPECT_GT(rate, 0.0);

    // With the 40 ms after the last frame, 540 ms have passed now, and the rate must hold. The
    // next step makes it 1540 ms, and both rates must then be exactly 0.
    clock.advance(500); // late, but not stopped
    ASSERT_EQ(device->getFPS(fps), 0);
    EXPECT_NEAR(fps, 25.0, 1.0);
    clock.advance(1000);
    ASSERT_EQ(device->getFPS(fps), 0);
    ASSERT_EQ(device->getNetworkUsageRate(rate), 0);
    EXPECT_EQ(fps, 0.0);
    EXPECT_EQ(rate, 0.0);

    stream(60);
    ASSERT_EQ(device->getFPS(fps), 0);
    EXPECT_NEAR(fps, 25.0, 1.0);
    EXPECT_EQ(device->stopGrab(), 0);
    EXPECT_EQ(run.get(), 0);
}

// A reader waits on the device's word instead of polling: every listener hears each queued
// frame and the end of the run, and a removed one hears nothing more.
TEST_F(Device, ImageListenersHearEachQueuedFrameAndTheEndOfTheRun) {
    std::atomic<int> first{0}, second{0};
    const int a = device->addImageListener([&] { ++first; });
    const int b = device->addImageListener([&] { ++second; });
    EXPECT_NE(a, b);
    camera.frameCount = 3;
    for (int i = 0; i < 3; ++i)
        camera.push(ScriptedFrame{});
    EXPECT_EQ(device->startGrab(false, false), 0);
    // Three frames and the end of the run make four calls for each listener.
    EXPECT_EQ(first.load(), 3 + 1);
    EXPECT_EQ(second.load(), 3 + 1);
    device->removeImageListener(a);
    camera.frameCount = 2;
    for (int i = 0; i < 2; ++i)
        camera.push(ScriptedFrame{});
    EXPECT_EQ(device->startGrab(false, false), 0);
    EXPECT_EQ(first.load(), 4);
    // The second listener goes on to 7: four calls before, two frames and one more end. The
    // removed one stays at 4.
    EXPECT_EQ(second.load(), 4 + 2 + 1);
    // The listener refers to a local counter, while the fixture's device outlives this function,
    // so it must be removed before returning.
    device->removeImageListener(b);
}

TEST_F(Device, StopGrabEndsARunWithoutFinishedEvent) {
    EXPECT_EQ(device->stopGrab(), static_cast<int>(0x806c0000u));
    auto run = start();
    // A second start is refused with its own code and leaves the first run going, as the
    // successful stop after it shows.
    EXPECT_EQ(device->startGrab(false, false), static_cast<int>(0x80700000u));
    EXPECT_EQ(device->stopGrab(), 0);
    EXPECT_EQ(run.get(), 0);
    // A run ended by stopGrab reports no finish, unlike one that reaches its frame count.
    EXPECT_EQ(receiver.finished.load(), 0);
    EXPECT_EQ(device->stopGrab(), static_cast<int>(0x806c0000u));
}

TEST_F(Device, DisconnectedCameraCannotStartAndAFailedStartDoesNotStickTheDevice) {
    camera.connected = false;
    EXPECT_EQ(device->startGrab(false, false), static_cast<int>(0x80100000u));
    camera.connected = true;
    camera.addStreamResult = 0x80640000u;
    // A stream that cannot be added returns the library's code as it is. A grab that fails to
    // start returns the device's own code instead and keeps the library's for getLastError.
    EXPECT_EQ(device->startGrab(false, false), static_cast<int>(0x80640000u));
    camera.addStreamResult = 0;
    camera.grabResult = 0x806D0000u;
    EXPECT_EQ(device->startGrab(false, false), static_cast<int>(0x80710000u));
    EXPECT_EQ(device->getLastError(), static_cast<int>(0x806D0000u));
    // Neither failure leaves the device grabbing.
    EXPECT_EQ(device->stopGrab(), static_cast<int>(0x806c0000u));
    camera.grabResult = 0;
    auto run = start();
    EXPECT_EQ(device->stopGrab(), 0);
    EXPECT_EQ(run.get(), 0);
}

TEST_F(Device, ElevenUnreadFramesLeaveOne) {
    auto run = start();
    for (int i = 0; i < 11; ++i)
        camera.push(ScriptedFrame{});
    // All eleven have to be delivered before the length is looked at: it is also 1 after the very
    // first frame, so the second wait alone could pass too early. That second wait is still
    // needed, because a frame is delivered before it is queued.
    ASSERT_TRUE(eventually([&] { return camera.delivered() == 11; }));
    ASSERT_TRUE(eventually([&] { return device->getQueueLength() == 1; }));
    EXPECT_EQ(device->stopGrab(), 0);
    run.get();
}

TEST_F(Device, EachFrameIsDeliveredOnceAndRemovalDropsItWithTheOlderOnes) {
    // The first flag asks the run to keep a copy of the image, which the save at the end needs
    // once the queue is empty.
    auto run = start(true, false);
    for (int i = 0; i < 3; ++i)
        camera.push(ScriptedFrame{});
    ASSERT_TRUE(eventually([&] { return device->getQueueLength() == 3; }));
    VZCameraBuffer display, histogram;
    ASSERT_EQ(device->getImage(&display, &histogram), 0);
    // Of the three waiting frames the newest is delivered, so a slow reader skips 1 and 2.
    EXPECT_EQ(display.frameCounter, 3);
    EXPECT_EQ(display.size, 8u);
    ASSERT_NE(histogram.data, nullptr);
    EXPECT_EQ(histogram.pixelType, vzPixelMono8);
    delete[] display.data;
    delete[] histogram.data;
    // No newer frame: nothing to deliver again.
    EXPECT_EQ(device->getImage(&display, nullptr), static_cast<int>(0x81000000u));
    // The record still held the pointer freed above, so null here shows that a failed call resets
    // it and leaves nothing to free twice.
    EXPECT_EQ(display.data, nullptr);
    // One removal takes out the delivered frame 3 together with the unread 1 and 2.
    EXPECT_EQ(device->removeImageFromQueue(), 0);
    EXPECT_EQ(device->getQueueLength(), 0);
    EXPECT_EQ(device->removeImageFromQueue(), static_cast<int>(0x801e0000u));
    // The kept copy can be saved.
    const std::string path = ::testing::TempDir() + "/vzdevice-kept.raw";
    EXPECT_EQ(device->saveImageFile(path.c_str(), VZCameraDLL::vzImageFileRaw), 0);
    EXPECT_EQ(device->stopGrab(), 0);
    run.get();
}

TEST_F(Device, ReaderThatKeepsUpSeesEveryFrameOfACountedRunOnce) {
    camera.frameCount = 5;
    auto run = std::async(std::launch::async, [&] { return device->startGrab(false, false); });
    std::vector<std::int64_t> seen;
    for (int i = 0; i < 5; ++i) {
        camera.push(ScriptedFrame{});
        VZCameraBuffer display;
        // The predicate fetches the image itself, and it succeeds only once a newer frame is
        // there. The next frame is pushed after this one was read and removed, so no number can be
        // skipped or repeated.
        ASSERT_TRUE(eventually([&] { return device->getImage(&display, nullptr) == 0; }));
        seen.push_back(display.frameCounter);
        delete[] display.data;
        device->removeImageFromQueue();
    }
    EXPECT_EQ(run.get(), 0);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

TEST_F(Device, CorruptedFramesQueueOnlyWhenAccepted) {
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        camera.frameCount = 0;
        auto run = start(false, accept);
        ScriptedFrame bad;
        bad.code = 0x8103C010u;
        ScriptedFrame empty;
        empty.noData = true;
        // The camera keeps counting across both passes, so the wait is for two more than before,
        // not for a fixed total.
        const auto before = camera.delivered();
        camera.push(bad);
        camera.push(empty);
        ASSERT_TRUE(eventually([&] { return camera.delivered() == before + 2; }));
        EXPECT_EQ(device->stopGrab(), 0);
        run.get();
        // The run has ended, so nothing can be queued any more. With acceptance on, the damaged
        // frame counts but the one without data does not, hence 1 and not 2.
        EXPECT_EQ(device->getQueueLength(), accept ? 1 : 0);
        EXPECT_EQ(device->getGrabError() != 0, true);
        // Without this reset the start in the second pass would see the old count and return
        // before its run had begun.
        receiver.started = 0;
    }
}

TEST_F(Device, KrovalCamerasDeliverTheWindowWidth) {
    constexpr int width = 64, rows = 2;
    std::vector<std::uint8_t> plain(width * rows);
    // The samples run from 40 to 71 and repeat, so a shifted or misaligned line would show in the
    // comparison.
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<std::uint8_t>(40 + i % 32);
    std::int32_t line = 0;
    ASSERT_EQ(vzKroval_GetModulatedWidth(width, &line), 0);
    ScriptedFrame coded;
    coded.width = static_cast<std::uint32_t>(line);
    coded.height = rows;
    coded.data.assign(static_cast<std::size_t>(line) * rows, 0);
    ASSERT_EQ(kr7::ModulateImage(plain.data(), coded.data.data(), width, rows, line), 0);
    // The reference is the library's own decoding of the coded frame, not the plain picture, so
    // the test does not rely on the coding being free of loss.
    std::vector<std::uint8_t> expected(plain.size());
    ASSERT_EQ(vzKroval_DeModulateImage(expected.data(), coded.data.data(), width, rows, line), 0);

    camera.kroval = true;
    // The two widths differ: Window_W is the picture's 64 pixels, Width the longer coded line. The
    // delivered image must have the former, 64 by 2 or 128 bytes.
    camera.ints["Window_W"] = width;
    camera.ints["Width"] = line;
    auto run = start();
    camera.push(coded);
    ASSERT_TRUE(eventually([&] { return device->getQueueLength() == 1; }));
    VZCameraBuffer display;
    ASSERT_EQ(device->getImage(&display, nullptr), 0);
    EXPECT_EQ(display.width, static_cast<std::uint32_t>(width));
    EXPECT_EQ(display.size, expected.size());
    ASSERT_NE(display.data, nullptr);
    EXPECT_EQ(std::memcmp(display.data, expected.data(), expected.size()), 0);
    delete[] display.data;
    EXPECT_EQ(device->stopGrab(), 0);
    run.get();
}

TEST_F(Device, DisconnectDuringARunEndsTheLoopWhichReleasesItsStream) {
    auto run = start();
    EXPECT_EQ(device->disconnect(), 0);
    // The stream is released by the loop on its own thread, so the checks below are valid only
    // after the run has returned. It ends with 0, so a disconnect counts as a normal end.
    EXPECT_EQ(run.get(), 0);
    EXPECT_EQ(camera.freezes.load(), 1);
    EXPECT_EQ(device->isConnected(), 0);
    double fps = 0;
    EXPECT_EQ(device->getFPS(fps), static_cast<int>(0x80100000u));
}

} // namespace
