// The Norrel-B3 plug-in loaded as programs load it, with its simulated text-command camera, on
// the virtual clock.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"
#include "simulators/textcam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using simulators::textcam::TextCamera;

// Drives the loaded plug-in through its property names and then checks the raw registers of the
// simulated camera, so that both the returned status and the written bits are covered. Each test
// calls start with a type code, which settles clock, USB and colour behaviour, and the optional
// callback alters the camera before the port is opened. Expected times are worked out again in the
// tests from pixel and row lengths, not taken from the plug-in.
class NorrelB3Test : public model_testing::ModelPluginTest {
protected:
    // Loads the plug-in with the camera of type `type`; `prepare` changes it before the open.
    void start(uint16_t type, const std::function<void(TextCamera&)>& prepare = {}) {
        // The address of cam is registered before the plug-in loads; the check after loading makes
        // sure it was filled in.
        simulators::textcam::register_model_camera(*simulators::textcam::find_model("norrel_b3"),
                                                   &cam);
        ASSERT_NO_FATAL_FAILURE(load_plugin("norrel_b3"));
        ASSERT_NE(cam, nullptr);
        // The type code has to be in place before the open, so that the clock and flags derived
        // from it match the test's camera.
        cam->set_eeprom(simulators::textcam::kTypeCodeWord, type);
        if (prepare)
            prepare(*cam);
        ASSERT_NO_FATAL_FAILURE(open());
        // Drops what the open itself logged.
        cam->clear_log();
    }

    TextCamera* cam = nullptr;
};

TEST(NorrelB3ThroughCamtest, PrintsItsNames) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "norrel_b3", "Norrel-B3-g13", "D_norrel_b3",
                                        "norrel_b3_wdr.xrc");
}

// Type 55 appears with both port states to show 48 MHz halved to 24 and left whole. Types 18 and
// 51 run with status 0 as well, which must not halve a clock that is not on USB.
TEST_F(NorrelB3Test, ClockByTypeCodeAndPort) {
    const struct {
        uint16_t type;
        int port_status;
        int32_t hz;
        const char* interface;
        int32_t fast;
    } cases[] = {{55, 0, 24000000, "Slow USB2 (24 MBytes/s)", 0},
                 {55, 1, 48000000, "Fast USB2 (48 MBytes/s)", 1},
                 {18, 0, 66000000, "CameraLink Base Camera", 0},
                 {51, 0, 33000000, "CameraLink Base Camera", 0}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(
            start(c.type, [&](TextCamera& t) { t.set_port_status(c.port_status); }));
        EXPECT_EQ(get_int("Header.Typecode"), c.type);
        EXPECT_EQ(get_int("Header.PixelClock"), c.hz) << c.type;
        StatusCode s = 0;
        EXPECT_EQ(get_text("Info.Interface", &s), c.interface) << c.type;
        // 7 comes with the text because the property is marked inactive; it is not a failure.
        EXPECT_EQ(s, 7);
        EXPECT_EQ(get_int("USB.FastMode"), c.fast) << c.type;
        close();
    }
}

// 77 is not in the type table, so the clock stays 0 and the pixel time cannot be computed. The
// setter fails on the same step, before it writes a register.
TEST_F(NorrelB3Test, UnknownTypeCodeHasNoTiming) {
    ASSERT_NO_FATAL_FAILURE(start(77));
    StatusCode s = 0;
    get_float("ExposureTime", &s);
    EXPECT_EQ(s, -900);
    EXPECT_EQ(set_float("ExposureTime", 10.0f), -900);
}

TEST_F(NorrelB3Test, ExposureRowsAndClockHalving) {
    ASSERT_NO_FATAL_FAILURE(start(18));
    // 66 MHz, register 128 bit 1 clear: a pixel is 1/33 us, a row 674 pixels (line pause 3).
    const double row = 674 / 33000.0;
    EXPECT_EQ(set_float("ExposureTime", 20.0f), 6);
    const int coarse = cam->reg(8), fine = cam->reg(9);
    // 20 ms is 979.2 rows, so coarse is 1 and fine 478.
    EXPECT_EQ(coarse, static_cast<int>(20.0 / (502 * row)));
    EXPECT_NEAR(get_float("ExposureTime"), 20.0f, row);
    EXPECT_EQ(cam->reg(7), 5); // longer than the read-out: free running, interleaved
    EXPECT_EQ(get_int("Interleaved"), 1);
    const float before = get_float("ExposureTime");
    EXPECT_EQ(set_bool("Clock", 1), 6);
    EXPECT_EQ(cam->cpld(0) & 0x02, 0x02);
    // Half the row time: twice the rows for the same exposure.
    EXPECT_NEAR(get_float("ExposureTime"), before, row / 2);
    // 980 rows become about 1960. The setter rounds up to a whole row each time, hence the
    // tolerance of 2.
    EXPECT_NEAR(cam->reg(8) * 502 + cam->reg(9), 2 * (coarse * 502 + fine), 2);
}

