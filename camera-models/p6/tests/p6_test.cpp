// The Tesk-P6 plug-ins on their simulated cameras: names and the chip-ID gate, exposure in row
// steps, frame timing with constant frame rate and level control, the multislope knees and the
// user's preset, tap switching, decimation, regions and their file, analog gain and the column
// correction with its commands and file.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using model_testing::writes;
using simulators::ecam_models::kNever;

// The simulated cameras: 2048 x 2048, camRev 3.02 (window steps 8 at 40 MHz, 24 at 48 MHz), frame
// overhead 0, two taps over the full width, ExposureCycles 38700, regions {100, 200} and
// {512, 256}, the user multislope preset {2 slopes, 90, 100, 800, 950}.
constexpr float kClock = 40000000.0f;

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class P6Test : public model_testing::ModelPluginTest {
protected:
    void start(const char* model) {
        ASSERT_NO_FATAL_FAILURE(load(model));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("tesk_p6q_g8")); }
    void restart(const char* model) {
        close();
        ASSERT_NO_FATAL_FAILURE(start(model));
    }
    bool wrote(uint16_t address) {
        for (const auto& t : writes(traffic()))
            if (t.address == address)
                return true;
        return false;
    }
    platform::testing::TempDir dir;
};

TEST(P6ModelsThroughCamtest, EachPrintsItsNames) {
    const struct {
        const char *stem, *name, *dialog, *resource;
    } models[] = {
        {"tesk_p6q_g8", "Tesk-P6Q-g8", "D_tesk_p6q_g8", "tesk_p6q_g8_wdr.xrc"},
        {"tesk_p6q_g9", "Tesk-P6Q-g9", "D_tesk_p6q_g9", "tesk_p6q_g9_wdr.xrc"},
        {"tesk_p6_g8", "Tesk-P6-g8", "D_tesk_p6_g8", "tesk_p6_g8_wdr.xrc"},
        {"tesk_p6u_g8", "Tesk-P6U-g8", "D_tesk_p6_g8", "tesk_p6_g8_wdr.xrc"},
        {"tesk_p6_g9", "Tesk-P6-g9", "D_tesk_p6_g9", "tesk_p6_g9_wdr.xrc"},
        {"tesk_p6u_g9", "Tesk-P6u-g9", "D_tesk_p6_g9", "tesk_p6_g9_wdr.xrc"},
    };
    for (const auto& m : models) {
        SCOPED_TRACE(m.stem);
        model_testing::expect_camtest_names(VZ_CAMTEST, m.stem, m.name, m.dialog, m.resource);
    }
}

// Saved, read back and saved again through camtest, each on a freshly started camera.
TEST(P6ModelsThroughCamtest, SavedFilesReadBackIdentically) {
    platform::testing::TempDir dir;
    for (const char* property : {"FileSave1", "MROI.FileSave1"}) {
        SCOPED_TRACE(property);
        const std::string read =
            std::string(property).replace(std::string(property).find("Save"), 4, "Read");
        const std::string first = dir / "first.txt", second = dir / "second.txt";
        model_testing::run_camtest(VZ_CAMTEST, "tesk_p6_g8",
                                   std::string("0 ") + property + " '" + first + "'");
        const std::string out =
            model_testing::run_camtest(VZ_CAMTEST, "tesk_p6_g8", "0 " + read + " '" + first + "'");
        EXPECT_EQ(out.find("Invalid value range in file"), std::string::npos) << out;
        model_testing::run_camtest(VZ_CAMTEST, "tesk_p6_g8",
                                   std::string("0 ") + property + " '" + second + "'");
        ASSERT_FALSE(file_text(first).empty());
        EXPECT_EQ(file_text(first), file_text(second));
    }
}

