// The Tesk-Y5 plug-ins on their simulated cameras: names, the high-speed mode with its window,
// taps and widgets, frame combining and its limits, the regions under the 4-row limit, the ready
// delay of the high-speed frames and the pulse handlers of older microcontrollers.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using model_testing::writes;

// The simulated cameras: 2048 x 1088 at 48 MHz (pixel clock 48 MHz, 8 interface taps),
// microcontroller 3.02, two taps over the full width, frame combine off with 1 frame.
class Y5Test : public model_testing::ModelPluginTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("tesk_y5q_g8"));
        ASSERT_NO_FATAL_FAILURE(open());
    }
};

TEST(Y5ModelsThroughCamtest, EachPrintsItsNames) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "tesk_y5q_g8", "Tesk-Y5Q-g8", "D_tesk_y5q_g8",
                                        "tesk_y5q_g8_wdr.xrc");
    model_testing::expect_camtest_names(VZ_CAMTEST, "tesk_y5_g8", "Tesk-Y5-g8", "D_tesk_y5_g8",
                                        "tesk_y5_g8_wdr.xrc");
}

TEST_F(Y5Test, HighSpeedModeLimitsTheWindow) {
    EXPECT_TRUE(inactive("FrameCombine.Enable"));
    ASSERT_EQ(set_int("Window.H", 10), 6);
    ASSERT_EQ(set_bool("EnLinescanHighSpeedMode", 1), 6);
    EXPECT_EQ(reg(0x38, 1), 1u);
    EXPECT_EQ(get_int("Window.H"), 4);
    EXPECT_EQ(reg(0xC8, 1), 0u); // 16 taps
    EXPECT_EQ(reg(0xD0, 2), 0xFFFFu);
    EXPECT_EQ(reg(0x12D, 2), 43u);
    EXPECT_TRUE(inactive("Window.Max"));
    EXPECT_FALSE(inactive("FrameCombine.Enable"));
    // A taller window is handed back as 4, nothing written.
    traffic();
    int32_t applied = 0;
    EXPECT_EQ(set_int("Window.H", 10, &applied), 6);
    EXPECT_EQ(applied, 4);
    EXPECT_TRUE(writes(traffic()).empty());

    ASSERT_EQ(set_bool("FrameCombine.Enable", 1), 6);
    ASSERT_EQ(set_bool("EnLinescanHighSpeedMode", 0), 6);
    EXPECT_EQ(reg(0x220, 1), 0u);
    EXPECT_TRUE(inactive("FrameCombine.Enable"));
    EXPECT_FALSE(inactive("Window.Max"));
}

// lc off, no dummy row: X = max(max(Hs x L - 3 - E, 0), max(k x L + Hs x P - O - E + 30, 0)) with
// P = (2052 / 8) x 48 MHz / 48 MHz = 256, L = 129 and O = 2 x 129 at 16 taps.
TEST_F(Y5Test, HighSpeedReadyDelay) {
    ASSERT_EQ(set_bool("EnLinescanHighSpeedMode", 1), 6);
    ASSERT_EQ(set_float("ExposureTime", 0.001f), 6);
    const int32_t e = static_cast<int32_t>(reg(0x120, 3));
    EXPECT_EQ(e, 48); // no row steps
    EXPECT_EQ(
        static_cast<int32_t>(reg(0x12F, 3)),
        std::max(std::max(4 * 129 - 3 - e, 0), std::max(2 * 129 + 4 * 256 - 258 - e + 30, 0)));
    ASSERT_EQ(set_mode("Trigger.Source", 2), 6);
    ASSERT_EQ(set_mode("Trigger.LevelControlled", 1), 6);
    EXPECT_EQ(reg(0x12F, 3), 2u * 129 + 4 * 256 + 30);
}

