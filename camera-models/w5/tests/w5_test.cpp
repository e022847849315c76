// The Tesk-W5 plug-ins on their simulated cameras: names, the even window and region rules, row
// decimation, test pixels, the interleaved read-out around its long-exposure limit, the constant
// frame rate's free-running byte, the software trigger, the normalization gain, the bounded waits
// and the board reset's quiet time.
#include "model_testing/model_plugin_test.h"

#include "platform/temp_dir.h"

#include "model_testing/camtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using model_testing::at;
using model_testing::writes;
using simulators::ecam_models::kNever;

// The simulated camera: 2080 x 2080 in 16 taps, exposure clock 40 MHz, line pause 4 cycles,
// preload 10, read delay 5, clear cycles 1024.
constexpr float kClock = 40000000.0f;

float ms(int32_t cycles) {
    return static_cast<float>(cycles) / kClock * 1000.0f;
}

class W5Test : public model_testing::ModelPluginTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("tesk_w5_g8"));
        ASSERT_NO_FATAL_FAILURE(open());
    }
};

TEST(W5ModelsThroughCamtest, EachPrintsItsNames) {
    // Both models show the Tesk-W5-g8 dialog.
    model_testing::expect_camtest_names(VZ_CAMTEST, "tesk_w5_g8", "Tesk-W5-g8", "D_tesk_w5_g8",
                                        "tesk_w5_g8_wdr.xrc");
    model_testing::expect_camtest_names(VZ_CAMTEST, "tesk_w5ux_g8", "Tesk-W5UX-g8", "D_tesk_w5_g8",
                                        "tesk_w5_g8_wdr.xrc");
}

TEST_F(W5Test, OpensWithTheSensorsLimits) {
    EXPECT_EQ(get_int("Window.W.Min"), 2);
    EXPECT_EQ(get_int("Window.W.Max"), 2080);
    EXPECT_EQ(get_int("Window.X.Max"), 2078);
    EXPECT_EQ(get_int("Window.H.Max"), 2080);
    EXPECT_EQ(get_int("Window.Y.Max"), 2079);
    EXPECT_EQ(get_int("Crosshairs.X.Max"), 2079);
    EXPECT_EQ(get_text("Info.Interface"), "CameraLink Base");
    EXPECT_EQ(get_text("Info.Baudrate"), std::to_string([&] {
                  int baud = 0;
                  api.vzGetBaudRate(0, &baud);
                  return baud;
              }()));
    // Reading the information leaves it active on these models.
    get_int("Info.Typecode");
    EXPECT_FALSE(inactive("Info.Typecode"));
    // Sensor temperatures are always 1/16 degree fixed point, also below 256 (0x00F6: 0.9375).
    EXPECT_EQ(get_float("TemperatureSensor.Local"), 30.0f);
    camera->set_register_le(0xB002, 0x00F6, 2);
    EXPECT_EQ(get_float("TemperatureSensor.Remote"), 0.9375f);
}

TEST_F(W5Test, EvenWindowWidthAndPosition) {
    const struct {
        int32_t current, requested, applied;
    } cases[] = {{1000, 1001, 1002}, {998, 1001, 1000}, {1000, 1003, 1002}, {1000, 998, 998}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        ASSERT_EQ(set_int("Window.W", c.current), 6);
        int32_t applied = 0;
        EXPECT_EQ(set_int("Window.W", c.requested, &applied), 6);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(reg(0x72, 2), static_cast<uint32_t>(c.applied));
    }
    // A window past the right edge moves left; a position past it cuts the width.
    ASSERT_EQ(set_int("Window.X", 1500), 6);
    EXPECT_EQ(set_int("Window.W", 1000), 6);
    EXPECT_EQ(reg(0x70, 2), 1080u);
    int32_t x = 0;
    EXPECT_EQ(set_int("Window.X", 1501, &x), 6); // a spin step from 1080 is not 1501
    EXPECT_EQ(x, 1500);
    EXPECT_EQ(reg(0x72, 2), 580u);
}