TEST_F(P6Test, ACameraWithAnotherSensorIsRefused) {
    close();
    ASSERT_NO_FATAL_FAILURE(load("tesk_p6_g9"));
    camera->set_register_le(0xFD, 0x20, 1); // the chip of another series
    EXPECT_EQ(api.vzDeviceOpen(0), -650);
    EXPECT_EQ(reg(0x68, 1), 1u); // sensor access stays open, as the camera firmware has it
}

TEST_F(P6Test, OpensWithItsClockAndLimits) {
    EXPECT_EQ(get_int("Header.SensorClock"), 40000000);
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Max"), 419.0f);
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Min"), 2.0f / kClock * 1000.0f);
    EXPECT_EQ(get_int("Window.X.Max"), 2040); // sensor width less the step above revision 299
    EXPECT_EQ(get_int("ColCorrection.Address.Max"), 2047);
    EXPECT_EQ(reg(0x68, 1), 0u); // sensor access closed again
    ASSERT_NO_FATAL_FAILURE(restart("tesk_p6u_g9"));
    EXPECT_EQ(get_int("Header.SensorClock"), 48000000);
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Max"), 349.0f);
    EXPECT_EQ(get_int("Window.X.Max"), 2048 - 24);
}

TEST_F(P6Test, ExposureInWholeRowSteps) {
    const struct {
        float ms;
        uint32_t cycles;
        float programmed;
    } cases[] = {
        {0.1f, 3999, 0.099975f},  // 4000 cycles down to 31 x 129
        {0.002f, 2, 0.00005f},    // shorter than one step
        {1.0f, 39990, 0.99975f},  // 40000 down to 310 x 129
        {10.0f, 399900, 9.9975f}, // 400000 down to 3100 x 129
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        float applied = 0;
        ASSERT_EQ(set_float("ExposureTime", c.ms, &applied), 6);
        EXPECT_EQ(reg(0x120, 3), c.cycles);
        EXPECT_NEAR(applied, c.programmed, c.programmed * 1e-6);
        EXPECT_FLOAT_EQ(get_float("ExposureTime"), applied);
    }
}

// The sensor adds g_reg73 x 0.43 x 129 cycles of its own; the handlers program the rest.
TEST_F(P6Test, TheSensorsOwnShareOfTheExposure) {
    close();
    ASSERT_NO_FATAL_FAILURE(load("tesk_p6q_g8"));
    camera->set_register_le(0xC9, 10, 1);
    ASSERT_NO_FATAL_FAILURE(open());
    const float offset = static_cast<float>(10 * 0.43 * 3.225e-6 * 1000.0);
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Min"), offset + 2.0f / kClock * 1000.0f);
    float applied = 0;
    ASSERT_EQ(set_float("ExposureTime", 1.0f, &applied), 6);
    EXPECT_EQ(reg(0x120, 3), 39345u); // 39445 cycles down to 305 x 129
    EXPECT_FLOAT_EQ(applied, 39345.0f / kClock * 1000.0f + offset);
}

TEST_F(P6Test, ConstantFrameRateKeepsALongerFrameTime) {
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    EXPECT_EQ(reg(0x40, 1), 0xFEu); // free running is the complement of CFR
    EXPECT_EQ(reg(0x46, 1), 1u);
    EXPECT_FALSE(inactive("FrameTime"));
    ASSERT_EQ(set_float("FrameTime", 400.0f), 6);
    EXPECT_EQ(reg(0x47, 3), 16000000u);
    ASSERT_EQ(set_float("ExposureTime", 5.0f), 6);
    EXPECT_EQ(reg(0x47, 3), 16000000u);
    // Free running: the frame follows the read-out.
    ASSERT_EQ(set_bool("Trigger.CFR", 0), 6);
    EXPECT_EQ(reg(0x40, 1), 0xFFu);
    EXPECT_TRUE(inactive("FrameTime"));
    const float fps = get_float("FrameRateMax");
    EXPECT_NEAR(static_cast<double>(reg(0x47, 3)), kClock / fps, 1.0);
    EXPECT_LT(reg(0x47, 3), 16000000u);
}

