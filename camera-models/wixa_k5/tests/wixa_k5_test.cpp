// The Wixa-K5-g8 plug-in on its simulated camera: names, the two exposures with their delay, the
// clear cycles and frame count that follow both, the second Curvix response, fine gain and
// offset, the convolver presets without memory and the inactive-flag rules of the dual exposure.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets properties by their path on a simulated camera and checks the status, the value read back
// and the registers behind it. Each test of this fixture calls start() before it touches a
// property, and those about the two exposures then mostly use dual() to switch them on. Expected
// register values are worked out by hand at 40000 cycles per millisecond. A setter that also
// changes other properties is expected to return 6.
class WixaK5Test : public model_testing::ModelPluginTest {
protected:
    void start(int fpga_major = 2, int fpga_minor = 3) {
        ASSERT_NO_FATAL_FAILURE(load("wixa_k5_g8"));
        // The revision has to be in the camera before the port opens. Major and minor make one
        // number, 1.19 being 1019, so the default 2.3 lies above the 1013 limit of the flag rules.
        camera->poke(0x2, {static_cast<uint8_t>(fpga_major), static_cast<uint8_t>(fpga_minor)});
        ASSERT_NO_FATAL_FAILURE(open());
    }
    void dual(bool automatic) {
        // The dual exposure goes on first, because the automatic delay is inactive without it.
        ASSERT_EQ(set_bool("EnOddEven", 1), 6);
        ASSERT_EQ(set_bool("EnAutoOddEvenDelay", automatic), 6);
    }
    float read_float(const char* path) {
        StatusCode s = 0;
        const float v = get_float(path, &s);
        // Positive statuses pass as notices; only a negative one fails the read.
        EXPECT_GE(s, 0) << path;
        return v;
    }
};

TEST(WixaK5ThroughCamtest, ReportsItsNames) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "wixa_k5_g8", "Wixa-K5-g8", "D_wixa_k5_g8",
                                        "wixa_k5_g8_wdr.xrc");
}

TEST_F(WixaK5Test, TheAutomaticDelayMakesBothExposuresEndTogether) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(dual(true));
    const struct {
        const char* name;
        const char* path;
        float asked;
        float main, second, delay; // after the setting
    } steps[] = {
        {"second 10 ms", "ExposureTimeEven", 10.0f, 10.0f, 10.0f, 0.0f},
        {"main longer than the second", "ExposureTime", 12.0f, 10.0f, 10.0f, 0.0f},
        {"second longer", "ExposureTimeEven", 20.0f, 10.0f, 20.0f, 10.0f},
        {"main shorter", "ExposureTime", 4.0f, 4.0f, 20.0f, 16.0f},
        {"second shorter than the main", "ExposureTimeEven", 3.0f, 4.0f, 4.0f, 0.0f},
        {"second 6 ms", "ExposureTimeEven", 6.0f, 4.0f, 6.0f, 2.0f},
    };
    // The steps build on each other and cannot be reordered. After the main exposure of 4 ms,
    // asking 3 ms for the second one raises it to 4 with no delay, and 6 ms then gives a delay of
    // 6 - 4 = 2.
    for (const auto& s : steps) {
        float applied = 0;
        EXPECT_EQ(set_float(s.path, s.asked, &applied), 6) << s.name;
        EXPECT_FLOAT_EQ(read_float("ExposureTime"), s.main) << s.name;
        EXPECT_FLOAT_EQ(read_float("ExposureTimeEven"), s.second) << s.name;
        EXPECT_FLOAT_EQ(read_float("OddEvenDelay"), s.delay) << s.name;
        // The delay register counts cycles: 16 ms is 16 * 40000 = 640000.
        EXPECT_EQ(reg(0x57, 3), static_cast<uint32_t>(s.delay * 40000)) << s.name;
    }
}

TEST_F(WixaK5Test, ClearCyclesFollowTheShorterExposure) {
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        bool dual;
        float e, e2; // ms: 0.02 is 800 cycles, 0.05 is 2000
        // An exposure of 800 cycles leaves 799 clear cycles, one less than itself, while 2000
        // cycles leave the full 1024.
        uint32_t clear;
    } cases[] = {{true, 0.02f, 0.05f, 799},
                 {true, 0.05f, 0.02f, 799},
                 {true, 0.05f, 0.05f, 1024},
                 {false, 0.02f, 0.05f, 799},
                 {false, 0.05f, 0.02f, 1024}};
    for (const auto& c : cases) {
        // The dual exposure is on while the second exposure is written, even for the single cases,
        // so that a short second value is present and must be ignored there.
        ASSERT_EQ(set_bool("EnOddEven", 1), 6);
        ASSERT_EQ(set_float("ExposureTimeEven", c.e2), 6);
        ASSERT_EQ(set_bool("EnOddEven", c.dual), 6);
        // The main exposure comes last, so the clear cycles are worked out from the final state of
        // both exposures and the switch.
        ASSERT_EQ(set_float("ExposureTime", c.e), 6);
        EXPECT_EQ(reg(0x26, 2), c.clear) << c.dual << " " << c.e << " " << c.e2;
    }
}

