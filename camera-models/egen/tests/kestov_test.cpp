// The Kestov-N7 models on their simulated cameras: the sensor registers at 0xC000 + address in
// the register cache's low entries, the high-window set (Kestov-N7-g8, -g5: exposure and
// interleave by window mode or free window, the firmware's offers, resets) and the mixed set
// (Kestov-N7-g3: the master clock, its resets, window setters and texts). The cameras: 1024 x
// 1024, a 40 MHz pixel clock, firmware 2.1 (fixed window modes) in mode 0, line pause 8,
// pre-load 10, a 10 ms exposure at the g8's 20 MHz exposure clock.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using model_testing::at;
using model_testing::le;
using model_testing::W;
using model_testing::writes;
using simulators::ecam_models::kNever;

constexpr uint16_t kExposure = 0xC00C, kClear = 0xC0C4, kTransfer = 0xC0C0, kReset = 0xC0C8;
constexpr uint16_t kInterleave = 0xC0CB, kState = 0x810, kUc = 0x1001;

class KestovTest : public model_testing::ModelPluginTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
    // Opens the model's camera (again), after `prepare` changed its power-up registers.
    void start(const std::function<void()>& prepare = {}, const char* model = "kestov_n7_g8") {
        if (camera)
            TearDown();
        ASSERT_NO_FATAL_FAILURE(load(model));
        if (prepare)
            prepare();
        ASSERT_NO_FATAL_FAILURE(open());
    }
    void start_free_window(const char* model = "kestov_n7_g8") {
        start([&] { camera->set_register_le(kUc, 0x31, 1); }, model);
    }
};

TEST(KestovThroughCamtest, PrintTheirNames) {
    const struct {
        const char *stem, *name;
    } models[] = {{"kestov_n7_g8", "Kestov-N7-g8"},
                  {"kestov_n7_g5", "Kestov-N7-g5"},
                  {"kestov_n7_g3", "Kestov-N7-g3"}};
    for (const auto& m : models)
        model_testing::expect_camtest_names(VZ_CAMTEST, m.stem, m.name, "D_kestov_n7_g8",
                                            "kestov_n7_g3_wdr.xrc");
}

// ---- The high window in the cache

TEST_F(KestovTest, HighRegistersAreCachedInTheLowEntries) {
    traffic();
    for (int i = 0; i < 2; ++i) {
        get_int("ROI.X1");           // 0xC01C: cached once read
        get_int("Average.Value");    // 0xC06B: never cached
        get_int("BlackLevelOffset"); // 0x3000: outside the cache
    }
    const auto sent = traffic();
    EXPECT_EQ(at(sent, 0xC01C).size(), 1u);
    EXPECT_EQ(at(sent, 0xC06B).size(), 2u);
    EXPECT_EQ(at(sent, 0x3000).size(), 2u);
    // A write leaves the value in the cache: no read follows it.
    ASSERT_EQ(set_int("ChannelOffset.Ch1", 9), 0);
    traffic();
    EXPECT_EQ(get_int("ChannelOffset.Ch1"), 9);
    EXPECT_TRUE(at(traffic(), 0xC071).empty());
    EXPECT_EQ(reg(0xC071, 1), 9u);
}

TEST_F(KestovTest, InitClearsTheCorrectionProgressOnly) {
    ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(kState, 0xF9, 1); }));
    EXPECT_EQ(reg(kState, 1), 0x09u);
    EXPECT_TRUE(inactive("Correction.SetBlackRef"));
    EXPECT_TRUE(inactive("Average.Value"));
    EXPECT_TRUE(inactive("Trigger.Invert"));
    // No exposure re-applied at open.
    EXPECT_EQ(reg(kClear, 3), 200000u);
    EXPECT_EQ(get_int("Window.Mode"), 1);
}

// ---- Exposure and interleave

TEST_F(KestovTest, ExposureWithoutInterleaveKeepsClearAndTransferWithIt) {
    ASSERT_EQ(set_float("ExposureTime", 5.0f), 6);
    EXPECT_EQ(reg(kReset, 3), 16u);
    traffic();
    ASSERT_EQ(set_float("ExposureTime", 12.0f), 6);
    const std::vector<model_testing::Transfer> expected{
        W(kExposure, le(240000, 3)), W(kClear, le(240000, 3)), W(kTransfer, le(240000, 3))};
    EXPECT_EQ(writes(traffic()), expected); // the reset cycles hold 16 already
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Max"), 838.0f);
    EXPECT_EQ(set_float("ExposureTime", 838.0f), 6);
    EXPECT_NEAR(reg(kExposure, 3), 16760000.0, 1.0); // the product in single precision
}

