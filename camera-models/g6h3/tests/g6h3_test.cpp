// The Tesk-G6-H3 plug-in on its simulated camera: names through camtest, exposure and frame
// timing at 80 MHz with the interface spacing, multislope times and DAC levels, activity rules,
// resets and the bounded waits.
#include "g6h3_fixture.h"
#include "model_testing/camtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

using namespace g6h3_testing;

TEST(G6H3ModelThroughCamtest, PrintsItsNames) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "tesk_g6_h3_g11", "Tesk-G6-H3-g11",
                                        "D_tesk_g6_h3_g11", "tesk_g6_h3_g11_wdr.xrc");
}

TEST_F(G6H3Test, ExposureInCyclesOfTheSensorClock) {
    const struct {
        float ms;
        uint32_t cycles;
    } cases[] = {{0.01f, 800}, {1.0f, 80000}, {419.0f, 33520001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(set_float("ExposureTime", c.ms), 6);
        EXPECT_EQ(reg(0x40, 4), c.cycles);
    }
    ASSERT_EQ(set_float("ExposureTime", 0.01f), 6);
    EXPECT_FLOAT_EQ(get_float("ExposureTime"), 0.01f);
}

TEST_F(G6H3Test, LimitsOfTheCycleRegisters) {
    EXPECT_EQ(set_float("ExposureTime", 419.5f), -994);
    EXPECT_EQ(set_float("ExposureTime", 0.005f), -994);
    EXPECT_EQ(set_float("FrameCombine.PulseWidth", 209.5f), -994);
    // The constant frame rate reaches down to 1000 / 419 Hz.
    EXPECT_EQ(set_float("FrameRateCFR", 2.38f), -994);
    EXPECT_GE(set_float("FrameRateCFR", 2.39f), 0);
}

TEST_F(G6H3Test, FrameRegisterHoldsHalfThePeriod) {
    ASSERT_EQ(set_float("ExposureTime", 0.01f), 6);
    ASSERT_GE(set_bool("Trigger.CFR", 1), 0);
    float applied = 0;
    ASSERT_EQ(set_float("FrameTime", 100.0f, &applied), 6);
    EXPECT_EQ(reg(0x87, 3), 4000000u);
    EXPECT_FLOAT_EQ(get_float("FrameTime"), 100.0f);
    // Below the read-out time the frame time is raised to it.
    ASSERT_EQ(set_float("FrameTime", 0.01f, &applied), 6);
    EXPECT_GT(applied, 0.01f);
    EXPECT_EQ(reg(0x87, 3), static_cast<uint32_t>(std::lround(applied * 80000.0)) >> 1);
}

TEST_F(G6H3Test, ReadOutFollowsTheExposureWithoutConstantFrameRate) {
    ASSERT_EQ(set_float("ExposureTime", 200.0f), 6);
    const uint32_t e = reg(0x40, 4), d = reg(0x69, 3);
    // The read-out is E + D + one row (82 cycles at 16 outputs) + 10, half of it in 0x87.
    EXPECT_EQ(reg(0x87, 3), (e + d + 82 + 10) >> 1);
    // The delay covers the frame's rows after a short exposure.
    ASSERT_EQ(set_float("ExposureTime", 0.01f), 6);
    EXPECT_GT(reg(0x69, 3), 1024u * 82u - 800u);
}

TEST_F(G6H3Test, InterfaceSpacingAtTheDataRate) {
    small_window(16, 1);
    ASSERT_NO_FATAL_FAILURE(reopen());
    const struct {
        float rate; // MaxDataRateInterface
        uint32_t spacing;
    } cases[] = {{182.85714f, 40}, {179.64912f, 73}, {1000.0f, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(set_float("MaxDataRateInterface", c.rate), 6);
        EXPECT_EQ(reg(0x3F4, 4), c.spacing);
    }
}

// The pixel format counts 8, 12 or 16 bits a pixel in the interface's spacing: hif x (pixel clock
// x bits x wif / rate - (wif / 2 + 8)), plus 32, at least 40; here 40 MHz x bits x 16 / 80.
TEST_F(G6H3Test, PixelFormatGivesTheBitsOfTheSpacing) {
    small_window(16, 1);
    const struct {
        uint32_t format;
        uint32_t spacing;
    } cases[] = {{0x01080001u, 80}, // 8 bits: 64 - 16 = 48
                 {0x010C0004u, 112},
                 {0x010C0006u, 112}, // 12 bits: 96 - 16 = 80
                 {0x01100003u, 144},
                 {0x12345678u, 144}}; // 16 bits: 128 - 16 = 112
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        poke(0x884, c.format, 4);
        ASSERT_NO_FATAL_FAILURE(reopen());
        ASSERT_EQ(set_float("MaxDataRateInterface", 80.0f), 6);
        EXPECT_EQ(reg(0x3F4, 4), c.spacing);
    }
}

TEST_F(G6H3Test, UnusableInterfaceRateAddsNoStretch) {
    ASSERT_EQ(set_float("ExposureTime", 0.01f), 6);
    const uint32_t plain = reg(0x69, 3);
    // A slow interface stretches the delay; a stored NaN or 0 does not.
    ASSERT_EQ(set_float("MaxDataRateInterface", 200.0f), 6);
    EXPECT_GT(reg(0x69, 3), plain);
    for (uint32_t raw : {0x7FC00000u, 0u, 0xC2C80000u}) {
        SCOPED_TRACE(raw);
        poke(0x870, raw, 4);
        ASSERT_NO_FATAL_FAILURE(reopen());
        ASSERT_EQ(set_float("ExposureTime", 0.01f), 6);
        EXPECT_EQ(reg(0x69, 3), plain);
    }
}

TEST_F(G6H3Test, EmptyImageGivesNoBurstImages) {
    // Four rows binned by 8 leave no row: no division by 0, no image fits.
    poke(0x846, 4, 2);
    poke(0x242, 3, 1);
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_EQ(set_float("ExposureTime", 1.0f), 6);
    EXPECT_EQ(reg(0x3EE, 3), 0u);
    EXPECT_EQ(get_int("ImageBurst.NrOfImagesMax"), 0);
    poke(0x242, 0, 1);
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_EQ(set_float("ExposureTime", 1.0f), 6);
    EXPECT_EQ(reg(0x3EE, 3), 0x10000000u / (1280u * 4u));
}

TEST_F(G6H3Test, SlopeTimesInCyclesOfTheUsableExposure) {
    ASSERT_NO_FATAL_FAILURE(user_defined());
    const struct {
        float exposure;
        int32_t time, cycles, back;
    } cases[] = {{0.01f, 0, 549, 0},      {0.01f, 500, 306, 499},  {0.01f, 1000, 62, 1000},
                 {1.0f, 0, 65222, 182},   {1.0f, 500, 39906, 500}, {10.0f, 0, 65222, 919},
                 {10.0f, 918, 65222, 919}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exposure << " ms, time " << c.time);
        ASSERT_EQ(set_float("ExposureTime", c.exposure), 6);
        // From another slope position, so every register below is written.
        ASSERT_EQ(set_int("Multislope.Time1", c.time == 1000 ? 0 : 1000), 6);
        traffic();
        int32_t applied = 0;
        ASSERT_EQ(set_int("Multislope.Time1", c.time, &applied), 6);
        EXPECT_EQ(applied, c.back);
        // The slope register and the registers that follow it, as the time placed them.
        const auto sent = writes(traffic());
        const auto first = [&](uint16_t a) {
            const auto w = at(sent, a);
            return w.empty() ? model_testing::Bytes{} : w.front().data;
        };
        EXPECT_EQ(first(0x48), le(c.cycles, 4));
        EXPECT_EQ(first(0x50), le(c.cycles + 40, 4));
        EXPECT_EQ(first(0x54), le(c.cycles - 60, 4));
    }
}