TEST_F(P6Test, LevelControlHoldsTheReadyDelayAtTheFrame) {
    ASSERT_EQ(set_mode("Trigger.Source", 2), 6);
    EXPECT_EQ(get_text("FrameRate"), "N/A");
    ASSERT_EQ(set_mode("Trigger.LevelControlled", 1), 6);
    // H x R - 1 with 2048 rows of 1032 cycles (two taps), whatever the exposure.
    EXPECT_EQ(reg(0x12F, 3), 2048u * 1032 - 1);
    EXPECT_TRUE(inactive("ExposureTime"));
    EXPECT_TRUE(inactive("Multislope.Mode"));
    EXPECT_TRUE(inactive("Trigger.EnBurstTrigger"));
    ASSERT_EQ(set_mode("Trigger.LevelControlled", 0), 6);
    // Without it: H x R - 3 - E.
    EXPECT_EQ(reg(0x12F, 3), 2048u * 1032 - 3 - reg(0x120, 3));
    EXPECT_FALSE(inactive("ExposureTime"));
}

// In tap mode 0 the knee registers hold the model's offset more than the knee arithmetic; the
// per-mille getters remove it, the setters hand back what they computed with it.
TEST_F(P6Test, KneesCarryTheTapModeOffset) {
    const struct {
        const char* model;
        int32_t width;
        uint32_t cycles1;
        int32_t handed_back;
    } cases[] = {
        {"tesk_p6q_g8", 512, 7740 + 68, 799},
        {"tesk_p6q_g9", 640, 7740 + 69, 799},
        {"tesk_p6q_g8", 1024, 7740, 800}, // 8 taps: no offset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.width));
        ASSERT_NO_FATAL_FAILURE(restart(c.model));
        ASSERT_EQ(set_int("Window.W", c.width), 6);
        ASSERT_EQ(set_mode("Multislope.Mode", 4), 6); // 2 slopes, time 1 at 800 per mille
        EXPECT_EQ(reg(0x120, 3), 38700u);
        EXPECT_EQ(reg(0x126, 3), c.cycles1);
        EXPECT_EQ(get_int("Multislope.Time1"), 800);
        int32_t applied = 0;
        ASSERT_EQ(set_int("Multislope.Time1", 800, &applied), 6);
        EXPECT_EQ(applied, c.handed_back);
        EXPECT_EQ(reg(0x126, 3), c.cycles1);
    }
}

TEST_F(P6Test, TheUsersMultislopeSetSurvivesOtherModes) {
    ASSERT_EQ(set_mode("Multislope.Mode", 4), 6);
    EXPECT_EQ(get_int("Multislope.Value1"), 90);
    EXPECT_FALSE(inactive("Multislope.Value1"));
    EXPECT_TRUE(inactive("Multislope.Value2")); // two slopes
    ASSERT_EQ(set_int("Multislope.NrSlopes", 3), 6);
    EXPECT_FALSE(inactive("Multislope.Value2"));
    ASSERT_EQ(set_int("Multislope.Value1", 120), 6); // above Value2: raises it
    EXPECT_EQ(get_int("Multislope.Value2"), 120);
    int32_t applied = 0;
    EXPECT_EQ(set_int("Multislope.Value2", 100, &applied), 6); // below Value1: kept at it
    EXPECT_EQ(applied, 120);
    ASSERT_EQ(set_mode("Multislope.Mode", 1), 6);
    EXPECT_EQ(reg(0x826, 2), 3u); // the user's set, kept in the camera
    EXPECT_EQ(reg(0x828, 2), 120u);
    EXPECT_EQ(reg(0x82A, 2), 120u);
    EXPECT_EQ(reg(0x805, 1) & 7, 1u);
    EXPECT_EQ(get_int("Multislope.Value1"), 80); // preset 1
    EXPECT_TRUE(inactive("Multislope.Value1"));
    ASSERT_EQ(set_mode("Multislope.Mode", 4), 6);
    EXPECT_EQ(get_int("Multislope.NrSlopes"), 3);
    EXPECT_EQ(get_int("Multislope.Value1"), 120);
    EXPECT_EQ(get_int("Multislope.Value2"), 120);
}

