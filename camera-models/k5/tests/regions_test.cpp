// Multiple regions on Tesk-K5-g9 (1082 rows): editing the region table, its total height with
// and without decimation, the mode switch with its wait, and the region file.
#include "k5_test.h"

#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace k5_testing;

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class RegionsTest : public K5Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9")); }

    // Region `index` as {first, last} in the camera's table.
    std::pair<int, int> entry(int index) {
        const auto& t = camera->table(0x200);
        return {t[4 * index] | t[4 * index + 1] << 8, t[4 * index + 2] | t[4 * index + 3] << 8};
    }
    void region(int index, int y, int h) {
        ASSERT_EQ(set_int("MROI.Index", index), 6);
        ASSERT_EQ(set_int("MROI.Y", y), 6);
        ASSERT_EQ(set_int("MROI.H", h), 6);
    }
    // Regions 0: rows 100..149, 1: 300..319, then the end of the list.
    void two_regions() {
        ASSERT_NO_FATAL_FAILURE(region(0, 100, 50));
        ASSERT_NO_FATAL_FAILURE(region(1, 300, 20));
        ASSERT_EQ(set_int("MROI.Index", 2), 6);
        ASSERT_EQ(set_int("MROI.Y", 1081), 6);
    }

    platform::testing::TempDir dir;
};

TEST_F(RegionsTest, RegionsAreEditedOneByOne) {
    ASSERT_NO_FATAL_FAILURE(two_regions());
    EXPECT_EQ(entry(0), (std::pair{100, 149}));
    EXPECT_EQ(entry(1), (std::pair{300, 319}));
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(entry(i), (std::pair{2047, 2047})) << i;
    ASSERT_EQ(set_int("MROI.Index", 1), 6);
    EXPECT_EQ(get_int("MROI.Y"), 300);
    EXPECT_EQ(get_int("MROI.H"), 20);
    // A height past the last row is cut, and the caller sees the height applied.
    int32_t applied = 0;
    EXPECT_EQ(set_int("MROI.H", 900, &applied), 6);
    EXPECT_EQ(applied, 782);
    EXPECT_EQ(entry(1), (std::pair{300, 1081}));
    // The entry after an end marker stays one.
    ASSERT_EQ(set_int("MROI.Index", 3), 6);
    EXPECT_EQ(set_int("MROI.Y", 500, &applied), 6);
    EXPECT_EQ(applied, 1081);
    EXPECT_EQ(entry(3), (std::pair{2047, 2047}));
}

TEST_F(RegionsTest, TheTotalIsCountedAfterAChangeAndKeptOtherwise) {
    ASSERT_NO_FATAL_FAILURE(two_regions());
    StatusCode status = 0;
    EXPECT_EQ(get_int("MROI.Htot", &status), 70);
    EXPECT_EQ(status, 7); // recounted (the property is inactive as well)
    traffic();
    EXPECT_EQ(get_int("MROI.Htot", &status), 70);
    EXPECT_TRUE(traffic().empty()); // from the count kept
    // Decimation: (49 / 3 + 1) + (19 / 3 + 1).
    EXPECT_EQ(set_int("Decimation.Y", 3), 6);
    EXPECT_EQ(get_int("MROI.Htot"), 24);
    // An end marker on region 1 ends the count there; regions up to 15 become markers.
    ASSERT_NO_FATAL_FAILURE(region(2, 400, 10));
    ASSERT_NO_FATAL_FAILURE(region(3, 500, 10));
    ASSERT_EQ(set_int("MROI.Index", 2), 6);
    ASSERT_EQ(set_int("MROI.Y", 1081), 6);
    EXPECT_EQ(entry(3), (std::pair{2047, 2047}));
    EXPECT_EQ(get_int("MROI.Htot"), 24);
}

TEST_F(RegionsTest, TheModeSwitchLocksTheWindowAndWaitsForTheCamera) {
    ASSERT_NO_FATAL_FAILURE(two_regions());
    EXPECT_EQ(set_bool("MROI.Enable", 1), 6);
    for (const char* p : {"Window.Y", "Window.H", "Window.Max", "MROI.Index", "MROI.Y", "MROI.H",
                          "MROI.FileRead1", "MROI.FileSave1"})
        EXPECT_TRUE(inactive(p)) << p;
    // The data path and the frame timing see the 70 rows of the regions.
    EXPECT_EQ(reg(0x102, 2), 0u);
    EXPECT_EQ(reg(0x106, 2), 69u);
    EXPECT_EQ(reg(0x10, 3), 600000u + 10u + (632u * 70u + 8u) + 5u + 4500u + 9u);
    clock.advance(100); // the camera is in region mode
    const uint64_t before = clock.now();
    EXPECT_EQ(set_bool("MROI.Enable", 0), 6);
    EXPECT_GE(clock.now() - before, 20u); // until the status bit cleared
    EXPECT_FALSE(inactive("Window.Y"));
    EXPECT_EQ(reg(0x106, 2), 1081u);
}

