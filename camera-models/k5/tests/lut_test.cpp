// The two LUTs of Tesk-K5-g9: tables from a gain or gamma value, single entries, the table
// selection restored by the LUT0 and LUT1 properties, rectangles, and the LUT file.
#include "k5_test.h"

#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace k5_testing;

class LutTest : public K5Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("tesk_k5_g9")); }
    const std::vector<uint8_t>& table(int index) { return camera->table(0xD1, index); }
    platform::testing::TempDir dir;
};

TEST_F(LutTest, TablesFromGainAndGamma) {
    const struct {
        const char* name;
        int table;
        int mode; // 0 gain, 1 gamma
        float value, stored;
        std::vector<std::pair<int, int>> entries; // {i, entry}
    } cases[] = {
        {"gain 1", 0, 0, 1.0f, 1.0f, {{0, 0}, {16, 1}, {4079, 254}, {4080, 255}, {4095, 255}}},
        {"gain 2", 1, 0, 2.0f, 2.0f, {{8, 1}, {2039, 254}, {2040, 255}, {4095, 255}}},
        {"gain 0.5 counts as 1", 0, 0, 0.5f, 1.0f, {{16, 1}, {4095, 255}}},
        {"gamma 1", 0, 1, 1.0f, 1.0f, {{16, 1}, {4095, 255}}},
        {"gamma 0.5", 1, 1, 0.5f, 0.5f, {{0, 0}, {1, 4}, {4095, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lut = "LUT" + std::to_string(c.table);
        ASSERT_EQ(set_mode((lut + ".Mode").c_str(), c.mode), 0);
        float applied = 0;
        EXPECT_EQ(set_float((lut + ".Value").c_str(), c.value, &applied), 6);
        EXPECT_EQ(applied, c.stored);
        for (const auto& [i, entry] : c.entries)
            EXPECT_EQ(table(c.table)[i], entry) << i;
        EXPECT_EQ(reg(c.table ? 0x864 : 0x832, 4), std::bit_cast<uint32_t>(c.stored));
        StatusCode status = 0;
        EXPECT_EQ(get_float((lut + ".Value").c_str(), &status), c.stored);
        EXPECT_EQ(status, 6);
        EXPECT_EQ(reg(0xD0, 1), 0u); // the selection put back
    }
    // The table goes out in 133 blocks: 132 of 31 bytes and one of 4.
    traffic();
    ASSERT_EQ(set_float("LUT0.Value", 3.0f), 6);
    const auto port = model_testing::at(writes(traffic()), 0xD1);
    ASSERT_EQ(port.size(), 133u);
    EXPECT_EQ(port.front().data.size(), 31u);
    EXPECT_EQ(port.back().data.size(), 4u);
    EXPECT_EQ(reg(0x07, 1) & 0x02u, 0x02u);
}

TEST_F(LutTest, SingleEntriesAtTheAddressSet) {
    ASSERT_EQ(set_int("LUT.Address", 5), 0);
    EXPECT_EQ(set_int("LUT.Data", 77), 0);
    EXPECT_EQ(table(0)[5], 77);
    EXPECT_EQ(get_int("LUT.Data"), 77);
    EXPECT_EQ(get_int("LUT.Address"), 5);
    ASSERT_EQ(set_mode("LUT.Index", 1), 0);
    EXPECT_EQ(set_int("LUT.Data", 9), 0);
    EXPECT_EQ(table(1)[5], 9);
    EXPECT_EQ(table(0)[5], 77);
}

TEST_F(LutTest, LutZeroAndOneSelectTheirTableAndPutTheSelectionBack) {
    ASSERT_EQ(set_mode("LUT.Index", 1), 0);
    poke_register(0xD4, le(10, 2)); // LUT1's rectangle as the registers show it now
    poke_register(0xD8, le(109, 2));
    EXPECT_EQ(get_int("LUT0.W"), 100);
    EXPECT_EQ(reg(0xD0, 1), 1u);
    // Region LUT on makes the rectangles active (FPGA revision above 1013).
    EXPECT_TRUE(inactive("LUT0.W"));
    ASSERT_EQ(set_bool("LUT.EnRegionLUT", 1), 6);
    EXPECT_FALSE(inactive("LUT0.W"));
    int32_t applied = 0;
    EXPECT_EQ(set_int("LUT0.W", 51, &applied), 6); // even widths
    EXPECT_EQ(applied, 50);
    EXPECT_EQ(reg(0xD0, 1), 1u);
    // A failing handler leaves its table selected.
    camera->drop_answers_at(0xD8, 1);
    EXPECT_LT(set_int("LUT0.W", 60), 0);
    EXPECT_EQ(reg(0xD0, 1), 0u);
}

TEST_F(LutTest, RectanglesKeepInsideTheSensor) {
    ASSERT_EQ(set_bool("LUT.EnRegionLUT", 1), 6);
    EXPECT_EQ(command("LUT0.Max"), 6);
    EXPECT_EQ(get_int("LUT0.W"), 1248);
    EXPECT_EQ(get_int("LUT0.H"), 1082);
    ASSERT_EQ(set_int("LUT0.W", 100), 6);
    EXPECT_EQ(set_int("LUT0.X", 1201), 6); // even, then the end stops at the last column
    EXPECT_EQ(get_int("LUT0.X"), 1200);
    EXPECT_EQ(get_int("LUT0.W"), 48);
    EXPECT_EQ(set_int("LUT0.W", 100), 6); // past the sensor: the start moves left
    EXPECT_EQ(get_int("LUT0.X"), 1148);
    EXPECT_EQ(set_int("LUT0.H", 100), 6);
    EXPECT_EQ(set_int("LUT0.Y", 1000), 6); // cut at the last row
    EXPECT_EQ(get_int("LUT0.H"), 82);
    EXPECT_EQ(set_int("LUT0.Y", 900), 0);
    EXPECT_EQ(get_int("LUT0.H"), 82);
}

TEST_F(LutTest, FilesReadBackToTheSameBytes) {
    ASSERT_EQ(set_float("LUT0.Value", 2.0f), 6);
    const std::string a = dir / "lut a.txt", b = dir / "lut b.txt";
    EXPECT_EQ(set_text("LUT.FileSave1", a.c_str()), 0);
    const std::string text = file_bytes(a);
    EXPECT_EQ(text.substr(0, 25), "# LUT configuration file\n");
    EXPECT_NE(text.find("\n8\t1\n"), std::string::npos);
    ASSERT_EQ(set_float("LUT0.Value", 1.0f), 6);
    EXPECT_EQ(set_text("LUT.FileRead1", a.c_str()), 0);
    EXPECT_EQ(table(0)[8], 1);
    EXPECT_EQ(set_text("LUT.FileSave1", b.c_str()), 0);
    EXPECT_EQ(file_bytes(a), file_bytes(b));
    EXPECT_EQ(get_text("LUT.FileRead1"), "");
}

TEST_F(LutTest, AFileWithAGapWritesTheAddressAgain) {
    std::string text = "# addresses 0..30, then 100\n";
    for (int i = 0; i <= 30; ++i)
        text += std::to_string(i) + "\t" + std::to_string(200 - i) + "\n";
    text += "100\t7\n";
    const std::string path = dir / "gap.txt";
    std::ofstream(path, std::ios::binary) << text;
    traffic();
    EXPECT_EQ(set_text("LUT.FileRead1", path.c_str()), 0);
    const auto t = writes(traffic());
    const std::vector<Transfer> expected = {
        W(0xD2, {0, 0}),                                 // address 0, auto-increment on
        W(0x07, {0x80}),                                 // off
        W(0xD2, {0}),                                    // the first run's address as single bytes
        W(0xD3, {0}),    t.size() > 4 ? t[4] : W(0, {}), // the 31 values
        W(0xD2, {100}),                                  // the gap: address again
        W(0xD3, {0}),    W(0xD1, {7}),
        W(0x07, {0x82}), // on again
    };
    EXPECT_EQ(t, expected);
    ASSERT_GT(t.size(), 4u);
    EXPECT_EQ(t[4].address, 0xD1);
    EXPECT_EQ(t[4].data.size(), 31u);
    EXPECT_EQ(table(0)[30], 170);
    EXPECT_EQ(table(0)[100], 7);
    EXPECT_EQ(table(0)[31], 0); // not in the file: as it was
}

TEST_F(LutTest, AFileThatDoesNotReadLeavesTheTableAlone) {
    const std::string path = dir / "bad.txt";
    std::ofstream(path, std::ios::binary) << "0 1\n1 256\n";
    traffic();
    EXPECT_EQ(set_text("LUT.FileRead1", path.c_str()), -797);
    EXPECT_EQ(set_text("LUT.FileRead1", (dir / "missing.txt").c_str()), -798);
    // A folder or a FIFO is no LUT file: refused at once (a FIFO without a writer would hang).
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(set_text("LUT.FileRead1", (dir / "folder").c_str()), -798);
    EXPECT_EQ(set_text("LUT.FileRead1", (dir / "pipe").c_str()), -798);
    EXPECT_TRUE(traffic().empty());
    // A comment-only file is read, and nothing lands in the table.
    std::ofstream(path, std::ios::binary) << "# nothing\n";
    EXPECT_EQ(set_text("LUT.FileRead1", path.c_str()), 0);
    EXPECT_TRUE(model_testing::at(traffic(), 0xD1).empty());
}

} // namespace
