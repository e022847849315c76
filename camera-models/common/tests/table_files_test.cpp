// The MROI and LUT files: reading with its comments, line ends and refusals, and the bytes written.
#include "models/table_files.h"

#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using models::kMroiTableBytes;

// Checks the region and LUT parsers and formatters on text held in memory, and opening and saving
// on real paths. parse_mroi and parse_lut wrap a string in a FILE and hand back the status with
// the result, which the tests compare entry by entry. Round trips format a table, parse the text
// again and expect the same content. The region cases assume a sensor of this height, so 1081 is
// its last row and 1082 the largest height accepted.
constexpr int kHeight = 1082;

// What one parse gave. The table has its full size whatever the count, so entry() may look past
// the entries the parser wrote.
struct Mroi {
    StatusCode status;
    int count;
    std::vector<uint8_t> table;
    // Entry i as {first, last}.
    std::pair<int, int> entry(int i) const {
        // Each entry is two 16-bit words with the low byte first, put together here independently
        // of the parser's own helpers.
        return {table[4 * i] | table[4 * i + 1] << 8, table[4 * i + 2] | table[4 * i + 3] << 8};
    }
};

// The table is filled with 0xEE beforehand, so an entry the parser did not write reads as 61166
// and cannot pass for a row, a height or a marker.
Mroi parse_mroi(const std::string& text,
                const models::MroiFormat& format = models::kMroiFirstLast) {
    Mroi m{0, 0, std::vector<uint8_t>(kMroiTableBytes, 0xEE)};
    // The const_cast is needed because fmemopen takes a plain pointer; the mode "rb" only reads,
    // so the string is not changed.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    // fmemopen may refuse a buffer of size 0, so an empty text is read from an empty temporary
    // file.
    if (text.empty())
        f = std::tmpfile();
    m.status = models::parse_mroi_file(f, kHeight, m.table.data(), &m.count, format);
    std::fclose(f);
    return m;
}

// Here too an empty text goes through a temporary file. The pairs belong to the caller and can be
// used again from one call to the next.
StatusCode parse_lut(const std::string& text, std::vector<std::pair<uint16_t, uint8_t>>* pairs,
                     const models::LutFileForm& form = models::kLutFileK5) {
    std::FILE* f =
        text.empty() ? std::tmpfile() : fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    const StatusCode s = models::parse_lut_file(f, pairs, form);
    std::fclose(f);
    return s;
}

