// The Lumovo model (Norrel-N7X-R6-g3) on its simulated camera: the open's clocks and read-out
// values, the window setters with the pipeline stopped around them and its window kept in step,
// the frame time and rate, the LUT and correction steps, the resets; and the pipeline: the enable
// handshake, configuration files, bitmap uploads, capture, slots, the test image and the dump.
// The camera: 1024 x 1024, a 40 MHz pixel clock on two taps, the pipeline on, structure 7.
#include "lumovo/config_file.h"
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using model_testing::at;
using model_testing::le;
using model_testing::R;
using model_testing::W;
using model_testing::writes;
using simulators::ecam_models::kNever;

// The tests load the Lumovo plug-in against a simulated camera, set properties by name and judge
// the outcome by the returned status, the value handed back, the register contents and the
// transfers the camera recorded. traffic() hands over the transfers since its previous call, so a
// test often calls it once to drop those of its preparation before the step it measures. The
// fixture opens the camera with its power-on registers; a test that needs others calls start()
// again with a function that changes them between load and open. Settings, input files and dumps
// go through a scratch folder that exists before the plug-in is loaded.
constexpr uint16_t kEnable = 0x2380, kImageCommand = 0x2300, kFlash = 0x23FF;
constexpr uint16_t kImageData = 0x2301, kImageAddress = 0x2302, kLutData = 0x2311;
constexpr uint16_t kAutoInc = 0x05, kLmRoi = 0x2332;

namespace fs = std::filesystem;

// Files of one test in a folder of their own, with the settings and data folders there.
struct Scratch {
    fs::path dir;
    Scratch() {
        // The test's name is part of the folder name, so tests do not read each other's settings
        // or dumps. The folder is emptied first because a run that was broken off leaves its files
        // behind.
        dir = fs::temp_directory_path() /
              ("lumovo_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // Only the settings folder is made here, as an output stream does not create missing
        // folders. The data folder is left out on purpose for the dump test, where the plug-in has
        // to make it.
        fs::create_directories(dir / "config" / "vz");
        // The variables are replaced for the whole process and not put back; the next Scratch
        // points them at its own folder. They must be set before the plug-in looks up a setting.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path p = dir / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and complete when the path is returned. Binary mode keeps bitmap bytes
        // unchanged.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // The int parameter matters: 0x3C is written as the text 60, whereas a uint8_t would go into
    // the stream as a single character. The file is replaced as a whole, so other settings in it
    // are lost.
    void set_key(int key) const {
        std::ofstream(dir / "config" / "vz" / "camera-models.ini")
            << "[lumovo]\nscramble_key=" << key << "\n";
    }
};

// The counts are passed apart from the texts they describe, and nothing here checks them against
// each other: a caller that adds an item or a LUT block must raise the matching count too.
std::string config_file(int structure, const std::string& data_items, int items,
                        const std::string& luts, int lut_count) {
    return "#FILEHEADER: Type LM End:\n#LMHEADER: LMStructure " + std::to_string(structure) +
           " LMPower 2 #LMHEADEREND:\n#LMDATA: LMDataCount " + std::to_string(items) + "\n" +
           data_items + "\n#LMDATAEND:\n#LUTCOUNT: " + std::to_string(lut_count) + "\n" + luts;
}

// Entry i holds i + 1, so a block of 62 ends with the value 62 at index 61. A shifted or missing
// entry therefore shows up in the last one.
std::string lut_block(int index, int count) {
    std::string s =
        "#LUTDATA: LUTIndex " + std::to_string(index) + " LUTDataCount " + std::to_string(count);
    for (int i = 0; i < count; ++i)
        s += " " + std::to_string(i + 1);
    return s + " #LUTDATAEND:\n";
}

// A BMP file of w x h pixels at `bits`, rows padded to 4 bytes, row r (file order, bottom-up)
// filled by pixel(x, r) with its bytes.
std::string bitmap(int w, int h, int bits, const std::function<std::vector<uint8_t>(int, int)>& px,
                   int compression = 0) {
    const int bpp = bits / 8;
    // Rounds the row up to a multiple of 4: 6 pixels at 8 bits take 8 bytes, 40 pixels at 24 bits
    // stay at 120.
    const int stride = (w * bpp + 3) / 4 * 4;
    const uint32_t image = static_cast<uint32_t>(stride * h);
    // The 54 bytes are the two headers. Pixels follow at once even at 8 bits, without a colour
    // table, so a pixel byte is itself the grey value the tests expect.
    std::string out(54, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        // Writes the low byte first whatever the byte order of the host, as the format requires.
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + image);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height marks the rows as stored bottom-up, which the upload test relies on.
    put32(22, static_cast<uint32_t>(h));
    out[26] = 1;
    out[28] = static_cast<char>(bits);
    put32(30, static_cast<uint32_t>(compression));
    put32(34, image);
    for (int r = 0; r < h; ++r) {
        std::string row(static_cast<size_t>(stride), '\0');
        for (int x = 0; x < w; ++x) {
            const auto bytes = px(x, r);
            // Only the first bpp bytes are taken, so one pixel function can serve 24 and 32 bits;
            // it must return at least that many.
            for (int b = 0; b < bpp; ++b)
                row[static_cast<size_t>(x * bpp + b)] = static_cast<char>(bytes[b]);
        }
        out += row;
    }
    return out;
}

class LumovoTest : public model_testing::ModelPluginTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
    void start(const std::function<void()>& prepare = {}) {
        // A second start within one test closes the camera that SetUp opened, so the plug-in goes
        // through a complete new load and open.
        if (camera)
            TearDown();
        ASSERT_NO_FATAL_FAILURE(load("norrel_n7x_r6_g3"));
        // Runs after the load, which provides the camera object, and before the open, which reads
        // the clock and tap registers. Changed later, those registers would not affect what the
        // open derived.
        if (prepare)
            prepare();
        ASSERT_NO_FATAL_FAILURE(open());
    }
    // The values written to a one-byte register, in order.
    static std::vector<uint32_t> written(const std::vector<model_testing::Transfer>& t,
                                         uint16_t address) {
        std::vector<uint32_t> out;
        // A write without data counts as 0 instead of being dropped, so the list keeps one entry
        // for each write.
        for (const auto& w : at(writes(t), address))
            out.push_back(w.data.empty() ? 0u : w.data[0]);
        return out;
    }
    // Gives the length of each write to an address, which shows how a long table was split into
    // blocks.
    static std::vector<size_t> block_sizes(const std::vector<model_testing::Transfer>& t,
                                           uint16_t address) {
        std::vector<size_t> out;
        for (const auto& w : at(writes(t), address))
            out.push_back(w.data.size());
        return out;
    }
    // A member of the fixture is constructed before SetUp runs, so the folders and environment
    // variables are ready when the plug-in is loaded.
    Scratch scratch;
};

// Does not use the fixture, so no camera is opened in this process; the names are checked through
// the camtest program.
TEST(LumovoThroughCamtest, PrintsItsNames) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "norrel_n7x_r6_g3", "Norrel-N7X-R6-g3",
                                        "D_norrel_n7x_r6_g3", "norrel_n7x_r6_wdr.xrc");
}

