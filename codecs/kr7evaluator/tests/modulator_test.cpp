// The encoder's bytes against hand-worked lines: table choice, nearest step, nibble and selector
// layout, block count and the line length it keeps to.
#include "kr7evaluator/modulator.h"

#include "vzKroval/kroval_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using kr7::ModulateImage;
using kr7::ModulateLineColor;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeat(Bytes head, size_t count, uint8_t value) {
    head.insert(head.end(), count, value);
    return head;
}

// Codes one mono row into a buffer of the modulated length plus sentinel bytes.
Bytes code_mono(const Bytes& row) {
    const int width = static_cast<int>(row.size());
    const int32_t L = kroval::ModulatedLineBytes(width, kroval::LineKind::Mono);
    Bytes out(L + 4, 0xEE);
    EXPECT_EQ(ModulateImage(row.data(), out.data(), width, 1, L), 0);
    for (int k = L; k < L + 4; ++k) {
        EXPECT_EQ(out[k], 0xEE) << "written past the line length at " << k;
    }
    out.resize(L);
    return out;
}

Bytes code_color(const Bytes& row) {
    const int width = static_cast<int>(row.size());
    const int32_t L = kroval::ModulatedLineBytes(width, kroval::LineKind::Color);
    Bytes out(L + 4, 0xEE);
    EXPECT_EQ(ModulateLineColor(row.data(), out.data(), width), 0);
    for (int k = L; k < L + 4; ++k) {
        EXPECT_EQ(out[k], 0xEE) << "written past the line length at " << k;
    }
    out.resize(L);
    return out;
}

struct EncodeCase {
    std::string name;
    Bytes row;
    Bytes expected; // the bytes a coded line uses; the rest of the line is not looked at
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class HandWorkedEncoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(HandWorkedEncoding, GivesTheWorkedBytes) {
    const EncodeCase& c = GetParam();
    Bytes line = code_mono(c.row);
    line.resize(c.expected.size());
    EXPECT_EQ(line, c.expected);
}

// 16 pixels of 50, 50, 80, ...: largest difference 30 selects table 1, then a flat group.
Bytes table1_row() {
    Bytes row = {50, 50};
    row.insert(row.end(), 30, 80);
    return row;
}

const EncodeCase kEncodeCases[] = {
    // Flat: table 0 and code 0 everywhere.
    {"FlatRow", Bytes(32, 77), repeat({1, 77, 0x00}, 16, 0x00)},
    // Table 1 has no zero step: 50 is coded +1 (code 0), the next 50 as -1 (code 8); 80 is +28
    // (code 5), then the predictor hovers around 80 by +-1. The flat second group takes table 0,
    // where -1 lies as far from 0 as from 2 and the lower entry wins: code 8, step 0.
    {"FirstGroupTable1", table1_row(),
     repeat({1, 50, 0x01, 0x80, 0x05, 0x00, 0x08, 0x08, 0x08, 0x08, 0x08}, 8, 0x88)},
    // A difference of 3 in table 0 lies between 2 and 4: the lower entry wins (code 1).
    {"TieTakesLowerEntry", repeat({10}, 31, 13), repeat({1, 10, 0x00, 0x10}, 15, 0x00)},
    // Odd pixels go into the high nibble; a negative difference sets bit 3 of the code.
    {"NibblesAndNegativeCodes",
     [] {
         Bytes row;
         for (int i = 0; i < 32; ++i) {
             row.push_back(i % 2 == 0 ? 60 : 0);
         }
         return row;
     }(),
     // p 60: 60 d=0 -> +1 (code 0) 61; 0 d=-61 -> -70 (code 14) -9; 60 d=69 -> +70 (code 6) 61;
     // then the same pair: code 14, code 6 ... with table 2 throughout (largest difference 60).
     [] {
         Bytes l = {1, 60, 0x0A, 0xE0};
         l.insert(l.end(), 15, 0xE6);
         return l;
     }()},
};

INSTANTIATE_TEST_SUITE_P(Kroval, HandWorkedEncoding, testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return info.param.name; });

// A row of four 16-pixel groups whose largest differences are the given ones, each group
// holding one jump between its halves (the step into a group is 0).
Bytes groups_with_differences(const int (&diffs)[4]) {
    Bytes row;
    int v = 0;
    for (int d : diffs) {
        row.insert(row.end(), 8, static_cast<uint8_t>(v));
        v += d;
        row.insert(row.end(), 8, static_cast<uint8_t>(v));
    }
    return row;
}

