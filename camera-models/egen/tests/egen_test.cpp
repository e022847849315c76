// The E-generation plug-ins on their simulated cameras: opening and the activity rules, resets
// and information texts; exposure, frame time, Curvix and skim; window and regions; trigger,
// correction steps and the LUT. The representative camera: 1024 x 1024, a 40 MHz pixel clock
// (20 MHz exposure clock), average grey value 300, every region start the end marker 1023.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using model_testing::at;
using model_testing::Bytes;
using model_testing::le;
using model_testing::R;
using model_testing::W;
using model_testing::writes;
using simulators::ecam_models::kNever;

// Half of the 40 MHz pixel clock, so 1 ms is 20000 cycles. It doesn't fit a camera opened with
// another pixel clock; the 80 MHz case below uses literal counts instead.
constexpr float kExposureClock = 20000000.0f;

// Rounds to the nearest cycle, but the product is formed in single precision before it is widened.
// 12 ms gives 240000; for 838 ms the product becomes 16760000512, so the result is 16760001, not
// 16760000. Widening earlier would change the long times.
uint32_t cycles(float ms) {
    return static_cast<uint32_t>(
        std::trunc(static_cast<double>(ms * kExposureClock) / 1000.0 + 0.5));
}

// Binary mode keeps tabs and line ends byte for byte. The temporary stream closes at the end of
// the statement, so the file is complete when the caller goes on.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened gives an empty text, which the comparisons in the caller then
// report.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class EgenTest : public model_testing::ModelPluginTest {
protected:
    // A fatal failure in here leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE again to stop the test itself.
    void start(const char* model = "norrel_n7x_g5") {
        ASSERT_NO_FATAL_FAILURE(load(model));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
    // Opens the camera again after `prepare` changed its power-up registers.
    template <class Prepare>
    void reopen(Prepare prepare) {
        // SetUp has already opened a camera, so that one is closed by hand first; the framework's
        // own TearDown later closes the new one. `prepare` has to run between load and open: it
        // needs the new camera, and its values must be in place before opening acts on them.
        TearDown();
        ASSERT_NO_FATAL_FAILURE(load("norrel_n7x_g5"));
        prepare();
        ASSERT_NO_FATAL_FAILURE(open());
    }
    // The read-out time the plug-in works with: the frame time without constant frame rate, less
    // the exposure.
    float readout_ms() {
        // Leaves constant frame rate switched off, so a test that needs it on turns it on after
        // this call. At the power-up exposure of 10 ms the result is about 13.3148 ms.
        EXPECT_EQ(set_bool("Trigger.CFR", 0), 6);
        return get_float("FrameTime") - get_float("ExposureTime");
    }
    // Bits 0-2 hold the Curvix mode, bits 4-7 the progress of the correction steps. It reads the
    // camera's register, not the plug-in's properties.
    uint8_t state() { return static_cast<uint8_t>(reg(0x810, 1)); }
};

// ---- Opening, rules, resets, information

TEST(EgenModelsThroughCamtest, PrintTheirNames) {
    const struct {
        const char *stem, *name;
    } models[] = {{"norrel_n7x_g5", "Norrel-N7X-g5"},
                  {"norrel_n7x_g8", "Norrel-N7X-g8"},
                  {"norrel_n7x_f2_g8", "Norrel-N7X-F2-g8"}};
    for (const auto& m : models)
        model_testing::expect_camtest_names(VZ_CAMTEST, m.stem, m.name, "D_norrel_n7x_g8",
                                            "norrel_n7x_g8_wdr.xrc");
}

TEST_F(EgenTest, InitKeepsTheModesAndClearsTheCorrectionProgress) {
    // 0xF9 sets the four progress bits together with bit 3 and mode 1. Opening must clear the
    // upper half and leave 0x09.
    reopen([&] { camera->set_register_le(0x810, 0xF9, 1); });
    EXPECT_EQ(state(), 0x09);
    for (const char* step : {"Correction.SetBlackRef", "Correction.SetGreyRef",
                             "Correction.Calculate", "Correction.SaveToFlash"})
        EXPECT_TRUE(inactive(step)) << step;
    EXPECT_TRUE(inactive("Average.Value"));
    // Curvix mode 1 (bits 0-2) stays: its values are informational.
    EXPECT_EQ(get_int("Curvix.Mode"), 1);
    EXPECT_TRUE(inactive("Curvix.Value1"));
}

