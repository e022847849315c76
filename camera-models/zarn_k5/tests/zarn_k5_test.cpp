// The Zarn-K5-g8 plug-in on its simulated camera: names, the exposure and frame counts in units
// of four cycles, the limits, the update discipline without a hold, and the rules and texts that
// differ from the Tesk-K5's.
#include "zarn_test.h"

#include "model_testing/camtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using model_testing::at;
using model_testing::W;
using model_testing::writes;

// Has no SetUp of its own: each test calls start() itself, which lets a test choose the FPGA
// revision before the port is opened.
class ZarnK5Test : public zarn_testing::ZarnTest {};

TEST(ZarnK5ThroughCamtest, ReportsItsNames) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "zarn_k5_g8", "Zarn-K5-g8", "D_zarn_k5_g8",
                                        "zarn_k5_g8_wdr.xrc");
}

// At 40 MHz, 10 ms is 400000 cycles and 100000 units in the three bytes from 0x21. The clear count
// at 0x26 is one cycle less than the exposure, capped at 1024: 800 cycles give 799, while 400000
// give 1024.
TEST_F(ZarnK5Test, ExposureCountsInUnitsOfFourCycles) {
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        float ms;
        int32_t cycles;
        uint32_t aux, clear;
    } cases[] = {{10.0f, 400000, 100000, 1024}, {0.02f, 800, 200, 799}, {0.0255f, 1020, 255, 1019}};
    for (const auto& c : cases) {
        EXPECT_EQ(set_float("ExposureTime", c.ms), 6) << c.ms;
        EXPECT_EQ(get_int("ExposureCycles"), c.cycles) << c.ms;
        EXPECT_EQ(reg(0x21, 3), c.aux) << c.ms;
        EXPECT_EQ(reg(0x26, 2), c.clear) << c.ms;
    }
    // The frame count follows, in the same units: at least the exposure and the readout.
    EXPECT_EQ(get_int("FrameCycles") % 4, 0);
    // 1020 is the exposure in cycles left by the last case above.
    EXPECT_GT(get_int("FrameCycles"), 1020);
    EXPECT_EQ(static_cast<int32_t>(reg(0x10, 3)) * 4, get_int("FrameCycles"));
}

// The whole sensor at two taps, line pause 8, preload 10, read delay 5, reset 3000, clear 1024:
// a readout of 721478 cycles, and with correction on 6 more and the correction's own share,
// which a short exposure makes large (6255 cycles at 800).
TEST_F(ZarnK5Test, FramesLastTheExposureAndTheReadout) {
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        int correction;
        float ms;
        int32_t frame_units; // (exposure + readout) / 4
    } cases[] = {{0, 0.02f, (800 + 721478) / 4},
                 {0, 10.0f, (400000 + 721478) / 4},
                 {1, 0.02f, (800 + 721484 + 6255) / 4},
                 {1, 10.0f, (400000 + 721484) / 4}};
    for (const auto& c : cases) {
        ASSERT_GE(set_mode("Correction.Mode", c.correction), 0);
        ASSERT_EQ(set_float("ExposureTime", c.ms), 6);
        // The expected value is cut to whole units, for example 722278 / 4 = 180569.5 to 180569,
        // so the register may differ by one through rounding.
        EXPECT_NEAR(static_cast<int32_t>(reg(0x10, 3)), c.frame_units, 1)
            << c.correction << " " << c.ms;
    }
}

// Three bytes hold up to 16777215 units, which is 67108860 cycles or about 1677.7 ms at 40 MHz.
// The limit offered is 1676 ms, so 1677 is refused although the register could still hold it.
TEST_F(ZarnK5Test, TimesAreLimitedToFourTimesTheRegisterSpan) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Max"), 1676.0f);
    EXPECT_FLOAT_EQ(get_float("FrameTime.Max"), 1676.0f);
    EXPECT_EQ(set_float("ExposureTime", 1677.0f), -994);
}

TEST_F(ZarnK5Test, ChangesTakeNoHoldAndEndWithTheSensorUpdate) {
    ASSERT_NO_FATAL_FAILURE(start());
    traffic();
    // Taken after opening, which may have caused updates of its own; the later comparison is
    // against this count.
    const int updates = camera->updates();
    EXPECT_EQ(set_float("ExposureTime", 5.0f), 6);
    EXPECT_EQ(set_mode("Curvix.Mode", 2), 6);
    EXPECT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(set_int("Decimation.Y", 2), 6);
    EXPECT_EQ(camera->holds(), 0);
    EXPECT_GT(camera->updates(), updates);
    // The last write recorded at 0x4C has to be a 1, whatever was written there during the four
    // changes.
    EXPECT_EQ(at(writes(traffic()), 0x4C).back(), W(0x4C, {1}));
}

