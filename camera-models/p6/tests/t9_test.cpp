// The Tesk-T9 and Tesk-P3 plug-ins on their simulated cameras: names, the open with the sensor
// timing value, the image's row offset in window and regions, tap switching by channel mask,
// exposure without row steps, analog gain codes, the second counter channel, bad-pixel commands
// and the registers each series never takes from the cache.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using model_testing::at;
using model_testing::writes;
using simulators::ecam_models::kNever;

// The simulated Tesk-T9 cameras: 3360 x 2496 at image row 0 = sensor row 32, sensor timing value
// 5, full width (mask 15, 2 taps), integration start delay 100, no dummy row.
constexpr double kClock = 40000000.0;

class SeriesTest : public model_testing::ModelPluginTest {
protected:
    void start(const char* model) {
        ASSERT_NO_FATAL_FAILURE(load(model));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    void restart(const char* model) {
        close();
        ASSERT_NO_FATAL_FAILURE(start(model));
    }
    // How many times reading `address` twice reaches the camera.
    size_t camera_reads(uint16_t address, int n) {
        uint8_t b[4] = {};
        traffic();
        EXPECT_EQ(api.vzRead(0, address, b, n), 0);
        EXPECT_EQ(api.vzRead(0, address, b, n), 0);
        return at(traffic(), address).size();
    }
};

class T9Test : public SeriesTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("tesk_t9q_g8")); }
    float offset() const { return static_cast<float>(5 * (113 / kClock * 0.36) * 1000); }
};

TEST(T9P3ModelsThroughCamtest, EachPrintsItsNames) {
    const struct {
        const char *stem, *name, *dialog, *resource;
    } models[] = {
        {"tesk_t9q_g8", "Tesk-T9Q-g8", "D_tesk_t9q_g8", "tesk_t9q_g8_wdr.xrc"},
        {"tesk_t9_g8", "Tesk-T9-g8", "D_tesk_t9_g8", "tesk_t9_g8_wdr.xrc"},
        {"tesk_p3q_g5", "Tesk-P3Q-g5", "D_tesk_p3q_g8", "tesk_p3q_g8_wdr.xrc"},
        {"tesk_p3q_g8", "Tesk-P3Q-g8", "D_tesk_p3q_g8", "tesk_p3q_g8_wdr.xrc"},
        {"tesk_p3q_g9", "Tesk-P3Q-g9", "D_tesk_p3q_g9", "tesk_p3q_g9_wdr.xrc"},
        {"tesk_p3_g8", "Tesk-P3-g8", "D_tesk_p3_g8", "tesk_p3_g8_wdr.xrc"},
        {"tesk_p3_g9", "Tesk-P3-g9", "D_tesk_p3_g9", "tesk_p3_g9_wdr.xrc"},
        {"tesk_p3u_g8", "Tesk-P3U-g8", "D_tesk_p3_g8", "tesk_p3_g8_wdr.xrc"},
        {"tesk_p3u_g9", "Tesk-P3U-g9", "D_tesk_p3_g9", "tesk_p3_g9_wdr.xrc"},
    };
    for (const auto& m : models) {
        SCOPED_TRACE(m.stem);
        model_testing::expect_camtest_names(VZ_CAMTEST, m.stem, m.name, m.dialog, m.resource);
    }
}

// No chip check: a camera whose chip register holds anything opens; the timing value is read
// behind the sensor access and gives the exposure offset.
TEST_F(T9Test, OpensOnTheSensorTimingValue) {
    close();
    ASSERT_NO_FATAL_FAILURE(load("tesk_t9_g8"));
    camera->set_register_le(0xFD, 0x99, 1);
    ASSERT_EQ(api.vzDeviceOpen(0), 0);
    EXPECT_EQ(reg(0x68, 1), 0u);
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Min"), offset() + 2.0f / 40000000.0f * 1000.0f);
    EXPECT_EQ(get_int("Window.X.Max"), 3358); // window step 2
    EXPECT_EQ(get_int("BadPixelCorrection.PosX.Max"), 3359);
    EXPECT_EQ(get_int("BadPixelCorrection.PosY.Max"), 2495);
}