TEST(KrovalEncoder, TableThresholdsTakeTheLowerTableOnEquality) {
    struct Case {
        int diffs[4];
        uint8_t selector;
    };
    const Case cases[] = {
        {{20, 21, 40, 71}, 0 | 1 << 2 | 1 << 4 | 3 << 6},
        {{41, 70, 71, 0}, 2 | 2 << 2 | 3 << 4 | 0 << 6},
        {{0, 19, 61, 100}, 0 | 0 << 2 | 2 << 4 | 3 << 6},
    };
    for (const Case& c : cases) {
        const Bytes line = code_mono(groups_with_differences(c.diffs));
        EXPECT_EQ(line[2], c.selector)
            << c.diffs[0] << " " << c.diffs[1] << " " << c.diffs[2] << " " << c.diffs[3];
    }
}

TEST(KrovalEncoder, StepIntoAGroupCountsForItsTable) {
    // 0 for pixels 0-15, 30 from pixel 16: only group 1 sees the difference of 30.
    Bytes row(16, 0);
    row.insert(row.end(), 48, 30);
    EXPECT_EQ(code_mono(row)[2], 1 << 2);
}

TEST(KrovalEncoder, BlockCountIsWidthOver32ModuloAByte) {
    struct Case {
        int width;
        uint8_t blocks;
    };
    const Case cases[] = {{31, 0},     {32, 1},     {63, 1},   {2048, 64},
                          {8160, 255}, {8191, 255}, {8192, 0}, {8224, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(code_mono(Bytes(c.width, 5))[0], c.blocks) << "width " << c.width;
        EXPECT_EQ(code_color(Bytes(c.width, 5))[0], c.blocks) << "width " << c.width;
    }
}

TEST(KrovalEncoder, SecondGroupSelectorFollowsTheFirstGroupsCodes) {
    // 96 pixels: selector, 32 code bytes, then the final group's selector at byte 35.
    Bytes row(64, 0);
    row.insert(row.end(), 16, 0);
    row.insert(row.end(), 16, 100); // the step 0 -> 100 opens slot 1 of the second group
    const Bytes line = code_mono(row);
    EXPECT_EQ(line[2], 0x00);
    EXPECT_EQ(line[35], 3 << 2);
}

TEST(KrovalEncoder, TwoChannelLineCodesEvenAndOddPixelsApart) {
    // Channel 0 (even pixels): 10, then 60 from its pixel 24 (difference 50 -> table 2 in the
    // second half). Channel 1 (odd): 100, then 130 from its pixel 8 (difference 30 -> table 1
    // in the first half). Neighbouring pixels differ by 90 or more, which must not matter.
    Bytes row(64);
    for (int k = 0; k < 32; ++k) {
        row[2 * k] = k < 24 ? 10 : 60;
        row[2 * k + 1] = k < 8 ? 100 : 130;
    }
    const Bytes line = code_color(row);
    EXPECT_EQ(line[0], 2);
    EXPECT_EQ(line[1], 10);
    EXPECT_EQ(line[2], 100);
    EXPECT_EQ(line[3], 0 | 1 << 2 | 2 << 4 | 0 << 6);
    // Pixel pair 0: channel 0 d=0 in table 0 (code 0); channel 1 d=0 in table 1 (+1, code 0).
    EXPECT_EQ(line[4], 0x00);
    // Pixel pair 1: channel 1 is at 101 and sees 100: -1 (code 8, high nibble).
    EXPECT_EQ(line[5], 0x80);
}

TEST(KrovalEncoder, OddWidthsStayInsideTheLineLength) {
    for (int width = 0; width <= 200; ++width) {
        Bytes row(width);
        for (int i = 0; i < width; ++i) {
            row[i] = static_cast<uint8_t>(i * 37);
        }
        code_mono(row);
        code_color(row);
    }
}

TEST(KrovalEncoder, OnePixelColorLineStartsChannel1AtZero) {
    const Bytes line = code_color({200});
    EXPECT_EQ(line[0], 0);
    EXPECT_EQ(line[1], 200);
    EXPECT_EQ(line[2], 0);
}

TEST(KrovalEncoder, ImageRowsFollowTheStrides) {
    // Three rows of width 40 read 40 bytes apart, written 64 bytes apart.
    Bytes src(3 * 40);
    for (int r = 0; r < 3; ++r) {
        std::fill(src.begin() + r * 40, src.begin() + (r + 1) * 40, static_cast<uint8_t>(r * 50));
    }
    Bytes dst(3 * 64, 0xEE);
    EXPECT_EQ(ModulateImage(src.data(), dst.data(), 40, 3, 64), 0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(dst[r * 64], 1);
        EXPECT_EQ(dst[r * 64 + 1], r * 50);
    }
    Bytes none(8, 0xEE);
    EXPECT_EQ(ModulateImage(src.data(), none.data(), 40, 0, 64), 0);
    EXPECT_EQ(ModulateImage(src.data(), none.data(), 40, -2, 64), 0);
    EXPECT_EQ(none, Bytes(8, 0xEE));
}

} // namespace
