// The camera wrapper against simulated cameras of every generation: the plug-in it picks, the
// names it refuses, the forwarding and its failures.
#include "platform/clock.h"
#include "platform/serlink.h"
#include "simulators/conveyer.h"
#include "simulators/mcam.h"
#include "simulators/nibblecam.h"
#include "simulators/textcam.h"
#include "skarvo/skarvo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

void register_named_ecam(const std::string& name, const std::string& text) {
    platform::serlink::register_simulator(name, [text] {
        auto camera = std::make_unique<simulators::ecam::ECamera>();
        simulators::conveyer::place_name_text(*camera, text);
        return camera;
    });
}

class SkarvoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures = std::getenv("VZ_PLUGIN_PATH") ? std::getenv("VZ_PLUGIN_PATH") : "";
        setenv("VZ_PLUGIN_PATH", (fixtures + ":" + VZ_MODEL_PLUGIN_DIR).c_str(), 1);
        setenv("SERLINK_PORTS", "", 1);
    }
    void TearDown() override {
        vzDeviceClose(0);
        setenv("VZ_PLUGIN_PATH", fixtures.c_str(), 1);
    }
    // One simulated camera on port 0.
    void use(const std::string& simulator) {
        setenv("SERLINK_SIMULATED", simulator.c_str(), 1);
        int count = 0;
        ASSERT_EQ(vzPortInit(&count), 0);
        ASSERT_EQ(count, 1);
    }
    std::string text(const char* path) {
        char buf[64] = {};
        EXPECT_GE(vzDevice_GetProperty_String(0, vzProperty_ParseName(0, path), buf, sizeof buf), 0)
            << path;
        return buf;
    }
    std::string error_1010() { return vzGetErrorString(-1010); }

    platform::clock::VirtualClockScope clock;
    std::string fixtures;
};

TEST_F(SkarvoTest, PicksThePluginOfEachGeneration) {
    register_named_ecam("e", "vzfixture");
    simulators::mcam::register_mcam("m");
    simulators::nibblecam::register_nibblecam("nibble", 6);
    simulators::textcam::register_textcam("text", 18);
    const struct {
        const char* simulator;
        const char* dll_name;
        const char* camera_name;
    } cases[] = {
        {"e", "vzfixture.dll", "Vzfix-E1"},
        {"m", "vzfixture_m.dll", "Vzfix-M1"},
        {"nibble", "norrel_n7_g5.dll", "Ombrel-B1-g15"},
        {"text", "norrel_b3.dll", "Norrel-B3-g13"},
    };
    for (const auto& c : cases) {
        use(c.simulator);
        ASSERT_EQ(vzDeviceOpen(0), 0) << c.simulator;
        EXPECT_EQ(text("DLLName"), c.dll_name);
        EXPECT_EQ(text("CameraName"), c.camera_name);
        EXPECT_EQ(vzDeviceClose(0), 0);
    }
}

TEST_F(SkarvoTest, PicksTheClassicPluginByTypeCode) {
    simulators::nibblecam::register_model_cameras();
    for (const char* stem : {"norrel_n7_g8", "norrel_n7_g2", "norrel_n7_g5", "norrel_c9_g5",
                             "norrel_c9_g8", "norrel_c9_g2"}) {
        use(stem);
        ASSERT_EQ(vzDeviceOpen(0), 0) << stem;
        EXPECT_EQ(text("DLLName"), std::string(stem) + ".dll");
        EXPECT_EQ(vzDeviceClose(0), 0);
    }
}

TEST_F(SkarvoTest, NamesTheFileOfAMissingPlugin) {
    const struct {
        const char* text;
        const char* file;
    } cases[] = {{"solvenna52", "norrel_n7x_g3.dll"},
                 {"castrel36", "norrel_c9x_g3.dll"},
                 {"tesk_k5_g9", "tesk_k5_g9.dll"}};
    for (const auto& c : cases) {
        register_named_ecam("e", c.text);
        use("e");
        EXPECT_EQ(vzDeviceOpen(0), -1010) << c.text;
        EXPECT_EQ(error_1010(), std::string("Skarvo: could not load DLL: ") + c.file);
        EXPECT_EQ(OpenCom(0), 0); // the port was closed again
        CloseCom(0);
    }
    // Without the model plug-ins' folder.
    setenv("VZ_PLUGIN_PATH", fixtures.c_str(), 1);
    simulators::nibblecam::register_nibblecam("nibble", 14);
    use("nibble");
    EXPECT_EQ(vzDeviceOpen(0), -1010);
    EXPECT_EQ(error_1010(), "Skarvo: could not load DLL: norrel_c9_g2.dll");
}