// ---- Open and timing

TEST_F(LumovoTest, ClocksAndReadoutValuesByPixelClockAndTaps) {
    // Two taps at 40 MHz: a 20 MHz exposure clock.
    ASSERT_EQ(set_float("ExposureTime", 1.0f), 6);
    // 1 ms at 20 MHz is 20000 cycles.
    EXPECT_EQ(reg(0x0C, 3), 20000u);
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    ASSERT_EQ(set_float("ExposureTime", 5.0f), 6);
    // 5 ms is 100000 cycles at 20 MHz, well into the long exposures, so the values for long
    // exposures with interleave are expected here.
    EXPECT_EQ(reg(0xC4, 3), 8000u); // ClearRSCycles
    EXPECT_EQ(reg(0xC0, 3), 7990u); // QTransCycles
    EXPECT_EQ(reg(0xC8, 3), 1500u); // ResetCycles
    // One tap at 40 MHz: the exposure clock is the pixel clock and the other read-out values.
    ASSERT_NO_FATAL_FAILURE(start([&] { camera->set_register_le(0x1015, 0x81, 1); }));
    ASSERT_EQ(set_float("ExposureTime", 1.0f), 6);
    EXPECT_EQ(reg(0x0C, 3), 40000u);
    ASSERT_EQ(set_bool("Trigger.Interleave", 1), 6);
    ASSERT_EQ(set_float("ExposureTime", 5.0f), 6);
    EXPECT_EQ(reg(0xC4, 3), 4000u);
    EXPECT_EQ(reg(0xC0, 3), 3990u);
    EXPECT_EQ(reg(0xC8, 3), 2000u);
    // One tap reads whole lines: I = rows x (W + LP) + LP + PL + R + C - E.
    const int64_t i = 1024LL * (1024 + 8) + 8 + 10 + 2000 + 4000 - 200000;
    // The 200000 is E, 5 ms at 40 MHz. The sum gives 1056768 + 6018 - 200000 = 862786, far above
    // the floor of 2000, so the formula and not the floor is tested.
    EXPECT_EQ(reg(0xCB, 3), static_cast<uint32_t>(std::max<int64_t>(i, 2000)));
}

