// The Tesk-G6 series plug-ins on their simulated cameras (1280 x 1024, 60 MHz sensor clock, two
// interface taps of 40 MHz): names through camtest, the chip check, the update hold on the lock
// bit, exposure and frame timing, the window and its interface sizes, binning, flip and mirror
// while the camera is disabled, gains, offsets and the common handlers at this family's registers.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using model_testing::at;
using model_testing::R;
using model_testing::Transfer;
using model_testing::W;
using model_testing::writes;
using simulators::ecam_models::kNever;

constexpr uint16_t kEnCamera = 0x56;
// Polled after the camera is disabled; the sensor must report idle here before binning, flip or
// mirror may change.
constexpr uint16_t kSensorState = 0x17C;
// The 24-bit frame limit at 60 MHz: (int)(16777215 / 60 MHz in ms).
constexpr float kMaxFloat24 = 279.0f;

class G6Test : public model_testing::ModelPluginTest {
protected:
    // The macros pass a fatal failure on to the caller, since an ASSERT inside a helper leaves
    // only that helper.
    void start(const std::string& model) {
        ASSERT_NO_FATAL_FAILURE(load(model));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    // A register the camera holds before the plug-in opens it (after load()).
    void poke(uint16_t address, uint32_t value, size_t n) {
        // Must run between load() and open(), because opening reads such registers to set up the
        // timing.
        camera->set_register_le(address, value, n);
    }
    // The line length (units of 8 clocks), the whole lines and the remainder in the camera.
    uint32_t line_length() { return reg(0x108, 2) & 0x7FF; }
    // Rebuilds the exposure from the registers: 609 lines of 123 units plus 93 units are 75000
    // units, or 600000 cycles, which is 10 ms at 60 MHz.
    uint32_t exposure_cycles() {
        return (reg(0x11C, 2) * line_length() + (reg(0x11E, 2) & 0xFF)) * 8;
    }
};

// Where a transfer stands in the log, the log's size when it is not there.
size_t index_of(const std::vector<Transfer>& log, const Transfer& t) {
    // The log's size as the answer for a missing transfer makes an "earlier than" check on it
    // fail, as no index is greater.
    return static_cast<size_t>(std::find(log.begin(), log.end(), t) - log.begin());
}

TEST(G6ModelsThroughCamtest, PrintTheirNames) {
    // The tesk_g6u_g6 plug-in shares the dialog and the resource of tesk_g6_g6 and differs from it
    // in stem and name.
    const struct {
        const char *stem, *name, *dialog, *resource;
    } cases[] = {
        {"tesk_g6q_g6", "Tesk-G6Q-g6", "D_tesk_g6q_g6", "tesk_g6q_g6_wdr.xrc"},
        {"tesk_j7q_g6", "Tesk-J7Q-g6", "D_tesk_j7q_g6", "tesk_j7q_g6_wdr.xrc"},
        {"tesk_j7_g6", "Tesk-J7-g6", "D_tesk_j7_g6", "tesk_j7_g6_wdr.xrc"},
        {"tesk_g6_g6", "Tesk-G6-g6", "D_tesk_g6_g6", "tesk_g6_g6_wdr.xrc"},
        {"tesk_g6u_g6", "Tesk-G6U-g6", "D_tesk_g6_g6", "tesk_g6_g6_wdr.xrc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        model_testing::expect_camtest_names(VZ_CAMTEST, c.stem, c.name, c.dialog, c.resource);
    }
}

// Each model is given a chip number that it does not accept. Opening must fail with -650, and the
// camera must stay unwritten.
TEST_F(G6Test, AnotherSensorChipIsRefusedBeforeAnyWrite) {
    const struct {
        const char* model;
        uint32_t chip;
    } cases[] = {{"tesk_g6q_g6", 0x0900}, {"tesk_g6_g6", 0x0901}, {"tesk_j7_g6", 0x0800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ASSERT_NO_FATAL_FAILURE(load(c.model));
        // The number is placed before opening, since the check is part of vzDeviceOpen. That call
        // is made directly here because the fixture's open() expects success.
        poke(0x1FE, c.chip, 2);
        EXPECT_EQ(api.vzDeviceOpen(0), -650);
        // The software init (which sets the exposure again) did not run.
        EXPECT_TRUE(writes(traffic()).empty());
        close();
    }
}

// The trees of this series have no region switch, which the common reset turns off first.
TEST_F(G6Test, ResetsRestartTheCameraAndInitialiseAgain) {
    for (const char* path : {"Reset", "FactoryReset"}) {
        SCOPED_TRACE(path);
        ASSERT_NO_FATAL_FAILURE(start("tesk_g6_g6"));
        // At 640 columns the line length is 73, so finding 1280 and 123 afterwards proves that
        // both the camera's state and the plug-in's own set-up were renewed.
        ASSERT_EQ(set_int("Window.W", 640), 6);
        // A reset answers with its own positive status, 32, and not with the 6 of an ordinary
        // change.
        EXPECT_EQ(command(path), 32);
        EXPECT_EQ(camera->restarts(), 1);
        EXPECT_EQ(get_int("Window.W"), 1280);
        EXPECT_EQ(line_length(), 123u);
        close();
    }
}

// Changing the exposure touches several registers. They have to lie between setting and clearing
// the lock bit, so that the sensor takes them over together.
TEST_F(G6Test, ChangesAreHeldByTheSensorsLockBit) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_g6q_g6"));
    ASSERT_EQ(set_float("ExposureTime", 10.0f), 6);
    const auto log = writes(traffic());
    // The bit is tested in the second byte of the transfer to 0x116; the same address without the
    // bit is the release.
    const auto lock = [](const Transfer& t) { return t.address == 0x116 && (t.data[1] & 0x04); };
    const auto release = [](const Transfer& t) {
        return t.address == 0x116 && !(t.data[1] & 0x04);
    };
    const auto first_lock = std::find_if(log.begin(), log.end(), lock);
    const auto lines =
        std::find_if(log.begin(), log.end(), [](const Transfer& t) { return t.address == 0x11C; });
    // The search runs backwards to find the last release. A reverse iterator's base() points one
    // element past its own, hence the step back by one.
    const auto last_release = std::find_if(log.rbegin(), log.rend(), release).base() - 1;
    ASSERT_NE(first_lock, log.end());
    ASSERT_NE(lines, log.end());
    EXPECT_LT(first_lock, lines);
    EXPECT_LT(lines, last_release);
    // The hold must be gone at the end, and the value in force in the sensor must equal the one
    // written. A lock left set would show up in either check.
    EXPECT_FALSE(camera->hold_taken());
    EXPECT_EQ(camera->applied_le(0x11C, 2), reg(0x11C, 2));
}

TEST_F(G6Test, ExposureIsWholeLinesAndARemainder) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_g6q_g6"));
    float applied = 0;
    ASSERT_EQ(set_float("ExposureTime", 10.0f, &applied), 6);
    // 600000 cycles over lines of 123 x 8: 609 lines and 744 cycles, 93 units of 8.
    EXPECT_EQ(line_length(), 123u);
    EXPECT_EQ(reg(0x11C, 2), 609u);
    EXPECT_EQ(reg(0x11E, 2) & 0xFF, 93u);
    // The handler reports the time that the registers really give, so it is compared with the
    // rebuilt cycles at 60000 cycles per millisecond.
    EXPECT_FLOAT_EQ(applied, static_cast<float>(exposure_cycles()) / 60000.0f);
    EXPECT_FLOAT_EQ(get_float("ExposureTime"), applied);
    // The ready delay ends 42 cycles before the window's last line (Hs 1024, 1 extra line).
    EXPECT_EQ(reg(0x60, 3), (1024u + 1u) * 123u * 8u - 42u);
}

// The longest exposure is asked for with constant frame rate on and off. With it on, exposure and
// read-out must fit into the frame together, so the exposure is cut; with it off, the exposure
// keeps its full length.
TEST_F(G6Test, ReadOutPastTheFrameLimitCutsTheExposureUnderConstantFrameRate) {
    for (bool cfr : {true, false}) {
        SCOPED_TRACE(cfr);
        ASSERT_NO_FATAL_FAILURE(start("tesk_g6q_g6"));
        ASSERT_EQ(set_bool("Trigger.CFR", cfr), 6);
        float applied = 0;
        ASSERT_EQ(set_float("ExposureTime", kMaxFloat24, &applied), 6);
        EXPECT_FLOAT_EQ(get_float("ExposureTime"), applied);
        // 279 ms at 60000 cycles per millisecond, just below the 24-bit maximum of 16777215.
        EXPECT_EQ(reg(0x47, 3), 16740000u); // the frame at the limit
        if (cfr) {
            // What still fits: the limit less one line, the ready delay, read-out and overhead.
            const uint32_t r = reg(0x60, 3), t = 123u * 8u * 10u;
            // With a ready delay of 1008558 the bound is 15720506 cycles, about 262 ms, which
            // agrees with the loss of more than 15 ms checked next.
            EXPECT_LE(exposure_cycles(), 16740000u - 984u - r - t - 112u);
            EXPECT_LT(applied, kMaxFloat24 - 15.0f);
        } else {
            EXPECT_GT(applied, kMaxFloat24 - 0.1f);
        }
        close();
    }
}

// The camera is given distinct small numbers in several registers, so that each term of the frame
// period can be told apart in the sum. The expanded mode replaces 9 overhead lines by 3, and
// binning raises the extra lines from 1 to 4.
TEST_F(G6Test, FramePeriodCountsTheExtraLinesTwice) {
    const struct {
        bool expanded, binning;
        uint32_t extra, lines;
    } cases[] = {{false, false, 1, 9}, {true, false, 1, 3}, {false, true, 4, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expanded << c.binning);
        ASSERT_NO_FATAL_FAILURE(load("tesk_g6_g6"));
        poke(0x120, 5, 2);      // added to the period
        // The high byte, 2, must not enter the sum; only the 3 does.
        poke(0x10A, 0x0203, 2); // its low byte added
        poke(0x172, 0x2000, 2); // 2 initial lines
        poke(0x10E, c.expanded ? 0x100 : 0, 2);
        ASSERT_NO_FATAL_FAILURE(open());
        // Binning can be switched on only after opening, while the other settings are already in
        // the camera by then.
        if (c.binning) {
            ASSERT_EQ(set_bool("Binning.Enable", 1), 6);
        }
        ASSERT_EQ(set_float("ExposureTime", 1.0f), 6);
        EXPECT_EQ(reg(0x108, 2) >> 12, c.extra);
        // In the first case the terms besides the exposure are 2 + 1024 + 1 + 9 + 5 + 1 + 3 = 1045
        // lines. The extra lines appear once with the window's rows and once more near the end.
        EXPECT_EQ(reg(0x118, 2), reg(0x11C, 2) + 2 + 1024 + c.extra + c.lines + 5 + c.extra + 3);
        close();
    }
}

// Follows one camera from free running through constant frame rate to an external trigger, so each
// step relies on the state the previous one left.
TEST_F(G6Test, FrameTimeAndRateFollowTheReadOut) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_g6q_g6"));
    ASSERT_EQ(set_float("ExposureTime", 1.0f), 6);
    // Free running: the frame is the read-out.
    StatusCode s = 0;
    // The rate is a text node, so it is parsed. The text has two decimals, which explains the
    // tolerance of 0.01.
    const float fps = std::stof(get_text("FrameRate", &s));
    EXPECT_EQ(s, 7);
    EXPECT_NEAR(fps, 60000000.0f / static_cast<float>(reg(0x47, 3)), 0.01f);
    EXPECT_FLOAT_EQ(get_float("FrameRateMax"), 1000.0f / get_float("FrameTime"));
    // Under constant frame rate a frame time below the read-out is raised to it.
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    float applied = 0;
    // 0.01 ms is far below the read-out, so the time actually set must match the highest frame
    // rate.
    ASSERT_EQ(set_float("FrameTime", 0.01f, &applied), 6);
    EXPECT_NEAR(applied, 1000.0f / get_float("FrameRateMax"), 0.001f);
    ASSERT_EQ(set_float("FrameTime", 100.0f, &applied), 6);
    // 100 ms at 60 MHz, which the rate then shows as 10.00.
    EXPECT_EQ(reg(0x47, 3), 6000000u);
    EXPECT_EQ(get_text("FrameRate"), "10.00");
    // With a trigger source the rate depends on the incoming triggers. The text turns into N/A,
    // the frame time becomes inactive and the software trigger becomes available.
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_EQ(get_text("FrameRate"), "N/A");
    EXPECT_EQ(reg(0x46, 1), 0u); // a trigger ends the constant frame rate
    EXPECT_TRUE(inactive("FrameTime"));
    EXPECT_FALSE(inactive("Trigger.SWTrigger"));
}