TEST_F(WixaK5Test, TheFrameSpansBothExposuresAndTheDelay) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(set_float("ExposureTime", 10.0f), 6);
    // The frame count for one exposure of 10 ms is the reference for the dual case.
    const uint32_t single = reg(0x10, 3);
    ASSERT_NO_FATAL_FAILURE(dual(false));
    ASSERT_EQ(set_float("ExposureTimeEven", 10.0f), 6);
    // With both exposures at 10 ms and the delay at 5, the span is max(10, 10 + 5) = 15 ms. The 5
    // ms more are 5 * 40000 = 200000 cycles.
    ASSERT_EQ(set_float("OddEvenDelay", 5.0f), 6);
    // The same readout after a span of 15 ms instead of 10.
    EXPECT_EQ(reg(0x10, 3), single + 200000);
    // The highest frame rate is the 40 MHz clock divided by the frame count.
    EXPECT_FLOAT_EQ(get_float("FrameRateMax"), 40e6f / static_cast<float>(reg(0x10, 3)));
}

TEST_F(WixaK5Test, InterleaveSwitchesTheAutomaticDelay) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(dual(false));
    // With the dual exposure on, the interleave setter copies its own value into the automatic
    // delay, which dual(false) had left off.
    EXPECT_EQ(set_bool("Trigger.Interleave", 1), 6);
    EXPECT_EQ(get_int("EnAutoOddEvenDelay"), 1);
    EXPECT_TRUE(inactive("EnAutoOddEvenDelay"));
    EXPECT_TRUE(inactive("OddEvenDelay"));
    EXPECT_EQ(set_bool("Trigger.Interleave", 0), 6);
    // Switching interleave off writes 0 to the automatic delay as well; an earlier choice is not
    // restored.
    EXPECT_EQ(get_int("EnAutoOddEvenDelay"), 0);
    EXPECT_FALSE(inactive("OddEvenDelay"));
}

// Interleaved on the whole sensor (two taps, line pause 8, preload 10, clear 1024, FPGA 2.3):
// the next frame's exposure starts so that the longer exposure ends after the readout.
TEST_F(WixaK5Test, InterleaveTimingFollowsTheLongerExposure) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(dual(false));
    ASSERT_EQ(set_float("ExposureTimeEven", 10.0f), 6);
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    // The sum is 722785 cycles. The longer exposure comes off it: 10 ms or 400000 cycles leave
    // 322785.
    const int32_t base = 352 + 718466 + 3000 + 1024 - 8 - 49; // A + V + RST + CRS + Q - 49
    EXPECT_EQ(reg(0x2A, 3), static_cast<uint32_t>(base - 400000));
    // The automatic delay that interleave switched on becomes 12 - 10 = 2 ms. The longer exposure
    // is now 12 ms, so 480000 cycles come off the base and 242785 remain.
    ASSERT_EQ(set_float("ExposureTimeEven", 12.0f), 6);
    EXPECT_FLOAT_EQ(get_float("OddEvenDelay"), 2.0f);
    EXPECT_EQ(reg(0x2A, 3), static_cast<uint32_t>(base - 480000));
}

TEST_F(WixaK5Test, TheSecondExposureIsInactiveWhileTheDualExposureIsOff) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const char* path : {"ExposureTimeEven", "EnAutoOddEvenDelay", "OddEvenDelay",
                             "CurvixEven.Mode", "CurvixEven.Time1"}) {
        StatusCode s = 0;
        get_float(path, &s);
        // Reading an inactive property reports 7 as its status, which is not an error.
        EXPECT_EQ(s, 7) << path;
    }
    ASSERT_NO_FATAL_FAILURE(dual(false));
    for (const char* path :
         {"ExposureTimeEven", "EnAutoOddEvenDelay", "OddEvenDelay", "CurvixEven.Mode"})
        EXPECT_FALSE(inactive(path)) << path;
    // Level control is the reverse case: the dual exposure being on is what locks it.
    EXPECT_TRUE(inactive("Trigger.LevelControlled"));
}

