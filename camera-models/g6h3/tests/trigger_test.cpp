// The Tesk-G6-H3 trigger and strobe times on the simulated camera: registers in units of two
// cycles of the 80 MHz clock, kept inside the burst period, the period kept at or above the
// read-out; and the frame-combine pulse in whole cycles.
#include "g6h3_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace g6h3_testing;

constexpr const char* kTimes[] = {"Trigger.Delay", "Strobe.Delay", "Strobe.PulseWidth",
                                  "Trigger.BurstTriggerDelay"};
constexpr uint16_t kRegisters[] = {0x8B, 0x270, 0x273, 0xA7};

TEST_F(G6H3Test, TimesCountTwoCycles) {
    ASSERT_GE(set_mode("Trigger.Source", 1), 0);
    ASSERT_GE(set_bool("Trigger.EnBurstTrigger", 1), 0);
    ASSERT_EQ(set_float("Trigger.BurstTriggerPeriodTime", 10.0f), 6);
    EXPECT_EQ(reg(0xA4, 3), 400000u);
    for (size_t i = 0; i < std::size(kTimes); ++i) {
        SCOPED_TRACE(kTimes[i]);
        ASSERT_EQ(set_float(kTimes[i], 1.0f), 6);
        EXPECT_EQ(reg(kRegisters[i], 3), 40000u);
        EXPECT_FLOAT_EQ(get_float(kTimes[i]), 1.0f);
        ASSERT_EQ(set_float(kTimes[i], 0.0000125f), 6); // one cycle
        EXPECT_EQ(reg(kRegisters[i], 3), 0u);
    }
}

TEST_F(G6H3Test, TimesStayInsideTheBurstPeriod) {
    ASSERT_EQ(set_int("Window.H", 100), 6);
    ASSERT_EQ(set_float("ExposureTime", 0.01f), 6);
    ASSERT_GE(set_mode("Trigger.Source", 1), 0);
    ASSERT_GE(set_bool("Trigger.EnBurstTrigger", 1), 0);
    float period = 0;
    ASSERT_EQ(set_float("Trigger.BurstTriggerPeriodTime", 1.0f, &period), 6);
    ASSERT_FLOAT_EQ(period, 1.0f);
    EXPECT_EQ(reg(0xA4, 3), 40000u);
    const struct {
        const char* path;
        double margin; // ms
    } cases[] = {{"Trigger.Delay", 0.0001125},
                 {"Strobe.Delay", 0.0000625},
                 {"Strobe.PulseWidth", 0.0000125}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        float applied = 0;
        ASSERT_EQ(set_float(c.path, 1.0f, &applied), 6);
        EXPECT_NEAR(applied, 1.0 - c.margin, 1e-7);
    }
    ASSERT_GE(set_bool("Trigger.EnBurstTrigger", 0), 0);
    float applied = 0;
    ASSERT_EQ(set_float("Trigger.Delay", 1.0f, &applied), 6);
    EXPECT_FLOAT_EQ(applied, 1.0f);
}

// A margin is taken in double precision, and the limit it leaves below the period too. At a
// period of a few cycles (set in the register as a camera may hold it) the limit in single
// precision would lie one step of a float away.
TEST_F(G6H3Test, BurstMarginsInDoublePrecision) {
    ASSERT_GE(set_mode("Trigger.Source", 1), 0);
    ASSERT_GE(set_bool("Trigger.EnBurstTrigger", 1), 0);
    const struct {
        const char* path;
        int32_t period; // in units of two cycles
        float limit;    // in single precision: 0x1.205bcp-13f and 0x1.13405p-12f
    } cases[] = {{"Strobe.Delay", 8, 0x1.205bc2p-13f},    // 0.0002 ms less 5 cycles
                 {"Trigger.Delay", 15, 0x1.13404ep-12f}}; // 0.000375 ms less 9 cycles
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_GE(set_int("Trigger.BurstTriggerPeriodCycles", c.period), 0);
        float applied = 0;
        ASSERT_EQ(set_float(c.path, 1.0f, &applied), 6);
        EXPECT_EQ(applied, c.limit);
    }
}

TEST_F(G6H3Test, BurstPeriodIsAtLeastTheReadOut) {
    ASSERT_EQ(set_float("ExposureTime", 1.0f), 6);
    ASSERT_GE(set_mode("Trigger.Source", 1), 0);
    ASSERT_GE(set_bool("Trigger.EnBurstTrigger", 1), 0);
    float applied = 0;
    ASSERT_EQ(set_float("Trigger.BurstTriggerPeriodTime", 0.5f, &applied), 6);
    EXPECT_GT(applied, 1.0f);
    EXPECT_EQ(reg(0xA4, 3), static_cast<uint32_t>(applied * 80000.0 + 0.5) >> 1);
}

TEST_F(G6H3Test, FrameCombinePulseInWholeCycles) {
    const struct {
        float ms;
        uint32_t cycles;
    } cases[] = {{1.0f, 80000u},
                 // The clock times the width is formed in single precision (7933036.5 and a
                 // little less in double precision, which would give one cycle fewer).
                 {99.16295623779297f, 7933037u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(set_float("FrameCombine.PulseWidth", c.ms), 0);
        EXPECT_EQ(reg(0x2A9, 3), c.cycles);
    }
    ASSERT_EQ(set_float("FrameCombine.PulseWidth", 1.0f), 0);
    EXPECT_FLOAT_EQ(get_float("FrameCombine.PulseWidth"), 1.0f);
}

} // namespace