// On tesk_g6q_g6 the longer of the interface's and the read-out's demand decides: 980 clocks are
// 122.5 units, rounded up to 123, and 584 are 73. The J7 models stay at 114, whether the window
// has 1280 columns or 640.
TEST_F(G6Test, LineLengthFollowsTheWidthOrIsFixed) {
    const struct {
        const char* model;
        uint32_t interface_taps;
        int32_t width;
        uint32_t length;
    } cases[] = {
        // 1280 columns through 80 MHz: 980 clocks; the read-out's own term is 584.
        {"tesk_g6q_g6", 2, 1280, 123},
        {"tesk_g6q_g6", 2, 640, 73},
        // A camera that reports no interface taps sets no interface limit (and divides by none).
        {"tesk_g6q_g6", 0, 1280, 73},
        {"tesk_j7_g6", 2, 1280, 114},
        {"tesk_j7q_g6", 2, 640, 114},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.width);
        ASSERT_NO_FATAL_FAILURE(load(c.model));
        // The number of taps is put in before opening, so that it counts from the first
        // calculation.
        poke(0x1016, c.interface_taps, 1);
        ASSERT_NO_FATAL_FAILURE(open());
        // Going through 1000 first makes the asked width a real change, even where it equals the
        // 1280 columns of the freshly opened camera.
        ASSERT_EQ(set_int("Window.W", 1000), 6);
        ASSERT_EQ(set_int("Window.W", c.width), 6);
        EXPECT_EQ(line_length(), c.length);
        close();
    }
}