TEST_F(EgenTest, ReadOutValuesFollowThePixelClock) {
    // The counters have three bytes and run at half the pixel clock: 2^24 / 20000 is 838.8 ms, and
    // 2^24 / 40000 is 419.4 ms, hence the two limits. The other counts are fixed times, so they
    // double with the clock: 8000 and 16000 cycles are both 0.4 ms.
    const struct {
        uint32_t pixel_clock;
        float max_ms, exposure_ms;
        uint32_t clear, transfer, reset;
    } cases[] = {{40000000, 838.0f, 1.0f, 8000, 7990, 1500},
                 {80000000, 419.0f, 1.0f, 16000, 15990, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel_clock);
        reopen([&] { camera->set_register_le(0x1010, c.pixel_clock, 4); });
        EXPECT_FLOAT_EQ(get_float("ExposureTime.Max"), c.max_ms);
        // Without interleave, clear and transfer would simply follow the exposure, 20000 cycles
        // for 1 ms at the lower clock.
        ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
        ASSERT_EQ(set_float("ExposureTime", c.exposure_ms), 6);
        EXPECT_EQ(reg(0xC4, 3), c.clear);
        EXPECT_EQ(reg(0xC0, 3), c.transfer);
        EXPECT_EQ(reg(0xC8, 3), c.reset);
    }
}

// Every time divides by the counting clock: a camera that reports none is refused.
TEST_F(EgenTest, CameraWithoutPixelClockIsRefused) {
    // Done step by step because reopen() demands that opening succeeds, and here the refusal is
    // the result to check.
    TearDown();
    ASSERT_NO_FATAL_FAILURE(load("norrel_n7x_g5"));
    camera->set_register_le(0x1010, 1, 4);
    EXPECT_EQ(api.vzDeviceOpen(0), -994);
}

TEST_F(EgenTest, ReReadAllTouchesNothing) {
    // Reading the log also empties it. The discarded call drops what opening sent, so the next one
    // returns just the transfers of the command under test; later tests use the same pattern.
    traffic();
    EXPECT_EQ(command("ReReadAll"), 32);
    EXPECT_TRUE(traffic().empty());
}

TEST_F(EgenTest, InformationTexts) {
    reopen([&] {
        // The revision is packed in two half bytes, 0x23 for 2.3; the build number is a byte of
        // its own at 0x1004.
        camera->set_register_le(0x1001, 0x23, 1);
        camera->set_register_le(0x1004, 7, 1);
    });
    EXPECT_EQ(get_text("Info.uC"), "Rev: 2.3 build: 7");
    EXPECT_EQ(get_text("Info.FPGASensor"), "Rev: 3.1 build: 12");
    EXPECT_EQ(get_text("Info.FPGAAdc"), "Rev: 1.4 build: 5");
    EXPECT_EQ(get_text("Info.Interface"), "CameraLink Base"); // type code 137
    for (const char* info : {"Info.uC", "Info.FPGASensor", "Info.FPGAAdc", "Info.Interface"})
        EXPECT_TRUE(inactive(info)) << info;
    reopen([&] { camera->set_register_le(0x1006, 139, 2); });
    EXPECT_EQ(get_text("Info.Interface"), "Power over CameraLink Base");
}

