// The feature repository and the manager against the fake GigE Vision camera.
#include "fakes.h"

#include "VZDeviceManager/VZCameraDevice.h"
#include "VZDeviceManager/VZCameraRepository.h"
#include "VZDeviceManager/VZDeviceManager.h"
#include "platform/gige/testing.h"
#include "platform/without_raw_sockets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace sim = platform::gige::testing;

namespace {

const bool g_private_network = [] {
    // Static because the exit handler below has no captures and still needs the name. It is built
    // before the handler is registered, so it is destroyed after the handler has run. The process
    // id keeps parallel runs apart.
    static const std::string table = "/vzdevice-test-slots-" + std::to_string(getpid());
    // Set before any test touches a camera, so the whole process uses this table.
    setenv("VZ_GEV_SLOT_TABLE", table.c_str(), 1);
    std::atexit([] { shm_unlink(table.c_str()); });
    return sim::enter_private_network();
}();

class Repository : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp() with fake_ still null; the test body does not run, but
        // TearDown() does.
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        fake_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(fake_->running());
        fake_->set_frame_size(64, 32);
        ASSERT_EQ(camera_.Connect(2, "ip", "127.0.0.1"), 0);
    }
    void TearDown() override {
        // Tests that disconnected camera_ themselves, and skipped ones, arrive here with nothing
        // to close.
        if (camera_.IsConnected())
            camera_.Disconnect();
    }
    std::string value(const char* name) {
        FeatureItem* item = repo_.getFeatureItem(name);
        // A missing feature shows up as a readable mismatch in the expectation and not as a null
        // dereference.
        return item != nullptr ? *item->value : "<none>";
    }
    static std::vector<std::string> names(const FeatureItemList* list) {
        std::vector<std::string> out;
        for (const FeatureItem* item : *list)
            out.push_back(item != nullptr ? *item->name : "<null>");
        return out;
    }

    // Declaration order matters: members are destroyed in reverse, so the repository goes before
    // the camera it points to, and the simulated camera goes last.
    std::unique_ptr<sim::FakeGigeCamera> fake_;
    VZCameraDLL::VZCamera camera_;
    VZCameraRepository repo_{&camera_};
};

TEST_F(Repository, ValuesAsDisplayTexts) {
    const struct {
        double set;
        const char* text;
    } floats[] = {{2.001, "2.01"}, {-1.239, "-1.23"}, {1.234, "1.24"}, {3.0, "3.00"}};
    for (const auto& f : floats) {
        ASSERT_EQ(camera_.SetFeatureFloat("TestFloat", f.set), 0);
        // Empties the repository so that the text comes from this load and not from the previous
        // round.
        repo_.clearRepository();
        ASSERT_EQ(repo_.loadRepository(), 0);
        EXPECT_EQ(value("TestFloat"), f.text) << f.set;
    }
    ASSERT_EQ(camera_.SetFeatureEnum("TestLevelSelector", "Two"), 0);
    ASSERT_EQ(camera_.SetFeatureBool("TestBoolean", true), 0);
    ASSERT_EQ(camera_.SetHeartbeatRate(3000), 0);
    // Loads again without clearing, so this also covers a load over a filled repository.
    ASSERT_EQ(repo_.loadRepository(), 0);
    // An enumeration shows a number, not the entry name: "Two" gives 2, its place in the entries
    // below counted from zero.
    EXPECT_EQ(value("TestLevelSelector"), "2");
    const FeatureItem* selector = repo_.getFeatureItem("TestLevelSelector");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(*selector->entries, (std::list<std::string>{"Zero", "One", "Two", "Three"}));
    EXPECT_EQ(value("TestBoolean"), "1");
    EXPECT_EQ(*repo_.getFeatureItem("TestBoolean")->entries,
              (std::list<std::string>{"False", "True"}));
    EXPECT_EQ(value("DeviceReset"), "Push to Execute Command");
    // The rate set before the load, not the one the load runs with; and put back after it.
    EXPECT_EQ(value("GevHeartbeatTimeout"), "3000");
    std::uint32_t rate = 0;
    ASSERT_EQ(camera_.GetHeartbeatRate(rate), 0);
    EXPECT_EQ(rate, 3000u);
    EXPECT_EQ(repo_.getFeatureItem("NoSuchFeature"), nullptr);
}