TEST_F(LumovoTest, ACameraWithoutTapsIsRefused) {
    TearDown();
    ASSERT_NO_FATAL_FAILURE(load("norrel_n7x_r6_g3"));
    // The low bit of this register was set for one tap; with 0x80 no tap remains. start() cannot
    // be used here, because it asserts that the open succeeds.
    camera->set_register_le(0x1015, 0x80, 1);
    EXPECT_EQ(api.vzDeviceOpen(0), -994);
}

TEST_F(LumovoTest, FrameTimeLessTheCounterCycles) {
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    float applied = 0;
    ASSERT_EQ(set_float("FrameTime", 100.0f, &applied), 6);
    EXPECT_FLOAT_EQ(applied, 100.0f);
    // 100 ms at 20 MHz is 2000000 cycles; the register holds 34 fewer, and reading the property
    // adds them again to return 100 ms.
    EXPECT_EQ(reg(0x15, 3), 2000000u - 34u);
    EXPECT_NEAR(get_float("FrameTime"), 100.0f, 1e-3);
    // Below the exposure and read-out the least frame is taken.
    ASSERT_EQ(set_float("FrameTime", 1.0f, &applied), 6);
    EXPECT_GT(applied, 5.0f);
}

TEST_F(LumovoTest, FrameRateTextDigitByDigit) {
    // A 5 MHz exposure clock, constant frame rate: the frame is (FrameCycles + 34) cycles.
    const struct {
        uint32_t cycles;
        const char* text;
    } cases[] = {{405022 - 34, "12.34"}, {10000000 - 34, ".50"}, {500050 - 34, "9.99"}};
    // The digits are cut, not rounded: 5000000 / 405022 is 12.345008 and reads 12.34, and 5000000
    // / 500050 is 9.999 and reads 9.99 instead of 10.00. Below 1 there is no leading zero, so 0.5
    // reads .50.
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(start([&] {
            camera->set_register_le(0x1010, 10000000, 4);
            camera->set_register_le(0x0A, 0x04, 1); // Trigger.CFRAux
            camera->set_register_le(0x15, c.cycles, 3);
        }));
        StatusCode s = 0;
        EXPECT_EQ(get_text("FrameRate", &s), c.text) << c.cycles;
        EXPECT_EQ(s, 7);
    }
    // With this trigger source no rate can be given; the getter still succeeds with the same
    // status and returns a text in place of the number.
    ASSERT_EQ(set_mode("Trigger.Source", 2), 6);
    StatusCode s = 0;
    EXPECT_EQ(get_text("FrameRate", &s), "N/A");
    EXPECT_EQ(s, 7);
}

// ---- Window bracket