TEST_F(Y5Test, FrameCombineLimits) {
    ASSERT_EQ(set_bool("EnLinescanHighSpeedMode", 1), 6); // frame combining needs it
    ASSERT_EQ(set_int("Window.H", 4), 6);
    ASSERT_EQ(set_bool("FrameCombine.Enable", 1), 6);
    int32_t applied = 0;
    ASSERT_EQ(set_int("FrameCombine.NrOfFrames", 20000, &applied), 6);
    EXPECT_EQ(applied, 16383);
    EXPECT_EQ(reg(0x221, 2), 16383u);
    EXPECT_EQ(get_int("Window.HInterface"), 65532);

    ASSERT_EQ(set_int("FrameCombine.Timeout", 1234), 6);
    EXPECT_EQ(reg(0x223, 3), 123u);
    EXPECT_EQ(get_int("FrameCombine.Timeout"), 1230);

    camera->set_register_le(0x227, 9, 1);
    EXPECT_EQ(get_int("Counter.MissedFrameCombine"), 9); // never cached
    EXPECT_EQ(command("Counter.MissedFrameCombineReset"), 6);
    EXPECT_EQ(reg(0x227, 1), 0u);
    EXPECT_EQ(command("Counter.MissedFrameCombineUpdate"), 6);

    ASSERT_EQ(set_float("FrameCombine.PulseWidth", 1.0f), 0);
    EXPECT_EQ(reg(0x229, 3), 48000u);
    ASSERT_EQ(set_bool("FrameCombine.PulseInvert", 1), 0);
    EXPECT_EQ(reg(0x228, 1), 1u);
}

TEST_F(Y5Test, RegionsInHighSpeedMode) {
    // Regions of 6 rows: refused.
    ASSERT_EQ(set_int("MROI.Index", 0), 6);
    ASSERT_EQ(set_int("MROI.Y", 10), 6);
    ASSERT_EQ(set_int("MROI.H", 3), 6);
    ASSERT_EQ(set_int("MROI.Index", 1), 6);
    ASSERT_EQ(set_int("MROI.Y", 100), 6);
    ASSERT_EQ(set_int("MROI.H", 3), 6);
    ASSERT_EQ(set_bool("EnLinescanHighSpeedMode", 1), 6);
    EXPECT_EQ(set_bool("MROI.Enable", 1), -994);
    EXPECT_EQ(get_int("MROI.Enable"), 0);
    // In high-speed mode a list beyond 4 rows goes back to region 0 with 4 rows; a region gets
    // what is left of the 4.
    int32_t applied = 0;
    ASSERT_EQ(set_int("MROI.H", 2, &applied), 6);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(reg(0x858, 2), 4u);
    ASSERT_EQ(set_int("MROI.Index", 0), 6);
    ASSERT_EQ(set_int("MROI.H", 1, &applied), 6);
    EXPECT_EQ(applied, 1);
    ASSERT_EQ(set_int("MROI.Index", 1), 6);
    ASSERT_EQ(set_int("MROI.Y", 200), 6);
    ASSERT_EQ(set_int("MROI.H", 4, &applied), 6);
    EXPECT_EQ(applied, 3);
    EXPECT_EQ(set_bool("MROI.Enable", 1), 6);
}

// Switching the regions on at decimation 1: the colour model reads an odd region height as whole
// row pairs (3 rows become 2), the monochrome model as it is.
struct RegionSwitch {
    const char* stem;
    uint32_t rows;
};

class Y5RegionSwitch : public model_testing::ModelPluginTest,
                       public ::testing::WithParamInterface<RegionSwitch> {};

TEST_P(Y5RegionSwitch, OddHeightAtDecimationOne) {
    ASSERT_NO_FATAL_FAILURE(load(GetParam().stem));
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(get_int("Decimation.Y"), 1);
    ASSERT_EQ(set_int("MROI.Index", 0), 6);
    ASSERT_EQ(set_int("MROI.Y", 10), 6);
    ASSERT_EQ(set_int("MROI.H", 3), 6);
    ASSERT_EQ(reg(0x858, 2), 3u);
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    EXPECT_EQ(reg(0x93, 2), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Models, Y5RegionSwitch,
                         ::testing::Values(RegionSwitch{"tesk_y5q_g8", 2},
                                           RegionSwitch{"tesk_y5_g8", 3}),
                         [](const ::testing::TestParamInfo<RegionSwitch>& info) {
                             return std::string(info.param.stem);
                         });

TEST_F(Y5Test, PulseNeedsMicrocontrollerRevision2) {
    close();
    ASSERT_NO_FATAL_FAILURE(load("tesk_y5_g8"));
    camera->set_register_le(0x1004, 1, 1);
    ASSERT_NO_FATAL_FAILURE(open());
    traffic();
    EXPECT_EQ(set_bool("FrameCombine.PulseInvert", 1), -992);
    EXPECT_EQ(set_float("FrameCombine.PulseWidth", 1.0f), -992);
    StatusCode s = 0;
    get_int("FrameCombine.PulseInvert", &s);
    EXPECT_EQ(s, -992);
    get_float("FrameCombine.PulseWidth", &s);
    EXPECT_EQ(s, -992);
    EXPECT_TRUE(writes(traffic()).empty());
}

} // namespace