TEST_F(Repository, SelectorGroupsInvalidatorsAndStates) {
    ASSERT_EQ(repo_.loadRepository(), 0);
    EXPECT_EQ(names(repo_.getSelectorNodes("TestLevelSelector")),
              (std::vector<std::string>{"TestSelectedA", "TestSelectedB"}));
    EXPECT_TRUE(repo_.getFeatureItem("TestLevelSelector")->isSelector);
    EXPECT_TRUE(repo_.getFeatureItem("TestSelectedA")->isSelected);
    EXPECT_FALSE(repo_.getFeatureItem("TestExposure")->isSelected);
    // A selector that selects nothing listed loses its mark.
    EXPECT_FALSE(repo_.getFeatureItem("TriggerSelector")->isSelector);
    // A feature that selects nothing has an empty list, not a null one.
    EXPECT_TRUE(repo_.getSelectorNodes("TestExposure")->empty());
    // The invalidating register TestExposureReg names the feature TestExposure.
    EXPECT_EQ(names(repo_.getInvalidatedNodes("TestExposure")),
              std::vector<std::string>{"TestFrameTime"});
    // True in this map marks a feature that cannot be written.
    const auto* states = repo_.getMapOfStates();
    EXPECT_TRUE(states->at("TestReadOnly"));
    EXPECT_FALSE(states->at("TestExposure"));
    // Visibility lists: Beginner items are in all three, Expert ones in two.
    const auto in = [](const FeatureItemList* l, const char* n) {
        return std::any_of(l->begin(), l->end(), [&](FeatureItem* i) { return *i->name == n; });
    };
    EXPECT_TRUE(in(repo_.getBeginnerFeatures(), "TestExposure"));
    EXPECT_FALSE(in(repo_.getBeginnerFeatures(), "TestIncrement"));
    EXPECT_TRUE(in(repo_.getExpertFeatures(), "TestIncrement"));
    EXPECT_TRUE(in(repo_.getGuruFeatures(), "TestIncrement"));
    // A refresh has to keep the states; the map is fetched anew afterwards because the earlier
    // pointer may not describe it.
    EXPECT_EQ(repo_.refreshRepository(), 0);
    EXPECT_TRUE(repo_.getMapOfStates()->at("TestReadOnly"));
}

TEST_F(Repository, UpdatesReadAgainAndKeepTheValueWhenTheReadFails) {
    ASSERT_EQ(repo_.loadRepository(), 0);
    FeatureItem* item = repo_.getFeatureItem("TestExposure");
    ASSERT_NE(item, nullptr);
    // Written straight to the camera, so the item keeps its old text until updateFeature() reads
    // again.
    ASSERT_EQ(camera_.SetFeatureInt("TestExposure", 77), 0);
    EXPECT_TRUE(repo_.updateFeature(item));
    EXPECT_EQ(*item->value, "77");
    EXPECT_FALSE(repo_.updateFeature(nullptr));

    // The same item on a camera that can no longer read its value.
    camera_.Disconnect();
    EXPECT_FALSE(repo_.updateFeature(item));
    EXPECT_EQ(*item->value, "77");
    // The code has its top bit set, so it needs the cast to compare with a signed result. Loading
    // from a disconnected camera gives a different code, 0x80070000.
    EXPECT_EQ(repo_.refreshRepository(), static_cast<std::int32_t>(0x80100000u));
}

TEST_F(Repository, DisconnectedCameraLoadsNothing) {
    camera_.Disconnect();
    EXPECT_EQ(repo_.loadRepository(), static_cast<std::int32_t>(0x80070000u));
    // The lists and the map exist even when nothing was loaded, so callers can walk them without a
    // null check.
    EXPECT_TRUE(repo_.getGuruFeatures()->empty());
    EXPECT_TRUE(repo_.getMapOfStates()->empty());
}