TEST_F(P6Test, WindowStepsAndTaps) {
    int32_t applied = 0;
    ASSERT_EQ(set_int("Window.W", 1024, &applied), 6);
    EXPECT_EQ(reg(0xC8, 1), 1u);                       // 8 taps
    ASSERT_EQ(set_int("Window.W", 1025, &applied), 6); // a spin step up: one step of 8
    EXPECT_EQ(applied, 1032);
    EXPECT_EQ(reg(0xC8, 1), 2u);                       // 4 taps
    ASSERT_EQ(set_int("Window.X", 1500, &applied), 6); // the width gives way
    EXPECT_EQ(reg(0x60, 2), 1496u);
    EXPECT_EQ(reg(0x62, 2), 552u);
    EXPECT_EQ(reg(0xC8, 1), 1u); // narrower: 8 taps again
    ASSERT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(reg(0x60, 2), 0u);
    EXPECT_EQ(reg(0x62, 2), 2048u);
    EXPECT_EQ(reg(0x81, 2), 2048u);
    EXPECT_EQ(reg(0x868, 2), 2048u);
    // Colour heights are whole row pairs; old + 1 moves up by a pair.
    ASSERT_EQ(set_int("Window.H", 1001, &applied), 6);
    EXPECT_EQ(applied, 1000);
    ASSERT_EQ(set_int("Window.H", 1001, &applied), 6);
    EXPECT_EQ(applied, 1002);
    ASSERT_EQ(set_int("Window.Y", 1500, &applied), 6); // the height is cut at the sensor's end
    EXPECT_EQ(reg(0x868, 2), 548u);
}

