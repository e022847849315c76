// Trigger, burst trigger, strobe and counters: the source and level-control rules, the times in
// milliseconds over their cycle registers, the burst period kept at or above the time per image,
// the delays kept inside it, and the counter commands.
#include "k5_test.h"

#include <gtest/gtest.h>

namespace {

using namespace k5_testing;

class TriggerTest : public K5Test {};

TEST_F(TriggerTest, InsideABurstPeriodOfOneMillisecondAt45MHz) {
    CameraSetup s;
    s.pixel_clock = 60000000; // 3/4 of it: a 45 MHz exposure clock
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9", s));
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    poke_register(0x10, le(1000, 3)); // a short frame, so that a 1 ms period fits
    ASSERT_EQ(set_bool("Trigger.EnBurstTrigger", 1), 6);
    float applied = 0;
    EXPECT_EQ(set_float("Trigger.BurstTriggerPeriodTime", 1.0f, &applied), 6);
    EXPECT_EQ(applied, 1.0f);
    EXPECT_EQ(reg(0x65, 3), 45000u);
    const struct {
        const char* path;
        uint16_t cycles_register;
        uint32_t cycles; // 1 ms less the margin
    } cases[] = {
        {"Trigger.Delay", 0x2F, 45000 - 9},
        {"Strobe.Delay", 0x32, 45000 - 5},
        {"Strobe.PulseWidth", 0x35, 45000 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(set_float(c.path, 1.0f, &applied), 6);
        EXPECT_EQ(reg(c.cycles_register, 3), c.cycles);
        EXPECT_FLOAT_EQ(get_float(c.path), static_cast<float>(c.cycles) / 45000.0f);
    }
    EXPECT_FLOAT_EQ(get_float("Trigger.Delay"), 0.9998f);
    // The burst delay is not clipped.
    EXPECT_EQ(set_float("Trigger.BurstTriggerDelay", 2.0f), 6);
    EXPECT_EQ(reg(0x6B, 3), 90000u);
    // 0 cycles read as 0 ms; 0.00001 ms at 45 MHz rounds to 0 cycles.
    EXPECT_EQ(set_float("Trigger.Delay", 0.00001f), 6);
    EXPECT_EQ(reg(0x2F, 3), 0u);
    EXPECT_EQ(get_float("Trigger.Delay"), 0.0f);
}

TEST_F(TriggerTest, TheBurstPeriodCoversTheTimePerImage) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    ASSERT_EQ(set_bool("Trigger.EnBurstTrigger", 1), 6);
    // The frame's cycles plus one, at 60 MHz.
    const uint32_t frame = reg(0x10, 3);
    float applied = 0;
    EXPECT_EQ(set_float("Trigger.BurstTriggerPeriodTime", 1.0f, &applied), 6);
    EXPECT_EQ(applied, static_cast<float>(frame + 1) / 60000000.0f * 1000.0f);
    EXPECT_EQ(reg(0x65, 3), frame + 1);
    // A longer exposure moves the period with it.
    EXPECT_EQ(set_float("ExposureTime", 20.0f), 6);
    EXPECT_EQ(reg(0x65, 3), reg(0x10, 3) + 1);
}

TEST_F(TriggerTest, InterleaveAddsToTheBurstPeriod) {
    // 1312 x 1082 window at 2 taps, line pause 8, preload 10, read delay 5, 600,000 exposure
    // cycles, interleave on, revision 2.3: interleave cycles 124,797 and 725,582 frame cycles;
    // the row of 664 cycles, b = 352, r = (124,797 + 1 - 8 - 10) mod 664 = 612: 924 cycles more.
    ASSERT_NO_FATAL_FAILURE(load("tesk_k5_g9"));
    camera->poke(0x17, le(1311, 2));
    camera->poke(0x2D, le(20, 2));
    camera->poke(0x0A, {1});
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(set_float("ExposureTime", 10.0f), 6);
    ASSERT_EQ(reg(0x2A, 3), 124797u);
    ASSERT_EQ(reg(0x10, 3), 725582u);
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_EQ(set_bool("Trigger.EnBurstTrigger", 1), 6); // raises the period to the minimum
    EXPECT_EQ(reg(0x65, 3), 725582u + 1u + 924u);
}

TEST_F(TriggerTest, OldFpgasNeverClipTheDelays) {
    CameraSetup s;
    s.fpga_major = 1;
    s.fpga_minor = 13;
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9", s));
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    poke_register(0x10, le(1000, 3));
    poke_register(0x61, {1});
    poke_register(0x65, le(60000, 3)); // 1 ms
    EXPECT_EQ(set_float("Trigger.Delay", 1.0f), 6);
    EXPECT_EQ(reg(0x2F, 3), 60000u);
}

TEST_F(TriggerTest, SourceAndLevelControlRules) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    for (const char* p : {"Trigger.Invert", "Trigger.LevelControlled", "Trigger.Delay",
                          "Trigger.EnBurstTrigger", "Trigger.SWTrigger"})
        EXPECT_TRUE(inactive(p)) << p;
    // A trigger source ends the constant frame rate.
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    EXPECT_EQ(set_mode("Trigger.Source", 2), 6);
    EXPECT_EQ(reg(0x0C, 1) & 0x07u, 2u); // IO trigger, constant frame rate off
    EXPECT_TRUE(inactive("Trigger.CFR"));
    EXPECT_FALSE(inactive("Trigger.Invert"));
    EXPECT_TRUE(inactive("Trigger.NrOfBurstTrigger")); // burst off
    // Level control: exposure by the pulse, no burst, no software trigger, no interleave.
    EXPECT_EQ(set_mode("Trigger.LevelControlled", 1), 6);
    EXPECT_NE(reg(0x0C, 1) & 0x20u, 0u);
    for (const char* p : {"ExposureTime", "Trigger.EnBurstTrigger", "Trigger.SWTrigger",
                          "Trigger.Interleave", "Curvix.Mode"})
        EXPECT_TRUE(inactive(p)) << p;
    // Free running ends the level control first.
    EXPECT_EQ(set_mode("Trigger.Source", 0), 6);
    EXPECT_EQ(reg(0x0C, 1) & 0x23u, 0u);
    EXPECT_FALSE(inactive("ExposureTime"));
    EXPECT_FALSE(inactive("Trigger.CFR"));
}

