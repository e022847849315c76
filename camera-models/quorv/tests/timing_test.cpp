// Exposure and frame-rate modes: cycles of the internal clock, the adjustment passes of the
// exposure setter, the frame time and rate, the interface delay, and camera values that would
// divide by zero.
#include "quorv_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace quorv_testing;

TEST_F(QuorvTest, FrameRateControlOffRunsAtTheShortestPeriod) {
    ASSERT_EQ(set_float("ExposureTime", 2.0f), 6);
    // Exposure 100000 cycles, ready delay ((512 + 1)(640/16 + 18)) * 2 + 54 * 2 + 90, plus 12.
    const uint32_t ready = (513u * 58u) * 2u + 108u + 90u;
    EXPECT_EQ(camera->peek32(0x208), ready);
    EXPECT_EQ(camera->peek32(0x814), 100000u + ready + 12u);
    EXPECT_FLOAT_EQ(get_float("ExposureTime"), 2.0f);
}

TEST_F(QuorvTest, TriggerControlledExposureNeverTouchesTheFramePeriod) {
    ASSERT_EQ(set_bool("EnAcquisitionFrameRate", 1), 6);
    ASSERT_EQ(set_mode("ExposureMode", 2), 6);
    // Frame-rate control goes off, the exposure selectors follow, the time goes inactive.
    EXPECT_EQ(camera->peek32(0x818), 0u);
    EXPECT_EQ(camera->peek32(0x8B4) & 1, 1u);
    EXPECT_EQ(camera->peek32(0x8D0) & 1, 1u);
    EXPECT_TRUE(inactive("ExposureTime"));
    EXPECT_TRUE(inactive("EnAcquisitionFrameRate"));
    sent();
    // Written past the property (it is inactive): through the handler's own rule.
    camera->poke32(0x200, 500); // 0.01 ms
    ASSERT_EQ(set_mode("ExposureMode", 2), 6);
    const Writes w = sent();
    EXPECT_TRUE(values_at(w, 0x814).empty());
    // 640 x 512 Mono8 at 1000 and 50 MHz: the interface needs 131073 cycles, so the ready delay
    // grows to that less the exposure.
    EXPECT_EQ(camera->peek32(0x208), 131073u - 500u);
}

TEST_F(QuorvTest, FrameRateControlledShortensTheExposureToFitTheFrame) {
    ASSERT_EQ(set_bool("EnAcquisitionFrameRate", 1), 6);
    ASSERT_EQ(set_mode("AcquisitionFrameRateMode", 1), 6);
    ASSERT_EQ(set_float("AcquisitionFrameTime", 10.0f), 6);
    sent();
    float applied = 0;
    ASSERT_EQ(set_float("ExposureTime", 20.0f, &applied), 6);
    const Writes w = sent();
    const auto passes = values_at(w, 0x200).size();
    EXPECT_GE(passes, 2u);
    EXPECT_LE(passes, 7u);
    const uint32_t e = camera->peek32(0x200), r = camera->peek32(0x208);
    EXPECT_LE(cycles_ms(e + r + 12), 10.0f + 0.001f);
    EXPECT_LT(applied, 20.0f);
    EXPECT_NEAR(applied, cycles_ms(e), 1e-4);
    EXPECT_EQ(camera->peek32(0x814), 500000u); // the configured frame time stays
}

TEST_F(QuorvTest, ExposureControlledLengthensTheFrameInstead) {
    ASSERT_EQ(set_bool("EnAcquisitionFrameRate", 1), 6);
    // The frame time cannot be shorter than the current exposure's read-out.
    EXPECT_EQ(set_float("AcquisitionFrameTime", 10.0f), -994);
    ASSERT_EQ(set_float("ExposureTime", 2.0f), 6);
    ASSERT_EQ(set_float("AcquisitionFrameTime", 10.0f), 6);
    ASSERT_EQ(set_float("ExposureTime", 20.0f), 6);
    EXPECT_EQ(camera->peek32(0x200), 1000000u);
    // Exposure, ready delay and 12 cycles, with 0.00055 ms more while frame-rate control is on.
    EXPECT_EQ(camera->peek32(0x814), 1000000u + camera->peek32(0x208) + 12u + 28u);
    // Switching frame-rate control off also goes back to exposure-controlled.
    ASSERT_EQ(set_mode("AcquisitionFrameRateMode", 1), 6);
    ASSERT_EQ(set_bool("EnAcquisitionFrameRate", 0), 6);
    EXPECT_EQ(get_int("AcquisitionFrameRateMode"), 0);
}