// An odd request moves on in the direction of the change: from 640, 641 goes up to 642 and 301
// down to 300. Columns follow this on the colour and the monochrome model tried here, rows only on
// the colour models, so tesk_g6_g6 keeps a height of 301.
TEST_F(G6Test, EvenRuleOfWidthAndOfTheColourModelsHeight) {
    const struct {
        const char* model;
        const char* path;
        int32_t from, asked, expected;
    } cases[] = {
        {"tesk_g6q_g6", "Window.W", 640, 641, 642}, {"tesk_g6q_g6", "Window.W", 640, 301, 300},
        {"tesk_g6_g6", "Window.W", 640, 641, 642},  {"tesk_g6q_g6", "Window.H", 640, 641, 642},
        {"tesk_g6q_g6", "Window.H", 640, 301, 300}, {"tesk_j7q_g6", "Window.Y", 100, 101, 102},
        {"tesk_g6_g6", "Window.H", 640, 301, 301},  {"tesk_g6_g6", "Window.H", 640, 641, 641},
        {"tesk_j7_g6", "Window.Y", 100, 101, 101},  {"tesk_g6_g6", "Window.X", 100, 101, 102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.path << " " << c.asked);
        ASSERT_NO_FATAL_FAILURE(start(c.model));
        // A small window leaves room around it, so a row of 102 with 512 rows stays inside the
        // sensor and the rounding is seen by itself.
        ASSERT_EQ(set_int("Window.W", 640), 6);
        ASSERT_EQ(set_int("Window.H", 512), 6);
        // A monochrome model may answer 0 for a row, so the check accepts any status that is not
        // negative.
        ASSERT_GE(set_int(c.path, c.from), 0);
        int32_t applied = 0;
        ASSERT_GE(set_int(c.path, c.asked, &applied), 0);
        EXPECT_EQ(applied, c.expected);
        EXPECT_EQ(get_int(c.path), c.expected);
        close();
    }
}