TEST_F(P6Test, RowDecimationByColourOrMono) {
    const struct {
        const char* model;
        uint32_t register_value;
    } cases[] = {{"tesk_p6q_g8", 4}, {"tesk_p6_g8", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ASSERT_NO_FATAL_FAILURE(restart(c.model));
        ASSERT_EQ(set_int("Window.H", 1000), 6);
        ASSERT_EQ(set_int("Decimation.Y", 3), 6);
        EXPECT_EQ(reg(0x81, 2), 334u);
        EXPECT_EQ(reg(0xA5, 2), c.register_value);
        EXPECT_EQ(get_int("Decimation.Y"), 3);
        EXPECT_EQ(get_int("Window.H"), 1000);
    }
    EXPECT_EQ(reg(0xA3, 2), 2u); // the mono models' copy
}

TEST_F(P6Test, RegionsOnAndOff) {
    EXPECT_EQ(get_int("MROI.Htot"), 456);
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    EXPECT_TRUE(inactive("Window.H"));
    EXPECT_EQ(reg(0x83, 2), 100u);   // sensor region 0 (also ROI.Y)
    EXPECT_EQ(reg(0x95, 2), 256u);   // sensor region 1 height
    EXPECT_EQ(reg(0x81, 2), 456u);   // ROI.H: the sum
    EXPECT_EQ(reg(0x846, 2), 2048u); // the window's height kept
    ASSERT_EQ(set_int("MROI.Index", 1), 6);
    ASSERT_EQ(set_int("MROI.Y", 2047), 6); // the end marker empties regions 1..7
    EXPECT_EQ(reg(0x85A, 2), 0u);
    EXPECT_EQ(reg(0x81, 2), 200u);
    ASSERT_EQ(set_bool("MROI.Enable", 0), 6);
    EXPECT_EQ(reg(0x83, 2), 0u);
    EXPECT_EQ(reg(0x81, 2), 2048u);
    EXPECT_FALSE(inactive("Window.H"));
    // No region left: refused, nothing written.
    ASSERT_EQ(set_int("MROI.Index", 0), 6);
    ASSERT_EQ(set_int("MROI.H", 0), 6);
    traffic();
    int32_t applied = 1;
    EXPECT_EQ(set("MROI.Enable", VZ_BOOL, 1, &applied), -994);
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(writes(traffic()).empty());
}

TEST_F(P6Test, RegionFileReadAndSaved) {
    const std::string path = dir / "regions.txt";
    const struct {
        const char* text;
        uint32_t y[3], h[3];
    } cases[] = {
        {"# regions\r\n10\t20\n30 40\n2047\t1\n50 60\n", {10, 30, 0}, {20, 40, 0}},
        {"0 1\n1 1\n2 1\n3 1\n4 1\n5 1\n6 1\n7 1\n8 1\n", {0, 1, 2}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text(path, c.text);
        ASSERT_EQ(set_text("MROI.FileRead1", path.c_str()), 6);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(reg(0x848 + 2 * i, 2), c.y[i]);
            EXPECT_EQ(reg(0x858 + 2 * i, 2), c.h[i]);
        }
    }
    EXPECT_EQ(reg(0x848 + 14, 2), 7u); // nine entries: the first eight
    write_text(path, "10 20\n30 0\n");
    traffic();
    EXPECT_EQ(set_text("MROI.FileRead1", path.c_str()), -797);
    EXPECT_TRUE(writes(traffic()).empty());
    EXPECT_EQ(set_text("MROI.FileRead1", (dir / "missing.txt").c_str()), -798);

    write_text(path, "100 200\n512 256\n");
    ASSERT_EQ(set_text("MROI.FileRead1", path.c_str()), 6);
    ASSERT_EQ(set_text("MROI.FileSave1", path.c_str()), 0);
    EXPECT_EQ(file_text(path), "# MROI configuration file\n"
                               "# First value is Y, second value the height of this MROI\n"
                               "# The values are TAB delimited\n"
                               "# 8 MROI are allowed (8 lines in this file)\n"
                               "# If Y = 2047 (SensorHeight - 1), all following entries will be "
                               "ignored\n"
                               "# Those lines who start with a # will be handled as comment\n"
                               "#\n"
                               "#Y\tH\n"
                               "100\t200\n"
                               "512\t256\n"
                               "2047\t1\n");
    ASSERT_EQ(set_int("MROI.H", 0), 6); // all cleared
    ASSERT_EQ(set_text("MROI.FileRead1", path.c_str()), 6);
    EXPECT_EQ(reg(0x84A, 2), 512u);
    EXPECT_EQ(reg(0x85A, 2), 256u);
    EXPECT_EQ(reg(0x85C, 2), 0u);
}

TEST_F(P6Test, ColumnCorrectionFile) {
    auto& table = camera->table(0x1A8);
    const std::string path = dir / "columns.txt";
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += std::to_string(i - 50) + "\n";
    std::fill(table.begin(), table.end(), 0x55);
    write_text(path, hundred);
    ASSERT_EQ(set_text("FileRead1", path.c_str()), 6);
    EXPECT_EQ(static_cast<int8_t>(table[0]), -50);
    EXPECT_EQ(static_cast<int8_t>(table[99]), 49);
    EXPECT_EQ(table[100], 0x55); // later columns keep their values

    const struct {
        const char* text;
        StatusCode result;
        int8_t first, second;
    } cases[] = {
        {"128\n", -797, 0, 0},        {"-129\n", -797, 0, 0},     {"1 x\n", -797, 0, 0},
        {"-128 127\n", 6, -128, 127}, {"1\n12#x 99\n7", 6, 1, 7}, // a token with '#' skips the rest
                                                                  // of its line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::fill(table.begin(), table.end(), 0x55);
        write_text(path, c.text);
        traffic();
        EXPECT_EQ(set_text("FileRead1", path.c_str()), c.result);
        if (c.result < 0) {
            EXPECT_TRUE(writes(traffic()).empty());
            EXPECT_EQ(table[0], 0x55);
        } else {
            EXPECT_EQ(static_cast<int8_t>(table[0]), c.first);
            EXPECT_EQ(static_cast<int8_t>(table[1]), c.second);
        }
    }
    EXPECT_EQ(reg(0x07, 1) & 2, 2u); // auto-increment on again

    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i * 7);
    const auto stored = table;
    ASSERT_EQ(set_text("FileSave1", path.c_str()), 0);
    const std::string text = file_text(path);
    EXPECT_EQ(text.rfind("# Col-Correction configuration file\n"
                         "# First value is correction value of the first column.\n"
                         "# Allowed rage of the values: -128 ... 127 (8bit signed).\n"
                         "# Those lines who start with a # will be handled as comment.\n"
                         "#\n0\n7\n14\n",
                         0),
              0u);
    std::fill(table.begin(), table.end(), 0);
    ASSERT_EQ(set_text("FileRead1", path.c_str()), 6);
    EXPECT_EQ(table, stored);
}

