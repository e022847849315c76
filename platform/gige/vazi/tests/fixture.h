// A fake camera on loopback in a private network namespace, and a device connected to it.
#pragma once

#include "platform/gige/testing.h"
#include "vazi/device.h"
#include "vazi/system.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

namespace vazi_test {

namespace sim = platform::gige::testing;

// The same address as bytes and as text. The two must be changed together: SetUp gives the camera
// the bytes, and find looks it up by the text.
inline const std::array<std::uint8_t, 6> kMac = {0x00, 0x0a, 0xbc, 0xde, 0xf1, 0x23};
inline const char* const kMacText = "00:0a:bc:de:f1:23";

// Returns the outcome of a single attempt made during static initialisation, so every test in the
// process gets the same answer.
bool private_network();

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Hands the device back through PvDevice::Free instead of delete; unique_ptr does not call it for
// a null pointer.
struct DeviceDeleter {
    void operator()(PvDevice* d) const { PvDevice::Free(d); }
};
using DevicePtr = std::unique_ptr<PvDevice, DeviceDeleter>;

class FakeCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here also skips the test body, and camera_ stays null.
        if (!private_network())
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        camera_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(camera_->running());
        camera_->set_frame_size(64, 48);
        camera_->set_mac(kMac);
        camera_->write_register(0x138, 5000); // 200 frames per second
    }

    // The camera as discovery reports it.
    const PvDeviceInfo* find(PvSystem& system) {
        system.SetDetectionTimeout(200);
        const PvDeviceInfo* info = nullptr;
        EXPECT_TRUE(system.FindDevice(kMacText, &info).IsOK());
        return info;
    }

    DevicePtr connect() {
        PvSystem system;
        const PvDeviceInfo* info = find(system);
        // find has already recorded the failure, but an EXPECT does not stop the test, so callers
        // must be ready for a null device.
        if (info == nullptr)
            return nullptr;
        PvResult r;
        // The local system outlives this call but is destroyed when connect returns, while the
        // device lives on with the caller.
        DevicePtr d(PvDevice::CreateAndConnect(info, &r));
        EXPECT_TRUE(r.IsOK()) << r.GetDescription().GetAscii();
        return d;
    }

    std::unique_ptr<sim::FakeGigeCamera> camera_;
};

} // namespace vazi_test
