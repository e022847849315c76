// The classic Norrel-N7 and Norrel-C9 plug-ins loaded as programs load them, each with its
// simulated nibble-link camera, on the virtual clock.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"
#include "simulators/nibblecam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using simulators::nibblecam::NibbleCamera;

class ClassicTest : public model_testing::ModelPluginTest {
protected:
    // Loads the plug-in with its model camera; `prepare` changes the camera before the open.
    void start(const std::string& model, const std::function<void(NibbleCamera&)>& prepare = {}) {
        const auto* image = simulators::nibblecam::find_model(model);
        ASSERT_NE(image, nullptr) << model;
        simulators::nibblecam::register_model_camera(*image, &cam);
        ASSERT_NO_FATAL_FAILURE(load_plugin(model));
        ASSERT_NE(cam, nullptr);
        if (prepare)
            prepare(*cam);
        ASSERT_NO_FATAL_FAILURE(open());
        cam->clear_log();
        cam->clear_dac_commands();
    }
    int bank0(int reg) { return cam->reg(0, reg); }
    std::string temp_file(const std::string& text) {
        char name[] = "/tmp/classic-lut-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
        files.push_back(name);
        return name;
    }
    void TearDown() override {
        for (const auto& f : files)
            std::remove(f.c_str());
        ModelPluginTest::TearDown();
    }

    NibbleCamera* cam = nullptr;
    std::vector<std::string> files;
};

// ---- State, EEPROM, DAC

TEST(ClassicModelsThroughCamtest, PrintTheirNames) {
    for (const char* stem : {"norrel_n7_g8", "norrel_n7_g2", "norrel_n7_g5", "norrel_c9_g5",
                             "norrel_c9_g8", "norrel_c9_g2"}) {
        const std::string out = model_testing::run_camtest(VZ_CAMTEST, stem, "0 DLLName");
        EXPECT_NE(out.find(std::string("Value: ") + stem + ".dll\n"), std::string::npos)
            << stem << ":\n"
            << out;
        const std::string dialog = model_testing::run_camtest(VZ_CAMTEST, stem, "0 XMLDialog");
        EXPECT_NE(dialog.find(std::string("Value: D_") + stem + "\n"), std::string::npos) << dialog;
        const std::string resource = model_testing::run_camtest(VZ_CAMTEST, stem, "0 XMLResource");
        EXPECT_NE(resource.find("Value: norrel_n7_wdr.xrc\n"), std::string::npos) << resource;
    }
}

TEST_F(ClassicTest, TypeCodesSetClocksAndSensor) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_c9_g5"));
    EXPECT_EQ(get_int("Header.PixelClock"), 40000000);
    EXPECT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(get_int("Window.W"), 752);
    EXPECT_EQ(get_int("Window.H"), 582);
    // The exposure counts at 20 MHz: 10 ms are 200000 cycles; the maximum is 838 ms.
    EXPECT_EQ(set_float("ExposureTime", 10.0f), 6);
    EXPECT_EQ(get_int("ExposureCycles"), 200000);
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Max"), 838.0f);
}

TEST_F(ClassicTest, TypeCode27TakesItsSensorFromTheHeader) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g8", [](NibbleCamera& c) {
        c.set_eeprom(0x7F8, 27);
        c.set_eeprom(0x7E2, 0x80); // 640 x 480
        c.set_eeprom(0x7E3, 0x02);
        c.set_eeprom(0x7E4, 0xE0);
        c.set_eeprom(0x7E5, 0x01);
    }));
    EXPECT_EQ(get_int("Header.PixelClock"), 80000000);
    EXPECT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(get_int("Window.W"), 640);
    EXPECT_EQ(get_int("Window.H"), 480);
}

TEST_F(ClassicTest, UnknownTypeCodeHasNoTimingButNoFault) {
    ASSERT_NO_FATAL_FAILURE(
        start("norrel_n7_g8", [](NibbleCamera& c) { c.set_eeprom(0x7F8, 35); }));
    StatusCode s = 0;
    get_float("ExposureTime", &s);
    EXPECT_EQ(s, -900);
    get_float("MinFrameTimeCFR", &s);
    EXPECT_EQ(s, -900);
}

