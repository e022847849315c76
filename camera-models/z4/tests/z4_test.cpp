// The Tesk-Z4 plug-in on its simulated camera: names and the factory dump through camtest, the
// reversed row window, exposure in whole rows, offsets and gains with their codings, black-sun
// detection, and the dump against its fixture.
#include "model_testing/camtest.h"
#include "model_testing/model_plugin_test.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using model_testing::at;
using model_testing::writes;

// The simulated camera: 1280 x 1024 at 40 MHz, the full window (rows 9..1032), 10 exposure rows.
std::string file_bytes(const std::string& path) {
    // Binary mode keeps the line ends as they are on disk, so the dump comparison is byte for
    // byte. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a freshly loaded plug-in, an open camera and its own temporary folder, so
// register changes in one test do not have to be undone for the next.
class Z4Test : public model_testing::ModelPluginTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("tesk_z4_g4"));
        ASSERT_NO_FATAL_FAILURE(open());
    }
    // Counts the writes of the single byte 1 to 0x89, which the tests expect once per window
    // change however many row registers moved. It consumes traffic(), so a second call sees just
    // what was written since the first.
    size_t row_window_writes() {
        size_t n = 0;
        for (const auto& t : writes(at(traffic(), 0x89)))
            n += t.data == model_testing::le(0x70, 1) ? 1 : 0;
        return n;
    }
    platform::testing::TempDir dir;
};

TEST(Z4ModelThroughCamtest, PrintsItsNamesAndTheDump) {
    model_testing::expect_camtest_names(VZ_CAMTEST, "tesk_z4_g4", "Tesk-Z4-g4", "D_tesk_z4_g4",
                                        "tesk_z4_g4_wdr.xrc");
    platform::testing::TempDir dir;
    // The space in the file name is why the path is put in single quotes in the camtest command.
    const std::string dump = dir / "factory defaults.c";
    model_testing::run_camtest(VZ_CAMTEST, "tesk_z4_g4", "0 FPGADump '" + dump + "'");
    EXPECT_EQ(file_bytes(dump), file_bytes(VZ_Z4_DUMP_FIXTURE));
}

TEST_F(Z4Test, RowsInTheCamerasReversedNumbers) {
    // The first row is stored as 1042 - row: 1042 - 9 = 1033 and 1042 - 1000 = 42. Row 0 is the
    // exception and is stored as 0.
    const struct {
        int32_t row;
        uint32_t stored;
    } firsts[] = {{0, 0}, {1, 1041}, {9, 1033}, {1000, 42}};
    for (const auto& c : firsts) {
        SCOPED_TRACE(c.row);
        ASSERT_EQ(set_int("ROI.Y0", c.row), 0);
        EXPECT_EQ(reg(0x8E, 2), c.stored);
        EXPECT_EQ(get_int("ROI.Y0"), c.row);
    }
    // The last row counts from 1041, one less than the first row does: 1041 - 1032 = 9.
    ASSERT_EQ(set_int("ROI.Y1", 1032), 0);
    EXPECT_EQ(reg(0x8C, 2), 9u);
    // With the dummy row the camera holds one row more.
    ASSERT_EQ(set_bool("EnDummyRow", 1), 0);
    // The same row is set again because the stored number now counts from 1040, giving 8, while
    // the property must still read back 1032.
    ASSERT_EQ(set_int("ROI.Y1", 1032), 0);
    EXPECT_EQ(reg(0x8C, 2), 8u);
    EXPECT_EQ(get_int("ROI.Y1"), 1032);
}

TEST_F(Z4Test, WindowRowsFromTheFirstVisible) {
    EXPECT_EQ(get_int("Window.Y"), 0);
    EXPECT_EQ(get_int("Window.H"), 1024);
    traffic();
    ASSERT_EQ(set_int("Window.H", 100), 6);
    EXPECT_EQ(get_int("Window.H"), 100);
    // Window row 0 is sensor row 9, so 100 rows end at row 9 + 100 - 1 = 108.
    EXPECT_EQ(reg(0x8C, 2), 1041u - 108);
    EXPECT_EQ(row_window_writes(), 1u);
    ASSERT_EQ(set_int("Window.Y", 100), 0); // within the sensor
    EXPECT_EQ(reg(0x8E, 2), 1042u - 109);
    EXPECT_EQ(row_window_writes(), 1u);
    int32_t applied = 0;
    // Only 1024 - 1000 = 24 rows remain below the new start, so the height of 100 is cut instead
    // of the position being refused.
    ASSERT_EQ(set_int("Window.Y", 1000, &applied), 6); // the height gives way
    EXPECT_EQ(get_int("Window.H"), 24);
    EXPECT_EQ(get_int("Window.Y"), 1000);
    ASSERT_EQ(set_int("Window.W", 640), 6);
    ASSERT_EQ(set_int("Window.X", 1000), 6);
    // Columns follow the same rule: from column 1000 there are 1280 - 1000 = 280 left of the 640
    // asked for.
    EXPECT_EQ(reg(0x62, 2), 280u);
    traffic();
    ASSERT_EQ(command("Window.Max"), 6);
    EXPECT_EQ(row_window_writes(), 1u);
    EXPECT_EQ(get_int("Window.Y"), 0);
    EXPECT_EQ(get_int("Window.H"), 1024);
    EXPECT_EQ(get_int("Window.W"), 1280);
}

