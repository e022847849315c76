// The look-up tables: entries through the word address and data word, automatic tables, region
// rectangles, LUT files, and the table selection put back after a failing step.
#include "quorv_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace quorv_testing;

// Adds a scratch directory to the camera fixture for the tests that read and write table files.
class QuorvLutTest : public QuorvTest {
protected:
    void SetUp() override {
        QuorvTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() / ("quorv_lut_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        QuorvTest::TearDown();
    }
    // Binary mode keeps the line ends exactly as the test gives them. The stream is a temporary,
    // so the file is flushed and closed before its path is returned.
    std::string file(const std::string& name, const std::string& text) {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path dir;
};

// Four entries share one data word, so entry 4095 is the last byte of word 4095 / 4 = 1023.
// Changing it must keep the other three bytes of that word.
TEST_F(QuorvLutTest, AnEntryIsAByteOfItsDataWord) {
    camera->lut(1)[4095] = 77;
    ASSERT_EQ(set_int("LUT1.Index", 4095), 6);
    // Drops the writes made by setting the index, so that the check below sees only the word
    // address written by the read.
    sent();
    EXPECT_EQ(get_int("LUT1.Value"), 77);
    EXPECT_EQ(values_at(sent(), 0x508), (std::vector<uint32_t>{1023}));
    ASSERT_EQ(set_int("LUT1.Value", 9), 0);
    EXPECT_EQ(camera->lut(1)[4095], 9);
    EXPECT_EQ(camera->lut(1)[4094], camera->lut(0)[4094]); // its neighbours unchanged
    EXPECT_EQ(camera->peek32(0x500), 0u);                  // the selection back on LUT0
}

// At value 1 the 4096 entries spread evenly over 256 levels, hence i / 16. At value 4 the slope is
// four times as steep: 1019 * 4 / 16 gives 254, 1020 reaches 255, and everything above stays
// there.
TEST_F(QuorvLutTest, AutomaticTables) {
    ASSERT_EQ(set_float("LUT0.AutoValue", 1.0f), 6);
    for (int i : {0, 15, 16, 1000, 4095})
        EXPECT_EQ(camera->lut(0)[static_cast<size_t>(i)], i / 16) << i;
    ASSERT_EQ(set_float("LUT0.AutoValue", 4.0f), 6);
    EXPECT_EQ(camera->lut(0)[1019], 254);
    EXPECT_EQ(camera->lut(0)[1020], 255);
    EXPECT_EQ(camera->lut(0)[4095], 255);
    EXPECT_EQ(set_float("LUT0.AutoValue", 5.0f), -994);
    ASSERT_EQ(set_mode("LUT1.AutoMode", 1), 6);                  // gamma, at the stored value 0
    EXPECT_FLOAT_EQ(as_float(camera->peek32(0x2000003C)), 0.4f); // clamped
    // With gamma 0.4, entry 1 is 255 * (1 / 4095)^0.4, about 9.15, stored as 9. With gamma 1
    // further down the curve is straight, and entry 100 is about 6.2, stored as 6.
    EXPECT_EQ(camera->lut(1)[1], 9);
    ASSERT_EQ(set_float("LUT1.AutoValue", 1.0f), 6);
    EXPECT_EQ(camera->lut(1)[4095], 255);
    EXPECT_EQ(camera->lut(1)[100], 6);
    // The auto-increment is on again, the selection back.
    EXPECT_EQ(camera->peek16(0x20000006) & 1, 1);
    EXPECT_EQ(camera->peek32(0x500), 0u);
}

// A width beyond the sensor is refused, but one that merely collides with the position is made to
// fit: X 600 plus width 100 passes 640, so X drops to 540. For Y it is the height that shrinks,
// 512 - 500 = 12.
TEST_F(QuorvLutTest, RegionRectangles) {
    ASSERT_EQ(set_bool("LUT.EnRegionLUT", 1), 6);
    EXPECT_EQ(set_int("LUT0.W", 641), -994);
    int32_t applied = 0;
    ASSERT_EQ(set_int("LUT0.W", 101, &applied), 6);
    EXPECT_EQ(applied, 100);
    EXPECT_EQ(get_int("LUT0.W"), 100);
    ASSERT_EQ(set_int("LUT1.X", 600), 6);
    ASSERT_EQ(set_int("LUT1.W", 100), 6);
    EXPECT_EQ(get_int("LUT1.X"), 540);
    EXPECT_EQ(set_int("LUT0.Y", 10), 0); // nothing clipped
    ASSERT_EQ(command("LUT0.Max"), 6);
    EXPECT_EQ(get_int("LUT0.W"), 640);
    EXPECT_EQ(get_int("LUT0.H"), 512);
    EXPECT_EQ(set_int("LUT0.Y", 500), 6); // the height gave way
    EXPECT_EQ(get_int("LUT0.H"), 12);
}

// The table selection is changed for the length of an access, so an error in the middle could
// leave later accesses on the wrong table. Both a failing data read and a failing rectangle write
// are tried, and register 0x500 must read 0 after each.
TEST_F(QuorvLutTest, TheSelectionIsPutBackAfterAFailingStep) {
    camera->set_answer(0x504, 0x15);
    ASSERT_EQ(set_int("LUT1.Index", 5), 6);
    EXPECT_EQ(get_int("LUT1.Value"), 0);
    // get_int gives 0 on failure, which could also be a real entry, so the status is fetched
    // separately.
    StatusCode s = 0;
    get_int("LUT1.Value", &s);
    EXPECT_EQ(s, -1023);
    EXPECT_EQ(camera->peek32(0x500), 0u);
    // Ends the failure at the data word, so that the next one comes from the rectangle register
    // alone.
    camera->set_answer(0x504, 0x06);
    ASSERT_EQ(set_bool("LUT.EnRegionLUT", 1), 6);
    camera->set_answer(0x514, 0x15);
    EXPECT_EQ(set_int("LUT1.W", 100), -1023);
    EXPECT_EQ(camera->peek32(0x500), 0u);
}

// Entries 8 to 15 fill words 2 and 3 exactly. A single word address, 2, is written for both, so
// the second word relies on the address moving on by itself.
TEST_F(QuorvLutTest, FilesOfARunAndOfSingleEntries) {
    std::string run = "# a run of two words\n";
    for (int i = 8; i < 16; ++i)
        run += std::to_string(i) + "\t" + std::to_string(200 + i) + "\r\n";
    sent();
    ASSERT_EQ(set_text("LUT.FileRead1", file("run.txt", run).c_str()), 0);
    Writes w = sent();
    EXPECT_EQ(values_at(w, 0x508), (std::vector<uint32_t>{2}));
    EXPECT_EQ(camera->lut(0)[8], 208);
    EXPECT_EQ(camera->lut(0)[15], 215);
    EXPECT_EQ(camera->lut(0)[16], 1); // untouched
    // Indices 0..9 do not fill whole words: the table is read and written back whole.
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += std::to_string(i) + "\t" + std::to_string(100 + i) + "\n";
    camera->clear_log();
    ASSERT_EQ(set_text("LUT.FileRead1", file("ten.txt", ten).c_str()), 0);
    const auto t = model_testing::m_transfers(camera->received());
    size_t read = 0, written = 0;
    // Adds up the bytes that passed through the data word in each direction; a whole table is
    // 4096.
    for (const auto& x : t) {
        if (x.address != 0x504)
            continue;
        (x.write ? written : read) += x.count;
    }
    EXPECT_EQ(read, 4096u);
    EXPECT_EQ(written, 4096u);
    EXPECT_EQ(camera->lut(0)[9], 109);
    // The last entry was not in the file, so its old value shows that the table was read before it
    // was written back.
    EXPECT_EQ(camera->lut(0)[4095], 255);
    EXPECT_EQ(camera->peek16(0x20000006) & 1, 1);
}

// Multiplying by 7 and keeping the low byte makes neighbouring entries differ, so a shifted or
// swapped entry would show. Entry 4095 is 28665 & 0xFF = 249.
TEST_F(QuorvLutTest, SavedFilesReadBack) {
    for (size_t i = 0; i < 4096; ++i)
        camera->lut(0)[i] = static_cast<uint8_t>(i * 7);
    const auto path = (dir / "saved.txt").string();
    ASSERT_EQ(set_text("LUT.FileSave1", path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("# LUT configuration file\n", 0), 0u);
    EXPECT_NE(text.str().find("\n4095\t" + std::to_string((4095 * 7) & 0xFF) + "\n"),
              std::string::npos);
    // Cleared first, so the value checked at the end can only have come from the file.
    for (auto& b : camera->lut(0))
        b = 0;
    ASSERT_EQ(set_text("LUT.FileRead1", path.c_str()), 0);
    EXPECT_EQ(camera->lut(0)[1000], static_cast<uint8_t>(1000 * 7));
}

// The cases are an index one past the table, a value one past a byte, a missing value, letters in
// place of a number, and an index of 64 digits. Bad content gives -797, a path that can't be
// opened -798.
TEST_F(QuorvLutTest, BadFilesWriteNothing) {
    const struct {
        const char* name;
        std::string text;
        StatusCode result;
    } cases[] = {{"index.txt", "4096\t1\n", -797},
                 {"value.txt", "1\t256\n", -797},
                 {"missing.txt", "1\n", -797},
                 {"junk.txt", "1\tabc\n", -797},
                 {"long.txt", std::string(64, '7') + "\t1\n", -797}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent();
        EXPECT_EQ(set_text("LUT.FileRead1", file(c.name, c.text).c_str()), c.result);
        EXPECT_TRUE(sent().empty());
    }
    EXPECT_EQ(set_text("LUT.FileRead1", (dir / "none.txt").string().c_str()), -798);
    EXPECT_EQ(set_text("LUT.FileSave1", (dir / "no" / "such" / "x.txt").string().c_str()), -798);
}

} // namespace