TEST_F(ClassicTest, FactoryResetCopies511BytesAndStoreDefaultsTheRegisterTable) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g8"));
    for (int i = 0; i < 512; ++i)
        cam->set_eeprom(0x200 + i, static_cast<uint8_t>(i * 7 + 1));
    cam->set_eeprom(0x1FF, 0xAB);
    EXPECT_EQ(command("FactoryReset"), 32);
    for (int i = 0; i < 511; ++i) {
        // The offset and skim DAC pairs are stored again after the reset.
        if (i == 0x21 || i == 0x22 || i == 0x29 || i == 0x2A)
            continue;
        ASSERT_EQ(cam->eeprom(i), static_cast<uint8_t>(i * 7 + 1)) << i;
    }
    EXPECT_EQ(cam->eeprom(0x1FF), 0xAB);

    cam->set_reg(0, 34, 0x11);
    cam->set_reg(0, 35, 0x22);
    cam->set_reg(0, 36, 0x33);
    cam->set_eeprom(0x4C, 0x5A);
    cam->set_reg(2, 48 + 3, 0x44);
    cam->set_reg(3, 63, 0x45);
    ASSERT_EQ(command("Reset"), 32); // the cache is read afresh
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    ASSERT_EQ(set_int("Voltages.OffsetLowGain", 1000), 0); // stored word 0x3592
    EXPECT_EQ(command("StoreDefaults"), 0);
    // The offset of the selected (low) gain as a DAC command pair for channel 5.
    EXPECT_EQ(cam->eeprom(0x29), 0x92);
    EXPECT_EQ(cam->eeprom(0x2A), 0x35);
    EXPECT_EQ(cam->eeprom(0x4B), 0x11);
    EXPECT_EQ(cam->eeprom(0x4C), 0x5A); // register 35 is not copied
    EXPECT_EQ(cam->eeprom(0x4D), 0x33);
    // The banks are copied (with the masks switched off), and the masks are on again.
    EXPECT_EQ(cam->eeprom(0x5D + 16 * 2 + 3), cam->reg(2, 48 + 3));
    EXPECT_EQ(cam->eeprom(0x5D + 16 * 3 + 15), cam->reg(3, 63));
    EXPECT_EQ(cam->reg(0, 12) & 0x08, 0x08);
}

TEST_F(ClassicTest, BoundedWaits) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g8"));
    cam->set_autoload_ms(simulators::nibblecam::kNever);
    const uint64_t before = platform::clock::now_ms();
    EXPECT_EQ(command("Reset"), -1019);
    // Five polls 200 ms apart.
    EXPECT_GE(platform::clock::now_ms() - before, 1000u);
    cam->set_autoload_ms(0);
    // An EEPROM that stays busy ends the write enable with a time-out.
    cam->set_busy_polls(1 << 30);
    cam->set_eeprom(0x10, 0); // any write starts the busy time
    EXPECT_EQ(set_int("OffsetLowGain", 1000), -1019);
}

TEST_F(ClassicTest, InformationTexts) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g8"));
    StatusCode s = 0;
    EXPECT_EQ(get_text("Info.Firmware", &s), "Rev: 2.3");
    EXPECT_EQ(s, 7);
    EXPECT_EQ(get_text("Info.FPGA", &s), "Rev: 1.2");
    EXPECT_EQ(s, 7);
}

// ---- Exposure, frame timing, trigger, window, masks

TEST_F(ClassicTest, ReadOutAndConstantFrameRate) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g8"));
    EXPECT_EQ(set_float("ExposureTime", 10.0f), 6);
    EXPECT_NEAR(get_float("FrameTime"), 16.657f, 0.001f);
    EXPECT_NEAR(get_float("MinFrameTimeCFR") - get_float("ExposureTime"), 6.657f, 0.001f);
    ASSERT_EQ(set_bool("Trigger.CFR", 1), 6);
    EXPECT_FALSE(inactive("FrameTime"));
    ASSERT_EQ(set_float("FrameTime", 20.0f), 6);
    EXPECT_EQ(set_float("ExposureTime", 10.0f), 6);
    EXPECT_NEAR(get_float("FrameTime"), 20.0f, 0.001f);
    EXPECT_EQ(set_float("ExposureTime", 15.0f), 6);
    EXPECT_NEAR(get_float("FrameTime"), 21.657f, 0.001f);
    // Line hopping 3: 341 of the 1024 lines.
    ASSERT_EQ(set_bool("Trigger.CFR", 0), 6);
    ASSERT_EQ(set_bool("LineHopping.Enable", 1), 6);
    ASSERT_EQ(set_int("LineHopping.Value", 3), 6);
    const float ro = ((512 + 8) * 341 + 8 + 42 + 34) * 1000.0f / 80e6f;
    EXPECT_NEAR(get_float("MinFrameTimeCFR") - get_float("ExposureTime"), ro, 0.001f);
    EXPECT_EQ(get_text("FrameRate"), "58.08"); // 1000 / (15 + the read-out time)
    ASSERT_EQ(set_mode("Trigger.Source", 1), 6);
    EXPECT_EQ(get_text("FrameRate"), "N/A");
}

