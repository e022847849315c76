// Two different cameras on two ports of one process, each served by its own plug-in.
#include "platform/clock.h"
#include "platform/serlink.h"
#include "simulators/conveyer.h"
#include "simulators/mcam.h"
#include "vzcam/vzcam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Opens two simulated cameras and sends the same property names to both ports, expecting each
// camera's own answers. The pointers m and e reach the simulators directly, so a write made
// through the library is checked in the camera's registers as well. Port 0 is closed first, to
// show that port 1 goes on answering without it.
TEST(Vzcam, DispatchesTwoCamerasOnTwoPorts) {
    platform::clock::VirtualClockScope clock;
    simulators::ecam::ECamera* e = nullptr;
    platform::serlink::register_simulator("e", [&e] {
        auto camera = std::make_unique<simulators::ecam::ECamera>();
        simulators::conveyer::place_name_text(*camera, "vzfixture");
        // The returned pointer owns the camera; e only observes it and stays null until this
        // factory has run.
        e = camera.get();
        return camera;
    });
    simulators::mcam::MCamera* m = nullptr;
    simulators::mcam::register_mcam("m", {}, &m);
    setenv("SERLINK_PORTS", "", 1);
    // The order sets the port numbers: m becomes port 0 and e port 1.
    setenv("SERLINK_SIMULATED", "m,e", 1);
    int count = 0;
    ASSERT_EQ(vzPortInit(&count), 0);
    ASSERT_EQ(count, 2);
    char manufacturer[64], name[64];
    // Both lengths start as the sizes of their buffers and are passed by address.
    int mbytes = 64, nbytes = 64, version = 0, type = 0;
    EXPECT_EQ(vzPortInfo(1, manufacturer, &mbytes, name, &nbytes, &version, &type), 0);
    EXPECT_STREQ(name, "Simulated camera (e)");

    ASSERT_EQ(vzDeviceOpen(0), 0);
    ASSERT_EQ(vzDeviceOpen(1), 0);
    auto text = [](int port, const char* path) {
        char buf[64] = {};
        EXPECT_GE(vzDevice_GetProperty_String(port, vzProperty_ParseName(port, path), buf, 64), 0);
        return std::string(buf);
    };
    EXPECT_EQ(text(0, "CameraName"), "Vzfix-M1");
    EXPECT_EQ(text(1, "CameraName"), "Vzfix-E1");
    EXPECT_EQ(text(0, "Header.ResolutionX"), "2048");
    EXPECT_EQ(text(1, "Header.ResolutionX"), "1024");
    // Writes reach the camera of their own port only.
    EXPECT_EQ(vzDevice_SetProperty_String(0, vzProperty_ParseName(0, "Exposure"), "1000"), 6);
    EXPECT_EQ(vzDevice_SetProperty_String(1, vzProperty_ParseName(1, "Exposure"), "1000"), 0);
    EXPECT_EQ(m->peek32(0x10), 1000u);
    // 1000 is 0x03E8, held here as three bytes with the highest first.
    EXPECT_EQ(e->peek(0x10, 3), (std::vector<uint8_t>{0x00, 0x03, 0xE8}));
    // Upper and lower case in a property name must lead to the same token.
    EXPECT_EQ(vzProperty_ParseName(1, "Gain"), vzProperty_ParseName(1, "gain"));
    EXPECT_EQ(vzIsBaudRateSupported(0, 115200), 1);
    EXPECT_EQ(vzDeviceClose(0), 0);
    EXPECT_EQ(text(1, "CameraName"), "Vzfix-E1");
    EXPECT_EQ(vzDeviceClose(1), 0);
    EXPECT_EQ(vzDevice_GetRoot(1), 0u);
}

} // namespace