TEST_F(Z4Test, ExposureInWholeRows) {
    ASSERT_EQ(set_int("Window.H", 10), 6);
    float applied = 0;
    // A row lasts 1440 cycles and a millisecond has 40000, so 5.5 rows are asked for and the half
    // row is dropped: 5 x 1440 = 7200 cycles.
    ASSERT_EQ(set_float("ExposureTime", 5.5f * 1440 / 40000.0f, &applied), 6);
    EXPECT_FLOAT_EQ(applied, 7200 / 40000.0f);
    EXPECT_EQ(reg(0x120, 3), 5760u); // below the window's rows the camera adds one
    EXPECT_FLOAT_EQ(get_float("ExposureTime"), 7200 / 40000.0f);
    // The second register holds what is left of nine row times, one less than the window's ten
    // rows: 12960 - 5760 = 7200.
    EXPECT_EQ(reg(0x124, 3), 9u * 1440 - 5760);
    // Read-out: max(E + R, n x R).
    EXPECT_FLOAT_EQ(get_float("FrameRateMax"), 1000.0f / (14400 / 40000.0f));
    ASSERT_EQ(set_float("ExposureTime", 20 * 1440 / 40000.0f), 6);
    EXPECT_EQ(reg(0x120, 3), 28800u);
    // Twenty rows exceed the nine row times, so the remainder stops at 0 rather than going
    // negative. The exposure register now holds all 20 rows, with none subtracted.
    EXPECT_EQ(reg(0x124, 3), 0u);
    EXPECT_FLOAT_EQ(get_float("ExposureTime.Min"), 2880 / 40000.0f);
}

TEST_F(Z4Test, OffsetsAndGains) {
    const struct {
        const char* path;
        uint16_t address;
    } offsets[] = {{"PreDigitalOffset", 0x110}, {"BackupPreDigitalOffset", 0x300B}};
    for (const auto& o : offsets) {
        SCOPED_TRACE(o.path);
        ASSERT_EQ(set_int(o.path, -1), 0);
        // Offsets are stored times four in 19-bit two's complement: -1 becomes -4, which is
        // 0x80000 - 4 = 0x7FFFC. The mask leaves the bits above the field out of the check.
        EXPECT_EQ(reg(o.address, 3) & 0x7FFFF, 0x7FFFCu);
        EXPECT_EQ(get_int(o.path), -1);
        ASSERT_EQ(set_int(o.path, 65535), 0);
        EXPECT_EQ(get_int(o.path), 65535);
    }
    ASSERT_EQ(set_int("DigitalOffset", -1), 0);
    EXPECT_EQ(reg(0x140, 3), 0x7FFFCu);
    EXPECT_EQ(get_int("DigitalOffset"), -1);
    // The lowest value that fits: -65536 x 4 = -0x40000, the bottom of the signed 19-bit range.
    ASSERT_EQ(set_int("DigitalOffset", -65536), 0);
    EXPECT_EQ(get_int("DigitalOffset"), -65536);

    for (const auto& g :
         {std::pair<const char*, uint16_t>{"PreFineGain", 0x113}, {"BackupPreFineGain", 0x300E}}) {
        SCOPED_TRACE(g.first);
        traffic();
        // Gains are stored in steps of 1/4096, so 1.5 is 0x1800. 16.0 would need 65536, one more
        // than two bytes hold, and must be refused before anything is written.
        EXPECT_EQ(set_float(g.first, 16.0f), -997);
        EXPECT_TRUE(writes(at(traffic(), g.second)).empty());
        ASSERT_EQ(set_float(g.first, 15.9998f), 6);
        EXPECT_EQ(reg(g.second, 2), 0xFFFFu);
        ASSERT_EQ(set_float(g.first, 1.5f), 6);
        EXPECT_EQ(reg(g.second, 2), 0x1800u);
        EXPECT_FLOAT_EQ(get_float(g.first), 1.5f);
    }
}

TEST_F(Z4Test, BlackSunKeepsTheDarkReference) {
    EXPECT_EQ(get_int("BlackSun.EnDetection"), 1);
    ASSERT_EQ(set_bool("BlackSun.EnDetection", 0), 0);
    // The top bit is set when detection is off, and the lower bits carry the dark reference level.
    // Switching must therefore change that one bit and leave the 40 alone.
    EXPECT_EQ(reg(0x85, 1), 0x80u | 40);
    ASSERT_EQ(set_bool("BlackSun.EnDetection", 1), 0);
    EXPECT_EQ(reg(0x85, 1), 40u);
    EXPECT_EQ(get_int("BlackSun.DarkReferenceLevel"), 40);
}

TEST_F(Z4Test, DumpOfTheFactoryDefaults) {
    const std::string dump = dir / "dump.c";
    ASSERT_EQ(set_text("FPGADump", dump.c_str()), 0);
    const std::string text = file_bytes(dump);
    // The 18 ranges at positions 0, 2, ... 34 and 212 registers.
    EXPECT_NE(text.find("/* 0: */\t0,\t32\t//stop: 31\n"), std::string::npos);
    EXPECT_NE(text.find("/* 34: */\t448,\t3\t//stop: 450\n"), std::string::npos);
    // Positions count from 0, so finding 211 and not 212 proves that there are exactly 212
    // registers.
    EXPECT_NE(text.find("/* 211: */\t0x"), std::string::npos);
    EXPECT_EQ(text.find("/* 212: */\t0x"), std::string::npos);
    EXPECT_NE(text.find("/* 0: */\t0x00, // addr: 0x0000 (0), \n"), std::string::npos);
    const std::string nowhere = dir / "missing/dump.c";
    EXPECT_EQ(set_text("FPGADump", nowhere.c_str()), -798);
}

} // namespace