TEST_F(ClassicTest, TriggerSources) {
    ASSERT_NO_FATAL_FAILURE(
        start("norrel_n7_g5", [](NibbleCamera& c) { c.set_eeprom(0x7F8, 60); }));
    int32_t applied = 0;
    ASSERT_EQ(set_mode("Curvix.Mode", 1), 6);
    EXPECT_EQ(set_mode("Trigger.Source", 2, &applied), 6);
    EXPECT_EQ(applied, 1); // this type has no frame-transfer trigger
    EXPECT_EQ(get_int("Trigger.Source"), 1);
    EXPECT_EQ(get_int("Curvix.Mode"), 1);
    EXPECT_EQ(set_mode("Trigger.Source", 3), 6);
    EXPECT_EQ(get_int("Trigger.Source"), 3);
    EXPECT_EQ(get_int("Curvix.Mode"), 0); // switched off
    EXPECT_TRUE(inactive("ExposureTime"));
    EXPECT_FALSE(inactive("Trigger.Invert"));
}

TEST_F(ClassicTest, FastWindowSteps) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g8"));
    int32_t applied = 0;
    const struct {
        const char* path;
        int32_t request, expect;
    } cases[] = {{"Window.X", 100, 100}, {"Window.X", 101, 104}, {"Window.X", 1010, 1008},
                 {"Window.X", 0, 0},     {"Window.W", 100, 96},  {"Window.W", 8, 16},
                 {"Window.W", 96, 96},   {"Window.W", 97, 104}};
    for (const auto& c : cases) {
        EXPECT_EQ(set_int(c.path, c.request, &applied), 6) << c.path << " " << c.request;
        EXPECT_EQ(applied, c.expect) << c.path << " " << c.request;
        EXPECT_EQ(get_int(c.path), c.expect) << c.path << " " << c.request;
    }
    ASSERT_EQ(set_int("Window.Y", 1000), 6);
    EXPECT_EQ(set_int("Window.H", 100, &applied), 6);
    EXPECT_EQ(applied, 24);
    EXPECT_EQ(get_int("ROI.Y1"), 1023);
}

TEST_F(ClassicTest, LinePauseFollowsTheCentreColumns) {
    // A 28.375 MHz camera: no width steps.
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g2"));
    const struct {
        int32_t x, w, line_pause, preload;
    } cases[] = {{500, 201, 32, 0}, {448, 129, 8, 1}, {0, 576, 32, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(set_int("Window.W", 8), 6);
        ASSERT_EQ(set_int("Window.X", c.x), 6);
        ASSERT_EQ(set_int("Window.W", c.w), 6);
        EXPECT_EQ(get_int("Linepause"), c.line_pause) << c.x;
        EXPECT_EQ(get_int("Preload"), c.preload) << c.x;
    }
}

TEST_F(ClassicTest, LineMasks) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g8"));
    ASSERT_EQ(set_int("MROI.MASK0_Y", 100), 0);
    ASSERT_EQ(set_int("MROI.MASK0_H", 100), 0);
    // A start below the previous mask's end is raised to it.
    int32_t applied = 0;
    EXPECT_EQ(set_int("MROI.MASK1_Y", 150, &applied), 0);
    EXPECT_EQ(applied, 199);
    ASSERT_EQ(set_int("MROI.MASK1_Y", 1023), 0);
    EXPECT_EQ(get_int("MROI.Index"), 1);
    StatusCode s = 0;
    EXPECT_EQ(get_int("MROI.Htot", &s), 926);
    EXPECT_EQ(s, 7);
    // Masks 2 to 15 end the list when mask 2 starts at 1023.
    ASSERT_EQ(set_int("MROI.MASK1_Y", 300), 0);
    ASSERT_EQ(set_int("MROI.MASK1_H", 50), 0);
    ASSERT_EQ(set_int("MROI.MASK2_Y", 1023), 0);
    for (int j = 2; j < 16; ++j) {
        EXPECT_EQ(cam->reg(1, 48 + j), 0xFF) << j;
        EXPECT_EQ(cam->reg(2, 48 + j), 3) << j;
    }
    EXPECT_EQ(get_int("MROI.Htot"), 101 + (300 - 199 + 1) + (1023 - 349 + 1));
    // With the masks on, the read-out counts Htot lines and the window rows go inactive.
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    EXPECT_TRUE(inactive("Window.Y"));
    EXPECT_TRUE(inactive("MROI.Index"));
}