TEST(MroiFile, ReadsRegionsCommentsAndLineEnds) {
    // Expected entries are {first row, last row}, so "10 5" becomes {10, 14}. The count includes
    // the marker the parser adds: two regions give 3, and a file without regions gives 1.
    const struct {
        const char* name;
        std::string text;
        int count;
        std::vector<std::pair<int, int>> entries;
    } cases[] = {
        {"LF", "# regions\n10\t5\n100 20\n", 3, {{10, 14}, {100, 119}, {2047, 2047}}},
        {"CR LF, BOM, no final newline",
         "\xEF\xBB\xBF#Y\tH\r\n10\t5\r\n100\t20",
         3,
         {{10, 14}, {100, 119}, {2047, 2047}}},
        {"a comment after the values and a last comment without line end",
         "10 5 # the first\n20 5\n#end",
         3,
         {{10, 14}, {20, 24}, {2047, 2047}}},
        {"only comments", "# one\n# two", 1, {{2047, 2047}}},
        {"empty", "", 1, {{2047, 2047}}},
        {"the last sensor row ends the list",
         "10 5\n1081 1\n300 5\n",
         3,
         {{10, 14}, {2047, 2047}, {2047, 2047}}},
        {"a row past the sensor is an end marker", "1100 10\n", 2, {{2047, 2047}, {2047, 2047}}},
        // The field holds 11 bits; the last row is clipped at the sensor as the region setter
        // clips it, so it cannot wrap.
        {"a region past the sensor's end is clipped",
         "1000 500\n",
         2,
         {{1000, 1081}, {2047, 2047}}},
        {"a row that is no number keeps the row before",
         "10 5\nabc 7\n",
         3,
         {{10, 14}, {10, 16}, {2047, 2047}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Mroi m = parse_mroi(c.text);
        // A refused file leaves no valid count, so the test stops here before comparing entries.
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.count, c.count);
        for (size_t i = 0; i < c.entries.size(); ++i)
            EXPECT_EQ(m.entry(static_cast<int>(i)), c.entries[i]) << i;
    }
}

// The later families keep the first row and the height, with their own end marker; one of them
// takes even regions only and refuses the whole file for one odd row or height.
TEST(MroiFile, FormatsOfHeightsWithTheirMarkersAndTheEvenRule) {
    // Here the second number is the height: "1000 500" is clipped to 1082 - 1000 = 82. The line
    // "1081 1" passes the even rule although both numbers are odd, because it is turned into the
    // marker before the rule is applied.
    const struct {
        const char* name;
        models::MroiFormat format;
        std::string text;
        StatusCode status;
        std::vector<std::pair<int, int>> entries;
    } cases[] = {
        {"heights, marker 2047",
         models::kMroiHeights11,
         "10 5\n1000 500\n",
         0,
         {{10, 5}, {1000, 82}, {2047, 2047}}},
        {"even heights, marker 4095",
         models::kMroiHeights12Even,
         "10 6\n100 32\n1081 1\n",
         0,
         {{10, 6}, {100, 32}, {4095, 4095}}},
        {"an odd height", models::kMroiHeights12Even, "0 20\n100 31\n", -994, {}},
        {"an odd row", models::kMroiHeights12Even, "11 20\n", -994, {}},
        {"odd values after the end marker count for nothing",
         models::kMroiHeights12Even,
         "10 6\n1081 1\n",
         0,
         {{10, 6}, {4095, 4095}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Mroi m = parse_mroi(c.text, c.format);
        ASSERT_EQ(m.status, c.status);
        // The refused cases list no entries, so this loop does nothing for them.
        for (size_t i = 0; i < c.entries.size(); ++i)
            EXPECT_EQ(m.entry(static_cast<int>(i)), c.entries[i]) << i;
    }
    // Saved: the row, a TAB and the stored height; the end marker as the last row and 1.
    const Mroi m = parse_mroi("10 6\n100 32\n", models::kMroiHeights12Even);
    const std::string text =
        models::format_mroi_file(m.table.data(), kHeight, models::kMroiHeights12Even);
    // The searched text starts at the column heading, so it also shows that the first region
    // follows it directly and that nothing stands between the last region and the end line.
    EXPECT_NE(text.find("#Y\tH\n10\t6\n100\t32\n1081\t1\n"), std::string::npos) << text;
}

TEST(MroiFile, RefusesWhatDoesNotParse) {
    const std::string long_token(64, '7');
    // Covers a missing, zero, too large or non-numeric height, a negative row, numbers beyond 32
    // bits and an overlong token. A row out of range is an error, unlike a row that is text, which
    // keeps the row before.
    for (const std::string& text :
         {std::string("10\n"), std::string("10 0\n"), std::string("10 1083\n"),
          std::string("-1 5\n"), std::string("10 x\n"), std::string("10 99999999999\n"),
          std::string("99999999999 5\n"), "10 5\n" + long_token + " 5\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_mroi(text).status, -797);
    }
    // A comment is a comment whatever its length.
    EXPECT_EQ(parse_mroi("#" + long_token + "\n10 5\n").status, 0);
}

TEST(MroiFile, Reads512RegionsAndNoMore) {
    std::string text;
    // All rows stay below 1081, so no line ends the list early and only the table's size can stop
    // the reading.
    for (int i = 0; i < 600; ++i)
        text += std::to_string(i % 1000) + " 1\n";
    const Mroi m = parse_mroi(text);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.count, 512);
    // Index 511 is the last entry. With height 1 its first and last row are equal, and since the
    // table is full no marker replaces it.
    EXPECT_EQ(m.entry(511), (std::pair<int, int>{511, 511}));
}

TEST(MroiFile, WrittenWithItsHeaderAndEndLineAndReadBackTheSame) {
    std::vector<uint8_t> table(kMroiTableBytes, 0);
    const int entries[][2] = {{10, 14}, {100, 119}, {2047, 2047}};
    // The table is built byte by byte, low byte first, so that the expected text does not depend
    // on the parser.
    for (int i = 0; i < 3; ++i)
        for (int w = 0; w < 2; ++w) {
            table[4 * i + 2 * w] = static_cast<uint8_t>(entries[i][w]);
            table[4 * i + 2 * w + 1] = static_cast<uint8_t>(entries[i][w] >> 8);
        }
    const std::string text = models::format_mroi_file(table.data(), kHeight);
    EXPECT_EQ(text, "# MROI configuration file\n"
                    "# First value is Y, second value the height of this MROI\n"
                    "# The values are TAB delimited\n"
                    "# 512 MROI are allowed (512 lines in this file)\n"
                    "# If Y = 1081 (SensorHeight - 1), all following entries will be ignored\n"
                    "# Those lines who start with a # will be handled as comment\n"
                    "#\n"
                    "#Y\tH\n"
                    "10\t5\n"
                    "100\t20\n"
                    "1081\t1\n");
    const Mroi back = parse_mroi(text);
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.count, 4); // the marker line, and the marker after the lines read
    // 12 bytes are the three entries put in; the fourth one counted above is the extra marker and
    // is not compared.
    EXPECT_TRUE(std::equal(table.begin(), table.begin() + 12, back.table.begin()));
}

TEST(LutFile, ReadsPairsInFileOrder) {
    std::vector<std::pair<uint16_t, uint8_t>> pairs;
    ASSERT_EQ(parse_lut("# LUT\r\n0\t1\r\n100 255\n5\t0 # last", &pairs), 0);
    // The order 0, 100, 5 must survive: the pairs are neither sorted nor merged.
    EXPECT_EQ(pairs, (std::vector<std::pair<uint16_t, uint8_t>>{{0, 1}, {100, 255}, {5, 0}}));
    // pairs still holds the three from before, so finding it empty afterwards shows that the
    // parser clears it.
    ASSERT_EQ(parse_lut("# only comments\n", &pairs), 0);
    EXPECT_TRUE(pairs.empty());
    // 4096 and 256 are the first address and value out of range; the others are negative, missing
    // or no numbers. Text for an address is an error in this form.
    for (const char* bad : {"0\n", "4096 1\n", "-1 1\n", "1 256\n", "1 -1\n", "x 1\n", "1 y\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_lut(bad, &pairs), -797);
    }
}

// The earlier generation's list (classic and E-generation cameras) knows no comments: text that
// is no number where a pair would begin, '#' too, ends it without an error. The K5 form reads on
// after a comment.
TEST(LutFile, TextWherePairBeginsEndsTheEarlierList) {
    using Pairs = std::vector<std::pair<uint16_t, uint8_t>>;
    // The first two cases share one text and differ only in the form, which shows that the form
    // alone decides whether reading goes on after the comment.
    const struct {
        const char* text;
        bool earlier;
        StatusCode status;
        Pairs pairs;
    } cases[] = {
        {"5\t200\n# note\n7\t10\n", true, 0, {{5, 200}}},
        {"5\t200\n# note\n7\t10\n", false, 0, {{5, 200}, {7, 10}}},
        {"5\t200 #x 7\t10\n", true, 0, {{5, 200}}},
        {"5\t200\nend\n7\t10\n", true, 0, {{5, 200}}},
        {"#\n", true, 0, {}},
        {"5 # 200\n", true, -797, {}}, // the value missing
        {"5\t300\n", true, -797, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Pairs pairs;
        const models::LutFileForm form = c.earlier ? models::kLutFileEarlier : models::kLutFileK5;
        ASSERT_EQ(parse_lut(c.text, &pairs, form), c.status);
        // After an error the pairs read so far may remain, so they are compared only on success.
        if (c.status == 0) {
            EXPECT_EQ(pairs, c.pairs);
        }
    }
}

TEST(LutFile, WrittenAndReadBackTheSame) {
    std::vector<uint8_t> table(models::kLutEntries);
    // The cast keeps the low 8 bits, so the values wrap from entry 37 on, where 259 becomes 3.
    // Neighbouring entries differ, so a shift by one would show.
    for (int i = 0; i < models::kLutEntries; ++i)
        table[i] = static_cast<uint8_t>(i * 7);
    const std::string text = models::format_lut_file(table.data());
    const std::string header = "# LUT configuration file\n"
                               "# 12bit value; 8bit value (12-to-8bit LUT)\n"
                               "# The values are TAB delimited\n"
                               "# Those lines who start with a # will be handled as comment\n"
                               "# \n";
    // The 8 characters after the header are the first two lines, "0", TAB, "0" and "1", TAB, "7",
    // each with its line end.
    EXPECT_EQ(text.substr(0, header.size() + 8), header + "0\t0\n1\t7\n");
    EXPECT_EQ(text.substr(text.size() - 9), "4095\t249\n"); // 4095 x 7 = 0x6FF9
    std::vector<std::pair<uint16_t, uint8_t>> pairs;
    // This uses the K5 form, which skips the header's comment lines; the earlier form would stop
    // at the first '#' with no pairs.
    ASSERT_EQ(parse_lut(text, &pairs), 0);
    ASSERT_EQ(pairs.size(), 4096u);
    for (int i = 0; i < models::kLutEntries; ++i)
        ASSERT_EQ(pairs[i], (std::pair<uint16_t, uint8_t>(i, table[i])));
}

TEST(TableFiles, OpenAndSaveFailuresAreFileAccessErrors) {
    platform::testing::TempDir dir;
    std::FILE* f = nullptr;
    // A missing file and a null path give the same code, so a caller cannot tell them apart by it.
    EXPECT_EQ(models::open_table_file((dir / "missing.txt").c_str(), &f), -798);
    EXPECT_EQ(models::open_table_file(nullptr, &f), -798);
    // The directory does not exist, so the write fails with an exception, which save_table_file
    // turns into its return code.
    EXPECT_EQ(models::save_table_file((dir / "no/such/x.txt").c_str(), "x"), -798);
    const std::string path = dir / "saved.txt";
    // The carriage return is there to show that saving does not translate line ends; the file is
    // read back in binary mode so that reading does not either.
    ASSERT_EQ(models::save_table_file(path.c_str(), "a\r\nb"), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "a\r\nb");
}

} // namespace