TEST_F(T9Test, ImageRowZeroIsSensorRow32) {
    ASSERT_EQ(set_int("Window.H", 1000), 6);
    ASSERT_EQ(set_int("Window.Y", 0), 6);
    EXPECT_EQ(reg(0x83, 2), 32u);
    EXPECT_EQ(get_int("Window.Y"), 0);
    int32_t applied = 0;
    ASSERT_EQ(set_int("Window.Y", 2000, &applied), 6); // the height gives way at the bottom
    EXPECT_EQ(reg(0x83, 2), 2032u);
    EXPECT_EQ(get_int("Window.H"), 496);
    ASSERT_EQ(set_int("Window.W", 1000), 6);
    ASSERT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(reg(0x83, 2), 32u);
    EXPECT_EQ(reg(0x60, 2), 0u);
    EXPECT_EQ(get_int("Window.W"), 3360);
    EXPECT_EQ(get_int("Window.H"), 2496);
    // Colour heights: at least a row pair, even.
    ASSERT_EQ(set_int("Window.H", 1, &applied), 6);
    EXPECT_EQ(applied, 2);
    // A height that runs past the bottom moves the window up, still offset.
    ASSERT_EQ(set_int("Window.Y", 100), 6);
    ASSERT_EQ(set_int("Window.H", 2450), 6);
    EXPECT_EQ(reg(0x83, 2), 2496u - 2450 + 32);
}