// ---- LUT, Curvix, skim, offsets, calibration

TEST_F(ClassicTest, CurvixLevels) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g8"));
    ASSERT_EQ(set_mode("Curvix.Mode", 1), 6);
    EXPECT_EQ(set_float("Curvix.LL1", 50.0f), 0);
    EXPECT_EQ(bank0(56), 0x40);
    EXPECT_EQ(bank0(57), 0x32);
    float applied = 0;
    EXPECT_EQ(set_float("Curvix.LL2", 80.0f, &applied), 6);
    EXPECT_FLOAT_EQ(applied, 50.0f);
    EXPECT_FLOAT_EQ(get_float("Curvix.LL2"), 50.0f);
    cam->set_reg(0, 15, 0xE8); // ExposureCycles 1000
    cam->set_reg(0, 16, 0x03);
    cam->set_reg(0, 17, 0x00);
    ASSERT_EQ(command("Reset"), 32);
    EXPECT_EQ(get_int("ExposureCycles"), 1000);
    EXPECT_EQ(set_float("Curvix.COMP", 25.0f), 0);
    EXPECT_EQ(get_int("Curvix.CurvixCycles"), 750);
    EXPECT_NEAR(get_float("Curvix.COMP"), 25.0f, 0.001f);
}

TEST_F(ClassicTest, SkimAndOffsets) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g8"));
    const struct {
        float percent;
        int word;
        float back;
    } skims[] = {{50.0f, 0x2EBC, 50.005f}, {0.0f, 0x2FFF, 0.152f}};
    for (const auto& k : skims) {
        EXPECT_EQ(set_float("Skim.Value", k.percent), 0);
        EXPECT_EQ(bank0(60) | bank0(61) << 8, k.word) << k.percent;
        EXPECT_NEAR(get_float("Skim.Value"), k.back, 0.001f) << k.percent;
    }
    EXPECT_EQ(set_int("Skim.ValueAux", 50), 0);
    EXPECT_EQ(get_int("Skim.ValueAux"), 50);
    // Skim on while Curvix is off: the switch goes out on DAC channel 4.
    EXPECT_EQ(set_bool("Skim.Enable", 1), 6);
    ASSERT_FALSE(cam->dac_commands().empty());
    EXPECT_EQ(cam->dac_commands().back().channel(), 4);
    EXPECT_EQ(cam->dac_commands().back().value(), 0x5000 >> 6);

    cam->clear_dac_commands();
    EXPECT_EQ(set_int("Voltages.OffsetLowGain", 1000), 0);
    EXPECT_EQ(bank0(48) | bank0(49) << 8, 0x3592);
    EXPECT_EQ(get_int("Voltages.OffsetLowGain"), 999);
    ASSERT_EQ(cam->dac_commands().size(), 1u); // low gain is selected
    EXPECT_EQ(cam->dac_commands()[0].channel(), 5);
    EXPECT_EQ(set_int("OffsetHighGain", 2420), 0);
    EXPECT_EQ(get_int("OffsetHighGain"), 2417);
    EXPECT_EQ(cam->dac_commands().size(), 1u); // factory values do not touch the DAC
    EXPECT_EQ(set_int("Adc160Calib.Offset1", 300), 0);
    EXPECT_EQ(cam->eeprom2(4), 44);
    EXPECT_EQ(get_int("Adc160Calib.Offset1"), 44);
}

TEST_F(ClassicTest, LutFiles) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g5")); // 512 entries
    for (int i = 0; i < 1024; ++i)
        cam->set_lut(i, 7);
    for (const char* text : {"0 256\n", "-1 4\n", "512 4\n", "3 4\n5\n"}) {
        EXPECT_EQ(set_text("LUT.FileRead1", temp_file(text).c_str()), -797) << text;
        EXPECT_TRUE(cam->received().empty()) << text; // the camera is not touched
    }
    EXPECT_EQ(set_text("LUT.FileRead1", "/nonexistent/lut.txt"), -798);
    EXPECT_EQ(set_text("LUT.FileRead1", temp_file("3\t200\n4 201 3 9\n").c_str()), 0);
    EXPECT_EQ(cam->lut(3), 9);
    EXPECT_EQ(cam->lut(4), 201);
    EXPECT_EQ(cam->lut(5), 7);
    EXPECT_EQ(cam->adc_reg(6) & 1, 0); // LUT access closed again
    EXPECT_EQ(cam->reg(0, 14) & 1, 0);

    const std::string saved = temp_file("");
    EXPECT_EQ(set_text("LUT.FileSave1", saved.c_str()), 0);
    std::ifstream in(saved);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 512);
    EXPECT_EQ(text.substr(0, 16), "0\t7\n1\t7\n2\t7\n3\t9\n");
}