TEST_F(QuorvTest, FrameRateValuesAreInformational) {
    StatusCode s = 0;
    const float max = get_float("AcquisitionFrameRateMax", &s);
    EXPECT_EQ(s, 7);
    EXPECT_GT(max, 0.0f);
    const std::string text = get_text("FrameRate", &s);
    EXPECT_EQ(s, 7);
    const float period = cycles_ms(camera->peek32(0x814));
    char expect[32];
    std::snprintf(expect, sizeof expect, "%.2f", 1000.0f / period);
    EXPECT_EQ(text, expect);
}

TEST_F(QuorvTest, FrameRateIsTheInverseOfTheFrameTime) {
    ASSERT_EQ(set_bool("EnAcquisitionFrameRate", 1), 6);
    float applied = 0;
    ASSERT_EQ(set_float("AcquisitionFrameRate", 20.0f, &applied), 6);
    EXPECT_EQ(camera->peek32(0x814), 2500000u);
    EXPECT_FLOAT_EQ(applied, 20.0f);
    EXPECT_FLOAT_EQ(get_float("AcquisitionFrameTime"), 50.0f);
}

TEST_F(QuorvTest, InterleaveAndDataRateReapplyTheTiming) {
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    EXPECT_EQ(camera->peek16(0x20000006) & 0x4, 0x4);
    EXPECT_EQ(camera->peek16(0x20000006) & 0x1, 0x1); // uCAutoInc kept
    // Interleaved and the read-out longer than the exposure: the delay covers the difference.
    const uint32_t e = camera->peek32(0x200);
    const uint32_t b = 513u * 58u * 2u;
    EXPECT_EQ(camera->peek32(0x208), e < 288 + b ? 288 + b - e + 108 : 158u);
    ASSERT_EQ(set_float("MaxDataRateInterface", 500.0f), 6);
    EXPECT_EQ(as_float(camera->peek32(0x20000070)), 500e6f);
    EXPECT_FLOAT_EQ(get_float("MaxDataRateInterface"), 500.0f);
}

TEST_F(QuorvTest, AFailedReadOfTheFlagWordWritesNothing) {
    camera->set_answer(0x20000006, 0x15);
    sent();
    EXPECT_EQ(set_bool("Trigger.Interleave", 1), -1023);
    EXPECT_TRUE(values_at(sent(), 0x20000006).empty());
    EXPECT_EQ(set_bool("Correction.AutoThreshold", 1), -1023);
    EXPECT_TRUE(values_at(sent(), 0x20000006).empty());
}

TEST_F(QuorvTest, FineGainInFixedPointUnderTheHold) {
    ASSERT_EQ(set_float("FineGain", 1.5f), 6);
    const Writes w = sent();
    EXPECT_EQ(camera->peek32(0x388), 0x1800u);
    EXPECT_EQ(values_at(w, 0x8), (std::vector<uint32_t>{0, 1}));
    EXPECT_FLOAT_EQ(get_float("FineGain"), 1.5f);
}

TEST_F(QuorvTest, CameraValuesThatWouldDivideByZeroGiveAStatus) {
    struct Case {
        const char* what;
        uint32_t address;
        uint32_t value;
    } cases[] = {{"interface rate 0", 0x20000070, 0}, {"format without a bit count", 0x440, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t saved = camera->peek32(c.address);
        camera->poke32(c.address, c.value);
        EXPECT_EQ(set_float("ExposureTime", 2.0f), -994);
        camera->poke32(c.address, saved);
        ASSERT_EQ(set_float("ExposureTime", 2.0f), 6); // a good step ends the hold again
    }
    // An interface height of 0 (no rows read): frame combine has no limit to compute.
    camera->poke32(0x254, 0);
    EXPECT_EQ(get_int("FrameCombine.NrOfFrames"), 1);
    StatusCode s = 0;
    get_int("Window.HInterface", &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(set_int("FrameCombine.NrOfFrames", 2), -994);
}

TEST_F(QuorvTest, AnInternalClockOfZeroIsRefusedAtOpen) {
    close();
    ASSERT_NO_FATAL_FAILURE(load("quorv_b3u_s8_g7"));
    // Registered afresh: the camera is made at open; the clock is zeroed through the image.
    api.vzDeviceOpen(0);
    camera->poke32(0x10000020, 0);
    api.vzDeviceClose(0);
    EXPECT_EQ(api.vzDeviceOpen(0), -994);
}

} // namespace
