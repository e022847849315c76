// The Brenn-G6 model (Brenn-G6-g10) on its simulated camera: exposure in rows with the frame
// counter and ROI.HM1 following, the longest frame of the 26-bit counter, the column steps by tap
// mode, ordered regions, the row offsets behind the firmware gate, the test-image upload and
// commands, the register update, the black-level difference and the texts. The camera: 1280 x
// 1024, a 50 MHz pixel clock (40 MHz exposure clock), line pause 32 (rows of 4 us), 8 taps,
// microcontroller 3.2.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using model_testing::at;
using model_testing::le;
using model_testing::W;
using model_testing::writes;
using simulators::ecam_models::kNever;

constexpr double kClock = 40000000.0;
constexpr uint16_t kExposure = 0x09, kFrame = 0x0C, kHm1 = 0x24, kX0 = 0x10, kX1 = 0x14;
constexpr uint16_t kY1 = 0x16;

namespace fs = std::filesystem;

// An 8-bit (or `bits`) BMP of w x h pixels, file row r holding 10 r + x.
std::string bitmap(int w, int h, int bits = 8) {
    const int bpp = bits / 8, stride = (w * bpp + 3) / 4 * 4;
    const uint32_t image = static_cast<uint32_t>(stride * h);
    std::string out(54, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    out[26] = 1;
    out[28] = static_cast<char>(bits);
    put32(34, image);
    for (int r = 0; r < h; ++r) {
        std::string row(static_cast<size_t>(stride), '\0');
        for (int x = 0; x < w * bpp; ++x)
            row[static_cast<size_t>(x)] = static_cast<char>(10 * r + x);
        out += row;
    }
    return out;
}

class BrennTest : public model_testing::ModelPluginTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
    void start(const std::function<void()>& prepare = {}) {
        if (camera)
            TearDown();
        ASSERT_NO_FATAL_FAILURE(load("brenn_g6_g10"));
        if (prepare)
            prepare();
        ASSERT_NO_FATAL_FAILURE(open());
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const fs::path p = fs::temp_directory_path() / ("brenn_test_" + name);
        std::ofstream(p, std::ios::binary) << bytes;
        files.push_back(p);
        return p.string();
    }
    void TearDown() override {
        for (const auto& f : files)
            fs::remove(f);
        files.clear();
        ModelPluginTest::TearDown();
    }
    std::vector<fs::path> files;
};

// The read-out of `rows` rows without interleave: one row more and 18 cycles.
double readout_ms(int rows) {
    return ((rows + 1) * 160.0 + 18.0) / kClock * 1000.0;
}

uint32_t frame_cycles(double ms) {
    return static_cast<uint32_t>(ms * kClock / 1000.0 + 0.5);
}

TEST(BrennThroughCamtest, PrintsItsNames) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "brenn_g6_g10", "Brenn-G6-g10",
                                        "D_brenn_g6_g10", "brenn_g6_g10_wdr.xrc");
}

// ---- Timing in rows

TEST_F(BrennTest, ExposureInRowsWithTheFrameAndRowCountFollowing) {
    EXPECT_FLOAT_EQ(get_float("ExposureTime"), 5.0f);
    float applied = 0;
    ASSERT_EQ(set_float("ExposureTime", 10.0f, &applied), 6);
    EXPECT_EQ(reg(kExposure, 3), 2500u); // 10 ms of 4 us rows
    EXPECT_FLOAT_EQ(applied, 10.0f);
    EXPECT_EQ(reg(kFrame, 4), frame_cycles(10.0 + readout_ms(1024)));
    EXPECT_EQ(reg(kHm1, 3), 1023u);
    // A row step of 2 reads half the rows.
    ASSERT_EQ(set_int("Decimation.Y", 2), 6);
    EXPECT_EQ(reg(kHm1, 3), 511u);
    EXPECT_EQ(reg(kFrame, 4), frame_cycles(10.0 + readout_ms(512)));
}

TEST_F(BrennTest, LongestFrameOfTheFrameCounter) {
    EXPECT_FLOAT_EQ(get_float("FrameTime.Max"), 1677.0f); // 67108863 cycles at 40 MHz
    // An 800 MHz exposure clock: the longest frame (83 ms) is shorter than the longest exposure.
    ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(0x1010, 1000000000, 4); }));
    EXPECT_FLOAT_EQ(get_float("FrameTime.Max"), 83.0f);
    const double ro = (1025 * 160.0 + 18.0) / 800e6 * 1000.0;
    // With constant frame rate an exposure past the longest frame is cut to it less the read-out.
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    ASSERT_EQ(set_float("FrameTime", 83.0f), 6);
    float applied = 0;
    ASSERT_EQ(set_float("ExposureTime", 90.0f, &applied), 6);
    EXPECT_NEAR(applied, 83.0 - ro, 1e-3);
    EXPECT_EQ(reg(kFrame, 4), static_cast<uint32_t>(83.0 * 800e6 / 1000.0 + 0.5));
    // A frame time below exposure and read-out becomes that least time.
    ASSERT_EQ(set_float("ExposureTime", 10.0f), 6);
    ASSERT_EQ(set_float("FrameTime", 1.0f, &applied), 6);
    EXPECT_NEAR(applied, 10.0 + ro, 1e-3);
}