TEST_F(Repository, ManagerConnectsStreamsAndSavesThroughItsDevice) {
    // Gives up control so that the manager's own camera can take it.
    camera_.Disconnect();
    VZDeviceManager manager;
    ICameraDevice* device = manager.getCameraDevice();
    ASSERT_EQ(device->connect(0), 0);
    ASSERT_EQ(manager.getCameraRepository()->loadRepository(), 0);
    EXPECT_NE(manager.getCameraRepository()->getFeatureItem("Width"), nullptr);
    ASSERT_EQ(device->setFeatureEnum("AcquisitionMode", "MultiFrame"), 0);
    // With a frame count the run ends by itself, so startGrab() can be called on this thread. The
    // continuous runs in other tests need a second thread and stopGrab().
    ASSERT_EQ(device->setFeatureInt("AcquisitionFrameCount", 4), 0);
    ASSERT_EQ(device->startGrab(true, false), 0);
    std::uint64_t total = 9;
    // Asked after the run, when the call fails, although the queue still holds the 4 frames.
    EXPECT_EQ(device->getTotalFrames(total), static_cast<int>(0x80100000u));
    EXPECT_EQ(device->getQueueLength(), 4);
    // The run has ended; the queued frames are still there to fetch.
    VZCameraBuffer display;
    ASSERT_EQ(device->getImage(&display, nullptr), 0);
    EXPECT_EQ(display.width, 64u);
    EXPECT_EQ(display.height, 32u);
    // getImage() hands over an array the caller has to free.
    delete[] display.data;
    const std::string dir = ::testing::TempDir();
    EXPECT_EQ(device->saveImageFile((dir + "/vzdevice.png").c_str(), VZCameraDLL::vzImageFilePng),
              0);
    EXPECT_EQ(device->saveCurrentConfigToFile((dir + "/vzdevice.cfg").c_str()), 0);
    EXPECT_EQ(device->saveXMLFile((dir + "/vzdevice.xml").c_str()), 0);
    VZStreamChannelConfig config;
    ASSERT_EQ(device->getStreamChannelConfig(config), 0);
    EXPECT_EQ(config.imageTimeoutMs, 1000u);
    EXPECT_EQ(device->disconnect(), 0);
    EXPECT_EQ(device->isConnected(), 0);
}

// Another application holds the camera: the manager's connect says so with the access-denied
// code the flat library gives, writes nothing on standard output and leaves the camera alone.
TEST_F(Repository, ManagerConnectToACameraAnotherHostControlsIsDeniedQuietly) {
    // camera_ must let go first, or the other holder could not take control.
    camera_.Disconnect();
    sim::ControlHolder other;
    ASSERT_TRUE(other.holds());
    VZDeviceManager manager;
    ICameraDevice* device = manager.getCameraDevice();
    ::testing::internal::CaptureStdout();
    // Output capture starts after the manager is built, so it covers just this call.
    EXPECT_EQ(device->connect(0), static_cast<int>(0x80618006u));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(device->getLastError(), static_cast<int>(0x80618006u));
    EXPECT_EQ(device->isConnected(), 0);
    EXPECT_TRUE(other.holds());
}

// Packet sockets open in this network namespace (the test's own).
int open_packet_sockets() {
    std::ifstream in("/proc/net/packet");
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    // The first line of the file is a heading, so three lines mean two sockets. An unreadable file
    // gives zero lines, and the max turns -1 into 0.
    return std::max(lines - 1, 0);
}

// The manager's GigE Vision streams ask for the packet socket: with the right to open one they
// receive through it, without it through a UDP socket; frames arrive either way and the stream
// settings say which.
TEST_F(Repository, ManagerStreamsThroughThePacketSocketWhereTheProcessMayOpenOne) {
    camera_.Disconnect();
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "with CAP_NET_RAW" : "without CAP_NET_RAW");
        // Linux keeps capabilities per thread, so giving one up in a thread of its own leaves the
        // test's main thread and the next round as they were. A failed ASSERT in here leaves the
        // lambda, not the test.
        std::thread user([&] {
            // Declared before the manager, so the right stays dropped until the manager is gone.
            // Threads the manager starts inherit the reduced set.
            std::optional<platform::testing::WithoutRawSockets> without;
            if (!allowed) {
                without.emplace();
                ASSERT_TRUE(without->ok()) << "the thread's capabilities cannot be changed";
            }
            VZDeviceManager manager;
            ICameraDevice* device = manager.getCameraDevice();
            ASSERT_EQ(device->connect(0), 0);
            VZStreamChannelConfig config;
            ASSERT_EQ(device->getStreamChannelConfig(config), 0);
            EXPECT_EQ(config.channelFlag2, allowed);
            // startGrab() does not return while the stream runs, hence the second thread.
            auto grab =
                std::async(std::launch::async, [&] { return device->startGrab(false, false); });
            // Polls for at least 5 seconds in 1 ms steps before giving up.
            for (int i = 0; i < 5000 && device->getQueueLength() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // From here to stopGrab() the checks are EXPECT: an early return would leave the
            // future's destructor waiting for a grab nobody stops.
            EXPECT_GT(device->getQueueLength(), 0) << "no frame arrived";
            // Counted while the stream is still running, since its socket is open only then.
            EXPECT_EQ(open_packet_sockets() > 0, allowed);
            EXPECT_EQ(device->stopGrab(), 0);
            // Must follow stopGrab(), which is what lets startGrab() return.
            EXPECT_EQ(grab.get(), 0);
            EXPECT_EQ(device->disconnect(), 0);
        });
        user.join();
    }
}