// Positions are seen from both sides: the registers hold the sensor's count, 6 higher, while the
// nodes give back the image's count.
TEST_F(G6Test, PositionsCarryTheSensorOffsetAndReadBackAsWritten) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_g6_g6"));
    ASSERT_EQ(set_int("Window.W", 640), 6);
    ASSERT_EQ(set_int("Window.H", 512), 6);
    // A row inside the sensor: 0 on a monochrome model; the colour models always answer 6.
    EXPECT_EQ(set_int("Window.Y", 100), 0);
    EXPECT_EQ(set_int("Window.X", 100), 6);
    EXPECT_EQ(reg(0x124, 2), 106u);
    EXPECT_EQ(reg(0x128, 2), 106u);
    EXPECT_EQ(get_int("Window.Y"), 100);
    EXPECT_EQ(get_int("Window.X"), 100);
    ASSERT_EQ(set_int("Crosshairs.X", 10), 0);
    ASSERT_EQ(set_int("Crosshairs.Y", 20), 0);
    EXPECT_EQ(reg(0x6D, 2), 16u);
    EXPECT_EQ(reg(0x6B, 2), 26u);
    EXPECT_EQ(get_int("Crosshairs.Y"), 20);
    // Past the sensor's end the height is cut: 6.
    EXPECT_EQ(set_int("Window.Y", 800), 6);
    EXPECT_EQ(get_int("Window.H"), 224);
    ASSERT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(reg(0x124, 2), 6u);
    EXPECT_EQ(reg(0x12A, 2), 1280u);
}