// A reset or factory reset switches regions off first (a write of MROI.EnableAux); a board reset
// leaves them to the camera.
TEST_F(EgenTest, ResetsAndRegions) {
    const struct {
        const char* command;
        uint8_t code;
        bool regions_off_first;
    } cases[] = {{"Reset", 255, true}, {"FactoryReset", 253, true}, {"BoardReset", 252, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Switched on again for each case, since the reset before it left the regions off.
        ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
        // The camera's command list keeps growing, so the count below starts at this position.
        const size_t before = camera->commands().size();
        traffic();
        EXPECT_EQ(command(c.command), 32);
        EXPECT_EQ(std::count(camera->commands().begin() + static_cast<long>(before),
                             camera->commands().end(), c.code),
                  1);
        EXPECT_EQ(at(writes(traffic()), 0x0B).size(), c.regions_off_first ? 1u : 0u);
        // The regions are off after all three commands. For the board reset, which wrote nothing
        // to 0x0B, this is the camera's own doing.
        EXPECT_EQ(reg(0x0B, 1) >> 1 & 1, 0u);
    }
}

TEST_F(EgenTest, SilentCameraAfterAResetTimesOut) {
    camera->set_reboot_ms(kNever);
    EXPECT_EQ(command("Reset"), -1019);
}

// The peak detector's registers are plain properties of the F2 model.
TEST_F(EgenTest, PeakDetectorOfTheF2Model) {
    TearDown();
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7x_f2_g8"));
    EXPECT_EQ(get_int("PeakDetector.Threshold"), 2000);
    EXPECT_EQ(set_mode("PeakDetector.Mode", 2), 0);
    EXPECT_EQ(reg(0xE2, 1) & 3, 2u);
    EXPECT_EQ(api.vzProperty_ParseName(0, "uCAutoInc"), 0u);
    EXPECT_EQ(set_float("ExposureTime", 5.0f), 6);
    // 5 ms x 20000 cycles: this model counts with the same exposure clock.
    EXPECT_EQ(reg(0x0C, 3), 100000u);
}

// ---- Exposure, frame time, Curvix, skim

TEST_F(EgenTest, ExposureWritesItsCountersInOrder) {
    // With the user Curvix preset the switch points follow the exposure (times 500 and 900).
    ASSERT_EQ(set_mode("Curvix.Mode", 4), 6);
    traffic();
    ASSERT_EQ(set_float("ExposureTime", 12.0f), 6);
    // Taken before readout_ms() is called further down, because that call switches constant frame
    // rate and may write registers itself.
    const uint32_t frame = reg(0x15, 3);
    // The reset cycles keep their value (16, skim off): the link does not send it again.
    const std::vector<model_testing::Transfer> expected{
        W(0x0C, le(240000, 3)), W(0xC4, le(240000, 3)), W(0xC0, le(240000, 3)),
        W(0x15, le(frame, 3)),  W(0x12, le(24000, 3)),  W(0x0F, le(120000, 3))};
    // Compares order as well as values. The last two counters hold what remains of the exposure
    // after a switch point: 240000 x (1000 - 900) / 1000 = 24000 and 240000 x (1000 - 500) / 1000
    // = 120000.
    EXPECT_EQ(writes(traffic()), expected);
    EXPECT_FLOAT_EQ(get_float("ExposureTime"), 12.0f);
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Max"), 838.0f);
    EXPECT_NEAR(frame, cycles(12.0f + readout_ms()), 1.0);
}

TEST_F(EgenTest, ConstantFrameRateKeepsTheFrameWhileTheExposureFits) {
    // Measured first, since it switches off the constant frame rate that the next line turns on.
    const float ro = readout_ms();
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    ASSERT_EQ(set_float("FrameTime", 40.0f + ro), 6);
    // The order matters: 30 ms fits the 40 ms the frame leaves for exposure and keeps it, while 45
    // ms lengthens the frame for whatever follows.
    const struct { float exposure, frame; } cases[] = {{30.0f, 40.0f + ro}, {45.0f, 45.0f + ro}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposure);
        EXPECT_EQ(set_float("ExposureTime", c.exposure), 6);
        EXPECT_NEAR(reg(0x15, 3), cycles(c.frame), 1.0);
    }
    // At the longest frame an exposure that does not fit is cut, and the caller sees the cut.
    ASSERT_EQ(set_float("FrameTime", 838.0f), 6);
    float applied = 0.0f;
    EXPECT_EQ(set_float("ExposureTime", 838.0f, &applied), 6);
    // The frame can't grow past 838 ms, so about 838 - 13.3148 = 824.685 ms remain for the
    // exposure.
    EXPECT_NEAR(applied, 838.0f - ro, 0.001f);
    EXPECT_EQ(reg(0x15, 3), cycles(838.0f));
    EXPECT_EQ(reg(0x0C, 3), cycles(applied));
}

