// The region and column-correction files of the Tesk-P6 series, read from awkward inputs and
// written back.
#include "p6/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A file holding `text` (NUL bytes included), rewound for reading.
std::FILE* file_of(const std::string& text) {
    // The write takes its length from the string, so an embedded NUL reaches the parser instead of
    // cutting the text short. The temporary file disappears when the caller closes it.
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

// With 2048 rows the last row is 2047, so an entry starting there or beyond ends the list, while
// 2046 with height 2 still fits exactly.
StatusCode regions(const std::string& text, p6::Regions* out) {
    std::FILE* f = file_of(text);
    const StatusCode s = p6::parse_region_file(f, 2048, out);
    std::fclose(f);
    return s;
}

// The default count is larger than any list in these tests, so only a call passing a smaller one
// meets the limit.
StatusCode columns(const std::string& text, std::vector<int8_t>* out, int count = 2048) {
    std::FILE* f = file_of(text);
    const StatusCode s = p6::parse_column_file(f, count, out);
    std::fclose(f);
    return s;
}

TEST(RegionFile, ReadsWhatItMayAndRefusesTheRest) {
    // Eighty digits make an overlong token. The table's 4294967301 is 2^32 + 5, which would pass
    // as row 5 if it were cut to 32 bits.
    const std::string long_token(80, '1');
    const struct {
        std::string text;
        StatusCode result;
        int regions; // regions read
        uint16_t y0, h0;
    } cases[] = {
        {"", 0, 0, 0, 0},
        {"# only\n# comments", 0, 0, 0, 0},
        {"5 6 # a comment at the end without newline", 0, 1, 5, 6},
        {"\xEF\xBB\xBF"
         "5\t6\r\n7\t8\r\n",
         0, 2, 5, 6},
        {"5 6\n2046 2\n", 0, 2, 5, 6},
        {"5 6\n2047 1\n7 8\n", 0, 1, 5, 6},
        {"5 6\n3000 1\n", 0, 1, 5, 6}, // beyond the last row: an end line too
        {"-1 5\n", -797, 0, 0, 0},
        {"5 0\n", -797, 0, 0, 0},
        {"5 2049\n", -797, 0, 0, 0},
        {"5\n", -797, 0, 0, 0},
        {"5 # no height\n", -797, 0, 0, 0},
        {"five 6\n", -797, 0, 0, 0},
        {"5 6" + std::string(1, '\0') + "\n", -797, 0, 0, 0},
        {long_token + " 6\n", -797, 0, 0, 0},
        {"4294967301 6\n", -797, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        p6::Regions r;
        r.y[7] = 99; // left as it was on failure
        EXPECT_EQ(regions(c.text, &r), c.result);
        if (c.result < 0) {
            EXPECT_EQ(r.y[7], 99);
            continue;
        }
        // A height of 0 marks the first unused slot. The index is tested first so that a full set
        // does not read past the array.
        int n = 0;
        while (n < p6::kRegions && r.h[n] != 0)
            ++n;
        EXPECT_EQ(n, c.regions);
        EXPECT_EQ(r.y[0], c.y0);
        EXPECT_EQ(r.h[0], c.h0);
        // The 99 planted above must be gone: a successful read also resets the slots the file does
        // not fill.
        EXPECT_EQ(r.y[7], 0);
    }
}

TEST(RegionFile, WrittenTextReadsBack) {
    p6::Regions full;
    for (int i = 0; i < p6::kRegions; ++i) {
        full.y[i] = static_cast<uint16_t>(100 * i);
        full.h[i] = static_cast<uint16_t>(10 + i);
    }
    p6::Regions two;
    // The second region ends at 1000 + 1048 = 2048, exactly the sensor height.
    two.y[0] = 3, two.h[0] = 4, two.y[1] = 1000, two.h[1] = 1048;
    for (const p6::Regions& written : {full, two, p6::Regions{}}) {
        const std::string text = p6::format_region_file(written, 2048);
        p6::Regions read;
        ASSERT_EQ(regions(text, &read), 0) << text;
        for (int i = 0; i < p6::kRegions; ++i) {
            EXPECT_EQ(read.y[i], written.y[i]);
            EXPECT_EQ(read.h[i], written.h[i]);
        }
    }
    // Eight regions leave no end line.
    EXPECT_EQ(p6::format_region_file(full, 2048).find("2047\t1"), std::string::npos);
}

TEST(ColumnFile, ReadsWhatItMayAndRefusesTheRest) {
    const struct {
        std::string text;
        StatusCode result;
        std::vector<int8_t> values;
    } cases[] = {
        {"", 0, {}},
        {"# only a comment", 0, {}},
        {"\xEF\xBB\xBF-1\r\n2\r\n", 0, {-1, 2}},
        {"3 # end without newline", 0, {3}},
        {"1\n12#x 99\n7", 0, {1, 7}},
        {"-128 127", 0, {-128, 127}},
        {"128", -797, {}},
        {"-129", -797, {}},
        {"1" + std::string(1, '\0') + "2", -797, {}},
        {std::string(70, '0'), -797, {}},
        {"99999999999", -797, {}},
        {"0x10", -797, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The 42 shows both outcomes: it survives a refused file, and a good one replaces it
        // rather than appending, so an empty file leaves an empty vector.
        std::vector<int8_t> v{42};
        EXPECT_EQ(columns(c.text, &v), c.result);
        EXPECT_EQ(v, c.result < 0 ? std::vector<int8_t>{42} : c.values);
    }
    std::vector<int8_t> v;
    ASSERT_EQ(columns("1 2 3 4 5", &v, 3), 0); // one value per column, no more
    EXPECT_EQ(v, (std::vector<int8_t>{1, 2, 3}));
}

TEST(ColumnFile, WrittenTextReadsBack) {
    std::vector<int8_t> values;
    // The cast wraps, for example 4 * 37 = 148 becomes -108. As 37 is odd, the first 256 entries
    // cover every int8_t value once, both signs and limits included.
    for (int i = 0; i < 300; ++i)
        values.push_back(static_cast<int8_t>(i * 37));
    std::vector<int8_t> read;
    ASSERT_EQ(columns(p6::format_column_file(values), &read), 0);
    EXPECT_EQ(read, values);
}

} // namespace