TEST_F(W5Test, OddRowDecimationsOnly) {
    const struct {
        int32_t current, requested, applied;
    } cases[] = {{1, 4, 3}, {3, 4, 5}, {1, 2, 3}, {5, 5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        ASSERT_EQ(set_int("Decimation.Y", c.current), 6);
        ASSERT_EQ(get_int("Decimation.Y"), c.current);
        EXPECT_EQ(set_int("Decimation.Y", c.requested), 6);
        EXPECT_EQ(reg(0x7E, 1), static_cast<uint32_t>(c.applied));
        // The data path carries the decimated rows.
        EXPECT_EQ(reg(0x76, 2), static_cast<uint32_t>((2080 - 1) / c.applied + 1));
    }
}

TEST_F(W5Test, TestPixelsWidenTheSensorAndRaiseTheLinePause) {
    ASSERT_EQ(set_int("LinePause", 2), 6);
    ASSERT_EQ(reg(0x65, 1), 1u);
    ASSERT_EQ(set_bool("ROI.EnTestPixelX", 1), 0);
    EXPECT_EQ(get_int("Window.W.Max"), 2176);
    EXPECT_EQ(reg(0x65, 1), 2u);
    EXPECT_EQ(set_int("Window.W", 2176), 6);
    EXPECT_EQ(reg(0x72, 2), 2176u);
    ASSERT_EQ(set_bool("ROI.EnTestPixelX", 0), 0);
    EXPECT_EQ(get_int("Window.W.Max"), 2080);
    EXPECT_EQ(reg(0x72, 2), 2176u); // the window is not shrunk here
}

// Interleave on, the full window: line time 2176 / 16 + 4 = 140, U = 10 + 16 + (2080 x 140 - 4)
// + 16 = 291238. Up to 9023 cycles the short rule (RST + CRS + RD + U + 28), from 9024 on the
// long one (EXP + U + 22 + RD + 6, the interleave ending in the last line), whose frame-time
// minimum is one line and 8 cycles longer.
TEST_F(W5Test, InterleavedReadoutSwitchesItsRuleAfter9023Cycles) {
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    const struct {
        int32_t exposure, reset, readout, frame_minimum;
    } cases[] = {
        {9023, 8255, 8255 + 1024 + 5 + 291238 + 28, 8255 + 1024 + 5 + 291238 + 28},
        {9024, 8000, 9024 + 291238 + 22 + 5 + 6, 9024 + 291238 + 22 + 5 + 6 + 140 + 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposure);
        // A short frame, so that the constant frame rate's frame follows the read-out.
        ASSERT_EQ(api.vzWrite(0, 0xC7, model_testing::le(100, 3).data(), 3), 0);
        ASSERT_EQ(set_float("ExposureTime", ms(c.exposure)), 6);
        EXPECT_EQ(reg(0x40, 3), static_cast<uint32_t>(c.exposure));
        EXPECT_EQ(reg(0x4F, 2), static_cast<uint32_t>(c.reset));
        EXPECT_EQ(reg(0x4C, 3), 291238u);
        ASSERT_EQ(set_float("FrameTime", 0.01f), 6);
        EXPECT_EQ(reg(0xC7, 3), static_cast<uint32_t>(c.frame_minimum));
        EXPECT_FLOAT_EQ(get_float("FrameRateMax"), kClock / static_cast<float>(c.readout));
    }
}

TEST_F(W5Test, ConstantFrameRateWritesTheComplementToTheFreeRunningEnable) {
    EXPECT_EQ(set_bool("Trigger.CFR", 1), 6);
    EXPECT_EQ(reg(0xC6, 1), 1u);
    EXPECT_EQ(reg(0xC0, 1), 0xFEu);
    EXPECT_FALSE(inactive("FrameTime"));
    EXPECT_EQ(set_bool("Trigger.CFR", 0), 6);
    EXPECT_EQ(reg(0xC0, 1), 0xFFu);
    EXPECT_TRUE(inactive("FrameTime"));
    // Still free running: the trigger source reads 0 with both trigger enables clear.
    EXPECT_EQ(get_int("Trigger.Source"), 0);
}

TEST_F(W5Test, TriggerSourceFromTheEnablesAndTheSoftwarePulse) {
    EXPECT_EQ(set_mode("Trigger.Source", 2), 6);
    EXPECT_EQ(reg(0xC0, 1), 0u);
    EXPECT_EQ(reg(0xC1, 1), 1u);
    EXPECT_EQ(reg(0xC2, 1), 0u);
    camera->poke(0xC2, {1}); // both trigger enables set: IO wins
    api.vzWrite(0, 0xC2, model_testing::Bytes{1}.data(), 1);
    EXPECT_EQ(get_int("Trigger.Source"), 2);
    traffic();
    EXPECT_EQ(command("Trigger.SWTrigger"), 0);
    const auto sent = writes(traffic());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], model_testing::W(0xD0, {1}));
    EXPECT_EQ(sent[1], model_testing::W(0xC5, {1}));
    EXPECT_EQ(sent[2], model_testing::W(0xD0, {0}));
    EXPECT_EQ(reg(0xD0, 1), 0u);
}