TEST_F(TriggerTest, OldFpgasHaveNoLevelControl) {
    CameraSetup s;
    s.fpga_major = 1;
    s.fpga_minor = 13;
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9", s));
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_EQ(set_mode("Trigger.LevelControlled", 1), 6);
    EXPECT_EQ(reg(0x0C, 1) & 0x20u, 0u);
    EXPECT_EQ(get_int("Trigger.LevelControlled"), 0);
}

TEST_F(TriggerTest, CountersAreResetAndReadFromTheCamera) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    const struct {
        const char* counter;
        const char* reset;
        const char* update;
        uint16_t address;
        int bytes;
    } cases[] = {
        {"Counter.Image", "Counter.ImageReset", "Counter.ImageUpdate", 0x86, 3},
        {"Counter.MissedTrigger", "Counter.MissedTriggerReset", "Counter.MissedTriggerUpdate", 0x4B,
         1},
        {"Counter.MissedBurstTrigger", "Counter.MissedBurstTriggerReset",
         "Counter.MissedBurstTriggerUpdate", 0x63, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        camera->set_register_le(c.address, 200, c.bytes);
        EXPECT_EQ(command(c.update), 6);
        EXPECT_EQ(get_int(c.counter), 200); // never cached: read from the camera
        EXPECT_EQ(command(c.reset), 6);
        EXPECT_EQ(reg(c.address, c.bytes), 0u);
    }
    camera->set_register_le(0x84, 333, 2);
    EXPECT_EQ(command("Average.Update"), 6);
    EXPECT_EQ(get_int("Average.Value"), 333);
}

TEST_F(TriggerTest, ReducedModelsSwitchTheSourceAndTheStrobeWidthAlone) {
    ASSERT_NO_FATAL_FAILURE(start("kestov_k5_g8"));
    EXPECT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_EQ(reg(0x0C, 1) & 0x03u, 1u);
    EXPECT_FALSE(inactive("Trigger.Invert"));
    EXPECT_EQ(set_float("Strobe.PulseWidth", 1.0f), 6);
    EXPECT_EQ(reg(0x35, 3), 40000u);
}

} // namespace