// The EEPROM commands move their bytes one at a time over a link that runs at 9600 baud only,
// so their line traffic is their time: a register write is three command bytes, each answered
// (6 bytes on the line), a read one byte and its answer (2); an EEPROM byte read is three writes
// and a read (20), an EEPROM byte written a poll of the busy bits per poll the EEPROM stays busy
// (the simulated one: two) and then one more, and four writes (30). The factory reset copies 511
// bytes (25550 line bytes, 27 s at 9600 baud), a 1024-entry LUT save reads each entry (two
// address writes and a data read) and writes it (45056, 47 s); the steps around them add a few
// hundred.
TEST_F(ClassicTest, EepromCommandsSendNoMoreThanTheirSteps) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g2"));
    constexpr size_t kEepromRead = 3 * 6 + 2, kEepromWrite = 3 * 2 + 4 * 6, kAround = 600;
    const auto line_bytes = [&](const char* path, StatusCode expected) {
        cam->clear_log();
        EXPECT_EQ(command(path), expected) << path;
        return cam->log().size();
    };
    const size_t factory = line_bytes("FactoryReset", 32);
    EXPECT_GE(factory, 511 * (kEepromRead + kEepromWrite));
    EXPECT_LE(factory, 511 * (kEepromRead + kEepromWrite) + kAround)
        << factory * 10 / 9600 << " s at 9600 baud";
    const size_t lut = line_bytes("LUT.SaveEeprom", 0);
    EXPECT_GE(lut, 1024 * (2 * 6 + 2 + kEepromWrite));
    EXPECT_LE(lut, 1024 * (2 * 6 + 2 + kEepromWrite) + kAround)
        << lut * 10 / 9600 << " s at 9600 baud";
}

TEST_F(ClassicTest, LutSlots) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g5"));
    for (int i = 0; i < 512; ++i)
        cam->set_lut(i, static_cast<uint8_t>(i));
    ASSERT_EQ(set_mode("LUT.SaveSlot", 3), 0);
    EXPECT_EQ(command("LUT.SaveEeprom"), 0);
    EXPECT_EQ(cam->eeprom2(1536 + 5), 5);
    EXPECT_EQ(cam->eeprom2(2047), 255);
    EXPECT_EQ(cam->eeprom2(1535), 0);
    for (int i = 0; i < 512; ++i)
        cam->set_eeprom2(512 + i, 0x55);
    ASSERT_EQ(set_mode("LUT.LoadSlot", 1), 0);
    EXPECT_EQ(command("LUT.LoadEeprom"), 0);
    EXPECT_EQ(cam->adc_reg(6) & 0x06, 0x02);
    platform::clock::sleep_ms(100);
    ASSERT_EQ(set_int("LUT.Address", 10), 0);
    EXPECT_EQ(get_int("LUT.Data"), 0x55);
    // A load that never ends: the next one stops at its busy poll.
    cam->set_lut_load_ms(simulators::nibblecam::kNever);
    EXPECT_EQ(command("LUT.LoadEeprom"), 0);
    EXPECT_EQ(command("LUT.LoadEeprom"), -1019);
}

TEST_F(ClassicTest, LutSlotsBeyondTheTypesTable) {
    ASSERT_NO_FATAL_FAILURE(start("norrel_n7_g2", [](NibbleCamera& c) { c.set_eeprom(0x7F8, 4); }));
    EXPECT_EQ(set_mode("LUT.SaveSlot", 2), -994);
    EXPECT_EQ(set_mode("LUT.LoadSlot", 3), -994);
    ASSERT_EQ(set_mode("LUT.SaveSlot", 1), 0);
    for (int i = 0; i < 1024; ++i)
        cam->set_lut(i, static_cast<uint8_t>(i >> 2));
    EXPECT_EQ(command("LUT.SaveEeprom"), 0);
    EXPECT_EQ(cam->eeprom2(1024 + 1023), 255);
    // A file naming only the first half leaves the rest.
    std::string text;
    for (int i = 0; i < 512; ++i)
        text += std::to_string(i) + "\t1\n";
    EXPECT_EQ(set_text("LUT.FileRead1", temp_file(text).c_str()), 0);
    EXPECT_EQ(cam->lut(511), 1);
    EXPECT_EQ(cam->lut(512), 128);
}

} // namespace