TEST_F(RegionsTest, AStatusThatNeverClearsEndsTheSwitchWithATimeOut) {
    ASSERT_NO_FATAL_FAILURE(two_regions());
    ASSERT_EQ(set_bool("MROI.Enable", 1), 6);
    clock.advance(100);
    uint8_t status = 0;
    ASSERT_EQ(api.vzRead(0, 0x51, &status, 1), 0);
    ASSERT_EQ(status, 1); // in region mode, and from now on it never ends
    camera->set_follow_delay(0x51, simulators::ecam_models::kNever);
    const uint64_t before = clock.now();
    EXPECT_EQ(set_bool("MROI.Enable", 0), -1019);
    EXPECT_GE(clock.now() - before, 5000u);
    EXPECT_LT(clock.now() - before, 6000u);
}

TEST_F(RegionsTest, SavedFilesReadBackToTheSameTableAndBytes) {
    ASSERT_NO_FATAL_FAILURE(two_regions());
    const std::string a = dir / "regions a.txt", b = dir / "regions b.txt";
    EXPECT_EQ(set_text("MROI.FileSave1", a.c_str()), 0);
    EXPECT_EQ(file_bytes(a), "# MROI configuration file\n"
                             "# First value is Y, second value the height of this MROI\n"
                             "# The values are TAB delimited\n"
                             "# 512 MROI are allowed (512 lines in this file)\n"
                             "# If Y = 1081 (SensorHeight - 1), all following entries will be "
                             "ignored\n"
                             "# Those lines who start with a # will be handled as comment\n"
                             "#\n"
                             "#Y\tH\n"
                             "100\t50\n"
                             "300\t20\n"
                             "1081\t1\n");
    EXPECT_EQ(get_text("MROI.FileSave1"), "");
    // Another table, then the file again.
    const std::string other = dir / "other.txt";
    write_file(other, "# one region\n10 5\n");
    EXPECT_EQ(set_text("MROI.FileRead1", other.c_str()), 6);
    EXPECT_EQ(entry(0), (std::pair{10, 14}));
    EXPECT_EQ(get_int("MROI.Htot"), 5);
    traffic();
    EXPECT_EQ(set_text("MROI.FileRead1", a.c_str()), 6);
    // Address 0, auto-increment off, the entries in blocks of up to 30 bytes, on again.
    const auto t = writes(traffic());
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[0], W(0x201, {0, 0}));
    EXPECT_EQ(t[1], W(0x07, {0x80}));
    EXPECT_EQ(t[2].address, 0x200);
    EXPECT_EQ(t[2].data.size(), 16u); // four entries: two regions, the file's marker and one more
    EXPECT_EQ(t[3], W(0x07, {0x82}));
    EXPECT_EQ(entry(0), (std::pair{100, 149}));
    EXPECT_EQ(entry(1), (std::pair{300, 319}));
    EXPECT_EQ(get_int("MROI.Htot"), 70);
    EXPECT_EQ(set_text("MROI.FileSave1", b.c_str()), 0);
    EXPECT_EQ(file_bytes(a), file_bytes(b));
}

TEST_F(RegionsTest, AFileThatDoesNotReadLeavesTheTableAlone) {
    ASSERT_NO_FATAL_FAILURE(two_regions());
    const std::string bad = dir / "bad.txt";
    write_file(bad, "10 5\n20\n");
    traffic();
    EXPECT_EQ(set_text("MROI.FileRead1", bad.c_str()), -797);
    EXPECT_EQ(set_text("MROI.FileRead1", (dir / "missing.txt").c_str()), -798);
    // A folder read as a file would be an empty table that wipes the camera's.
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(set_text("MROI.FileRead1", (dir / "folder").c_str()), -798);
    EXPECT_TRUE(traffic().empty());
    EXPECT_EQ(entry(0), (std::pair{100, 149}));
    EXPECT_EQ(set_text("MROI.FileSave1", (dir / "no/such/folder.txt").c_str()), -798);
}

TEST_F(RegionsTest, AutoIncrementIsOnAgainAfterAFailedTransfer) {
    ASSERT_NO_FATAL_FAILURE(two_regions());
    camera->drop_answers_at(0x200, 1);
    const std::string path = dir / "regions.txt";
    EXPECT_LT(set_text("MROI.FileSave1", path.c_str()), 0);
    EXPECT_EQ(reg(0x07, 1) & 0x02u, 0x02u);
    EXPECT_FALSE(std::ifstream(path).good()); // no file for a table that could not be read
}

} // namespace
