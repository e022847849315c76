// Correction workflow, digital gain and offset, fine gains and the convolver, on the mono
// Tesk-K5-g9 and the colour Tesk-K5Q-g9.
#include "k5_test.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

namespace {

using namespace k5_testing;

class CorrectionTest : public K5Test {
protected:
    // The step commands and validations of the model's tree that are active.
    std::set<std::string> active() {
        std::set<std::string> out;
        for (const char* p : {"SetBlackRef", "SetGreyRef", "Calculate", "SaveToFlash",
                              "ValidationBlack", "ValidationGrey"}) {
            const std::string path = "Correction." + std::string(p);
            // Names that the model's tree lacks are skipped before their state is asked for, so
            // one list serves both mono and colour models.
            if (api.vzProperty_ParseName(0, path.c_str()) && !inactive(path.c_str()))
                out.insert(p);
        }
        return out;
    }
    // After the shift black is 0x1, grey 0x2, calculate 0x4 and save 0x8. The dropped low bits
    // belong to other settings; the Curvix tests read their mode there.
    uint32_t flags() { return reg(0x805, 1) >> 4; } // black, grey, calculate, save
};

// The rows build on each other: each starts with the flags and the average left by the one before,
// so they cannot be reordered or run singly. The averages straddle the limits: black fails at 240
// and passes at 241, grey fails at 3600 and passes at 3000. A failed validation still returns 6;
// only the flags show the outcome.
TEST_F(CorrectionTest, TheWorkflowAsAStateTable) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    const std::set<std::string> validations{"ValidationBlack", "ValidationGrey"};
    // Before any validation has passed, only the two validations can be run.
    EXPECT_EQ(active(), validations);
    const struct {
        const char* command;
        int average; // set before the command; 0: as it is
        uint32_t flags;
        std::set<std::string> active;
        uint8_t code; // written to the command register; 0: none
    } steps[] = {
        {"ValidationBlack", 240, 0x0, {"ValidationBlack", "ValidationGrey"}, 0},
        {"ValidationBlack", 241, 0x1, {"ValidationBlack", "ValidationGrey", "SetBlackRef"}, 0},
        {"SetBlackRef", 0, 0x4, {"ValidationBlack", "ValidationGrey", "Calculate"}, 1},
        {"ValidationGrey", 3600, 0x4, {"ValidationBlack", "ValidationGrey", "Calculate"}, 0},
        {"ValidationGrey",
         3000,
         0x6,
         {"ValidationBlack", "ValidationGrey", "Calculate", "SetGreyRef"},
         0},
        {"SetGreyRef", 0, 0x4, {"ValidationBlack", "ValidationGrey", "Calculate"}, 2},
        {"Calculate", 0, 0x8, {"ValidationBlack", "ValidationGrey", "SaveToFlash"}, 3},
        // Saving clears the flags without running the rule: its command stays active.
        {"SaveToFlash", 0, 0x0, {"ValidationBlack", "ValidationGrey", "SaveToFlash"}, 4},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.command) + " " + std::to_string(s.average));
        // A 0 leaves the register alone, so SetBlackRef still runs with the 241 of the row before.
        if (s.average)
            camera->set_register_le(0x84, static_cast<uint32_t>(s.average), 2);
        // Without this, command writes of earlier rows would be counted for this one.
        camera->clear_log();
        EXPECT_EQ(command(("Correction." + std::string(s.command)).c_str()), 6);
        EXPECT_EQ(flags(), s.flags);
        EXPECT_EQ(active(), s.active);
        const auto commands = model_testing::at(writes(traffic()), 0x82);
        if (s.code) {
            // Comparing the whole list also proves that the code was written exactly once.
            EXPECT_EQ(commands, (std::vector<Transfer>{W(0x82, {s.code})}));
        } else {
            EXPECT_TRUE(commands.empty());
        }
    }
    // Loading returns plain 0, unlike the workflow steps, which return 6.
    EXPECT_EQ(command("Correction.LoadFromFlash"), 0);
    EXPECT_EQ(get_int("Correction.Busy"), 0);
    // The simulated camera is given a pending command code; a non-zero command register reads as
    // busy.
    camera->set_register_le(0x82, 3, 1);
    EXPECT_EQ(get_int("Correction.Busy"), 1);
}