TEST_F(Repository, DeviceConnectsWithAParameterFile) {
    camera_.Disconnect();
    // Lists no cameras: connecting from a file works without a discovery.
    fakes::Discovery unused;
    VZCameraDLL::VZCamera camera;
    VZCameraDevice device(&camera, &unused);
    const std::string path = ::testing::TempDir() + "/vzdevice-connect.txt";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("ip 127.0.0.1\n", f);
        // Closing writes out the buffered text before the device opens the file.
        std::fclose(f);
    }
    EXPECT_EQ(device.connectWithFile(path.c_str()), 0);
    EXPECT_EQ(device.isConnected(), 1);
    EXPECT_EQ(device.disconnect(), 0);
    // Comes after the disconnect, so the last check shows that a missing file does not leave a
    // connection behind.
    EXPECT_EQ(device.connectWithFile("/nonexistent/connect.txt"), static_cast<int>(0x800B0000u));
    EXPECT_EQ(device.getLastError(), static_cast<int>(0x800B0000u));
    EXPECT_EQ(device.isConnected(), 0);
}

TEST_F(Repository, ManagerListsAndStreamsUsb3Devices) {
    camera_.Disconnect();
    // Has to come before the listing for the device to appear in it, and is switched off again at
    // the end for the tests that follow.
    sim::enable_simulated_usb3(1);
    VZDeviceManager manager;
    ICameraDevice* device = manager.getCameraDevice();
    std::vector<DiscoveryItemGEV> gev;
    std::vector<DiscoveryItemU3V> u3v;
    ASSERT_EQ(device->getListOfCameras(gev, u3v, false), 0);
    ASSERT_EQ(gev.size(), 1u);
    ASSERT_EQ(u3v.size(), 1u);
    std::shared_ptr<DiscoveryItem> item;
    const std::string text = std::string("'") + u3v[0].modelName + "' " + u3v[0].deviceGUID;
    // The index runs over both lists with the GigE Vision cameras first: one of those at 0 puts
    // the USB3 device at 1. forceIP() and connect() below take the same index.
    EXPECT_EQ(device->findCameraInList(text, item), 1);
    NetworkData data;
    data.newIp = "127.0.0.5";
    data.newSubnetMask = "255.0.0.0";
    data.newGateway = "0.0.0.0";
    // An address cannot be forced on a USB3 device, so the call is refused although the data is
    // well formed.
    EXPECT_EQ(device->forceIP(1, data), static_cast<int>(0x80000000u));
    ASSERT_EQ(device->connect(1), 0);
    std::int64_t width = 0;
    ASSERT_EQ(device->getFeatureInt("Width", width), 0);
    auto run = std::async(std::launch::async, [&] { return device->startGrab(false, false); });
    VZCameraBuffer display;
    bool fetched = false;
    // getImage() fails until the first frame is queued. The loop stops at the first success, so
    // there is a single array to free.
    for (int i = 0; i < 3000 && !fetched; ++i) {
        fetched = device->getImage(&display, nullptr) == 0;
        if (!fetched)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // EXPECT and not ASSERT, because the run still has to be stopped below.
    EXPECT_TRUE(fetched);
    EXPECT_EQ(display.width, static_cast<std::uint32_t>(width));
    delete[] display.data;
    EXPECT_EQ(device->stopGrab(), 0);
    EXPECT_EQ(run.get(), 0);
    EXPECT_EQ(device->disconnect(), 0);
    sim::enable_simulated_usb3(0);
}

} // namespace
