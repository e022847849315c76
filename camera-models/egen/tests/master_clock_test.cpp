// The master-clock models (Norrel-N7X-g3, Norrel-C9X-g3) on their simulated cameras: opening
// without touching the correction progress, the read-out by interface and data resolution,
// the frame time with its constant-frame-rate cycles, Curvix switch points from the exposure's
// start, skim, the window without a column grid, decimation, the trigger rule, resets that wait
// for the handshake, the lower LUT and correction registers, and the USB texts. The camera:
// 1024 x 1024, a 40 MHz master clock, line pause 8, a 5 ms exposure, on CameraLink.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using model_testing::at;
using model_testing::le;
using model_testing::R;
using model_testing::W;
using model_testing::writes;
using simulators::ecam_models::kNever;

constexpr double kClock = 40000000.0;
constexpr uint16_t kExposure = 0x0C, kFrame = 0x15, kUsb = 0x3C, kCommand = 0x2E;
constexpr uint16_t kX0 = 0x18, kX1 = 0x1C, kY1 = 0x1E, kCycles1 = 0x0F, kCycles2 = 0x12;

uint32_t cycles(double ms) {
    return static_cast<uint32_t>(ms * kClock / 1000.0 + 0.5);
}

// The read-out cycles of a window of w x rows at line pause 8, with the 79 fixed ones.
uint32_t readout_cycles(uint32_t w, uint32_t rows) {
    return 79 + (8 + w) * rows + 8;
}

class MasterClockTest : public model_testing::ModelPluginTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
    // Opens the camera (again), after `prepare` changed its power-up registers.
    void start(const std::function<void()>& prepare = {}, const char* model = "norrel_n7x_g3") {
        if (camera)
            TearDown();
        ASSERT_NO_FATAL_FAILURE(load(model));
        if (prepare)
            prepare();
        ASSERT_NO_FATAL_FAILURE(open());
    }
};

TEST(MasterClockThroughCamtest, PrintTheirNames) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "norrel_n7x_g3", "Norrel-N7X-g3",
                                        "D_norrel_n7x_g3", "norrel_n7x_g3_wdr.xrc");
    model_testing::expect_camtest_names(VZ_CAMTEST, "norrel_c9x_g3", "Norrel-C9X-g3",
                                        "D_norrel_n7x_g3", "norrel_n7x_g3_wdr.xrc");
}

// ---- Opening and rules

TEST_F(MasterClockTest, InitKeepsTheCorrectionProgressAndStartsTheAverage) {
    ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(0x810, 0xF9, 1); }));
    EXPECT_EQ(reg(0x810, 1), 0xF9u);
    for (const char* step : {"Correction.SetBlackRef", "Correction.SetGreyRef",
                             "Correction.Calculate", "Correction.SaveToFlash"})
        EXPECT_FALSE(inactive(step)) << step;
    EXPECT_EQ(reg(0x05, 1) >> 4 & 1, 1u); // Average.Enable
    EXPECT_TRUE(inactive("Average.Value"));
    EXPECT_EQ(get_int("Average.Value"), 300);
}

TEST_F(MasterClockTest, EveryTimeCountsTheMasterClock) {
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Max"), 419.0f);
    EXPECT_FLOAT_EQ(get_float("ExposureTime"), 5.0f);
    ASSERT_EQ(set_float("ExposureTime", 10.0f), 6);
    EXPECT_EQ(reg(kExposure, 3), 400000u);
    ASSERT_EQ(set_float("Strobe.PulseWidth", 1.0f), 0);
    EXPECT_EQ(reg(0x28, 3), 40000u); // Strobe.PulseWidthAux
}