// The region-LUT rectangle as position and size in registers 0x154..0x15A of the selected table;
// LUT0 and LUT1 select their own and put the selection back.
TEST_F(W5Test, LutRectangleKeepsInsideTheSensor) {
    EXPECT_TRUE(inactive("LUT0.X"));
    ASSERT_EQ(set_bool("LUT.EnRegionLUT", 1), 6);
    ASSERT_EQ(set_mode("LUT.Index", 1), 0);
    EXPECT_EQ(command("LUT0.Max"), 6);
    EXPECT_EQ(reg(0x158, 2), 2080u);
    EXPECT_EQ(reg(0x15A, 2), 2080u);
    int32_t applied = 0;
    EXPECT_EQ(set_int("LUT0.X", 1001, &applied), 6); // even, and the width cut
    EXPECT_EQ(applied, 1000);
    EXPECT_EQ(reg(0x154, 2), 1000u);
    EXPECT_EQ(reg(0x158, 2), 1080u);
    EXPECT_EQ(set_int("LUT0.W", 1500), 6); // the position moves back
    EXPECT_EQ(reg(0x154, 2), 580u);
    EXPECT_EQ(set_int("LUT0.Y", 2000), 6); // the height cut: 6
    EXPECT_EQ(reg(0x15A, 2), 80u);
    EXPECT_EQ(set_int("LUT0.Y", 10), 0);
    EXPECT_EQ(reg(0x150, 1), 1u);
}