// The last position leaves room for the smallest window. Two columns give 1278, two rows on a
// colour model 1022, and one row on a monochrome model 1023. One step further is refused with
// -994. An accepted position answers 6 because the full window is cut to fit.
TEST_F(G6Test, WindowMaxima) {
    const struct {
        const char* model;
        const char* path;
        int32_t value;
        StatusCode expected;
    } cases[] = {
        {"tesk_g6q_g6", "Window.X", 1278, 6},    {"tesk_g6q_g6", "Window.X", 1279, -994},
        {"tesk_g6q_g6", "Window.Y", 1022, 6},    {"tesk_g6q_g6", "Window.Y", 1023, -994},
        {"tesk_j7q_g6", "Window.Y", 1023, -994}, {"tesk_g6_g6", "Window.Y", 1023, 6},
        {"tesk_g6_g6", "Window.H", 1, 6},        {"tesk_g6q_g6", "Window.H", 1, -994},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.path << " " << c.value);
        ASSERT_NO_FATAL_FAILURE(start(c.model));
        EXPECT_EQ(set_int(c.path, c.value), c.expected);
        close();
    }
}

// The minimum is two columns per decimation step, or four when binned: 8 * 2 and 4 * 4 both give
// 16. With decimation 1 the minima are 2 and 4, so a width of 8 is kept.
TEST_F(G6Test, WidthIsRaisedToTheDecimationsMinimum) {
    const struct {
        int32_t decimation;
        bool binning;
        int32_t expected;
    } cases[] = {{8, false, 16}, {4, true, 16}, {1, true, 8}, {1, false, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.decimation << " " << c.binning);
        ASSERT_NO_FATAL_FAILURE(start("tesk_g6_g6"));
        if (c.binning) {
            ASSERT_EQ(set_bool("Binning.Enable", 1), 6);
        }
        // Decimation is set while the window is still wide; at a width of 8 it would itself be
        // limited to 4.
        ASSERT_EQ(set_int("Decimation.X", c.decimation), 6);
        int32_t applied = 0;
        ASSERT_EQ(set_int("Window.W", 8, &applied), 6);
        EXPECT_EQ(applied, c.expected);
        EXPECT_EQ(reg(0x12A, 2), static_cast<uint32_t>(c.expected));
        close();
    }
}