TEST_F(T9Test, TheWidthPicksTheChannelMask) {
    const struct {
        int32_t width;
        uint32_t mask, divider, dummy, inte_sync, start_delay_on, start_delay;
    } cases[] = {
        {840, 1, 2, 1, 1, 0, 0},    {842, 3, 4, 0, 0, 1, 100},  {1680, 3, 4, 0, 0, 1, 100},
        {1682, 7, 8, 0, 0, 1, 100}, {3360, 7, 8, 0, 0, 1, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ASSERT_EQ(set_int("Window.W", c.width), 6);
        EXPECT_EQ(reg(0xBB, 1), c.mask);
        EXPECT_EQ(reg(0xBE, 1), c.divider);
        EXPECT_EQ(reg(0xBA, 1), c.dummy);
        EXPECT_EQ(reg(0xA8, 1) >> 2 & 1, c.inte_sync);
        EXPECT_EQ(reg(0x135, 1), c.start_delay_on);
        EXPECT_EQ(reg(0x12D, 2), c.start_delay);
    }
    EXPECT_EQ(get_int("SensorTaps"), 2);
    ASSERT_EQ(api.vzWrite(0, 0xBB, "\x0B", 1), 0);
    EXPECT_EQ(get_int("SensorTaps"), 0x0B); // an unknown mask is shown as it is
}

// Width 840: 16 taps (R = 226) with the dummy row, X_t 240; 841 (made 842 by the step): 8 taps
// (R = 452), no dummy row, start delay 100 so X_t 123.
TEST_F(T9Test, ReadyDelayFollowsTheTapExtra) {
    const struct {
        int32_t width, r, rows_extra, xt;
    } cases[] = {{840, 226, 2, 240}, {841, 452, 0, 123}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ASSERT_EQ(set_int("Window.W", c.width), 6);
        ASSERT_EQ(set_int("Window.H", 100), 6);
        ASSERT_EQ(set_float("ExposureTime", 0.01f + offset()), 6);
        const int32_t e = static_cast<int32_t>(reg(0x120, 3));
        EXPECT_EQ(static_cast<int32_t>(reg(0x12F, 3)), (100 + c.rows_extra) * c.r - 6 - e - c.xt);
        // The read-out: E + 11201 + X_t + (2R + 2) + D + 6 + R.
        const int64_t t = e + 11201 + c.xt + 2 * c.r + 2 + reg(0x12F, 3) + 6 + c.r;
        EXPECT_FLOAT_EQ(get_float("FrameRateMax"),
                        1000.0f / (static_cast<float>(t) / 40000000.0f * 1000.0f));
    }
    // Level control: no ready delay.
    ASSERT_EQ(set_mode("Trigger.Source", 2), 6);
    ASSERT_EQ(set_mode("Trigger.LevelControlled", 1), 6);
    EXPECT_EQ(reg(0x12F, 3), 0u);
}

TEST_F(T9Test, ExposureWithoutRowSteps) {
    float applied = 0;
    ASSERT_EQ(set_float("ExposureTime", 1.0f + offset(), &applied), 6);
    EXPECT_EQ(reg(0x120, 3), 40000u);
    EXPECT_FLOAT_EQ(applied, 1.0f + offset());
    ASSERT_EQ(set_int("Window.W", 840), 6); // 16 taps: the knee step is 226
    ASSERT_EQ(set_float("ExposureTime", 1.0f + offset()), 6);
    ASSERT_EQ(set_mode("Multislope.Mode", 4), 6); // 2 slopes at 800 per mille, no knee offset
    EXPECT_EQ(reg(0x126, 3), 40000u - (32000 - 32000 % 226));
    EXPECT_EQ(get_int("Multislope.Time1"), 797); // 1000 - (int)(8134 / 40000 x 1000)
}

TEST_F(T9Test, AnalogGainCodes) {
    const struct {
        uint32_t code;
        int32_t gain;
    } reads[] = {{15, 0}, {14, 1}, {5, 2}, {13, 3}, {0x1E, 1}, {7, 0}};
    for (const auto& c : reads) {
        SCOPED_TRACE(c.code);
        const auto code = static_cast<uint8_t>(c.code);
        ASSERT_EQ(api.vzWrite(0, 0xF6, &code, 1), 0);
        EXPECT_EQ(get_int("AnalogGain"), c.gain);
    }
    for (const auto& c : reads) {
        if (c.code > 15 || c.code == 7)
            continue;
        ASSERT_EQ(set_mode("AnalogGain", c.gain), 0);
        EXPECT_EQ(reg(0xF6, 1), c.code);
    }
}

TEST_F(T9Test, EndMarkerOnRegionZeroKeepsOneRow) {
    ASSERT_EQ(set_int("MROI.Index", 0), 6);
    ASSERT_EQ(set_int("MROI.Y", 2495), 6);
    EXPECT_EQ(reg(0x848, 2), 2495u);
    EXPECT_EQ(reg(0x858, 2), 1u);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(reg(0x858 + 2 * i, 2), 0u) << i;
    // On a later region the marker empties it, as on the other series.
    ASSERT_EQ(set_int("MROI.Y", 100), 6);
    ASSERT_EQ(set_int("MROI.H", 10), 6);
    ASSERT_EQ(set_int("MROI.Index", 1), 6);
    ASSERT_EQ(set_int("MROI.Y", 300), 6);
    ASSERT_EQ(set_int("MROI.H", 10), 6);
    ASSERT_EQ(set_int("MROI.Y", 2495), 6);
    EXPECT_EQ(reg(0x858 + 2, 2), 0u);
    EXPECT_EQ(reg(0x848 + 2, 2), 0u);
}

TEST_F(T9Test, RegionsCarryTheRowOffset) {
    ASSERT_EQ(set_int("Window.Y", 40), 6);
    ASSERT_EQ(set_int("MROI.Index", 0), 6);
    ASSERT_EQ(set_int("MROI.Y", 100), 6);
    ASSERT_EQ(set_int("MROI.H", 200), 6);
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    EXPECT_EQ(reg(0x844, 2), 40u); // the user's window row is saved
    EXPECT_EQ(reg(0x83, 2), 132u);
    EXPECT_EQ(reg(0x85, 2), 512u + 32); // the camera's second region at 512
    // A new region at row 0: sensor row 32; an emptied one reads no sensor row.
    ASSERT_EQ(set_int("MROI.Index", 2), 6);
    ASSERT_EQ(set_int("MROI.H", 8), 6);
    EXPECT_EQ(reg(0x87, 2), 32u);
    ASSERT_EQ(set_int("MROI.Index", 1), 6);
    ASSERT_EQ(set_int("MROI.Y", 600), 6);
    EXPECT_EQ(reg(0x85, 2), 632u);
    ASSERT_EQ(set_int("MROI.H", 0), 6);
    EXPECT_EQ(reg(0x85, 2), 0u);
    ASSERT_EQ(set_bool("MROI.Enable", 0), 6);
    EXPECT_EQ(reg(0x83, 2), 72u);
    EXPECT_EQ(get_int("Window.Y"), 40);
}

TEST_F(T9Test, SecondCounterChannel) {
    EXPECT_TRUE(inactive("ResetCounter.ModeRTC"));
    ASSERT_EQ(set_bool("ResetCounter.Dual", 1), 6);
    EXPECT_EQ(reg(0x10B, 1), 1u);
    for (const char* p : {"ResetCounter.ModeRTC", "ResetCounter.SourceRTC",
                          "ResetCounter.OnNextTriggerRTC", "ResetCounter.InvertRTC"})
        EXPECT_FALSE(inactive(p)) << p;
    traffic();
    EXPECT_EQ(command("ResetCounter.OnNextTriggerRTC"), 6);
    EXPECT_EQ(command("ResetCounter.OnNextTriggerRTC"), 6);
    EXPECT_EQ(writes(at(traffic(), 0x10C)).size(), 2u); // each command reaches the camera
    EXPECT_EQ(get_int("ResetCounter.OnNextTriggerRTC"), 0);
    EXPECT_EQ(command("ResetCounter.OnNextTrigger"), 6);
    EXPECT_EQ(reg(0x108, 1), 1u);
    EXPECT_EQ(get_int("ResetCounter.OnNextTrigger"), 0);
}

TEST_F(T9Test, BadPixelCommandsWaitForTheCamera) {
    EXPECT_FALSE(inactive("BadPixelCorrection.Calculate"));
    const struct {
        const char* command;
        uint32_t code;
    } commands[] = {{"BadPixelCorrection.Calculate", 1},
                    {"BadPixelCorrection.SaveToFlash", 2},
                    {"BadPixelCorrection.LoadFromFlash", 3}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        traffic();
        EXPECT_EQ(command(c.command), 6); // 200 ms on the virtual clock
        const auto sent = writes(at(traffic(), 0x1C1));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].data, model_testing::le(c.code, 1));
        EXPECT_EQ(reg(0x1C1, 1) & 3, 0u);
    }
    camera->set_busy_delay(0x1C1, kNever);
    EXPECT_EQ(command("BadPixelCorrection.Calculate"), -1019);

    ASSERT_EQ(set_bool("BadPixelCorrection.Enable", 1), 6);
    EXPECT_EQ(reg(0x1C0, 1), 1u);
    EXPECT_TRUE(inactive("BadPixelCorrection.Calculate"));
    EXPECT_TRUE(inactive("BadPixelCorrection.SaveToFlash"));
    // The selected list entry: column in bits 0..10, row above.
    camera->set_register_le(0x1C8, 2495u << 11 | 1234u, 4);
    ASSERT_EQ(set_int("BadPixelCorrection.Address", 1023), 6);
    EXPECT_EQ(reg(0x1C6, 2), 1023u);
    EXPECT_EQ(get_int("BadPixelCorrection.Address"), 1023);
    EXPECT_EQ(get_int("BadPixelCorrection.PosX"), 1234);
    EXPECT_EQ(get_int("BadPixelCorrection.PosY"), 2495);
}