TEST_F(WixaK5Test, TheSecondCurvixResponseUsesItsOwnRegistersAndPresets) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(dual(false));
    // Kept so that the check further down can show that the second response leaves the main one's
    // register alone.
    const uint32_t main_voltage = reg(0x77, 1);
    EXPECT_EQ(set_mode("CurvixEven.Mode", 1), 6);
    EXPECT_EQ(reg(0x76, 1), 0x50u);
    EXPECT_EQ(reg(0x74, 1), 0x30u);
    EXPECT_EQ(get_int("CurvixEven.Time1"), 500);
    EXPECT_EQ(get_int("CurvixEven.Time2"), 850);
    // Only the two bits under the mask are compared; the other bits of this byte may hold
    // anything.
    EXPECT_EQ(reg(0x0F, 1) & 0x0C, 0x0Cu);
    EXPECT_EQ(reg(0x77, 1), main_voltage);
    // A second response other than mode 0 locks interleave while the dual exposure is on.
    EXPECT_TRUE(inactive("Trigger.Interleave"));
    EXPECT_TRUE(inactive("CurvixEven.Value1")); // parameters of the user preset only
}

TEST_F(WixaK5Test, TheUserPresetOfTheSecondResponseIsKept) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(dual(false));
    // Mode 4 lies above the fixed presets, so the values and times can be set.
    EXPECT_EQ(set_mode("CurvixEven.Mode", 4), 6);
    EXPECT_EQ(get_int("CurvixEven.Value1"), 90);
    EXPECT_EQ(get_int("CurvixEven.Time2"), 800);
    // Value 2 never exceeds value 1; value 1 takes value 2 down with it.
    int32_t applied = 0;
    // Value 1 stands at 90, so the 100 asked for comes back as 90.
    EXPECT_EQ(set_int("CurvixEven.Value2", 100, &applied), 6);
    EXPECT_EQ(applied, 90);
    EXPECT_EQ(set_int("CurvixEven.Value1", 60), 6);
    EXPECT_EQ(get_int("CurvixEven.Value2"), 60);
    // Leaves the user preset; its block at 0x858 must then hold the 60 set last, not the 90 it
    // started with.
    EXPECT_EQ(set_mode("CurvixEven.Mode", 0), 6);
    EXPECT_EQ(reg(0x858, 2), 60u);
    // A marker byte in the first preset block shows whether the reset rewrites it.
    camera->poke(0x83A, {0x11});
    EXPECT_EQ(command("Reset"), 32);
    EXPECT_EQ(reg(0x83A, 1), 0x11u); // the preset blocks keep their contents
    EXPECT_EQ(reg(0x858, 2), 60u);
}

TEST_F(WixaK5Test, FineGainOfTheSecondExposureNeedsRevision1019) {
    const struct {
        int minor;
        StatusCode set;
        float read;
    } cases[] = {{18, -992, 1.0f}, {19, 6, 2.0f}};
    for (const auto& c : cases) {
        // Each revision needs a newly loaded plug-in, so the previous one is taken down first. On
        // the first pass nothing has been started yet.
        TearDown();
        ASSERT_NO_FATAL_FAILURE(start(1, c.minor));
        // Revision 1018 refuses the setting with -992 and goes on reading the neutral gain 1.0.
        EXPECT_EQ(set_float("FineGainOdd", 2.0f), c.set) << c.minor;
        EXPECT_FLOAT_EQ(get_float("FineGainOdd"), c.read) << c.minor;
    }
}

TEST_F(WixaK5Test, DigitalOffsetOfTheSecondExposureIsSigned) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_GE(set_int("DigitalOffsetOdd", -2), 0);
    EXPECT_EQ(reg(0x99, 2), 0x1FFEu);
    EXPECT_EQ(get_int("DigitalOffsetOdd"), -2);
    // The low byte comes first, so these two make 0x1001 = 4097. Bit 12 is the sign of the 13-bit
    // value, hence 4097 - 8192 = -4095.
    const uint8_t raw[] = {0x01, 0x10}; // 4097
    ASSERT_EQ(api.vzWrite(0, 0x99, raw, 2), 0);
    EXPECT_EQ(get_int("DigitalOffsetOdd"), 4097 - 8192);
}

TEST_F(WixaK5Test, ConvolverPresetsAlwaysReadNormal) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(set_mode("Convolver_3x3_0.Presets", 1), 6);
    // The choice itself is not stored and reads back as 0; only its effect on the convolver
    // registers remains.
    EXPECT_EQ(get_int("Convolver_3x3_0.Presets"), 0);
    EXPECT_NE(reg(0x109, 2), 0u); // the preset's block went to the convolver registers
}

} // namespace