TEST_F(G6H3Test, LevelsAsCodesOfTheDac) {
    ASSERT_NO_FATAL_FAILURE(user_defined());
    ASSERT_EQ(set_int("Multislope.NrSlopes", 3), 6);
    const struct { int32_t level, code1, code2; } cases[] = {{64, 500, 820}, {127, 622, 1019}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        traffic();
        ASSERT_GE(set_int("Multislope.Value1", c.level), 0);
        ASSERT_GE(set_int("Multislope.Value2", c.level), 0);
        std::vector<model_testing::Bytes> words;
        for (const auto& t : writes(at(traffic(), 0x291)))
            words.push_back(t.data);
        for (const auto& word : {le(3 << 12 | c.code1 << 2, 2), le(4 << 12 | c.code2 << 2, 2),
                                 le(5 << 12 | c.code2 << 2, 2)})
            EXPECT_NE(std::find(words.begin(), words.end(), word), words.end());
    }
}

TEST_F(G6H3Test, LevelAboveTenBitsIsRefusedBeforeSending) {
    // A user set from the camera above the public range: level 200 needs code 1251.
    poke(0x828, 200, 2);
    poke(0x82A, 200, 2);
    poke(0x87C, 200, 2);
    ASSERT_NO_FATAL_FAILURE(reopen());
    traffic();
    EXPECT_EQ(set_mode("Multislope.Mode", 4), -994);
    // 1251 << 2 would reach the channel bits: no such word goes out.
    for (const auto& t : writes(at(traffic(), 0x291)))
        for (int channel : {4, 5})
            EXPECT_NE(t.data, le((channel << 12 | 1251 << 2) & 0xFFFF, 2));
}