TEST_F(SkarvoTest, RefusesNamesThatAreNotPlain) {
    for (const char* name :
         {"../test-plugins/vzfixture", "vzfixture.so", "/tmp/x", "", "vzfix-ture", "vz fixture"}) {
        register_named_ecam("e", name);
        use("e");
        EXPECT_EQ(vzDeviceOpen(0), -1010) << name;
        EXPECT_EQ(error_1010(), "Skarvo: could not load DLL: ") << name;
        EXPECT_EQ(vzDevice_GetRoot(0), 0u);
    }
    register_named_ecam("e", "abcdefghijklmnopqrstuvwxyz012345"); // 32 characters: plain
    use("e");
    EXPECT_EQ(vzDeviceOpen(0), -1010);
    EXPECT_EQ(error_1010(), "Skarvo: could not load DLL: abcdefghijklmnopqrstuvwxyz012345.dll");
}

TEST_F(SkarvoTest, DetectionFailures) {
    simulators::nibblecam::register_nibblecam("nibble", 99);
    use("nibble");
    EXPECT_EQ(vzDeviceOpen(0), -900); // unknown type code

    simulators::textcam::TextCamera* text = nullptr;
    platform::serlink::register_simulator("text115k", [&text] {
        auto camera = std::make_unique<simulators::textcam::TextCamera>();
        camera->set_baud(115200);
        text = camera.get();
        return camera;
    });
    use("text115k");
    EXPECT_EQ(vzDeviceOpen(0), -1019); // answers 'U' only after the switch to 115200

    simulators::ecam::ECamera* silent = nullptr;
    simulators::ecam::register_ecam("silent", {}, &silent);
    use("silent");
    silent->set_baud(4800);
    EXPECT_EQ(vzDeviceOpen(0), -1019);
    EXPECT_EQ(OpenCom(0), 0); // closed after every failure
    CloseCom(0);
}

TEST_F(SkarvoTest, ForwardsOnlyWhatThePluginHas) {
    register_named_ecam("e", "vzpartial");
    use("e");
    ASSERT_EQ(vzDeviceOpen(0), 0);
    EXPECT_EQ(vzProperty_GetType(0, 0), -1009);
    EXPECT_EQ(vzProperty_ParseName(0, "Header"), 0u);
    EXPECT_EQ(vzDevice_GetRoot(0), 0u);
    EXPECT_EQ(vzDeviceGetDllVersion(0, nullptr, nullptr), nullptr);
    VZValue v{};
    EXPECT_EQ(vzDevice_GetProperty(0, 0, &v), -1009);
    EXPECT_EQ(vzSetBaudRate(0, 115200), -1009);
    EXPECT_EQ(vzDeviceClose(0), 0);
    EXPECT_EQ(vzDeviceClose(0), -1009); // nothing loaded any more

    register_named_ecam("e", "vzfailing");
    use("e");
    EXPECT_EQ(vzDeviceOpen(0), -1016);
    EXPECT_EQ(vzProperty_GetType(0, 0), -1009); // unloaded again
}

TEST_F(SkarvoTest, VersionOfTheWrapperItselfNeedsNoPlugin) {
    int major = 0, minor = 0;
    const char* build = vzDeviceGetDllVersion(99, &major, &minor);
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 50);
    EXPECT_STREQ(build, "0");
}

TEST_F(SkarvoTest, RegisterAccessOfItsOwnLinks) {
    register_named_ecam("e", "vzfixture");
    use("e");
    ASSERT_EQ(vzDeviceOpen(0), 0);
    uint8_t clock_bytes[4] = {};
    EXPECT_EQ(vzRead(0, 0x1002, clock_bytes, 4), 0);
    EXPECT_EQ(clock_bytes[0] | (clock_bytes[1] << 8) | (clock_bytes[2] << 16) |
                  (clock_bytes[3] << 24),
              40000000);
    EXPECT_EQ(vzDeviceClose(0), 0);

    simulators::mcam::register_mcam("m");
    use("m");
    ASSERT_EQ(vzDeviceOpen(0), 0);
    uint8_t serial[4] = {};
    EXPECT_EQ(vzRead2(0, 0x10000014, serial, 4), 0);
    EXPECT_EQ(serial[0] | (serial[1] << 8), 7001);
}

} // namespace
