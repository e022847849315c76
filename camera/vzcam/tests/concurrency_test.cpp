// The threading contract of vzcam.h and the device-access interface: once ports are open, calls
// on ports served by different plug-ins (model cameras, an E-link, a nibble-link and a
// text-command camera) run at the same time. Meant to run under ThreadSanitizer as well.
#include "platform/serlink.h"
#include "simulators/conveyer.h"
#include "simulators/ecam_models.h"
#include "simulators/nibblecam.h"
#include "simulators/textcam.h"
#include "vzcam/vzcam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Opens five simulated devices through vzcam and then drives each port from a thread of its own,
// so calls for different plug-ins overlap. Opening and closing stay on the test's own thread,
// before the workers start and after they are joined, because those calls may overlap no other.
// Each worker reads its device's name and, where the table gives values, writes one and reads it
// back, so an answer from another port's device shows as a wrong text.
TEST(VzcamThreads, CallsOnDifferentOpenPortsOverlap) {
    simulators::ecam_models::register_model_cameras();
    platform::serlink::register_simulator("e", [] {
        auto camera = std::make_unique<simulators::ecam::ECamera>();
        simulators::conveyer::place_name_text(*camera, "vzfixture");
        return camera;
    });
    simulators::nibblecam::register_nibblecam("nibble", 6);
    simulators::textcam::register_textcam("text", 18);
    ::setenv("VZ_PLUGIN_PATH", VZ_TEST_PLUGIN_PATH, 1);
    ::setenv("SERLINK_PORTS", "", 1);
    ::setenv("SERLINK_SIMULATED", "tesk_k5_g9,tesk_k5q_g8,e,nibble,text", 1);
    int count = 0;
    ASSERT_EQ(vzPortInit(&count), 0);
    ASSERT_EQ(count, 5);
    for (int port = 0; port < count; ++port)
        ASSERT_GE(vzDeviceOpen(port), 0) << port;

    // Rows stand in port order, which follows SERLINK_SIMULATED: the third entry there, e, is port
    // 2 and answers as Vzfix-E1.
    const struct {
        const char* name;
        const char* property;
        // Spelled as the device returns them, since the comparison is by character; when empty,
        // only the name is read.
        std::vector<std::string> values; // written in turn and read back
    } ports[] = {
        {"Tesk-K5-g9", "ExposureTime", {"5.0000", "7.5000"}},
        {"Tesk-K5Q-g8", "ExposureTime", {"2.0000", "3.2500"}},
        {"Vzfix-E1", "Exposure", {"1000", "2000"}},
        {"Ombrel-B1-g15", "CameraName", {}},
        {"Norrel-B3-g13", "CameraName", {}},
    };
    std::vector<std::thread> threads;
    // The row is captured by reference and outlives the workers, which are joined below; port is
    // copied because the loop changes it.
    for (int port = 0; port < count; ++port)
        threads.emplace_back([port, &c = ports[port]] {
            const PropertyToken name = vzProperty_ParseName(port, "CameraName");
            const PropertyToken value = vzProperty_ParseName(port, c.property);
            for (int i = 0; i < 40; ++i) {
                char text[64] = {};
                EXPECT_GE(vzDevice_GetProperty_String(port, name, text, sizeof text), 0);
                EXPECT_EQ(std::string(text), c.name);
                if (c.values.empty())
                    continue;
                // Values alternate, on port 0 5.0000 for even i and 7.5000 for odd, so a value
                // left from the previous turn fails.
                const std::string& v = c.values[i % c.values.size()];
                EXPECT_GE(vzDevice_SetProperty_String(port, value, v.c_str()), 0) << port;
                EXPECT_GE(vzDevice_GetProperty_String(port, value, text, sizeof text), 0);
                EXPECT_EQ(std::string(text), v) << port;
                EXPECT_STREQ(vzProperty_GetName(port, value), c.property);
            }
        });
    for (auto& t : threads)
        t.join();
    for (int port = 0; port < count; ++port)
        EXPECT_EQ(vzDeviceClose(port), 0) << port;
}

} // namespace