// Shows the order of the roundings: 1278 columns at decimation 4 are 319.5, truncated to 319 and
// then lowered to 318. For rows, 302 at decimation 2 are 151, which only the colour model lowers
// to 150.
TEST_F(G6Test, InterfaceSizesAndDecimation) {
    const struct {
        const char* model;
        int32_t w, dx, h, dy, w_interface, h_interface;
    } cases[] = {
        {"tesk_g6_g6", 1278, 4, 301, 1, 318, 301}, // an odd width is lowered, an odd height kept
        {"tesk_g6_g6", 1280, 1, 302, 2, 1280, 151},
        {"tesk_g6q_g6", 1280, 1, 302, 2, 1280, 150}, // colour: even rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.w << " " << c.h);
        ASSERT_NO_FATAL_FAILURE(start(c.model));
        ASSERT_GE(set_int("Window.W", c.w), 0);
        ASSERT_GE(set_int("Window.H", c.h), 0);
        ASSERT_EQ(set_int("Decimation.X", c.dx), 6);
        ASSERT_EQ(set_int("Decimation.Y", c.dy), 6);
        // Both codes share one word, columns in the low byte and rows in the high byte. Decimation
        // 4 by 1 reads 24, and 1 by 2 reads 0x0800.
        EXPECT_EQ(reg(0x134, 2), static_cast<uint32_t>((c.dx - 1) * 8 | (c.dy - 1) * 8 << 8));
        EXPECT_EQ(get_int("Window.WInterface"), c.w_interface);
        EXPECT_EQ(get_int("Window.HInterface"), c.h_interface);
        EXPECT_EQ(inactive("Crosshairs.Enable"), c.dx > 1 || c.dy > 1);
        close();
    }
    // Decimation is at most half the interface width at decimation 1.
    ASSERT_NO_FATAL_FAILURE(start("tesk_g6_g6"));
    // Eight columns at decimation 1 allow a factor of at most 8 / 2 = 4, so 32 is lowered to 4
    // instead of being refused.
    ASSERT_EQ(set_int("Window.W", 8), 6);
    int32_t applied = 0;
    ASSERT_EQ(set_int("Decimation.X", 32, &applied), 6);
    EXPECT_EQ(applied, 4);
    EXPECT_EQ(get_int("Decimation.X"), 4);
}

