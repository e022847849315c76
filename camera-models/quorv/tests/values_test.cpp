// Cooler, pixel format, full well, correction commands, information texts and monitors.
#include "quorv_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace quorv_testing;

// The switch is bit 0 of 0x2000008A. The second call still returns 6 although the bit ends up
// clear, so the status alone does not tell a caller that the cooler is on.
TEST_F(QuorvTest, CoolerSwitchStaysOffWhileTheAdcIsPoweredDown) {
    ASSERT_EQ(set_bool("TEC.Enable", 1), 6);
    EXPECT_EQ(camera->peek16(0x2000008A) & 1, 1);
    // From here the switch must actively clear the bit that the first call set; leaving the word
    // untouched would fail the last check.
    camera->poke32(0x80, 0x100);
    ASSERT_EQ(set_bool("TEC.Enable", 1), 6);
    EXPECT_EQ(camera->peek16(0x2000008A) & 1, 0);
}

TEST_F(QuorvTest, CoolerCodes) {
    // The code inverts the temperature formula used in AveragesOfSixteenSamples: 25 x -0.0013214 +
    // 0.068 = 0.034965, times 4.6 plus 0.75 gives 0.910839, and times 4095 / 1.5 gives 2486.6,
    // rounded to 2487.
    ASSERT_EQ(set_float("TEC.TargetTemp", 25.0f), 6);
    EXPECT_EQ(camera->peek16(0x45000000), 2487);
    camera->poke16(0x45000000, 3400);
    EXPECT_NEAR(get_float("TEC.TargetTemp"), -30.04f, 0.005f);
    // Ramp codes map 2500 to 4095, so 1500 becomes 1500 x 4095 / 2500 = 2457. Reading back
    // truncates: code 1500 is 915.75 and comes out as 915.
    ASSERT_EQ(set_int("TEC.DACPIDRampVolt", 1500), 6);
    EXPECT_EQ(camera->peek16(0x45000002), 2457);
    camera->poke16(0x45000002, 1500);
    EXPECT_EQ(get_int("TEC.DACPIDRampVolt"), 915);
    // The raw value passes through unchanged, while the current derived from it is zero at 1500.
    // Code 1772 in the next test, 272 higher, gives 1000.
    camera->poke16(0x46000000, 1500);
    EXPECT_EQ(get_int("TEC.DCCurrentMonitorVoltRaw"), 1500);
    EXPECT_FLOAT_EQ(get_float("TEC.DCCurrentMonitorRaw"), 0.0f);
    // Prepare replaces both codes poked above, 3400 and 1500, as well as setting the four low
    // switch bits.
    ASSERT_EQ(command("TEC.Prepare"), 6);
    EXPECT_EQ(camera->peek16(0x2000008A) & 0xF, 0xF);
    EXPECT_EQ(camera->peek16(0x45000000), 2260);
    EXPECT_EQ(get_int("TEC.DACPIDRampVolt"), 1500); // level 0
}

TEST_F(QuorvTest, AveragesOfSixteenSamples) {
    camera->poke16(0x46000000, 1772);
    camera->poke16(0x46000002, 2000);
    camera->poke16(0x46000004, 3000);
    ASSERT_EQ(command("TEC.Update"), 6);
    EXPECT_EQ(get_int("TEC.ADCDCCurrentMonitorAvg"), 1772);
    EXPECT_NEAR(get_float("TEC.DCCurrentMonitor"), 1000.0f, 0.01f);
    EXPECT_EQ(get_int("TEC.SensorTempDec"), 2000);
    EXPECT_EQ(get_int("TEC.CurrentTempAvg"), 3000);
    EXPECT_NEAR(get_float("TEC.CurrentTempAvgDegrees"),
                ((3000 * 1.5f / 4095 - 0.75f) / 4.6f + 0.75f - 0.818f) / -0.0013214f, 1e-3);
}