TEST_F(CorrectionTest, AnotherGainThanOneLocksTheWorkflow) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    // An average of 300 passes the black validation, so there is a flag for the gain change to
    // clear.
    camera->set_register_le(0x84, 300, 2);
    ASSERT_EQ(command("Correction.ValidationBlack"), 6);
    ASSERT_EQ(flags(), 0x1u);
    EXPECT_EQ(set_mode("DigitalGain", 1), 6);
    EXPECT_EQ(flags(), 0x0u);
    // Even the validations are inactive now, not just the commands that depend on a flag.
    EXPECT_TRUE(active().empty());
}

TEST_F(CorrectionTest, ACommandTheCameraNeverFinishesEndsWithATimeOut) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    camera->set_register_le(0x84, 300, 2);
    ASSERT_EQ(command("Correction.ValidationBlack"), 6);
    // SetBlackRef becomes active only after the validation above; set up this way, its command
    // code stays in the register and the wait has to run out.
    camera->set_busy_delay(0x82, simulators::ecam_models::kNever);
    const uint64_t before = clock.now();
    EXPECT_EQ(command("Correction.SetBlackRef"), -1019);
    // The elapsed time is taken from the test's clock. The upper bound makes sure the wait ends
    // soon after the limit of 30000.
    EXPECT_GE(clock.now() - before, 30000u);
    EXPECT_LT(clock.now() - before, 31000u);
}

TEST_F(CorrectionTest, TheOffsetOfAHigherGainSurvivesOneX) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    ASSERT_EQ(set_mode("DigitalGain", 1), 6);
    ASSERT_EQ(set_int("DigitalOffset", -100), 0);
    // 8192 - 100 = 8092, which is 0x1F9C. The mask leaves out the bits above the 13-bit field.
    EXPECT_EQ(reg(0x8E, 2) & 0x1FFFu, 0x1F9Cu); // 13-bit two's complement
    EXPECT_EQ(get_int("DigitalOffset"), -100);
    EXPECT_EQ(set_mode("DigitalGain", 0), 6);
    // At 1x the effective offset reads 0 while DigitalOffsetMSP still holds -100; going back to
    // the higher gain restores it from there.
    EXPECT_EQ(get_int("DigitalOffset"), 0);
    EXPECT_EQ(get_int("DigitalOffsetMSP"), -100);
    EXPECT_EQ(set_mode("DigitalGain", 1), 6);
    EXPECT_EQ(get_int("DigitalOffset"), -100);
}

TEST_F(CorrectionTest, OldFpgasLimitTheGainToFourAndHaveNoFineGain) {
    CameraSetup s;
    s.fpga_major = 1;
    s.fpga_minor = 13;
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9", s));
    EXPECT_TRUE(inactive("DigitalOffset")); // at 1x up to revision 1018
    int32_t applied = 0;
    EXPECT_EQ(set_mode("DigitalGain", 3, &applied), 6);
    // The modes are powers of two: 3 asks for 8x and is lowered to 2, which is 4x. The caller
    // learns this through the applied value, not through an error.
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(reg(0x81, 1) & 3u, 2u);
    // Reading gives a neutral gain where the feature is absent, whereas writing is refused.
    EXPECT_EQ(get_float("FineGain"), 1.0f);
    EXPECT_EQ(set_float("FineGain", 2.0f), -992);
}

// The raw value is the gain times 4096, cut off rather than rounded: 1.5 gives 6144 = 0x1800, and
// 15.9999 gives 65535.6, stored as 0xFFFF. Rounding would give 65536, which does not fit in 16
// bits. The refused cases come last and expect 0xFFFF because the register must keep the last
// accepted value.
TEST_F(CorrectionTest, FineGainInFourTwelveFixedPoint) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    const struct {
        float gain;
        StatusCode status;
        uint32_t raw;
    } cases[] = {
        {1.5f, 6, 0x1800},
        {15.9999f, 6, 0xFFFF},
        {16.0f, -997, 0xFFFF}, // inside the bounds, but no 4.12 number: refused, as specified
        {std::numeric_limits<float>::quiet_NaN(), -994, 0xFFFF}, // the bounds refuse it
        {std::numeric_limits<float>::infinity(), -994, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        EXPECT_EQ(set_float("FineGain", c.gain), c.status);
        EXPECT_EQ(reg(0x95, 2), c.raw);
    }
    // 65535 / 4096 = 15.999756, the largest gain the format can hold.
    EXPECT_FLOAT_EQ(get_float("FineGain"), 15.999756f);
}