TEST_F(NorrelB3Test, ExposureBelowOneRow) {
    // 16 MHz halved on slow USB: a row is 674 / 8 us, longer than the shortest exposure.
    ASSERT_NO_FATAL_FAILURE(start(56));
    EXPECT_EQ(get_int("Header.PixelClock"), 8000000);
    EXPECT_EQ(set_float("ExposureTime", 0.05f), 6);
    EXPECT_EQ(cam->reg(8), 0);
    // 0.05 ms is 0.59 of a row of 0.08425 ms, which rounds up to 1 and is then raised to the
    // minimum of 2.
    EXPECT_EQ(cam->reg(9), 2);
    EXPECT_EQ(cam->reg(7), 4); // within the read-out
}

TEST_F(NorrelB3Test, FrameTimeAndRate) {
    ASSERT_NO_FATAL_FAILURE(start(50)); // 33 MHz, fixed: a pixel is 1/33 us
    ASSERT_EQ(set_float("ExposureTime", 1.0f), 6);
    const double jiffy = 1 / 33000.0, row = jiffy * 674;
    // 482 is the full height of 480 plus the 2 extra rows of the read-out.
    const double e = (cam->reg(8) * 502 + cam->reg(9)) * row, ro = row * 482;
    // 1 ms is shorter than the read-out, so both times add up: 49 rows, 482 rows and 680 pixels
    // make about 10.866 ms, a rate of 92.03.
    const double f = e + ro + jiffy * 680;
    StatusCode s = 0;
    EXPECT_NEAR(get_float("FrameTime", &s), std::trunc(f * 1000) / 1000, 1e-4);
    EXPECT_EQ(s, 7);
    char expected[32];
    const long long hundredths = static_cast<long long>(100000.0 / f);
    std::snprintf(expected, sizeof expected, "%lld.%02lld", hundredths / 100, hundredths % 100);
    EXPECT_EQ(get_text("FrameRate"), expected);
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_EQ(get_text("FrameRate").substr(0, 5), "max. ");
    EXPECT_EQ(cam->reg(7), 2);
    EXPECT_EQ(cam->cpld(0) & 0x08, 0x08);
    // A triggered camera is never interleaved, whatever its exposure.
    EXPECT_EQ(get_int("Interleaved"), 0);
    EXPECT_TRUE(inactive("Clock")); // a fixed clock has no halving
    EXPECT_EQ(get_int("Clock"), 0);
}

TEST_F(NorrelB3Test, WindowOffsets) {
    ASSERT_NO_FATAL_FAILURE(start(18));
    ASSERT_EQ(set_int("Window.W", 100), 6);
    EXPECT_EQ(set_int("Window.X", 600), 6);
    // 600 + 16. The end is held at 655, the last column, so only 40 of the 100 columns remain.
    EXPECT_EQ(cam->reg(2), 616);
    EXPECT_EQ(cam->reg(4), 655);
    EXPECT_EQ(set_int("Window.X", 10), 0);
    EXPECT_EQ(cam->reg(4), 10 + 16 + 40 - 1); // the width left was 40
    ASSERT_EQ(set_int("Window.H", 100), 6);
    EXPECT_EQ(cam->reg(3), 2 + 100 + 1);
    EXPECT_EQ(set_int("Window.Y", 400), 6);
    EXPECT_EQ(cam->reg(1), 402);
    EXPECT_EQ(cam->reg(3), 483);
    // 483 - 402 - 1: the move down to row 400 cut the height from 100 to 80.
    EXPECT_EQ(get_int("Window.H"), 80);
    EXPECT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(get_int("Window.W"), 640);
    EXPECT_EQ(get_int("Window.H"), 480);
}