TEST_F(MasterClockTest, TriggerRule) {
    const struct {
        int32_t source, level;
        bool exposure_inactive, cfr_inactive, delay_inactive;
    } cases[] = {{0, 0, false, false, true}, {1, 0, false, true, false}, {2, 1, true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_EQ(set_mode("Trigger.Source", c.source), 6);
        if (c.level)
            ASSERT_EQ(set_mode("Trigger.LevelControlled", c.level), 6);
        EXPECT_EQ(reg(0x0A, 1) & 3, static_cast<uint32_t>(c.source));
        EXPECT_EQ(inactive("ExposureTime"), c.exposure_inactive);
        EXPECT_EQ(inactive("Curvix.Mode"), c.exposure_inactive);
        EXPECT_EQ(inactive("Trigger.CFR"), c.cfr_inactive);
        EXPECT_EQ(inactive("Trigger.Delay"), c.delay_inactive);
        EXPECT_EQ(inactive("Trigger.Invert"), c.delay_inactive);
    }
    EXPECT_TRUE(inactive("FrameTime"));
    ASSERT_EQ(set_float("Trigger.Delay", 2.0f), 0);
    EXPECT_EQ(reg(0x22, 3), 80000u); // TriggerAux.Delay
    StatusCode s = 0;
    EXPECT_EQ(get_text("FrameRate", &s), "N/A");
    EXPECT_EQ(s, 7);
}

// ---- Read-out, exposure, frame time

// A slow USB interface reads every row twice, data wider than 8 bits twice again.
TEST_F(MasterClockTest, ReadoutRowsFollowTheInterface) {
    const struct {
        uint8_t usb; // bit 0 USB, bit 1 fast
        int32_t resolution;
        uint32_t factor;
    } cases[] = {{0, 1, 1}, {3, 2, 1}, {1, 2, 2}, {3, 1, 2}, {1, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.usb) << " " << c.resolution);
        camera->set_register_le(kUsb, c.usb, 1);
        ASSERT_EQ(set_mode("DataResolution", c.resolution), 0);
        ASSERT_EQ(set_float("ExposureTime", 5.0f), 6);
        EXPECT_NEAR(reg(kFrame, 3), 200000.0 + readout_cycles(1024, 1024 * c.factor), 2.0);
    }
}

TEST_F(MasterClockTest, ConstantFrameRateKeepsTheFrameWhileTheExposureFits) {
    ASSERT_EQ(set_int("Window.H", 256), 6);
    const double ro = readout_cycles(1024, 256) + 34; // with constant frame rate on
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    EXPECT_FALSE(inactive("FrameTime"));
    ASSERT_EQ(set_float("FrameTime", 50.0f), 6);
    EXPECT_EQ(reg(kFrame, 3), cycles(50.0) - 34);
    // The register holds the frame less the 34 cycles the camera adds.
    EXPECT_NEAR(get_float("FrameTime"), 50.0f, 0.0001f);
    const struct {
        float exposure;
        double frame_cycles;
    } cases[] = {{30.0f, cycles(50.0) - 34.0}, {45.0f, cycles(45.0) + ro}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposure);
        EXPECT_EQ(set_float("ExposureTime", c.exposure), 6);
        EXPECT_NEAR(reg(kFrame, 3), c.frame_cycles, 2.0);
    }
    // A frame below the exposure and its read-out is raised to it.
    float applied = 0.0f;
    EXPECT_EQ(set_float("FrameTime", 1.0f, &applied), 6);
    EXPECT_NEAR(applied, 45.0 + ro / kClock * 1000.0, 0.001);
}

TEST_F(MasterClockTest, CorrectionModeLengthensTheReadout) {
    ASSERT_EQ(set_mode("Correction.Mode", 1), 0);
    ASSERT_EQ(set_float("ExposureTime", 5.0f), 6);
    // 6 more fixed cycles; the correction term is below 0 at this exposure.
    EXPECT_NEAR(reg(kFrame, 3), 200000.0 + readout_cycles(1024, 1024) + 6, 2.0);
}

TEST_F(MasterClockTest, FrameRateOfTheLeastFrame) {
    StatusCode s = 0;
    // 1000 / (5 ms + 26.4214 ms read-out)
    EXPECT_EQ(get_text("FrameRate", &s), "31.83");
    EXPECT_EQ(s, 7);
    EXPECT_NEAR(get_float("FrameRateMax", &s), 31.825f, 0.001f);
    EXPECT_EQ(s, 7);
}

// Switch points in per mille from the exposure's start, each keeping its order with the other.
TEST_F(MasterClockTest, CurvixSwitchPointsFromTheExposureStart) {
    ASSERT_EQ(set_mode("Curvix.Mode", 4), 6); // user preset: times 500 and 900
    EXPECT_EQ(reg(kCycles1, 3), 100000u);     // of 200000
    EXPECT_EQ(reg(kCycles2, 3), 180000u);
    EXPECT_EQ(get_int("Curvix.Time1"), 500);
    int32_t applied = 0;
    EXPECT_EQ(set_int("Curvix.Time1", 950, &applied), 6);
    EXPECT_EQ(applied, 900);
    EXPECT_EQ(set_int("Curvix.Time2", 300), 6);
    EXPECT_EQ(reg(kCycles2, 3), 60000u);
    EXPECT_EQ(get_int("Curvix.Time1"), 300);
    // The switch points keep their share of a new exposure.
    ASSERT_EQ(set_float("ExposureTime", 10.0f), 6);
    EXPECT_EQ(reg(kCycles1, 3), 120000u);
}