TEST_F(EgenTest, ShortInterleavedExposureSetsItsOwnClearCycles) {
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    ASSERT_EQ(set_float("ExposureTime", 0.2f), 6);
    // 0.2 ms is 4000 cycles, less than the 8000 that interleave uses for longer exposures at this
    // clock, so clear and transfer shrink to the exposure.
    EXPECT_EQ(reg(0xC4, 3), 4000u);
    EXPECT_EQ(reg(0xC0, 3), 4000u);
    EXPECT_GE(reg(0xCB, 3), 1500u); // never below the reset cycles
    // Interleave and skim both determine the reset cycles at 0xC8, so skim is not offered while
    // interleave is on.
    EXPECT_TRUE(inactive("Skim"));
}

TEST_F(EgenTest, FrameRateWhileTriggeredIsNotAvailable) {
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    StatusCode s = 0;
    EXPECT_EQ(get_text("FrameRate", &s), "N/A");
    EXPECT_EQ(s, 7);
    ASSERT_EQ(set_mode("Trigger.Source", 0), 6);
    EXPECT_EQ(get_text("FrameRate", &s), "42.89"); // 1000 / (10 ms + 13.3148 ms read-out)
    EXPECT_EQ(s, 7);
}

TEST_F(EgenTest, CurvixModesAndTheUserPreset) {
    // A fixed preset: its values can be read but stay inactive. Mode 4 below is the one that
    // unlocks them.
    ASSERT_EQ(set_mode("Curvix.Mode", 2), 6);
    EXPECT_EQ(get_int("Curvix.Value1"), 18); // preset block 0x081C
    EXPECT_TRUE(inactive("Curvix.Value1"));
    EXPECT_EQ(reg(0x08, 1) & 1, 1u);
    ASSERT_EQ(set_mode("Curvix.Mode", 4), 6);
    EXPECT_FALSE(inactive("Curvix.Value1"));
    EXPECT_EQ(get_int("Curvix.Value1"), 15);
    EXPECT_EQ(get_int("Curvix.Value3"), 9);
    EXPECT_EQ(get_int("Curvix.Time1"), 500);
    // Value 1 rounds, value 2 truncates.
    EXPECT_EQ(set_int("Curvix.Value1", 15), 0);
    EXPECT_EQ(reg(0x50, 2), 2048u);
    EXPECT_EQ(set_int("Curvix.Value2", 15), 0);
    // The same input 15 ends one count lower than for value 1, because the fraction is cut here
    // and rounded there. Sharing one conversion would shift one of the registers.
    EXPECT_EQ(reg(0x52, 2), 2047u);
    // Differs from the 15 the preset started with, so the 20 found at 0x830 after leaving the mode
    // proves that the new value was stored. It is kept there unscaled, unlike in 0x50.
    ASSERT_EQ(set_int("Curvix.Value1", 20), 0);
    // Leaving the user mode keeps its values in the camera.
    ASSERT_EQ(set_mode("Curvix.Mode", 0), 6);
    EXPECT_EQ(reg(0x830, 2), 20u);
    EXPECT_EQ(reg(0x08, 1) & 1, 0u);
}

TEST_F(EgenTest, SkimStaysAboveCurvixValue1) {
    ASSERT_EQ(set_mode("Curvix.Mode", 4), 6);
    ASSERT_EQ(set_int("Curvix.Value1", 15), 0);
    ASSERT_EQ(set_int("Skim", 2), 6);
    EXPECT_EQ(reg(0xC8, 3), 2048u);
    // The cases build on each other, as skim is not set again in between: raising value 1 to 20
    // pushes it from 2 to 1, and 21 pushes it to 0.
    const struct { int32_t value1, skim; } cases[] = {{20, 1}, {21, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value1);
        EXPECT_EQ(set_int("Curvix.Value1", c.value1), 6);
        EXPECT_EQ(get_int("Skim"), c.skim);
    }
    EXPECT_EQ(reg(0x46, 2), 1800u); // the shutter voltage back
    // With skim at 0 the reset cycles return to their resting value, from 2048 at skim 2.
    EXPECT_EQ(reg(0xC8, 3), 16u);
}