class QuorvMeasureTest : public QuorvTest {
protected:
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("quorv_tec_" + std::to_string(::getpid()));
        // Set before the base fixture starts, so that the measurement file lands in this private
        // folder. The process id in its name keeps test processes running side by side apart.
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        QuorvTest::SetUp();
    }
    void TearDown() override {
        QuorvTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    std::string csv() {
        // Binary mode keeps the \r\n line ends that the tests compare. A missing file yields an
        // empty string, not an error.
        std::ifstream in(folder / "vz" / "quorv_b3u_s8_g7" / "TECMeasures.csv", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path folder;
};

// One second at a period of 200 ms makes 5 samples. The final ramp check expects 1199 because 1200
// is truncated on the way out (1965.6 to code 1965) and again on the way back (1199.6).
TEST_F(QuorvMeasureTest, ARunWritesItsSamplesAndSwitchesTheRamp) {
    ASSERT_EQ(set_int("TEC.MeasureTime", 1), 6);
    ASSERT_EQ(set_int("TEC.SamplePeriod", 200), 6);
    ASSERT_EQ(command("TEC.StartMeasure"), 6);
    const std::string text = csv();
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    // The separator line, the column header and five samples. getline removes only the \n, so each
    // line still ends in \r.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0], "sep=,\r");
    EXPECT_EQ(all[1].rfind("DC_Current_Monitor_mV,DC_Current_Monitor_mA,Temp_Snake_G5,", 0), 0u);
    // The last column is the sample number, counted from 0.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(all[static_cast<size_t>(2 + i)].substr(all[2 + i].rfind(',') + 1),
                  std::to_string(i) + "\r");
    // The ramp went from level 0 to level 1 (1200) at sample 0 of 5.
    EXPECT_EQ(get_int("TEC.DACPIDRampVolt"), 1199);
}

// 1200 s / 5000 ms gives 240 samples, numbered 0 to 239. The bound of 4800 ms a sample leaves 200
// ms of slack below the nominal period.
TEST_F(QuorvMeasureTest, ALongRunPausesOnTheVirtualClock) {
    ASSERT_EQ(set_int("TEC.MeasureTime", 1200), 6);
    ASSERT_EQ(set_int("TEC.SamplePeriod", 5000), 6);
    const uint64_t start = platform::clock::now_ms();
    ASSERT_EQ(command("TEC.StartMeasure"), 6);
    EXPECT_GE(platform::clock::now_ms() - start, 240u * 4800u);
    const std::string text = csv();
    EXPECT_NE(text.find(",239\r\n"), std::string::npos);
}

TEST_F(QuorvMeasureTest, FailedSamplesKeepTheirRowsAndGiveTheFirstError) {
    ASSERT_EQ(set_int("TEC.MeasureTime", 1), 6);
    // Every read of this one channel fails, yet the run must go on to its later rows and report
    // the error only at the end.
    camera->set_answer(0x46000004, 0x15);
    EXPECT_EQ(command("TEC.StartMeasure"), -1023);
    EXPECT_NE(csv().find(",4\r\n"), std::string::npos);
}

TEST_F(QuorvMeasureTest, AFolderThatCannotBeMadeGives798) {
    // A plain file now occupies the path, so no directory can be created below it. TearDown's
    // remove_all deletes a file just as well.
    std::ofstream(folder.string()) << "a file where the folder would be";
    ASSERT_EQ(set_int("TEC.MeasureTime", 1), 6);
    EXPECT_EQ(command("TEC.StartMeasure"), -798);
}

TEST_F(QuorvTest, Mono16NeedsABinning) {
    int32_t applied = 0;
    // Without a binning the request is not an error: the status is 6 and only the applied value,
    // 0, shows that another format was chosen.
    ASSERT_EQ(set_mode("DataResolution", 6, &applied), 6);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(camera->peek32(0x440), 0u);
    EXPECT_EQ(camera->peek32(0x444), 2u);
    ASSERT_EQ(set_int("Binning.X", 1), 6);
    ASSERT_EQ(set_mode("DataResolution", 6), 6);
    EXPECT_EQ(camera->peek32(0x440), 6u);
    EXPECT_EQ(camera->peek32(0x444), 1u);
    // The interface delay counts 16 bits a pixel now.
    ASSERT_EQ(set_mode("DataResolution", 2), 6);
    EXPECT_EQ(camera->peek32(0x444), 2u);
}

TEST_F(QuorvTest, TapModeReappliesTheWidth) {
    sent();
    ASSERT_EQ(set_mode("TapMode", 8), 6);
    const Writes w = sent();
    EXPECT_EQ(camera->peek(0x2000007B, 1)[0], 8);
    // The log is searched because the register would read 640 whether or not the width was written
    // again.
    EXPECT_LT(index_of(w, 0x284, 640), w.size());
}

TEST_F(QuorvTest, CorrectionCommandsWaitForTheCamera) {
    ASSERT_EQ(command("Correction.Calculate"), 6);
    EXPECT_EQ(camera->commands().back(), 184u);
    ASSERT_EQ(command("Correction.SaveToFlash"), 0);
    EXPECT_EQ(camera->commands().back(), 178u);
    ASSERT_EQ(command("Correction.LoadFromFlash"), 0);
    EXPECT_EQ(camera->commands().back(), 179u);
    ASSERT_EQ(command("Correction.SetGreyRef"), 0);
    EXPECT_EQ(camera->peek32(0x20000008) & (1u << 15), 1u << 15);
    ASSERT_EQ(command("Correction.SetBlackRef"), 0);
    EXPECT_EQ(camera->peek32(0x540) & 3, 1u);
    // The camera now never becomes ready again, so the wait has to give up with a status.
    camera->set_reboot_ms(simulators::mcam::kNever);
    EXPECT_EQ(command("Correction.Calculate"), -1019);
}

TEST_F(QuorvTest, InformationTexts) {
    StatusCode s = 0;
    EXPECT_EQ(get_text("Info.uC", &s), "Rev: 2.1 build: 17");
    EXPECT_EQ(get_text("Info.FPGASensor", &s), "Rev: 1.3 build: 7");
    EXPECT_EQ(get_text("Info.Interface"), "CameraLink Base");
    EXPECT_EQ(get_text("Info.Baudrate"), "9600");
    EXPECT_EQ(get_int("Info.Typecode", &s), 7081);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(get_int("Info.Serial"), 70001);
    EXPECT_EQ(get_text("CameraName"), "Quorv-B3U-S8-g7");
}

TEST_F(QuorvTest, MonitorsAndLimitPairs) {
    camera->poke32(0x40000000, float_bits(41.5f));
    EXPECT_FLOAT_EQ(get_float("Temperature.Sensor"), 41.5f);
    // The limits are checked against the values held in the camera, so both are put in place
    // before the setters run.
    camera->poke32(0x40000004, float_bits(55.0f));
    camera->poke32(0x40000008, float_bits(70.0f));
    EXPECT_EQ(set_float("Temperature.SensorLowLimit", 71.0f), -994); // above the high limit
    EXPECT_EQ(set_float("Temperature.SensorLowLimit", 49.0f), -994); // below 50
    EXPECT_EQ(set_float("Temperature.SensorLowLimit", 60.0f), 6);
    EXPECT_EQ(set_float("Temperature.SensorHighLimit", 86.0f), -994);
    camera->poke16(0x43000002, 1234);
    EXPECT_EQ(get_int("ADCMess.VDD_18"), 0); // the first of the three
    camera->poke16(0x43000000, 99);
    EXPECT_EQ(get_int("ADCMess.VDD_18"), 99);
    EXPECT_EQ(get_int("PowerDown.Enable"), 0);
    EXPECT_EQ(set_bool("PowerDown.Enable", 1), 6);
}

} // namespace