TEST_F(MasterClockTest, CurvixAndSkimMaximaFollowTheFirmware) {
    const struct {
        uint8_t uc;
        int32_t curvix, skim;
    } cases[] = {{0x23, 23, 22}, {0x31, 19, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.uc));
        ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(0x1001, c.uc, 1); }));
        EXPECT_EQ(get_int("Curvix.Value1.Max"), c.curvix);
        EXPECT_EQ(get_int("Skim.Max"), c.skim);
    }
}

TEST_F(MasterClockTest, SkimStaysAboveCurvixValue1) {
    const struct {
        int32_t value1, skim, applied;
        uint32_t gain;
        bool on;
    } cases[] = {{12, 5, 5, 2457, true}, {18, 5, 3, 2730, true}, {21, 5, 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value1);
        ASSERT_EQ(set_mode("Curvix.Mode", 4), 6);
        ASSERT_EQ(set_int("Skim", 0), 6);
        ASSERT_EQ(set_int("Curvix.Value1", c.value1), 0);
        int32_t applied = -1;
        EXPECT_EQ(set_int("Skim", c.skim, &applied), 6);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(reg(0x56, 2), c.gain);
        EXPECT_EQ(reg(0x06, 1) >> 1 & 1, c.on ? 1u : 0u);
    }
    // Skimming adds its read-out cycles.
    ASSERT_EQ(set_mode("Curvix.Mode", 0), 6);
    ASSERT_EQ(set_int("Skim", 5), 6);
    EXPECT_NEAR(reg(kFrame, 3), 200000.0 + readout_cycles(1024, 1024) + 2045, 2.0);
}

// ---- Window and decimation

TEST_F(MasterClockTest, WindowWithoutColumnGrid) {
    const struct {
        int32_t x, w, applied;
    } widths[] = {{0, 101, 101}, {0, 99, 99}, {24, 1010, 1000}};
    for (const auto& c : widths) {
        SCOPED_TRACE(c.w);
        ASSERT_GE(set_int("Window.X", c.x), 0);
        int32_t applied = 0;
        EXPECT_EQ(set_int("Window.W", c.w, &applied), 6);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(reg(kX1, 2), static_cast<uint32_t>(c.x + c.applied - 1));
    }
    ASSERT_EQ(set_int("Window.W", 100), 6);
    // A start that keeps the window inside the sensor writes start and end only.
    traffic();
    EXPECT_EQ(set_int("Window.X", 7), 0);
    const std::vector<model_testing::Transfer> moved{W(kX0, le(7, 2)), W(kX1, le(106, 2))};
    EXPECT_EQ(writes(traffic()), moved);
    // Past the sensor's end: clipped there, then the exposure applied again for the smaller
    // window.
    EXPECT_EQ(set_int("Window.X", 1000), 6);
    auto sent = writes(traffic());
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], W(kX0, le(1000, 2)));
    EXPECT_EQ(sent[1], W(kX1, le(1023, 2)));
    EXPECT_NEAR(reg(kFrame, 3), 200000.0 + readout_cycles(24, 1024), 2.0);
    // The whole sensor, without the exposure.
    ASSERT_EQ(set_int("Window.Y", 10), 6);
    traffic();
    EXPECT_EQ(command("Window.Max"), 6);
    sent = writes(traffic());
    EXPECT_TRUE(at(sent, kFrame).empty());
    EXPECT_TRUE(at(sent, kExposure).empty());
    for (const auto& [address, value] :
         {std::pair<uint16_t, uint32_t>{kX0, 0}, {0x1A, 0}, {kX1, 1023}, {kY1, 1023}})
        EXPECT_EQ(reg(address, 2), value) << address;
}

TEST_F(MasterClockTest, DecimationSkipsRowsWhileEnabled) {
    ASSERT_EQ(set_int("Decimation.Value", 4), 6);
    EXPECT_EQ(reg(0x21, 1), 4u);
    EXPECT_NEAR(reg(kFrame, 3), 200000.0 + readout_cycles(1024, 1024), 2.0);
    ASSERT_EQ(set_bool("Decimation.EnableY", 1), 6);
    EXPECT_EQ(reg(0x0B, 1) >> 3 & 1, 1u);
    EXPECT_NEAR(reg(kFrame, 3), 200000.0 + readout_cycles(1024, 256), 2.0);
    ASSERT_EQ(set_bool("Decimation.EnableX", 1), 6);
    EXPECT_EQ(get_int("Decimation.EnableX"), 1);
    // Region 0 of 100 lines: 25 with every fourth row, 100 without.
    ASSERT_EQ(set_int("MROI.MROI0_Y", 0), 0);
    ASSERT_EQ(set_int("MROI.MROI0_H", 100), 0);
    StatusCode s = 0;
    EXPECT_EQ(get_int("MROI.Htot", &s), 25);
    EXPECT_EQ(s, 7);
    ASSERT_EQ(set_bool("Decimation.EnableY", 0), 6);
    EXPECT_EQ(get_int("MROI.Htot"), 100);
}