// Up to firmware 2 the read-out the next exposure waits for is the window mode's.
TEST_F(KestovTest, InterleaveTimingByWindowMode) {
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 0);
    const struct {
        int32_t mode;
        uint32_t interleave;
    } cases[] = {{0, 267754}, {1, 134634}, {2, 68074}, {3, 69098}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(set_mode("Window.Mode", c.mode), 0);
        ASSERT_EQ(set_float("ExposureTime", 0.1f), 6); // 2000 cycles, below the interleaved 8000
        EXPECT_EQ(reg(kClear, 3), 2000u);
        EXPECT_EQ(reg(kReset, 3), 1500u);
        // rows x (1024 / 4 + 8 / 2) + 8 / 2 + pre-load 10 + reset 1500 + clear 2000 - exposure
        EXPECT_EQ(reg(kInterleave, 3), c.interleave);
    }
    EXPECT_EQ(get_int("Window.X"), 0);
    StatusCode s = 0;
    get_int("Window.X", &s);
    EXPECT_EQ(s, -1000);
    EXPECT_EQ(set_int("Window.W", 512), -1000);
}

TEST_F(KestovTest, UnknownWindowModeIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(kState, 5, 1); }));
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), -994);
}

// ---- What the firmware offers

TEST_F(KestovTest, FreeWindowFirmware) {
    ASSERT_NO_FATAL_FAILURE(start_free_window());
    StatusCode s = 0;
    EXPECT_EQ(get_int("Window.Mode", &s), 0);
    EXPECT_EQ(s, -1000);
    EXPECT_EQ(set_mode("Window.Mode", 1), -1000);
    // The representative's window: the 4-column grid, the exposure applied again.
    int32_t applied = 0;
    EXPECT_EQ(set_int("Window.W", 101, &applied), 6);
    EXPECT_EQ(applied, 100);
    EXPECT_EQ(reg(0xC01C, 2), 99u);
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 0);
    ASSERT_EQ(set_float("ExposureTime", 0.1f), 6);
    EXPECT_EQ(reg(kInterleave, 3), 1024u * (100 / 4 + 4) + 4 + 10 + 1500);
    // Trigger inversion and strobe pulse (at the pixel clock).
    EXPECT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_FALSE(inactive("Trigger.Invert"));
    EXPECT_EQ(set_bool("Trigger.Invert", 1), 0);
    EXPECT_EQ(reg(0xC00A, 1), 0x09u);
    EXPECT_EQ(set_float("Strobe.PulseWidth", 1.0f), 6);
    EXPECT_EQ(reg(0xC028, 3), 40000u);
    EXPECT_FLOAT_EQ(get_float("Strobe.PulseWidth"), 1.0f);
}

TEST_F(KestovTest, FixedModeFirmwareRefusesWhatItLacks) {
    EXPECT_EQ(set_mode("Trigger.Source", 2), 0);
    EXPECT_EQ(reg(0xC00A, 1) & 3, 2u);
    for (const char* path : {"Trigger.Invert", "Strobe.PulseWidth", "Window.H", "Window.Max"}) {
        StatusCode s = 0;
        get_int(path, &s);
        EXPECT_EQ(s, -1000) << path;
    }
    EXPECT_EQ(set_float("Strobe.PulseWidth", 1.0f), -1000);
    EXPECT_EQ(reg(0xC028, 3), 0u);
}

TEST_F(KestovTest, DataResolutionCountsFromTenBits) {
    EXPECT_EQ(get_int("DataResolution"), 0); // camera: 10 bits
    EXPECT_EQ(set_mode("DataResolution", 1), 0);
    EXPECT_EQ(reg(0xC078, 1) & 3, 2u);
    EXPECT_EQ(get_int("DataResolution"), 1);
}

// ---- Resets, correction, information

TEST_F(KestovTest, ResetsPingTheCamera) {
    const struct {
        const char* command;
        uint8_t code;
    } cases[] = {{"Reset", 255}, {"FactoryReset", 253}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const int restarts = camera->restarts();
        EXPECT_EQ(command(c.command), 32);
        EXPECT_EQ(camera->restarts(), restarts + 1);
        EXPECT_EQ(camera->commands().back(), c.code);
    }
    camera->set_reboot_ms(kNever);
    EXPECT_EQ(command("Reset"), -1019);
}

TEST_F(KestovTest, CorrectionCommandInTheHighWindow) {
    // The black reference is enabled by its validation (average grey value 300).
    ASSERT_EQ(command("Correction.ValidationBlack"), 6);
    traffic();
    EXPECT_EQ(command("Correction.SetBlackRef"), 6);
    EXPECT_EQ(at(writes(traffic()), 0xC063).front(), W(0xC063, le(1, 1)));
    camera->set_busy_delay(0xC063, kNever);
    EXPECT_EQ(command("Correction.SetBlackRef"), -1019);
}

