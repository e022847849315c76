// The Tesk-N7X plug-ins on their simulated cameras: names, Curvix with three values and its
// refused modes, the skim and its interlock with Curvix value 1, the grade's interleave cycles,
// the window in steps of 8, regions with marker 2047, the AB encoder, the clock phase and its
// backup, the maximum data rate, the correction mode and save, the frame-rate text and the
// register dump.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using model_testing::at;
using model_testing::Bytes;
using model_testing::le;
using model_testing::writes;
using simulators::ecam_models::kNever;

// The simulated camera: 1024 x 1024, exposure clock 40 MHz, Vsh 1800, the user Curvix preset
// 12, 10, 8 (times 500, 900), 0xCC in the clock phase byte.
constexpr float kClock = 40000000.0f;

float ms(int32_t cycles) {
    return static_cast<float>(cycles) / kClock * 1000.0f;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class N7xTest : public model_testing::ModelPluginTest {
protected:
    void start(const char* model = "tesk_n7x_g8") {
        ASSERT_NO_FATAL_FAILURE(load(model));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
    // A register written through the plug-in (and its cache).
    void put(uint16_t address, uint32_t value, int n) {
        ASSERT_EQ(api.vzWrite(0, address, le(value, n).data(), n), 0);
    }
};

TEST(N7xModelsThroughCamtest, EachPrintsItsNamesAndTheDump) {
    // Both models show the Tesk-N7X-g8 dialog.
    model_testing::expect_camtest_names(VZ_CAMTEST, "tesk_n7x_g8", "Tesk-N7X-g8", "D_tesk_n7x_g8",
                                        "tesk_n7x_g8_wdr.xrc");
    model_testing::expect_camtest_names(VZ_CAMTEST, "tesk_n7x_g5", "Tesk-N7X-g5", "D_tesk_n7x_g8",
                                        "tesk_n7x_g8_wdr.xrc");
    platform::testing::TempDir dir;
    const std::string dump = dir / "defaults dump.c";
    model_testing::run_camtest(VZ_CAMTEST, "tesk_n7x_g8", "0 FPGADump '" + dump + "'");
    EXPECT_EQ(file_bytes(dump), file_bytes(VZ_N7X_DUMP));
}

TEST_F(N7xTest, OpensWithItsLimits) {
    EXPECT_EQ(get_int("Window.W.Min"), 16);
    EXPECT_EQ(get_int("Window.X.Max"), 1008);
    EXPECT_EQ(get_int("Crosshairs.X.Max"), 1016);
    EXPECT_EQ(get_int("Crosshairs.Y.Max"), 1023);
    EXPECT_EQ(get_int("LUT.W.Max"), 1024);
    EXPECT_EQ(get_text("Info.FPGAAdc"), "Rev: 2.1 build: 9");
    EXPECT_EQ(get_text("Info.FPGASensor"), "Rev: 4.2 build: 7");
    EXPECT_EQ(api.vzProperty_ParseName(0, "Curvix.Mode.Max"), 0u); // no bounds of its own
}

TEST_F(N7xTest, CurvixValuesOverTwelveBitBarriers) {
    ASSERT_EQ(set_mode("Curvix.Mode", 4), 6);
    EXPECT_EQ(get_int("Curvix.Value1"), 12);
    EXPECT_EQ(get_int("Curvix.Value3"), 8);
    EXPECT_EQ(reg(0x39, 1) & 1, 1u); // Curvix on
    // Value 1 rounds; values 2 and 3 follow it down and truncate.
    EXPECT_EQ(set_int("Curvix.Value1", 1), 6);
    EXPECT_EQ(reg(0x50, 2), 137u);
    EXPECT_EQ(reg(0x52, 2), 136u);
    EXPECT_EQ(reg(0x54, 2), 136u);
    EXPECT_EQ(get_int("Curvix.Value1"), 1);
    EXPECT_EQ(get_int("Curvix.Value2"), 1);
    int32_t applied = 0;
    EXPECT_EQ(set_int("Curvix.Value2", 5, &applied), 6); // never above value 1
    EXPECT_EQ(applied, 1);
    // Leaving User_defined keeps the values in camera memory; Off switches Curvix off.
    ASSERT_EQ(set_mode("Curvix.Mode", 0), 6);
    EXPECT_EQ(reg(0x826, 2), 1u);
    EXPECT_EQ(reg(0x39, 1) & 1, 0u);
    EXPECT_EQ(reg(0x50, 2), 0u);
}

TEST_F(N7xTest, CurvixModesAboveFourAreRefusedBeforeAnyWrite) {
    traffic();
    for (int32_t mode : {5, 7, -1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(set_mode("Curvix.Mode", mode), -994);
    }
    EXPECT_TRUE(writes(traffic()).empty());
}

TEST_F(N7xTest, SkimKeepsTheSensorVoltageAside) {
    EXPECT_EQ(set_int("Skim", 8), 6);
    EXPECT_EQ(reg(0x56, 2), 2047u);
    EXPECT_EQ(reg(0x46, 2), 2047u);
    EXPECT_EQ(reg(0x842, 2), 1800u);
    EXPECT_EQ(reg(0x31, 3), 2048u);
    EXPECT_EQ(reg(0x3A, 1) & 0x12, 0x02u); // enabled, ResetOverTI off
    EXPECT_EQ(get_int("Skim"), 8);
    EXPECT_EQ(set_int("Skim", 0), 6);
    EXPECT_EQ(reg(0x46, 2), 1800u);
    EXPECT_EQ(reg(0x31, 3), 16u);
    EXPECT_EQ(reg(0x3A, 1) & 0x12, 0x10u);
    EXPECT_EQ(get_int("Skim"), 0);
}

// With a Curvix mode on the skim barrier stays above value 1 + 2; at 23 there is no room.
TEST_F(N7xTest, SkimMakesRoomForCurvixValue1) {
    const struct {
        int32_t value1, skim;
        uint32_t vsh;
    } cases[] = {{20, 1, 3003}, {21, 0, 1800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value1);
        ASSERT_EQ(set_mode("Curvix.Mode", 4), 6);
        ASSERT_EQ(set_int("Curvix.Value1", c.value1), 0);
        int32_t applied = -1;
        EXPECT_EQ(set_int("Skim", 8, &applied), 6);
        EXPECT_EQ(applied, c.skim);
        EXPECT_EQ(get_int("Skim"), c.skim);
        EXPECT_EQ(reg(0x46, 2), c.vsh);
        ASSERT_EQ(set_int("Skim", 0), 6);
    }
}

TEST_F(N7xTest, InterleaveCyclesOfTheGrade) {
    TearDown();
    ASSERT_NO_FATAL_FAILURE(start("tesk_n7x_g5"));
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    EXPECT_TRUE(inactive("Skim"));
    const struct {
        int32_t exposure;
        uint32_t clear, transfer;
    } cases[] = {{8000, 8000, 7990}, {7999, 7999, 7999}, {20000, 8000, 7990}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposure);
        ASSERT_EQ(set_float("ExposureTime", ms(c.exposure)), 6);
        EXPECT_EQ(reg(0x20, 3), static_cast<uint32_t>(c.exposure));
        EXPECT_EQ(reg(0x2D, 3), c.clear);
        EXPECT_EQ(reg(0x29, 3), c.transfer);
        EXPECT_EQ(reg(0x31, 3), 1500u);
    }
}

TEST_F(N7xTest, WindowInStepsOfEight) {
    const struct {
        int32_t current, requested, applied;
    } cases[] = {{1000, 1001, 1008}, {1000, 1020, 1016}, {1008, 1009, 1016}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        ASSERT_EQ(set_int("Window.W", c.current), 6);
        int32_t applied = 0;
        EXPECT_EQ(set_int("Window.W", c.requested, &applied), 6);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(reg(0x62, 2), static_cast<uint32_t>(c.applied));
    }
    // A position past the right edge cuts the width to a whole step.
    ASSERT_EQ(set_int("Window.W", 1000), 6);
    EXPECT_EQ(set_int("Window.X", 100), 6);
    EXPECT_EQ(reg(0x60, 2), 96u);
    EXPECT_EQ(reg(0x62, 2), 928u);
    // No even rule on the decimation.
    EXPECT_EQ(set_int("Decimation.Y", 4), 6);
    EXPECT_EQ(reg(0x68, 1), 4u);
}

TEST_F(N7xTest, RegionsEndAtMarker2047WithoutFillingTheRest) {
    ASSERT_EQ(set_int("MROI.Index", 1), 6);
    ASSERT_EQ(set_int("MROI.Y", 101), 6); // no even rule
    ASSERT_EQ(set_int("MROI.H", 51), 6);
    ASSERT_EQ(set_int("MROI.Index", 0), 6);
    EXPECT_EQ(set_int("MROI.Y", 1023), 6);
    const auto& table = camera->table(0x70);
    const int expected[] = {2047, 2047, 101, 51};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table[2 * i] | table[2 * i + 1] << 8, expected[i]) << i;
    EXPECT_EQ(get_int("MROI.Y"), 1023);
    EXPECT_EQ(get_int("MROI.H"), 1);
}

TEST_F(N7xTest, EncoderPositionIs24BitTwosComplement) {
    const struct {
        uint32_t raw;
        int32_t position;
    } cases[] = {{0x800000, -8388608}, {0x7FFFFF, 8388607}, {0xFFFFFF, -1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        put(0x96, c.raw, 3);
        EXPECT_EQ(get_int("Trigger.ABEncoderPosition"), c.position);
    }
    EXPECT_EQ(set_int("Trigger.ABEncoderPosition", -2), 0);
    EXPECT_EQ(reg(0x96, 3), 0xFFFFFEu);
    EXPECT_EQ(command("Trigger.ABEncoderPositionUpdate"), 6);
}

TEST_F(N7xTest, ClockPhaseAndItsBackupAreIndependentSignedBytes) {
    EXPECT_EQ(get_int("ClkPhaseAdj"), -52);
    traffic();
    EXPECT_EQ(set_int("ClkPhaseAdj", -52), 0);
    EXPECT_EQ(reg(0x108, 1), 0xCCu);
    EXPECT_EQ(set_int("ClkPhaseAdj", 100), 0);
    EXPECT_EQ(reg(0x108, 1), 100u);
    EXPECT_TRUE(at(traffic(), 0x300F).empty());
    EXPECT_EQ(set_int("BackupClkPhaseAdj", -102), 0);
    EXPECT_EQ(reg(0x300F, 1), 0x9Au);
    EXPECT_EQ(get_int("BackupClkPhaseAdj"), -102);
    EXPECT_EQ(reg(0x108, 1), 100u);
}

TEST_F(N7xTest, MaximumDataRateIsAFloatInMillionths) {
    EXPECT_EQ(get_float("MaxDataRateInterface"), 100.0f);
    EXPECT_EQ(set_float("MaxDataRateInterface", 250.0f), 6);
    EXPECT_EQ(camera->applied(0x848, 4), (Bytes{0x28, 0x6B, 0x6E, 0x4D}));
    EXPECT_EQ(set_float("MaxDataRateInterface", 100.0f), 6);
    EXPECT_EQ(camera->applied(0x848, 4), (Bytes{0x20, 0xBC, 0xBE, 0x4C}));
}

TEST_F(N7xTest, FrameRateTextFromTheFrameCyclesAsTheyStand) {
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    put(0xA8, 400000, 3);
    EXPECT_EQ(get_text("FrameRate"), "100.00");
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_EQ(get_text("FrameRate"), "N/A");
    EXPECT_EQ(reg(0xA7, 1), 0u); // a trigger ends the constant frame rate
}

TEST_F(N7xTest, CorrectionStepsModeAndSave) {
    // 170 is a black reference on these models (not on the Tesk-K5 ones).
    camera->set_register_le(0x112, 170, 2);
    ASSERT_EQ(command("Correction.ValidationBlack"), 6);
    ASSERT_EQ(command("Correction.SetBlackRef"), 6);
    ASSERT_EQ(command("Correction.Calculate"), 6);
    ASSERT_FALSE(inactive("Correction.SaveToFlash"));
    EXPECT_EQ(command("Correction.SaveToFlash"), 6);
    EXPECT_EQ(reg(0x3013, 2), 0x1234u); // the copy of 0x11E
    EXPECT_EQ(reg(0x111, 1) & 7, 0u);
    // A save that never ends.
    camera->set_busy_delay(0x111, kNever);
    const uint64_t before = clock.now();
    EXPECT_EQ(command("Correction.SaveToFlash"), -1019);
    EXPECT_GE(clock.now() - before, 30000u);
    // The mode lengthens the read-out.
    const uint32_t frame = reg(0xA8, 3);
    EXPECT_EQ(set_mode("Correction.Mode", 1), 6);
    EXPECT_EQ(reg(0x110, 1), 1u);
    EXPECT_GT(reg(0xA8, 3), frame);
}

TEST_F(N7xTest, DumpOfTheFactoryDefaults) {
    platform::testing::TempDir dir;
    const std::string dump = dir / "dump.c";
    ASSERT_EQ(set_text("FPGADump", dump.c_str()), 0);
    const std::string text = file_bytes(dump);
    EXPECT_NE(text.find("{\n/* 0: */\t0,\t25\t//stop: 24\n"), std::string::npos);
    EXPECT_NE(text.find("/* 19: */\t368,\t7\t//stop: 374\n};\n"), std::string::npos);
    int ranges = 0, bytes = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        ranges += line.find("//stop: ") != std::string::npos;
        bytes += line.find(" // addr: 0x") != std::string::npos;
    }
    EXPECT_EQ(ranges, 20);
    EXPECT_EQ(bytes, 228);
    EXPECT_NE(text.find("/* 227: */\t0x00, // addr: 0x0176 (374), \n\n};\n\n\n\n"),
              std::string::npos);
    // A file that cannot be made.
    const std::string nowhere = dir / "no such folder/dump.c";
    EXPECT_EQ(set_text("FPGADump", nowhere.c_str()), -798);
    // A camera that stops answering: no part of a dump under the name.
    const std::string lost = dir / "lost.c";
    camera->set_reboot_ms(kNever);
    put(0x800, 255, 1);
    EXPECT_LT(set_text("FPGADump", lost.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(lost));
}

} // namespace