TEST_F(P6Test, ColumnCorrectionEntriesAndCommands) {
    camera->table(0x1A8)[5] = 0xFF;
    ASSERT_EQ(set_int("ColCorrection.Address", 5), 0);
    EXPECT_EQ(get_int("ColCorrection.Data"), -1);
    ASSERT_EQ(set_int("ColCorrection.Data", -2), 0);
    EXPECT_EQ(camera->table(0x1A8)[5], 0xFE);

    traffic();
    EXPECT_EQ(command("ColCorrection.Calculate"), 6); // waits the 200 ms on the virtual clock
    EXPECT_EQ(reg(0x1AD, 1), 4u);
    EXPECT_EQ(reg(0x1AC, 1) & 1, 0u);
    // A busy camera ignores the command: nothing is sent, and the client learns it.
    camera->set_register_le(0x1AC, 1, 1);
    traffic();
    EXPECT_EQ(command("ColCorrection.SaveToFlash"), 7);
    EXPECT_FALSE(wrote(0x1AD));
    // A busy bit that never clears ends the wait.
    camera->set_register_le(0x1AC, 0, 1);
    camera->set_busy_delay(0x1AC, kNever);
    EXPECT_EQ(command("ColCorrection.LoadFromFlash"), -1019);
    EXPECT_EQ(reg(0x1AD, 1), 1u);
}

TEST_F(P6Test, AnalogGainOverTwoRegisters) {
    const struct {
        int32_t gain;
        uint32_t f9, e6;
    } cases[] = {{5, 0xF1, 0xFD}, {2, 0xF0, 0xFE}, {7, 0xF1, 0xFF}, {0, 0xF0, 0xFC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        camera->set_register_le(0xF9, 0xF0, 1);
        camera->set_register_le(0xE6, 0xFC, 1);
        ASSERT_EQ(api.vzWrite(0, 0xF9, "\xF0", 1), 0); // the plug-in's cache follows
        ASSERT_EQ(api.vzWrite(0, 0xE6, "\xFC", 1), 0);
        ASSERT_EQ(set_mode("AnalogGain", c.gain), 0);
        EXPECT_EQ(reg(0xF9, 1), c.f9);
        EXPECT_EQ(reg(0xE6, 1), c.e6);
        EXPECT_EQ(get_int("AnalogGain"), c.gain);
    }
}

TEST_F(P6Test, ColourGainsUnderTheHold) {
    const int holds = camera->holds();
    ASSERT_EQ(set_float("Color.FineGainRed", 1.5f), 6);
    EXPECT_EQ(reg(0x166, 2), 12288u); // 1.5 in 3.13
    EXPECT_EQ(camera->holds(), holds + 1);
    EXPECT_FLOAT_EQ(get_float("Color.FineGainRed"), 1.5f);
    ASSERT_NO_FATAL_FAILURE(restart("tesk_p6_g9"));
    EXPECT_EQ(api.vzProperty_ParseName(0, "Color.FineGainRed"), 0u);
}

} // namespace