TEST_F(G6H3Test, DacWordsWaitUntilTheDacIsReady) {
    ASSERT_NO_FATAL_FAILURE(user_defined());
    // A slow DAC: each word waits for the one before it and every word arrives.
    camera->set_ready_delay(0x290, 400);
    ASSERT_EQ(set_int("Multislope.NrSlopes", 3), 6);
    ASSERT_GE(set_int("Multislope.Value1", 127), 0);
    traffic();
    ASSERT_GE(set_int("Multislope.Value2", 100), 0);
    std::vector<model_testing::Bytes> words;
    for (const auto& t : writes(at(traffic(), 0x291)))
        words.push_back(t.data);
    EXPECT_EQ(words, (std::vector{le(4 << 12 | 934 << 2, 2), le(5 << 12 | 934 << 2, 2)}));
}

TEST_F(G6H3Test, DacThatNeverGetsReadyAgainTimesOut) {
    ASSERT_NO_FATAL_FAILURE(user_defined());
    camera->set_ready_delay(0x290, simulators::ecam_models::kNever);
    ASSERT_GE(set_int("Multislope.Value1", 90), 0);
    traffic();
    EXPECT_EQ(set_int("Multislope.Value1", 100), -1019);
    EXPECT_TRUE(writes(at(traffic(), 0x291)).empty());
}

TEST_F(G6H3Test, AdcOffsetsInSignAndMagnitude) {
    const struct {
        int32_t value;
        uint32_t stored;
    } cases[] = {{-1, 0x0401}, {1023, 0x03FF}, {-1023, 0x07FF}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(set_int("ADC.Offset5", c.value), 0);
        EXPECT_EQ(reg(0x17E, 2), c.stored);
        EXPECT_EQ(get_int("ADC.Offset5"), c.value);
    }
    EXPECT_EQ(set_int("ADC.Offset5", 1024), -994);
    // The backup copy beyond the cache: only its own register changes.
    ASSERT_EQ(set_int("ADC.Offset3", 7), 0);
    ASSERT_EQ(set_int("BackupADCOffset3", -2), 0);
    EXPECT_EQ(reg(0x3012, 2), 0x0402u);
    EXPECT_EQ(reg(0x17A, 2), 7u);
    // Bits above the sign are ignored on reading.
    poke(0x3012, 0xFC05, 2);
    EXPECT_EQ(get_int("BackupADCOffset3"), -5);
}

TEST_F(G6H3Test, AdcGainsInFourTwelveFixedPoint) {
    const struct {
        float value;
        uint32_t stored;
    } cases[] = {{1.0f, 0x1000}, {15.999f, 0xFFFB}, {0.5f, 0x0800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(set_float("ADC.Gain15", c.value), 0);
        EXPECT_EQ(reg(0x37E, 2), c.stored);
        ASSERT_EQ(set_float("BackupADCGain0", c.value), 0);
        EXPECT_EQ(reg(0x302C, 2), c.stored);
    }
    poke(0x302C, 0xFFFF, 2);
    EXPECT_FLOAT_EQ(get_float("BackupADCGain0"), 15.999756f);
}

TEST_F(G6H3Test, ActivityRules) {
    ASSERT_GE(set_mode("Trigger.Source", 1), 0);
    EXPECT_TRUE(inactive("FrameTime"));
    EXPECT_TRUE(inactive("Trigger.CFR"));
    EXPECT_FALSE(inactive("Trigger.SWTrigger"));
    ASSERT_GE(set_mode("Trigger.LevelControlled", 1), 0);
    EXPECT_TRUE(inactive("ExposureTime"));
    EXPECT_TRUE(inactive("Trigger.SWTrigger"));
    ASSERT_GE(set_mode("Trigger.LevelControlled", 0), 0);
    ASSERT_GE(set_mode("Trigger.Source", 0), 0);
    EXPECT_TRUE(inactive("Trigger.SWTrigger"));
    EXPECT_FALSE(inactive("Trigger.CFR"));
    // Without binning its bit shift and saturation mode do nothing.
    EXPECT_TRUE(inactive("Binning.Bitshift"));
}

TEST_F(G6H3Test, ResetSwitchesRoiElementsOffFirst) {
    for (const char* path : {"Reset", "FactoryReset"}) {
        SCOPED_TRACE(path);
        poke(0x3C0, 1, 1);
        ASSERT_NO_FATAL_FAILURE(reopen());
        EXPECT_EQ(command(path), 32);
        const auto sent = writes(traffic());
        size_t off = sent.size(), reset = sent.size();
        for (size_t i = 0; i < sent.size(); ++i) {
            if (sent[i].address == 0x3C0 && off == sent.size())
                off = i;
            if (sent[i].address == 0x800 && reset == sent.size())
                reset = i;
        }
        ASSERT_LT(off, sent.size());
        EXPECT_EQ(sent[off].data, le(0, 1));
        EXPECT_LT(off, reset);
        EXPECT_EQ(get_int("ROIElements.Enable"), 0);
    }
}

TEST_F(G6H3Test, DumpIsNotAvailable) {
    EXPECT_EQ(set_text("FPGA.Dump", "dump.c"), -992);
}

} // namespace