// ---- Resets, registers that move, information

TEST_F(MasterClockTest, ResetsSwitchRegionsOffAndWaitForTheHandshake) {
    const struct {
        const char* command;
        uint8_t code;
    } cases[] = {{"Reset", 255}, {"FactoryReset", 253}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
        const int restarts = camera->restarts();
        traffic();
        EXPECT_EQ(command(c.command), 32);
        EXPECT_EQ(camera->restarts(), restarts + 1);
        EXPECT_EQ(camera->commands().back(), c.code);
        EXPECT_EQ(reg(0x0B, 1) >> 1 & 1, 0u);
    }
    camera->set_reboot_ms(kNever);
    EXPECT_EQ(command("Reset"), -1019);
}

TEST_F(MasterClockTest, StoreDefaultsDoesNotWait) {
    EXPECT_EQ(command("StoreDefaults"), 0);
    EXPECT_EQ(camera->commands().back(), 254);
}

TEST_F(MasterClockTest, LutAndCorrectionUseTheLowerRegisters) {
    ASSERT_EQ(set_mode("LUT.Mode", 0), 0);
    ASSERT_EQ(set_float("LUT.Value", 2.0f), 0);
    const auto& table = camera->table(0x2B);
    EXPECT_EQ(table[100], 50u);
    EXPECT_EQ(table[1023], 255u);
    ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(0x810, 0x10, 1); }));
    traffic();
    EXPECT_EQ(command("Correction.SetBlackRef"), 6);
    EXPECT_EQ(at(writes(traffic()), kCommand).front(), W(kCommand, le(1, 1)));
    camera->set_busy_delay(kCommand, kNever);
    EXPECT_EQ(command("Correction.SetBlackRef"), -1019);
}

TEST_F(MasterClockTest, CountersAndUsbStatusAreNeverCached) {
    traffic();
    get_int("Counter.Image");
    get_int("Counter.Image");
    get_int("USB.IsUSB");
    get_int("USB.IsUSB");
    const auto sent = traffic();
    EXPECT_EQ(at(sent, 0x30).size(), 2u);
    EXPECT_EQ(at(sent, kUsb).size(), 2u);
}

TEST_F(MasterClockTest, InterfaceTexts) {
    const struct {
        uint16_t typecode;
        uint8_t usb;
        const char* text;
        int32_t fast;
    } cases[] = {{135, 1, "Slow USB 2 (24 MBytes/s)", 0},
                 {145, 3, "Fast USB 2 (48 MBytes/s)", 1},
                 {136, 2, "Power over CameraLink Base", 0},
                 {140, 0, "CameraLink Base", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typecode);
        ASSERT_NO_FATAL_FAILURE(start([&] {
            camera->set_register_le(0x1006, c.typecode, 2);
            camera->set_register_le(kUsb, c.usb, 1);
        }));
        EXPECT_EQ(get_text("Info.Interface"), c.text);
        EXPECT_EQ(get_int("USB.FastMode"), c.fast);
    }
    EXPECT_EQ(get_text("Info.uC"), "Rev: 2.3");
    EXPECT_EQ(get_text("Info.FPGA"), "Rev: 2.5 build: 9");
}

// ---- Norrel-C9X-g3

TEST_F(MasterClockTest, SmallerSensorOfTheC9xModel) {
    ASSERT_NO_FATAL_FAILURE(start({}, "norrel_c9x_g3"));
    EXPECT_EQ(get_int("Window.W.Max"), 752);
    EXPECT_EQ(get_int("Window.Y.Max"), 581);
    EXPECT_EQ(get_int("ROI.Y1.Max"), 581);
    EXPECT_EQ(get_int("Window.H"), 582);
    EXPECT_EQ(set_int("OffsetX", 12), 0);
    EXPECT_EQ(reg(0x3A, 1), 12u);
    EXPECT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(reg(kX1, 2), 751u);
    EXPECT_EQ(reg(kY1, 2), 581u);
    // No regions: every start holds the end marker 581.
    EXPECT_EQ(get_int("MROI.Htot"), 0);
    EXPECT_NEAR(reg(kFrame, 3), 200000.0 + readout_cycles(752, 582), 2.0);
}

} // namespace