TEST_F(LumovoTest, WindowWidthWithThePipelineStoppedAndItsWindowFollowing) {
    ASSERT_EQ(set_int("Window.X", 100), 6);
    traffic();
    int32_t applied = 0;
    ASSERT_EQ(set_int("Window.W", 1024, &applied), 6);
    // From column 100 only 1024 - 100 = 924 columns are left. The register holds the last column,
    // 100 + 924 - 1 = 1023, and the pipeline's window must name the same first and last columns.
    EXPECT_EQ(applied, 924);
    EXPECT_EQ(reg(0x1C, 2), 1023u);
    EXPECT_EQ(reg(kLmRoi, 2), 100u);
    EXPECT_EQ(reg(kLmRoi + 4, 2), 1023u);
    // Exactly one stop and one start are expected: the pipeline must be off while the window
    // changes and on again afterwards.
    EXPECT_EQ(written(traffic(), kEnable), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(reg(kEnable, 1), 1u);
    // No column grid.
    ASSERT_EQ(set_int("Window.W", 101, &applied), 6);
    EXPECT_EQ(applied, 101);
    ASSERT_EQ(set_int("Window.X", 7), 6);
    EXPECT_EQ(reg(0x18, 2), 7u);
    EXPECT_EQ(reg(kLmRoi, 2), 7u);
}

TEST_F(LumovoTest, WindowRowsAndTheStoppedPipeline) {
    ASSERT_EQ(set_int("Window.H", 200), 6);
    EXPECT_EQ(set_int("Window.Y", 100), 0);
    // The end row has to move with the start: 100 + 200 - 1 = 299. For the start at 900 below, the
    // sum would be 1099, past the last row.
    EXPECT_EQ(reg(0x1E, 2), 299u);
    EXPECT_EQ(reg(kLmRoi + 2, 2), 100u);
    EXPECT_EQ(reg(kLmRoi + 6, 2), 299u);
    EXPECT_EQ(set_int("Window.Y", 900), 6); // the window's end stops at the last line
    EXPECT_EQ(reg(0x1E, 2), 1023u);
    EXPECT_EQ(reg(kLmRoi + 6, 2), 1023u);
    // With the pipeline off beforehand it stays off, and its window still follows.
    ASSERT_EQ(set_bool("LM.Enable", 0), 0);
    traffic();
    ASSERT_EQ(set_int("Decimation.Y", 2), 6);
    EXPECT_TRUE(written(traffic(), kEnable).empty());
    // The pipeline sees decimated rows, so with a factor of 2 the sensor's last row 1023 becomes
    // row 511.
    EXPECT_EQ(reg(kLmRoi + 6, 2), (1023u + 1) / 2 - 1);
}

TEST_F(LumovoTest, RegionsGiveThePipelineTheirTotalHeightUpToTheLastLine) {
    ASSERT_NO_FATAL_FAILURE(start([&] {
        camera->set_register_le(0x80, 0, 2); // region 0: 0..599
        camera->set_register_le(0xA0, 599, 2);
        camera->set_register_le(0x82, 100, 2); // region 1: 100..599
        camera->set_register_le(0xA2, 599, 2);
    }));
    // The heights are added without regard to overlap, 600 + 500 = 1100, although region 1 lies
    // inside region 0.
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    EXPECT_EQ(reg(kLmRoi + 2, 2), 0u);
    EXPECT_EQ(reg(kLmRoi + 6, 2), 1023u); // 1100 lines, cut to the last one
}

// ---- LUT, correction, resets

TEST_F(LumovoTest, LutCurveInBlocksOf31) {
    traffic();
    ASSERT_EQ(set_float("LUT.Value", 1.0f), 0);
    const auto t = traffic();
    // 1024 entries in blocks of 31 make 33 full blocks and one single entry: 33 x 31 + 1.
    std::vector<size_t> expected(33, 31);
    expected.push_back(1);
    EXPECT_EQ(block_sizes(t, 0x2B), expected);
    EXPECT_EQ(at(writes(t), 0x2C).front(), W(0x2C, {0, 0}));
    // Bit 2 of the auto-increment register is touched once before and once after the upload, and
    // it must be set at the end.
    EXPECT_EQ(written(t, kAutoInc).size(), 2u);
    EXPECT_EQ(reg(kAutoInc, 1) & 0x04, 0x04u);
    EXPECT_EQ(camera->table(0x2B)[1023], 255);
}

TEST_F(LumovoTest, CorrectionSaveKeepsTheCalculationValidated) {
    ASSERT_EQ(set_bool("Correction.ValidationCalculate", 1), 0);
    ASSERT_EQ(set_bool("Correction.ValidationSave", 1), 0);
    ASSERT_EQ(command("Correction.ValidationBlack"), 6); // the rules see the progress bits
    ASSERT_EQ(command("Correction.SaveToFlash"), 6);
    EXPECT_EQ(written(traffic(), 0x2E).front(), 4u);
    // Of the two top bits only bit 6 may be left: saving must not drop the validation set at the
    // start of the test.
    EXPECT_EQ(reg(0x810, 1) & 0xC0, 0x40u);
}

TEST_F(LumovoTest, FactoryResetInitialisesEverySlot) {
    traffic();
    ASSERT_EQ(command("FactoryReset"), 32);
    const auto t = traffic();
    // Both sensor reset values come in this order. After them each of the 16 slots is saved once
    // with flash command 1, and the slot index must end at 0.
    EXPECT_EQ(written(t, 0x800), (std::vector<uint32_t>{253, 255}));
    EXPECT_EQ(written(t, kFlash), std::vector<uint32_t>(16, 1));
    EXPECT_EQ(written(t, 0x2331), (std::vector<uint32_t>{1}));
    EXPECT_EQ(reg(0x23FE, 1), 0u);
}

// ---- Pipeline handshake, slots, test image

TEST_F(LumovoTest, EnableWaitsForThePipelineAndTimesOut) {
    ASSERT_EQ(set_bool("LM.Enable", 0), 0);
    // 0x2006 is the pipeline's answer and follows the enable register. With a delay of kNever it
    // no longer changes, so the setter has to give up with -1019 and not wait forever.
    EXPECT_EQ(reg(0x2006, 1), 0u);
    EXPECT_EQ(get_int("LM.Enable"), 0);
    camera->set_follow_delay(0x2006, kNever);
    EXPECT_EQ(set_bool("LM.Enable", 1), -1019);
}

TEST_F(LumovoTest, SlotCommandsWaitUntilTheCameraIsDone) {
    ASSERT_EQ(command("LM.SaveToFlash"), 0);
    EXPECT_EQ(written(traffic(), kFlash), (std::vector<uint32_t>{1}));
    // Choosing a slot also loads it: the index goes to 0x23FE and flash command 2 follows, where
    // saving used command 1.
    ASSERT_EQ(set_int("LM.ConfigIndex", 5), 6);
    EXPECT_EQ(reg(0x23FE, 1), 5u);
    EXPECT_EQ(written(traffic(), kFlash), (std::vector<uint32_t>{2}));
    camera->set_busy_delay(kFlash, kNever);
    EXPECT_EQ(command("LM.SaveToFlash"), -1019);
}

TEST_F(LumovoTest, TestImageOnReloadsTheStoredImagesFirst) {
    ASSERT_EQ(set_bool("LMTestImage.Enable", 1), 0);
    const auto t = traffic();
    // All three reload commands must come before the image is switched on, hence the check that
    // the enable is the very last write. Switching off needs that one write only.
    EXPECT_EQ(written(t, kImageCommand), (std::vector<uint32_t>{4, 4, 4}));
    const auto all = writes(t);
    EXPECT_EQ(all.back(), W(0x2127, {1}));
    ASSERT_EQ(set_bool("LMTestImage.Enable", 0), 0);
    EXPECT_EQ(writes(traffic()), (std::vector<model_testing::Transfer>{W(0x2127, {0})}));
}

TEST_F(LumovoTest, CaptureRestoresTheStages) {
    // These three stages get settings that differ from each other, so that a capture which changes
    // them for its own purpose and does not put them back is noticed below.
    camera->set_register_le(0x2184, 0x00, 1);
    camera->set_register_le(0x2104, 0x50, 1); // Switch_0.ImageDelay 5
    camera->set_register_le(0x2182, 0x20, 1); // fixed image on
    ASSERT_EQ(command("LMImages.CaptureImage"), 0);
    const auto t = traffic();
    EXPECT_EQ(written(t, kImageCommand), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(reg(0x2184, 1) & 0x10, 0u);
    EXPECT_EQ(reg(0x2104, 1) >> 4, 5u);
    EXPECT_EQ(reg(0x2182, 1) & 0x20, 0x20u);
    EXPECT_EQ(reg(kEnable, 1), 1u);
}

TEST_F(LumovoTest, DumpGoesToTheUsersDataFolder) {
    camera->set_register_le(0x2010, 0x2A, 1);
    // Reading the property is what writes the file; the value returned is just 0.
    EXPECT_EQ(get_int("LM.Dump"), 0);
    std::ifstream in(scratch.dir / "data" / "vz" / "lm_dump.txt");
    std::string line;
    int lines = 0;
    std::string line16;
    while (std::getline(in, line)) {
        if (lines == 16)
            line16 = line;
        ++lines;
    }
    EXPECT_EQ(lines, 1024);
    EXPECT_EQ(line16, "0x10\t0x2a");
}

TEST_F(LumovoTest, DumpFolderFromTheSettingAndAFolderThatCannotBeMadeFails) {
    // The folder is not created here, so its existence later proves that the plug-in made it. Both
    // settings take effect without opening the camera again.
    const fs::path folder = scratch.dir / "dumps";
    std::ofstream(scratch.dir / "config" / "vz" / "camera-models.ini")
        << "[lumovo]\ndump_folder=" << folder.string() << "\n";
    StatusCode s = 0;
    get_int("LM.Dump", &s);
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(fs::exists(folder / "lm_dump.txt"));
    // A plain file where the folder should be: nothing can be stored.
    const std::string blocker = scratch.write("blocker", "x");
    std::ofstream(scratch.dir / "config" / "vz" / "camera-models.ini")
        << "[lumovo]\ndump_folder=" << blocker << "/sub\n";
    get_int("LM.Dump", &s);
    EXPECT_EQ(s, -798);
}

// ---- Configuration files

TEST_F(LumovoTest, MinimalConfigurationStopsThePipelineMeanwhile) {
    const std::string path = scratch.write("min.lmc", config_file(7, "", 0, "", 0));
    ASSERT_EQ(set_text("LM.FileRead", path.c_str()), 0);
    EXPECT_EQ(written(traffic(), kEnable), (std::vector<uint32_t>{0, 1}));
    ASSERT_EQ(set_bool("LM.Enable", 0), 0);
    traffic();
    ASSERT_EQ(set_text("LM.FileRead", path.c_str()), 0);
    // A pipeline that was already off is stopped once more but not started, so reading a file does
    // not switch it on as a side effect.
    EXPECT_EQ(written(traffic(), kEnable), (std::vector<uint32_t>{0}));
    EXPECT_EQ(get_text("LM.FileRead"), "");
}

TEST_F(LumovoTest, ConfigurationItemsAndLuts) {
    const std::string text = config_file(7, "LED.Red 5 Threshold_1.Low 77 Contrast_0.Enable 1", 3,
                                         lut_block(3, 62) + lut_block(4, 63), 2);
    ASSERT_EQ(set_text("LM.FileRead", scratch.write("a.lmc", text).c_str()), 0);
    EXPECT_EQ(reg(0x2330, 1) >> 4, 5u);
    EXPECT_EQ(reg(0x20B8, 1), 77u);
    EXPECT_EQ(reg(0x2183, 1) & 1, 1u);
    const auto t = traffic();
    // 62 entries fill two blocks exactly and must not cause an empty third one; 63 entries leave a
    // last block of 1.
    EXPECT_EQ(block_sizes(t, kLutData), (std::vector<size_t>{31, 31, 31, 31, 1}));
    EXPECT_EQ(camera->table(kLutData, 3)[61], 62);
    EXPECT_EQ(camera->table(kLutData, 4)[62], 63);
    EXPECT_EQ(reg(kAutoInc, 1) & 0x04, 0x04u);
}

TEST_F(LumovoTest, ConfigurationRefusals) {
    const struct {
        const char* what;
        std::string text;
        StatusCode result;
    } cases[] = {
        {"structure differs", config_file(8, "", 0, "", 0), -600},
        {"unknown property", config_file(7, "No.Such 1", 1, "", 0), -1000},
        {"text property", config_file(7, "Info.FPGALM 1", 1, "", 0), -998},
        {"grammar", "#FILEHEADER: x: #LMHEADER:", -798},
    };
    // The camera stays open throughout, and each case replaces the same file. The status tells the
    // causes apart, except that bad grammar and a missing file share -798.
    for (const auto& c : cases)
        EXPECT_EQ(set_text("LM.FileRead", scratch.write("bad.lmc", c.text).c_str()), c.result)
            << c.what;
    EXPECT_EQ(set_text("LM.FileRead", (scratch.dir / "missing.lmc").c_str()), -798);
}

TEST_F(LumovoTest, ScrambledConfigurationNeedsTheKeySetting) {
    const uint8_t key = 0x3C;
    // Only the header mark and one property name are scrambled, the rest is plain text, so the
    // reader has to accept both in one file.
    const std::string text = "#FILEHEADER: x: " + lumovo::scramble("#LMHEADER:", key) +
                             " LMStructure 7 LMPower 0 #LMHEADEREND: #LMDATA: LMDataCount 1 " +
                             lumovo::scramble("LED.Green", key) + " 9 #LMDATAEND: #LUTCOUNT: 0";
    const std::string path = scratch.write("s.lmc", text);
    EXPECT_EQ(set_text("LM.FileRead", path.c_str()), -798);
    // The same file is read again without reopening the camera, so the key has to be looked up at
    // the time of reading.
    scratch.set_key(key);
    ASSERT_EQ(set_text("LM.FileRead", path.c_str()), 0);
    EXPECT_EQ(reg(0x2330, 1) & 0x0F, 9u);
}

// ---- Bitmap upload

TEST_F(LumovoTest, BitmapCutAtTheSensorEdgeRowsBottomUp) {
    ASSERT_EQ(set_int("LMImages.OffsetX", 1020), 0);
    ASSERT_EQ(set_int("LMImages.OffsetY", 2), 0);
    ASSERT_EQ(set_int("LMImages.ImageNr", 1), 0);
    // The value carries its place: the tens give the file row and the units the column. The .BMP
    // name also checks that capital letters in the extension are accepted.
    const std::string bmp = bitmap(6, 2, 8, [](int x, int r) {
        return std::vector<uint8_t>{static_cast<uint8_t>(10 * r + x)};
    });
    ASSERT_EQ(set_text("LMImages.FileRead", scratch.write("img.BMP", bmp).c_str()), 0);
    const auto t = traffic();
    const auto& mem = camera->table(kImageData, 1);
    // Image row 0 is the file's last row; four columns fit beside the offset.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(mem[2 * 1024 + 1020 + x], 10 + x) << x;
        EXPECT_EQ(mem[3 * 1024 + 1020 + x], x) << x;
    }
    EXPECT_EQ(at(writes(t), kImageAddress).front(), W(kImageAddress, le(2 * 1024 + 1020, 3)));
    // Each row is sent on its own and cut to the 1024 - 1020 = 4 columns that fit; unclipped
    // pixels would run into the next image row.
    EXPECT_EQ(block_sizes(t, kImageData), (std::vector<size_t>{4, 4}));
    EXPECT_EQ(written(t, kImageCommand), (std::vector<uint32_t>{2, 0, 3}));
    EXPECT_EQ(reg(0x2128, 1) & 0x0F, 0x05u); // memory and flash slot 1
    EXPECT_EQ(reg(kEnable, 1), 1u);
}

TEST_F(LumovoTest, ColourBitmapsGoGrey) {
    // The offsets live in the plug-in as long as it stays loaded.
    ASSERT_EQ(set_int("LMImages.OffsetX", 0), 0);
    ASSERT_EQ(set_int("LMImages.OffsetY", 0), 0);
    for (int bits : {24, 32}) {
        const std::string bmp = bitmap(40, 1, bits, [](int x, int) {
            // The bytes are blue, green, red and a fourth one that must not count. For x = 0 the
            // grey value is 60 + 59 + 0.5, cut to 119; for x = 39 blue adds 4.29, which gives 123.
            return std::vector<uint8_t>{static_cast<uint8_t>(x), 100, 200, 9};
        });
        ASSERT_EQ(set_text("LMImages.FileRead", scratch.write("c.bmp", bmp).c_str()), 0);
        const auto& mem = camera->table(kImageData, 0);
        EXPECT_EQ(mem[0], static_cast<uint8_t>(0.3 * 200 + 0.59 * 100 + 0.5)) << bits;
        EXPECT_EQ(mem[39], static_cast<uint8_t>(0.3 * 200 + 0.59 * 100 + 0.11 * 39 + 0.5));
        EXPECT_EQ(block_sizes(traffic(), kImageData), (std::vector<size_t>{31, 9}));
    }
}

TEST_F(LumovoTest, BitmapsRefusedWithoutWriting) {
    const auto grey = [](int, int) { return std::vector<uint8_t>{1, 2}; };
    const struct {
        const char* what;
        std::string name, bytes;
    } cases[] = {
        {"16 bits", "a.bmp", bitmap(4, 4, 16, grey)},
        {"compressed", "b.bmp", bitmap(4, 4, 8, grey, 1)},
        {"no bmp name", "c.png", bitmap(4, 4, 8, grey)},
        {"cut short", "d.bmp", bitmap(4, 4, 8, grey).substr(0, 60)},
        {"headers only", "e.bmp", std::string(20, 'B')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set_text("LMImages.FileRead", scratch.write(c.name, c.bytes).c_str()), -798)
            << c.what;
        // A file must be checked completely before the first write. The file cut to 60 bytes makes
        // this visible: its headers are whole, but only 6 of its 16 pixel bytes are there.
        EXPECT_TRUE(writes(traffic()).empty()) << c.what;
    }
}

} // namespace