TEST_F(NorrelB3Test, OutputModesAndUsb) {
    ASSERT_NO_FATAL_FAILURE(start(55));
    int32_t applied = -1;
    EXPECT_EQ(set_mode("OutputMode", 1, &applied), 6);
    EXPECT_EQ(applied, 0); // no 10-bit output on USB
    EXPECT_EQ(cam->cpld(0) & 0xE0, 0);
    EXPECT_EQ(set_mode("OutputMode", 4), 6);
    // Mode 4 lives in the second CPLD register, and choosing mode 3 afterwards has to clear it
    // again, or it would still win on reading.
    EXPECT_EQ(cam->cpld(1) & 0x02, 0x02);
    EXPECT_EQ(get_int("OutputMode"), 4);
    EXPECT_EQ(set_mode("OutputMode", 3), 6);
    EXPECT_EQ(cam->cpld(0) & 0xE0, 0x80);
    EXPECT_EQ(cam->cpld(1) & 0x02, 0);
    EXPECT_EQ(get_int("OutputMode"), 3);
    EXPECT_EQ(get_int("USB.IsUSB"), 1);
}

TEST_F(NorrelB3Test, GainsBiasAndTexts) {
    ASSERT_NO_FATAL_FAILURE(start(18)); // monochrome
    // 2 is the fixed answer for a channel gain on a monochrome camera, not a register value.
    EXPECT_EQ(get_int("ColorGain.Red"), 2);
    EXPECT_EQ(set_int("ColorGain.Common", 7), 0);
    // The common gain must reach the registers of all four channels.
    for (int r : {43, 44, 45, 46})
        EXPECT_EQ(cam->reg(r), 7) << r;
    EXPECT_TRUE(inactive("ColorGain.Red"));
    EXPECT_FALSE(inactive("ColorGain.Common"));
    EXPECT_EQ(set_bool("EnIntBias", 0), 0);
    EXPECT_EQ(cam->reg(18), 128);
    EXPECT_EQ(get_int("EnIntBias"), 0);
    // 5 is neither 0 nor 128, so reading the bias after the reset must give the range error.
    cam->set_eeprom(18, 5); // what the reset loads into register 18
    EXPECT_EQ(command("Reset"), 32);
    StatusCode s = 0;
    get_int("EnIntBias", &s);
    EXPECT_EQ(s, -994);
    EXPECT_EQ(get_text("Info.Camera", &s), "Rev: 1.2");
    EXPECT_EQ(s, 7);
    // The power-up exposure of 502 rows is longer than the read-out of 482.
    EXPECT_EQ(get_text("Info.Interleave"), "Interleaved Mode");
    EXPECT_EQ(get_int("Header.ResolutionX"), 640);
    EXPECT_EQ(get_int("Header.Serial"), 30001);
    EXPECT_EQ(cam->reg(13) & 0x02, 0x02); // the reset switched the voltages on
}

TEST_F(NorrelB3Test, ColourCameraGains) {
    ASSERT_NO_FATAL_FAILURE(start(19));
    // Blue reports 6 where red reports 0, though both write just their own register.
    EXPECT_EQ(set_int("ColorGain.Blue", 9), 6);
    EXPECT_EQ(set_int("ColorGain.Red", 11), 0);
    EXPECT_EQ(cam->reg(43), 9);
    EXPECT_EQ(cam->reg(46), 11);
    EXPECT_EQ(get_int("ColorGain.Common"), 2);
    EXPECT_FALSE(inactive("ColorGain.Red"));
    EXPECT_TRUE(inactive("ColorGain.Common"));
}

TEST_F(NorrelB3Test, SettersReturnTheFirstFailedWrite) {
    ASSERT_NO_FATAL_FAILURE(start(18));
    // Limits the failures to one kind of command, so the reads a setter makes before its first
    // write still succeed.
    cam->fail_only('P');
    cam->fail_commands(1);
    EXPECT_EQ(set_int("Window.X", 10), -990);
    // Armed again for the second setter, as one failure was asked for each time.
    cam->fail_commands(1);
    EXPECT_EQ(set_float("ExposureTime", 5.0f), -990);
    cam->fail_only(0);
}

} // namespace