// The Tesk-P6 list, then the bad-pixel command, address and entry (T9); the Tesk-P6 list without
// the column correction (P3). Two reads reach a never-cached register twice, any other at most
// once.
TEST_F(SeriesTest, NeverCachedRegisters) {
    struct Register {
        uint16_t address;
        int n;
    };
    const Register series[] = {
        {0x800, 1}, {0x802, 1}, {0x100, 3}, {0x4F, 1},  {0x103, 4}, {0x108, 1}, {0x10C, 1},
        {0x45, 1},  {0x7A, 1},  {0x132, 1}, {0x133, 1}, {0x134, 1}, {0x11C, 2}, {0x08, 1},
        {0x176, 3}, {0x152, 2}, {0x151, 1}, {0x154, 2}, {0x156, 2}, {0x158, 2}, {0x15A, 2},
    };
    const Register column[] = {{0x1AD, 1}, {0x1AC, 1}, {0x1A9, 2}, {0x1A8, 1}};
    const Register bad_pixel[] = {{0x1C1, 1}, {0x1C6, 2}, {0x1C8, 4}};
    const Register cached[] = {{0x1C0, 1}, {0x60, 2}};
    const struct {
        const char* model;
        bool column, bad_pixel;
    } models[] = {{"tesk_t9q_g8", true, true}, {"tesk_p3q_g8", false, false}};
    for (const auto& m : models) {
        SCOPED_TRACE(m.model);
        ASSERT_NO_FATAL_FAILURE(restart(m.model));
        auto expect = [&](const Register& r, bool never) {
            SCOPED_TRACE(r.address);
            if (never)
                EXPECT_EQ(camera_reads(r.address, r.n), 2u);
            else
                EXPECT_LE(camera_reads(r.address, r.n), 1u);
        };
        for (const auto& r : series)
            expect(r, true);
        for (const auto& r : column)
            expect(r, m.column);
        for (const auto& r : bad_pixel)
            expect(r, m.bad_pixel);
        for (const auto& r : cached)
            expect(r, false);
    }
}