TEST_F(W5Test, NormalizationGainIsFixedPoint112) {
    const struct {
        float gain;
        uint32_t raw;
        float read;
    } cases[] = {{1.0f, 4096, 1.0f},
                 {0.01f, 40, 0.009765625f},
                 {0.5f, 0x800, 0.5f},
                 {1.99999f, 0x1FFF, 1.999755859375f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        EXPECT_EQ(set_float("Normalization.Gain", c.gain), 6);
        EXPECT_EQ(reg(0x129, 2), c.raw);
        EXPECT_EQ(get_float("Normalization.Gain"), c.read);
    }
    EXPECT_EQ(set_float("Normalization.Gain", 2.0f), -994); // the property's bounds
}

// Kept as the cameras have always read it: a shift of 512 or more counts down from 65536 (not
// from 1024).
TEST_F(W5Test, LclkPhaseShiftAndClockPhaseAreSigned) {
    const struct {
        uint32_t raw;
        int32_t shift;
    } cases[] = {{511, 511}, {512, 512 - 65536}, {0xFFFF, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        camera->set_register_le(0x111, c.raw, 2);
        EXPECT_EQ(get_int("ADC.LclkPhaseShiftValue"), c.shift);
    }
    EXPECT_EQ(set_int("ADC.ClkPhaseAdj", -52), 0);
    EXPECT_EQ(reg(0x109, 1), 0xCCu);
    EXPECT_EQ(get_int("ADC.ClkPhaseAdj"), -52);
}

TEST_F(W5Test, BlackLevelOffsetKeepsNineMoreWithInterleave) {
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    EXPECT_EQ(set_int("Voltages.BlackLevelOffset", 100), 0);
    EXPECT_EQ(reg(0x87, 1), 109u);
    EXPECT_EQ(get_int("Voltages.BlackLevelOffset"), 100);
}

TEST_F(W5Test, RegionsAreEvenPositionsAndHeights) {
    ASSERT_EQ(set_int("MROI.Index", 0), 6);
    int32_t applied = 0;
    EXPECT_EQ(set_int("MROI.Y", 101, &applied), 6);
    EXPECT_EQ(applied, 100);
    EXPECT_EQ(set_int("MROI.H", 31, &applied), 6); // 31 from 1: lowered to 30
    EXPECT_EQ(applied, 30);
    const auto& table = camera->table(0x198);
    EXPECT_EQ(table[0] | table[1] << 8, 100);
    EXPECT_EQ(table[2] | table[3] << 8, 30);
    EXPECT_EQ(get_int("MROI.Y"), 100);
    EXPECT_EQ(get_int("MROI.H"), 30);
    // The next entry is still the end marker {4095, 4095}: a height of 1, the last row.
    ASSERT_EQ(set_int("MROI.Index", 1), 6);
    EXPECT_EQ(get_int("MROI.Y"), 2079);
    EXPECT_EQ(get_int("MROI.H"), 1);
    EXPECT_EQ(get_int("MROI.Htot"), 30);
}

TEST_F(W5Test, RegionFileWithAnOddHeightSendsNothing) {
    platform::testing::TempDir dir;
    const std::string odd = dir / "odd.txt", even = dir / "even.txt";
    std::ofstream(odd) << "0\t20\n100\t31\n";
    std::ofstream(even) << "0\t20\n100\t32\n2079\t1\n";
    traffic();
    EXPECT_EQ(set_text("MROI.FileRead1", odd.c_str()), -994);
    EXPECT_TRUE(at(traffic(), 0x198).empty());
    EXPECT_EQ(set_text("MROI.FileRead1", even.c_str()), 6);
    const auto& table = camera->table(0x198);
    const int expected[] = {0, 20, 100, 32, 4095, 4095};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(table[2 * i] | table[2 * i + 1] << 8, expected[i]) << i;
    // Saved back: Y, a TAB and the stored height per region.
    const std::string saved = dir / "saved.txt";
    EXPECT_EQ(set_text("MROI.FileSave1", saved.c_str()), 0);
    std::ifstream in(saved, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("#Y\tH\n0\t20\n100\t32\n2079\t1\n"), std::string::npos) << text;
}

TEST_F(W5Test, WaitsThatNeverEndTimeOut) {
    // The region mode that never ends (with one region: an empty list cannot be enabled).
    ASSERT_EQ(set_int("MROI.Y", 100), 6);
    ASSERT_EQ(set_int("MROI.H", 50), 6);
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    clock.advance(100);
    uint8_t status = 0;
    ASSERT_EQ(api.vzRead(0, 0x19D, &status, 1), 0);
    ASSERT_EQ(status, 1);
    EXPECT_EQ(reg(0x76, 2), 50u); // the data path carries the region rows
    camera->set_follow_delay(0x19D, kNever);
    uint64_t before = clock.now();
    EXPECT_EQ(set_bool("MROI.Enable", 0), -1019);
    EXPECT_GE(clock.now() - before, 5000u);
    // A correction step that never ends (its command register 0x120).
    camera->set_register_le(0x122, 300, 2);
    ASSERT_EQ(command("Correction.ValidationBlack"), 6);
    ASSERT_FALSE(inactive("Correction.SetBlackRef"));
    camera->set_busy_delay(0x120, kNever);
    before = clock.now();
    EXPECT_EQ(command("Correction.SetBlackRef"), -1019);
    EXPECT_GE(clock.now() - before, 30000u);
    EXPECT_EQ(get_int("Correction.Busy"), 1);
}

TEST_F(W5Test, BoardResetWaitsASecondAfterTheCameraAnswers) {
    const uint64_t before = clock.now();
    EXPECT_EQ(command("BoardReset"), 32);
    EXPECT_EQ(camera->restarts(), 1);
    // The restart's 1500 ms quiet time, then the second of this model.
    EXPECT_GE(clock.now() - before, 2500u);
}

} // namespace