// ---- Window, regions, decimation

TEST_F(EgenTest, WindowWidthOnTheFourColumnGrid) {
    // Starting from 100, a request one above steps up to the next grid width and one below steps
    // down. 103 is no single step and is cut to 100. Plain rounding down would make 101 stick at
    // 100.
    const struct { int32_t requested, applied; } cases[] = {{101, 104}, {99, 96}, {103, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        // Restores the starting width, since the result depends on the width before the request.
        ASSERT_EQ(set_int("Window.W", 100), 6);
        int32_t applied = 0;
        EXPECT_EQ(set_int("Window.W", c.requested, &applied), 6);
        EXPECT_EQ(applied, c.applied);
        // The register holds the last column counted from 0, so a width of 104 at X 0 is stored as
        // 103.
        EXPECT_EQ(reg(0x1C, 2), static_cast<uint32_t>(c.applied - 1));
    }
    // The last column, then the frame of the new read-out time.
    traffic();
    ASSERT_EQ(set_int("Window.W", 512), 6);
    const auto sent = writes(traffic());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], W(0x1C, le(511, 2)));
    EXPECT_EQ(sent[1], W(0x15, le(reg(0x15, 3), 3)));
    // Past the right edge the window shrinks.
    ASSERT_EQ(set_int("Window.X", 1000), 6);
    int32_t applied = 0;
    EXPECT_EQ(set_int("Window.W", 100, &applied), 6);
    // 1024 - 1000 columns are left, and the last column is 1000 + 24 - 1 = 1023.
    EXPECT_EQ(applied, 24);
    EXPECT_EQ(reg(0x1C, 2), 1023u);
}

TEST_F(EgenTest, WindowYShrinksTheHeightAtTheBottom) {
    const struct {
        int32_t y;
        StatusCode result;
        int32_t height;
    } cases[] = {{1000, 6, 24}, {900, 0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        // Back to the top first: at the 1000 left by the case before, a height of 100 would not
        // fit. 900 + 100 stays within 1024 rows, so that case keeps its height.
        ASSERT_EQ(set_int("Window.Y", 0), 0);
        ASSERT_EQ(set_int("Window.H", 100), 6);
        EXPECT_EQ(set_int("Window.Y", c.y), c.result);
        EXPECT_EQ(get_int("Window.H"), c.height);
    }
}

TEST_F(EgenTest, RegionsEndAtTheMarker) {
    const struct { int index, y, h; } regions[] = {{0, 100, 50}, {1, 300, 20}};
    for (const auto& r : regions) {
        // MROI.Y and MROI.H act on the region selected here, so the index has to come first.
        ASSERT_EQ(set_mode("MROI.Index", r.index), 6);
        ASSERT_EQ(set_int("MROI.Y", r.y), 6);
        ASSERT_EQ(set_int("MROI.H", r.h), 6);
    }
    ASSERT_EQ(set_mode("MROI.Index", 2), 6);
    ASSERT_EQ(set_int("MROI.Y", 1023), 6);
    StatusCode s = 0;
    // 50 + 20 rows; counting stops at region 2, whose start is the marker.
    EXPECT_EQ(get_int("MROI.Htot", &s), 70);
    EXPECT_EQ(s, 7);
    // Behind the marker nothing is written and the caller sees the marker.
    ASSERT_EQ(set_mode("MROI.Index", 3), 6);
    traffic();
    int32_t applied = 0;
    EXPECT_EQ(set_int("MROI.Y", 500, &applied), 6);
    EXPECT_EQ(applied, 1023);
    // Addressed by number, the ignored write returns 0, whereas the selected-region property above
    // returns 6 and hands back the marker.
    EXPECT_EQ(set_int("MROI.MROI3_Y", 500), 0);
    EXPECT_TRUE(writes(traffic()).empty());
    // With regions on the read-out counts their rows.
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    EXPECT_TRUE(inactive("Window.H"));
    EXPECT_TRUE(inactive("MROI.MROI15_H"));
}

TEST_F(EgenTest, MarkerFillsTheRegionsAfterIt) {
    // Starts lie at 0x80 and heights at 0xA0, two bytes per region. None of the starts 0 to 150 is
    // the marker, so any 1023 found later comes from the write under test.
    for (int i = 0; i < 16; ++i) {
        camera->set_register_le(static_cast<uint16_t>(0x80 + 2 * i), 10 * i, 2);
        camera->set_register_le(static_cast<uint16_t>(0xA0 + 2 * i), 10 * i + 5, 2);
    }
    EXPECT_EQ(set_int("MROI.MROI5_Y", 1023), 0);
    // Writing a region by its number also selects it, even when it lies behind the marker, as
    // region 7 does below.
    EXPECT_EQ(get_int("MROI.Index"), 5);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const uint32_t start = i < 5 ? 10u * i : 1023u;
        EXPECT_EQ(reg(static_cast<uint16_t>(0x80 + 2 * i), 2), start);
    }
    EXPECT_EQ(set_int("MROI.MROI7_H", 1), 0);
    EXPECT_EQ(get_int("MROI.Index"), 7);
}