// Eight columns at decimation 4 leave two on the interface, and a height of 1 leaves one row. The
// monochrome model is used because a colour model does not accept a single row.
TEST_F(G6Test, BinningOfTwoColumnsOrOneRowIsRefused) {
    const struct {
        const char* path;
        int32_t decimation, size;
    } cases[] = {{"Window.W", 4, 8}, {"Window.H", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_NO_FATAL_FAILURE(start("tesk_g6_g6"));
        ASSERT_EQ(set_int("Decimation.X", c.decimation), 6);
        ASSERT_EQ(set_int(c.path, c.size), 6);
        EXPECT_TRUE(inactive("Binning.Enable"));
        // Drops the transfers of the set-up, so that the write check covers the refused request
        // alone.
        traffic();
        // Inactive: the framework answers before the handler (which refuses too, see the direct
        // tests).
        EXPECT_EQ(set_bool("Binning.Enable", 1), 7);
        EXPECT_TRUE(writes(traffic()).empty());
        EXPECT_EQ(get_int("Binning.Enable"), 0);
        close();
    }
}

// The three switches share one procedure: disable the camera, wait for the sensor, change the bit,
// enable again. The test checks the order in the log as well as the result.
TEST_F(G6Test, BinningFlipAndMirrorChangeWhileTheCameraIsDisabled) {
    const struct {
        const char* path;
        uint16_t address;
        uint8_t bit;
    } cases[] = {
        {"Binning.Enable", 0x114, 0x01}, {"FlipImage", 0x10E, 0x40}, {"MirrorImage", 0x10E, 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_NO_FATAL_FAILURE(start("tesk_g6_g6"));
        ASSERT_GE(set_bool(c.path, 1), 0);
        const auto log = traffic();
        const auto w = writes(log);
        // Disable, change and enable are the least that must be written; binning adds more in
        // between.
        ASSERT_GE(w.size(), 3u);
        EXPECT_EQ(w.front(), W(kEnCamera, {0}));
        EXPECT_EQ(w.back(), W(kEnCamera, {1}));
        // The sensor's state is read after the camera is disabled and before the change.
        const size_t off = index_of(log, W(kEnCamera, {0}));
        const size_t state = index_of(log, R(kSensorState, 2));
        // Finds the first write to the switch's own register; its position is compared with that
        // of the state read.
        const auto change = std::find_if(log.begin(), log.end(), [&](const Transfer& t) {
            return t.write && t.address == c.address;
        });
        ASSERT_NE(change, log.end());
        EXPECT_LT(off, state);
        EXPECT_LT(state, static_cast<size_t>(change - log.begin()));
        EXPECT_EQ(change->data[0] & c.bit, c.bit);
        EXPECT_EQ(get_int(c.path), 1);
        EXPECT_EQ(reg(kEnCamera, 1), 1u);
        close();
    }
}

// The state register is told not to follow the camera's disabling, so the wait has to run into its
// time limit. The change must then be dropped, but the camera must not be left disabled.
TEST_F(G6Test, ASensorThatNeverGetsIdleEndsTheChangeWithTheCameraEnabledAgain) {
    for (const char* path : {"Binning.Enable", "FlipImage"}) {
        SCOPED_TRACE(path);
        ASSERT_NO_FATAL_FAILURE(start("tesk_g6_g6"));
        camera->set_follow_delay(kSensorState, kNever);
        // The time is taken from the platform clock that the wait runs on, so five seconds pass
        // there without a real delay.
        const uint64_t before = platform::clock::now_ms();
        EXPECT_EQ(set_bool(path, 1), -1019);
        EXPECT_GE(platform::clock::now_ms() - before, 5000u); // the bound, on the virtual clock
        EXPECT_EQ(reg(kEnCamera, 1), 1u);
        // The switch still reads 0: the failed wait ends the request before its register is
        // written.
        EXPECT_EQ(get_int(path), 0);
        // Enabling comes last even on the error path.
        EXPECT_EQ(writes(traffic()).back(), W(kEnCamera, {1}));
        close();
    }
}

TEST_F(G6Test, BinningSetsTheExtraLinesAndTheCrosshairsOff) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_g6_g6"));
    // Switched on first, so that the cleared bit further down is the effect of binning and not the
    // initial state.
    ASSERT_EQ(set_bool("Crosshairs.Enable", 1), 0);
    ASSERT_EQ(set_bool("Binning.Enable", 1), 6);
    EXPECT_EQ(reg(0x108, 2) >> 12, 4u);
    EXPECT_EQ(reg(0x68, 1) & 1, 0u);
    EXPECT_TRUE(inactive("Crosshairs.Enable"));
    // Binned pairs: the interface carries half of each.
    EXPECT_EQ(get_int("Window.WInterface"), 640);
    EXPECT_EQ(get_int("Window.HInterface"), 512);
    ASSERT_EQ(set_bool("Binning.Enable", 0), 6);
    // Leaving binning sets the extra lines again, from 4 back to 1. The cross-hairs are not
    // switched on again by it.
    EXPECT_EQ(reg(0x108, 2) >> 12, 1u);
}

// On the J7 models code 0 is replaced by 1, and the replacement is what the caller gets back. The
// answer is 6 there even for an unchanged code such as 5, while the G6 model answers 0.
TEST_F(G6Test, AnalogGainOfTheJ7ModelsHasNo1x) {
    const struct {
        const char* model;
        int32_t asked, code;
        StatusCode status;
    } cases[] = {
        {"tesk_j7_g6", 0, 1, 6},
        {"tesk_j7_g6", 5, 5, 6},
        {"tesk_j7q_g6", 0, 1, 6},
        // The G6 models reach the field as a register, all eight codes.
        {"tesk_g6q_g6", 0, 0, 0},
        {"tesk_g6q_g6", 7, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.asked);
        ASSERT_NO_FATAL_FAILURE(start(c.model));
        // The digital gain lives in the low byte of the same register. Comparing the whole word,
        // 0x055A for code 5, shows that setting the analog gain leaves it alone.
        ASSERT_EQ(set_int("ROI1.ROI1DigGain", 0x5A), 0);
        int32_t applied = -1;
        EXPECT_EQ(set_mode("AnalogGain", c.asked, &applied), c.status);
        EXPECT_EQ(reg(0x122, 2), static_cast<uint32_t>(c.code << 8 | 0x5A));
        EXPECT_EQ(get_int("AnalogGain"), c.code);
        close();
    }
}

// The offsets keep just the low 8 bits: 200 is 0xC8 and reads back as 200 - 256 = -56, and -100 is
// stored as 0x9C.
TEST_F(G6Test, BlackLevelOffsetsAreSignedBytes) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_g6q_g6"));
    ASSERT_EQ(set_int("BlackLevelOffset", 200), 0);
    EXPECT_EQ(get_int("BlackLevelOffset"), -56);
    ASSERT_EQ(set_int("BlackLevelOffset", -100), 0);
    EXPECT_EQ(reg(0x3001, 1), 0x9Cu);
    // The clamp offset fills the low byte of 0x170, so the word 0xFB33 shows that writing -5 to
    // the high byte preserves it.
    ASSERT_EQ(set_int("Clamp.ClampManualOffset", 0x33), 0);
    ASSERT_EQ(set_int("Voltages.BlackLevelOffset", -5), 0);
    EXPECT_EQ(reg(0x170, 2), 0xFB33u);
    EXPECT_EQ(get_int("Voltages.BlackLevelOffset"), -5);
}