TEST_F(CorrectionTest, ConvolverPresetsAndSignedValues) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9"));
    EXPECT_EQ(set_mode("Convolver_3x3_0.Presets", 13), 6); // GaussianSharpen
    const auto t = writes(traffic());
    // A preset must go out as one burst, not as one write per coefficient.
    ASSERT_EQ(t.size(), 1u);
    // Little-endian 16-bit words: 0xFF 0xFF is -1 and 0xFC 0xFF is -4. The nine coefficients start
    // at the third word, address 0x10D, and add up to 26 - 4 * 4 - 4 * 1 = 6, the value in the
    // first word.
    EXPECT_EQ(t[0], W(0x109, {6,    0,  0, 0,    0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF, 0xFC,
                              0xFF, 26, 0, 0xFC, 0xFF, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(get_int("Convolver_3x3_0.Presets"), 13);
    EXPECT_EQ(get_int("Convolver_3x3_0.Coeff4"), 26);
    EXPECT_EQ(get_int("Convolver_3x3_0.Coeff1"), -4);
    EXPECT_EQ(set_int("Convolver_3x3_0.Coeff0", -1), 0);
    EXPECT_EQ(reg(0x10D, 2), 0xFFFFu);
    // Written straight to the camera to test the sign on reading: 0xF000 is 61440, and 61440 -
    // 65536 = -4096.
    poke_register(0x10F, le(0xF000, 2));
    EXPECT_EQ(get_int("Convolver_3x3_0.Coeff1"), -4096);
    EXPECT_EQ(set_int("Convolver_3x3_0.Offset", 4095), 0);
    EXPECT_EQ(get_int("Convolver_3x3_0.Offset"), 4095);
}

TEST_F(CorrectionTest, ColourModelsCorrectOffsetsOnly) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5q_g9"));
    EXPECT_EQ(active(), std::set<std::string>{"ValidationBlack"});
    camera->set_register_le(0x84, 300, 2);
    ASSERT_EQ(command("Correction.ValidationBlack"), 6);
    ASSERT_EQ(command("Correction.SetBlackRef"), 6);
    // Sets the grey bit by hand, since no colour command here does; Calculate must neither need it
    // nor clear it.
    poke_register(0x805, {static_cast<uint8_t>(reg(0x805, 1) | 0x20)}); // a grey bit left over
    // Discards the traffic so far, so that the check below sees only what Calculate writes.
    traffic();
    EXPECT_EQ(command("Correction.Calculate"), 6);
    EXPECT_EQ(model_testing::at(writes(traffic()), 0x82), (std::vector<Transfer>{W(0x82, {3})}));
    EXPECT_EQ(flags(), 0x8u | 0x2u); // save on, black and calculate off, grey as it was
    EXPECT_EQ(active(), (std::set<std::string>{"ValidationBlack", "SaveToFlash"}));
    // The short gain setter: no offsets moved, 8x on any FPGA.
    traffic();
    EXPECT_EQ(set_mode("DigitalGain", 3), 6);
    EXPECT_EQ(reg(0x81, 1) & 3u, 3u);
    EXPECT_TRUE(model_testing::at(writes(traffic()), 0x8E).empty());
}

// The raw value is the gain times 8192: 1.5 gives 12288 = 0x3000, and 3.99999 gives 32767.9, cut
// off to 0x7FFF. A gain of 4.0 is already refused by the bounds, with -994, unlike 16.0 for the
// mono fine gain, which passes its bounds and fails with -997.
TEST_F(CorrectionTest, ColourFineGainsInThreeThirteenFixedPoint) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_k5q_g9"));
    EXPECT_EQ(get_float("Color.FineGainBlue"), 1.0f);
    const struct {
        const char* path;
        uint16_t address;
    } gains[] = {{"Color.FineGainBlue", 0x280},
                 {"Color.FineGainGreen1", 0x282},
                 {"Color.FineGainGreen2", 0x284},
                 {"Color.FineGainRed", 0x286}};
    for (const auto& g : gains) {
        SCOPED_TRACE(g.path);
        EXPECT_EQ(set_float(g.path, 1.5f), 6);
        EXPECT_EQ(reg(g.address, 2), 0x3000u);
        EXPECT_EQ(get_float(g.path), 1.5f);
        EXPECT_EQ(set_float(g.path, 3.99999f), 6);
        EXPECT_EQ(reg(g.address, 2), 0x7FFFu);
        EXPECT_EQ(set_float(g.path, 4.0f), -994);
    }
    // No update hold around the colour gains.
    EXPECT_TRUE(model_testing::at(traffic(), 0x4C).empty());
}

} // namespace