TEST_F(EgenTest, DecimatedRegionRows) {
    ASSERT_EQ(set_int("MROI.MROI0_Y", 10), 0);
    ASSERT_EQ(set_int("MROI.MROI0_H", 10), 0);
    ASSERT_EQ(set_int("Decimation.Y", 2), 6);
    // Of the 10 rows, decimation by 2 leaves 5.
    EXPECT_EQ(get_int("MROI.Htot"), 5);
}

// ---- Trigger, correction, LUT

TEST_F(EgenTest, TriggerSourceEndsWhatItExcludes) {
    // Switched on beforehand so that the cleared bit shows the trigger source ending it.
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_EQ(reg(0x0A, 1) & 0x04, 0u); // constant frame rate off
    EXPECT_TRUE(inactive("FrameTime"));
    ASSERT_EQ(set_mode("Trigger.LevelControlled", 1), 6);
    EXPECT_TRUE(inactive("ExposureTime"));
    ASSERT_EQ(set_mode("Trigger.Source", 0), 6);
    EXPECT_EQ(reg(0x0A, 1) & 0x20, 0u); // pulse-width exposure off
    EXPECT_FALSE(inactive("ExposureTime"));
    EXPECT_EQ(get_int("AutoIris.Once"), 0);
}

TEST_F(EgenTest, CorrectionStepsOneAfterTheOther) {
    const struct {
        uint32_t average;
        bool allowed;
    } cases[] = {{300, true}, {400, false}, {160, false}, {161, true}};
    // The refused averages come after an allowed one, so they also show that the enabling bit is
    // taken back. The last case must be an allowed one, because the steps after the loop start
    // from its validation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.average);
        camera->set_register_le(0x6B, c.average, 2);
        EXPECT_EQ(command("Correction.ValidationBlack"), 6);
        EXPECT_EQ((state() & 0x10) != 0, c.allowed);
        EXPECT_EQ(inactive("Correction.SetBlackRef"), !c.allowed);
    }
    traffic();
    EXPECT_EQ(command("Correction.SetBlackRef"), 6);
    const auto sent = traffic();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(at(writes(sent), 0x63), std::vector<model_testing::Transfer>{W(0x63, {1})});
    EXPECT_FALSE(inactive("Correction.Calculate"));
    EXPECT_EQ(command("Correction.Calculate"), 6);
    EXPECT_EQ(state() & 0xF0, 0xC0); // both references to be validated again
    EXPECT_FALSE(inactive("Correction.SaveToFlash"));
    EXPECT_EQ(command("Correction.SaveToFlash"), 6);
    // Saving ends the sequence: no progress bit is left, so it starts again from validation.
    EXPECT_EQ(state() & 0xF0, 0x00);
}

TEST_F(EgenTest, CorrectionThatNeverEndsTimesOut) {
    // An average that validation accepts; otherwise the reference step would not be enabled and
    // the wait could not be reached.
    camera->set_register_le(0x6B, 300, 2);
    ASSERT_EQ(command("Correction.ValidationBlack"), 6);
    camera->set_busy_delay(0x63, kNever);
    EXPECT_EQ(command("Correction.SetBlackRef"), -1019);
}