TEST_F(ZarnK5Test, FrameTimeIsRaisedToExposureAndReadout) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(set_float("ExposureTime", 10.0f), 6);
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6); // the frame time is set only at a constant rate
    float applied = 0;
    // A frame time of 1 ms cannot hold a 10 ms exposure. The request is not refused but raised,
    // and applied receives the value actually set.
    EXPECT_EQ(set_float("FrameTime", 1.0f, &applied), 6);
    EXPECT_GT(applied, 10.0f);
    EXPECT_FLOAT_EQ(get_float("FrameTime"), static_cast<float>(reg(0x10, 3) * 4) / 40e6f * 1000);
    StatusCode s = 0;
    // The rate is the reciprocal of the frame time in milliseconds, so 25 ms would read as 40.
    // Status 7 marks it as inactive, yet the text is still delivered, with a decimal point.
    const std::string rate = get_text("FrameRate", &s);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(rate.find(','), std::string::npos);
    EXPECT_NEAR(std::stof(rate), 1000.0f / applied, 0.01f);
}

TEST_F(ZarnK5Test, InformationTextsAnswerAsInactive) {
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        const char* path;
        const char* text;
    } cases[] = {{"Info.Interface", "CameraLink Base"}, {"Info.uC", "Rev: 1.5 build: 7"}};
    for (const auto& c : cases) {
        StatusCode s = 0;
        EXPECT_EQ(get_text(c.path, &s), c.text) << c.path;
        EXPECT_EQ(s, 7) << c.path;
    }
}

TEST_F(ZarnK5Test, PhaseShiftValueNeedsRevision1017) {
    const struct {
        int minor;
        StatusCode status;
    } cases[] = {{16, -992}, {17, 7}}; // from 1017 on it is a measured value
    for (const auto& c : cases) {
        // The revision is fixed when the port is opened, so each case needs a new camera. The
        // first pass calls this with nothing started yet and the framework calls it again at the
        // end, so TearDown must stand repeated calls.
        TearDown();
        ASSERT_NO_FATAL_FAILURE(start(1, c.minor));
        // The two bytes are a signed number: 0xFFFE must read as -2, not as 65534.
        camera->set_register_le(0xB1, 0xFFFE, 2);
        // Starts at a status that neither case expects, so a read that leaves it untouched fails
        // the check.
        StatusCode s = 1;
        const int32_t v = get_int("ADC.LclkPhaseShiftValue", &s);
        EXPECT_EQ(s, c.status) << c.minor;
        if (c.status == 7) {
            EXPECT_EQ(v, -2);
        }
    }
}

TEST_F(ZarnK5Test, DigitalOffsetFollowsTheGainAtEveryRevision) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(inactive("DigitalOffset"));
    EXPECT_GE(set_mode("DigitalGain", 1), 0);
    EXPECT_FALSE(inactive("DigitalOffset"));
}

TEST_F(ZarnK5Test, SoftwareTriggerIsInactiveWithCurvix) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    // Shows the trigger active first, so that its later inactivity can be put down to Curvix and
    // not to the trigger source.
    EXPECT_FALSE(inactive("Trigger.SWTrigger"));
    ASSERT_EQ(set_mode("Curvix.Mode", 1), 6);
    EXPECT_TRUE(inactive("Trigger.SWTrigger"));
}

TEST_F(ZarnK5Test, StoreDefaultsReturnsWithoutWaitingForTheCamera) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The reboot never ends, so a command that waited for the camera could not return success
    // here.
    camera->set_reboot_ms(simulators::ecam_models::kNever);
    EXPECT_EQ(command("StoreDefaults"), 0);
    EXPECT_TRUE(camera->rebooting());
}

TEST_F(ZarnK5Test, RamTestStatusIsServedFromTheCache) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The first read fills the cache and its traffic is discarded; the second must then cause
    // none.
    get_int("RamTest.PSError");
    traffic();
    get_int("RamTest.PSError");
    EXPECT_TRUE(traffic().empty());
}

TEST_F(ZarnK5Test, TheRegionEndMarkLeavesTheFollowingEntries) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Held by reference, so the copy below fills the camera's own table and the final comparison
    // sees what the plug-in wrote there.
    auto& table = camera->table(0x200);
    // Three entries of two 16-bit numbers, low byte first: 0 to 99, 100 to 199 and 200 to 299 (43
    // + 256).
    const std::vector<uint8_t> regions = {0, 0, 99, 0, 100, 0, 199, 0, 200, 0, 43, 1};
    std::copy(regions.begin(), regions.end(), table.begin());
    ASSERT_GE(set_int("MROI.Index", 1), 0);
    // This value turns entry 1 into the end mark, 0x07FF in both halves. Entry 2 behind it has to
    // keep its 200 to 299 and must not be cleared or moved up.
    EXPECT_EQ(set_int("MROI.Y", 1081), 6);
    const std::vector<uint8_t> expected = {0, 0, 99, 0, 0xFF, 0x07, 0xFF, 0x07, 200, 0, 43, 1};
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 12), expected);
}

} // namespace