TEST_F(BrennTest, InterleavedRowCountFromTheFrameCounter) {
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    ASSERT_EQ(set_float("FrameTime", 20.0f), 6);
    EXPECT_EQ(reg(kHm1, 3), frame_cycles(20.0) / 160 - 1);
}

TEST_F(BrennTest, LinePauseInFours) {
    int32_t applied = 0;
    ASSERT_EQ(set_int("LinePause", 33, &applied), 6);
    EXPECT_EQ(applied, 36);
    ASSERT_EQ(set_int("LinePause", 50, &applied), 6);
    EXPECT_EQ(applied, 48);
    EXPECT_EQ(reg(0x19, 1), 48u);
}

TEST_F(BrennTest, FrameRateTextAndTrigger) {
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    ASSERT_EQ(set_float("FrameTime", 81.0044f), 6);
    StatusCode s = 0;
    EXPECT_EQ(get_text("FrameRate", &s), "12.34");
    EXPECT_EQ(s, 7);
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_EQ(get_text("FrameRate", &s), "N/A");
    EXPECT_EQ(s, 7);
    // Free running again ends the exposure by pulse width.
    ASSERT_EQ(set_mode("Trigger.LevelControlled", 1), 6);
    EXPECT_EQ(reg(0x07, 1) & 0x20, 0x20u);
    ASSERT_EQ(set_mode("Trigger.Source", 0), 6);
    EXPECT_EQ(reg(0x07, 1) & 0x20, 0u);
}

// ---- Window

TEST_F(BrennTest, ColumnStepsByTapMode) {
    int32_t applied = 0;
    // (1275, above Window.X's maximum 1272, is refused by the property's range first.)
    ASSERT_EQ(set_int("Window.X", 1271, &applied), 6);
    EXPECT_EQ(applied, 1264);
    EXPECT_EQ(reg(kX0, 2), 1264u);
    EXPECT_EQ(reg(kX1, 2), 1279u);
    ASSERT_EQ(set_int("Window.X", 0), 6);
    ASSERT_EQ(set_mode("CameraLinkMode", 1), 6); // 10 taps: steps of 40
    ASSERT_EQ(set_int("Window.W", 100, &applied), 6);
    EXPECT_EQ(applied, 80);
    EXPECT_EQ(reg(kX1, 2), 79u);
    ASSERT_EQ(set_int("Window.W", 81, &applied), 6);
    EXPECT_EQ(applied, 120);
    ASSERT_EQ(set_int("Window.W", 8, &applied), 6);
    EXPECT_EQ(applied, 40); // at least one step
    // The mode switch snaps the window to the new step.
    ASSERT_EQ(set_mode("CameraLinkMode", 0), 6);
    ASSERT_EQ(set_int("Window.X", 17, &applied), 6);
    EXPECT_EQ(applied, 16);
    ASSERT_EQ(set_mode("CameraLinkMode", 1), 6);
    EXPECT_EQ(reg(kX0, 2), 0u);
}

TEST_F(BrennTest, RowSettersRewriteTheRowCount) {
    ASSERT_EQ(set_int("Window.H", 500), 6);
    EXPECT_EQ(reg(kY1, 2), 499u);
    EXPECT_EQ(reg(kHm1, 3), 499u);
    EXPECT_EQ(set_int("Window.Y", 600), 6); // limited at the last line
    EXPECT_EQ(reg(kY1, 2), 1023u);
    EXPECT_EQ(reg(kHm1, 3), 423u);
    EXPECT_EQ(set_int("Window.Y", 100), 0);
    ASSERT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(reg(kHm1, 3), 1023u);
}

TEST_F(BrennTest, RegionsStayInOrder) {
    ASSERT_EQ(set_mode("MROI.Index", 0), 6);
    ASSERT_EQ(set_int("MROI.Y", 10), 6);
    ASSERT_EQ(set_int("MROI.H", 100), 6);
    EXPECT_EQ(reg(0xC0, 2), 10u);
    EXPECT_EQ(reg(0xE0, 2), 109u);
    ASSERT_EQ(set_mode("MROI.Index", 1), 6);
    int32_t applied = 0;
    ASSERT_EQ(set_int("MROI.Y", 50, &applied), 6); // inside region 0: after its end
    EXPECT_EQ(applied, 110);
    EXPECT_EQ(reg(0xC2, 2), 110u);
    // A height reaching past the sensor is cut.
    ASSERT_EQ(set_int("MROI.H", 1024, &applied), 6);
    EXPECT_EQ(applied, 1024 - 110);
    ASSERT_EQ(set_int("MROI.H", 100, &applied), 6);
    EXPECT_EQ(reg(0xE2, 2), 209u);
    // The last line ends this region and every one after it.
    ASSERT_EQ(set_mode("MROI.Index", 2), 6);
    ASSERT_EQ(set_int("MROI.Y", 1023), 6);
    for (int i = 2; i < 16; ++i) {
        EXPECT_EQ(reg(static_cast<uint16_t>(0xC0 + 2 * i), 2), 1023u) << i;
        EXPECT_EQ(reg(static_cast<uint16_t>(0xE0 + 2 * i), 2), 1023u) << i;
    }
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    EXPECT_TRUE(inactive("Decimation.Y"));
    EXPECT_EQ(reg(kHm1, 3), 199u);
}