TEST_F(KestovTest, InformationTexts) {
    EXPECT_EQ(get_text("Info.FPGASensor"), "Rev: 3.2 build: 7");
    EXPECT_EQ(get_text("Info.FPGAAdc"), "Rev: 1.1 build: 3");
    EXPECT_EQ(get_text("Info.uC"), "Rev: 2.1 build: 4");
    EXPECT_EQ(get_text("Info.Interface"), "CameraLink Base"); // type code 160
    for (uint16_t typecode : {167, 168, 169}) {
        ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(0x1006, typecode, 2); }));
        EXPECT_EQ(get_text("Info.Interface"), "Power over CameraLink Base") << typecode;
    }
}

// ---- The mixed set

TEST_F(KestovTest, MixedModelOnTheMasterClock) {
    ASSERT_NO_FATAL_FAILURE(
        start([&] { camera->set_register_le(kState, 0xF0, 1); }, "kestov_n7_g3"));
    EXPECT_EQ(reg(kState, 1), 0xF0u); // the correction progress stays
    EXPECT_EQ(reg(0xC005, 1) >> 4 & 1, 1u);
    EXPECT_TRUE(inactive("Average.Value"));
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Max"), 419.0f);
    traffic();
    EXPECT_EQ(set_float("ExposureTime", 10.0f), 0);
    const std::vector<model_testing::Transfer> expected{W(kExposure, le(400000, 3))};
    EXPECT_EQ(writes(traffic()), expected);
    EXPECT_EQ(set_int("Window.W", 512), -1000);
    EXPECT_EQ(get_text("Info.uC"), "Rev: 2.1 build 4");
    EXPECT_EQ(get_text("Info.FPGA"), "Rev: 2.0 build: 6");
    EXPECT_EQ(get_int("DataResolution"), 0);
}

TEST_F(KestovTest, MixedModelWindowOnLaterFirmware) {
    ASSERT_NO_FATAL_FAILURE(start_free_window("kestov_n7_g3"));
    int32_t applied = 0;
    traffic();
    EXPECT_EQ(set_int("Window.W", 101, &applied), 6);
    EXPECT_EQ(applied, 101);
    auto sent = writes(traffic());
    EXPECT_EQ(sent.front(), W(0xC01C, le(100, 2)));
    EXPECT_EQ(sent.size(), 1u); // the exposure again: its cycles hold the same value
    EXPECT_EQ(set_int("Window.X", 1000), 6);
    EXPECT_EQ(reg(0xC018, 2), 1000u);
    EXPECT_EQ(reg(0xC01C, 2), 1023u);
    EXPECT_EQ(set_int("Window.X", 3), 0);
    EXPECT_EQ(reg(0xC01C, 2), 26u);
    EXPECT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(reg(0xC018, 2), 0u);
    EXPECT_EQ(reg(0xC01C, 2), 1023u);
}

TEST_F(KestovTest, MixedModelResets) {
    ASSERT_NO_FATAL_FAILURE(start({}, "kestov_n7_g3"));
    const struct {
        const char* command;
        uint8_t code;
    } cases[] = {{"Reset", 255}, {"FactoryReset", 253}, {"BoardReset", 252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        get_int("ROI.X1");
        traffic();
        EXPECT_EQ(command(c.command), 32);
        EXPECT_EQ(camera->commands().back(), c.code);
        // The board reset keeps the cache; the others start it again.
        get_int("ROI.X1");
        EXPECT_EQ(at(traffic(), 0xC01C).size(), c.code == 252 ? 0u : 1u);
    }
    camera->set_reboot_ms(kNever);
    EXPECT_EQ(command("BoardReset"), -1019);
}

TEST_F(KestovTest, MixedModelInterfaceTexts) {
    const struct {
        uint16_t typecode;
        uint8_t usb;
        const char* text;
        int32_t fast;
    } cases[] = {{165, 3, "Fast USB 2 (48 MBytes/s)", 1},
                 {165, 1, "Slow USB 2 (24 MBytes/s)", 0},
                 {167, 0, "Power over CameraLink Base", 0},
                 {168, 0, "CameraLink Base", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typecode);
        ASSERT_NO_FATAL_FAILURE(start(
            [&] {
                camera->set_register_le(0x1006, c.typecode, 2);
                camera->set_register_le(0xC03C, c.usb, 1);
            },
            "kestov_n7_g3"));
        EXPECT_EQ(get_text("Info.Interface"), c.text);
        EXPECT_EQ(get_int("USB.FastMode"), c.fast);
    }
    // The correction command at its own address; the progress the camera keeps enables it.
    ASSERT_NO_FATAL_FAILURE(
        start([&] { camera->set_register_le(kState, 0x10, 1); }, "kestov_n7_g3"));
    traffic();
    EXPECT_EQ(command("Correction.SetBlackRef"), 6);
    EXPECT_EQ(at(writes(traffic()), 0xC02E).front(), W(0xC02E, le(1, 1)));
}

} // namespace