// The rectangle follows the window's rules with the same offset of 6: a position near the edge
// shortens the size, 1280 - 1200 = 80 columns and 1024 - 1000 = 24 rows.
TEST_F(G6Test, LutRectangleAndTablesAtThisFamilysRegisters) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_g6q_g6"));
    ASSERT_EQ(set_bool("LUT.EnRegionLUT", 1), 6);
    EXPECT_EQ(get_int("LUT0.X"), 0);
    ASSERT_GE(set_int("LUT0.X", 1200), 0);
    EXPECT_EQ(reg(0x74, 2), 1206u);
    EXPECT_EQ(reg(0x78, 2), 80u); // the width gives way at the sensor's end
    EXPECT_EQ(get_int("LUT0.X"), 1200);
    EXPECT_EQ(set_int("LUT0.Y", 1000), 6);
    EXPECT_EQ(reg(0x76, 2), 1006u);
    EXPECT_EQ(reg(0x7A, 2), 24u);
    ASSERT_GE(command("LUT0.Max"), 0);
    EXPECT_EQ(reg(0x74, 2), 6u);
    EXPECT_EQ(reg(0x76, 2), 6u);
    EXPECT_EQ(reg(0x78, 2), 1280u);
    // The table through its port 0x71 with the address at 0x72/0x73.
    ASSERT_EQ(set_mode("LUT.Index", 1), 0);
    ASSERT_EQ(set_int("LUT.Address", 10), 0);
    ASSERT_EQ(set_int("LUT.Data", 77), 0);
    // Looks into the simulated camera's second table directly, so a wrong index or address would
    // be noticed even if writing and reading back agreed with each other.
    EXPECT_EQ(camera->table(0x71, 1)[10], 77);
    EXPECT_EQ(get_int("LUT.Data"), 77);
}

// The source has to be chosen first, and the log is emptied after that. What remains is the pulse
// alone: 0x50 is set, 0x45 written, and 0x50 cleared again, in this order.
TEST_F(G6Test, SoftwareTriggerPulse) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_g6_g6"));
    ASSERT_EQ(set_mode("Trigger.Source", 2), 6);
    EXPECT_EQ(reg(0x40, 1), 0u);
    EXPECT_EQ(reg(0x41, 1), 1u);
    EXPECT_EQ(reg(0x42, 1), 0u);
    traffic();
    ASSERT_EQ(command("Trigger.SWTrigger"), 0);
    EXPECT_EQ(writes(traffic()), (std::vector<Transfer>{W(0x50, {1}), W(0x45, {1}), W(0x50, {0})}));
}

// A period of 0 is raised to the read-out time, as given by the highest frame rate. 200 ms is long
// enough to be taken as asked: 200 * 60000 = 12000000 cycles.
TEST_F(G6Test, BurstPeriodIsAtLeastTheReadOut) {
    ASSERT_NO_FATAL_FAILURE(start("tesk_g6_g6"));
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    ASSERT_EQ(set_bool("Trigger.EnBurstTrigger", 1), 6);
    EXPECT_FALSE(inactive("Trigger.BurstTriggerPeriodTime"));
    float applied = 0;
    ASSERT_EQ(set_float("Trigger.BurstTriggerPeriodTime", 0.0f, &applied), 6);
    EXPECT_NEAR(applied, 1000.0f / get_float("FrameRateMax"), 0.001f);
    ASSERT_EQ(set_float("Trigger.BurstTriggerPeriodTime", 200.0f, &applied), 6);
    EXPECT_EQ(reg(0x84, 3), 12000000u);
    // A longer exposure raises the period with it.
    ASSERT_EQ(set_float("ExposureTime", 250.0f), 6);
    // The period was 200 ms before, so an exposure of 250 ms no longer fits; setting the exposure
    // must also renew the period, without the period being written by the test.
    EXPECT_GT(get_float("Trigger.BurstTriggerPeriodTime"), 250.0f);
}

} // namespace