// ---- Firmware gate, commands, upload, texts

TEST_F(BrennTest, RowOffsetsBehindTheFirmwareGate) {
    EXPECT_EQ(get_int("ExpRowLineOffset"), 10);
    ASSERT_EQ(set_int("BackupExpRowAreaOffset", 300), 0);
    EXPECT_EQ(reg(0x300D, 2), 300u);
    ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(0x1001, 0x31, 1); }));
    for (const char* p :
         {"ExpRowLineOffset", "ExpRowLineOffset1", "ExpRowAreaOffset", "BackupExpRowLineOffset",
          "BackupExpRowLineOffset1", "BackupExpRowAreaOffset"}) {
        StatusCode s = 0;
        get_int(p, &s);
        EXPECT_EQ(s, -1000) << p;
        EXPECT_EQ(set_int(p, 5), -1000) << p;
    }
}

TEST_F(BrennTest, CommandsTheCameraClears) {
    ASSERT_EQ(command("RegisterUpdate.Update"), 0);
    EXPECT_EQ(writes(traffic()).back(), W(0x29, {1}));
    ASSERT_EQ(command("TestImage.SaveToFlash"), 0);
    EXPECT_EQ(at(writes(traffic()), 0x90).front(), W(0x90, {2}));
    ASSERT_EQ(command("Sensor.Calibration"), 0);
    EXPECT_EQ(reg(0x34, 1) & 3, 2u);
    camera->set_busy_delay(0x29, kNever);
    EXPECT_EQ(command("RegisterUpdate.Update"), -1019);
    camera->set_busy_delay(0x90, kNever);
    EXPECT_EQ(command("TestImage.CaptureImage"), -1019);
}

TEST_F(BrennTest, TestImageUploadRowsBottomUpWithinTheMemoryRow) {
    ASSERT_EQ(set_int("TestImage.OffsetX", 1023), 0);
    ASSERT_EQ(set_int("TestImage.OffsetY", 1), 0);
    ASSERT_EQ(set_text("FileRead2", file("a.bmp", bitmap(3, 2)).c_str()), 0);
    const auto& mem = camera->table(0x8B);
    EXPECT_EQ(mem[2048 + 1023], 10); // image row 0: the file's last row
    EXPECT_EQ(mem[2 * 2048 + 1025], 2);
    EXPECT_EQ(reg(0x90, 1), 0u);
    EXPECT_EQ(reg(0x8F, 1) & 0x08, 0u); // test image off
    // Past the memory row nothing is written: 1025 of 1030 columns fit beside column 1023.
    traffic();
    ASSERT_EQ(set_text("FileRead2", file("b.bmp", bitmap(1030, 1)).c_str()), 0);
    EXPECT_EQ(at(writes(traffic()), 0x8B).size(), 1025u);
    // Only 8-bit bitmaps.
    EXPECT_EQ(set_text("FileRead2", file("c.bmp", bitmap(3, 2, 24)).c_str()), -798);
    EXPECT_EQ(set_text("FileRead2", "/nonexistent.bmp"), -798);
}

TEST_F(BrennTest, BlackLevelDifferenceAndTexts) {
    EXPECT_EQ(get_int("Voltages.BlackLevelOffset"), 300);
    ASSERT_EQ(set_int("Voltages.BlackLevelOffset", 100), 0);
    EXPECT_EQ(reg(0x44, 2), 1300u);
    StatusCode s = 0;
    EXPECT_EQ(get_text("Info.Interface", &s), "CameraLink Full");
    EXPECT_EQ(s, 7);
    EXPECT_EQ(get_text("Info.FPGASensor", &s), "Rev: 2.5 build: 11");
    EXPECT_EQ(s, 7);
    EXPECT_EQ(get_text("Info.uC", &s), "Rev: 3.2 build: 9");
    EXPECT_EQ(get_text("LUT.FileRead1"), "");
    EXPECT_EQ(command("Temperature.Update"), 6);
}

TEST_F(BrennTest, CorrectionStepsOnTheModelsRegister) {
    camera->set_register_le(0x93, 300, 2); // Average.Value within the black window
    ASSERT_EQ(command("Correction.ValidationBlack"), 6);
    ASSERT_EQ(command("Correction.SetBlackRef"), 6);
    EXPECT_EQ(at(writes(traffic()), 0x92).front(), W(0x92, {1}));
}

} // namespace