TEST_F(EgenTest, LutCurves) {
    // Mode 0 scales the 1024 entries to 8 bits and multiplies: 100 x 2 x 255 / 1023 = 49.85 is
    // stored as 50. With parameter 1, entry 100 is 25 in both modes. The 0.5 passes the property's
    // bounds and is raised to 1.0 by the handler.
    const struct {
        int32_t mode;
        float value, applied;
        StatusCode result;
        int entry, expected;
    } cases[] = {{0, 2.0f, 2.0f, 0, 511, 255},  {0, 2.0f, 2.0f, 0, 100, 50},
                 {0, 0.5f, 1.0f, 6, 1023, 255}, {0, 0.5f, 1.0f, 6, 100, 25},
                 {1, 1.0f, 1.0f, 0, 100, 25},   {1, 0.4f, 0.4f, 0, 1023, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(set_mode("LUT.Mode", c.mode), 0);
        float applied = 0.0f;
        EXPECT_EQ(set_float("LUT.Value", c.value, &applied), c.result);
        EXPECT_FLOAT_EQ(applied, c.applied);
        EXPECT_FLOAT_EQ(get_float("LUT.Value"), c.applied);
        EXPECT_EQ(camera->table(0x60)[c.entry], c.expected);
    }
    // Below its range the framework refuses the curve before the handler runs.
    EXPECT_EQ(set_float("LUT.Value", 0.3f), -994);
    // The table goes entry by entry from address 0.
    traffic();
    ASSERT_EQ(set_float("LUT.Value", 1.0f), 0);
    const auto sent = writes(traffic());
    EXPECT_EQ(at(sent, 0x61), std::vector<model_testing::Transfer>{W(0x61, {0, 0})});
    // One address write serves 1024 data writes, so the camera has to advance the address itself.
    EXPECT_EQ(at(sent, 0x60).size(), 1024u);
}

TEST_F(EgenTest, LutFile) {
    platform::testing::TempDir dir;
    const std::string path = dir / "lut.txt";
    // A line is an entry and a value with a tab between them. Text that isn't a number ends the
    // table without an error, but a missing value, a value above 255 or an entry above 1023
    // refuses the file.
    const struct {
        const char* text;
        StatusCode result;
        std::vector<model_testing::Transfer> sent;
    } cases[] = {
        {"5\t200\n7\t10\n", 0, {W(0x61, {5, 0}), W(0x60, {200}), W(0x61, {7, 0}), W(0x60, {10})}},
        {"5\t200\nend of table\n", 0, {W(0x61, {5, 0}), W(0x60, {200})}},
        {"5\t300\n", -797, {}},
        {"5\t200\n7\n", -797, {}},
        {"1024\t1\n", -797, {}},
        {"5\t99999999999\n", -797, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(path, c.text);
        // Loading must work on a file that may only be read.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        traffic();
        EXPECT_EQ(set_text("LUT.FileRead1", path.c_str()), c.result);
        // A refused file sends nothing, even when its first line is valid, as in "5\t200\n7\n".
        // The whole text is therefore checked before the first write.
        EXPECT_EQ(writes(traffic()), c.sent);
        // The next case could not write over a read-only file.
        std::filesystem::remove(path);
    }
    EXPECT_EQ(set_text("LUT.FileRead1", (dir / "missing.txt").c_str()), -798);
    // Placed in the camera directly, so the saved 77 has to be read back from its table.
    camera->table(0x60)[3] = 77;
    ASSERT_EQ(set_text("LUT.FileSave1", path.c_str()), 0);
    const std::string saved = file_text(path);
    // Fifteen characters reach just to the first 7 of entry 3.
    EXPECT_EQ(saved.substr(0, 15), "0\t0\n1\t0\n2\t0\n3\t7");
    EXPECT_NE(saved.find("\n1023\t0\n"), std::string::npos);
    EXPECT_EQ(set_text("LUT.FileSave1", (dir / "no dir/x.txt").c_str()), -798);
}

} // namespace