class P3Test : public SeriesTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("tesk_p3q_g8")); }
};

TEST_F(P3Test, ExposureWithoutRowStepsOrKneeOffset) {
    float applied = 0;
    ASSERT_EQ(set_float("ExposureTime", 1.0f, &applied), 6);
    EXPECT_EQ(reg(0x120, 3), 40000u); // not 39990
    EXPECT_FLOAT_EQ(applied, 1.0f);
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Min"), 0.001f);
    // Odd rows: clamped to the exposure, handed back as given.
    ASSERT_EQ(set_bool("EnOddEven", 1), 6);
    ASSERT_EQ(set_float("ExposureTimeOdd", 0.5f, &applied), 6);
    EXPECT_FLOAT_EQ(applied, 0.5f);
    ASSERT_EQ(set_float("ExposureTimeOdd", 3.0f, &applied), 6);
    EXPECT_FLOAT_EQ(applied, get_float("ExposureTime"));
    ASSERT_EQ(set_bool("EnOddEven", 0), 6);
    // 16 taps, user multislope preset (2 slopes at 800 per mille): no offset in tap mode 0.
    ASSERT_EQ(set_int("Window.W", 512), 6);
    ASSERT_EQ(set_mode("Multislope.Mode", 4), 6);
    EXPECT_EQ(reg(0x126, 3), 40000u - (32000 - 32000 % 129));
}

// The read-out rule of the line-scan timing: no 129 cycles at the end.
TEST_F(P3Test, ReadOutWithoutTheTail) {
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    const int64_t r = 129, f = 2 * 129; // 16 taps, frame overhead 0
    ASSERT_EQ(set_int("Window.W", 512), 6);
    ASSERT_EQ(set_int("Window.H", 1000), 6);
    ASSERT_EQ(set_float("ExposureTime", 1.0f), 6);
    const int64_t d = reg(0x12F, 3), e = reg(0x120, 3), h = reg(0x81, 2);
    const int64_t x = std::min<int64_t>(std::max<int64_t>(h * r - d - 4, 0), r);
    EXPECT_FLOAT_EQ(get_float("FrameRateMax"),
                    1000.0f / (static_cast<float>(d + f + e + x + 17) / 40000000.0f * 1000.0f));
}

TEST_F(P3Test, OpensOnItsChip) {
    close();
    ASSERT_NO_FATAL_FAILURE(load("tesk_p3_g9"));
    camera->set_register_le(0xFD, 0x43, 1);
    EXPECT_EQ(api.vzDeviceOpen(0), -650);
    ASSERT_NO_FATAL_FAILURE(restart("tesk_p3u_g9"));
    EXPECT_EQ(get_int("Header.SensorClock"), 48000000);
    EXPECT_EQ(get_int("ROI.H.Max"), 1088);
}

} // namespace
