// Line decoders against hand-assembled coded lines and the worked numbers of the format.
#include "vzKroval/kroval_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using kroval::DeModulateLine;
using kroval::DeModulateLineColor;
using kroval::kStepTable;

namespace {

using Bytes = std::vector<uint8_t>;

// Header bytes followed by `count` copies of `fill`.
Bytes line_of(Bytes head, size_t count, uint8_t fill) {
    head.insert(head.end(), count, fill);
    return head;
}

// Straight pixel-by-pixel decoder, the plain reading of the format, to hold the library's fast
// path against on random lines.
Bytes reference_decode(const Bytes& line, bool color) {
    const int n = line[0];
    Bytes out(32 * n);
    int16_t p[2] = {line[1], static_cast<int16_t>(color ? line[2] : line[1])};
    size_t pos = color ? 3 : 2;
    int tables[4] = {};
    auto clamp = [](int16_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    for (int i = 0; i < 32 * n; i += 2) {
        if (i % 64 == 0) {
            const uint8_t sel = line[pos++];
            for (int k = 0; k < 4; ++k) {
                tables[k] = (sel >> (2 * k)) & 3;
            }
        }
        const int slot = (i % 64) / (color ? 32 : 16);
        const int t0 = color ? tables[2 * slot] : tables[slot];
        const int t1 = color ? tables[2 * slot + 1] : tables[slot];
        const uint8_t c = line[pos++];
        int16_t& a = p[0];
        int16_t& b = color ? p[1] : p[0];
        a = static_cast<int16_t>(a + kStepTable.entry[t0][c & 15]);
        out[i] = clamp(a);
        b = static_cast<int16_t>(b + kStepTable.entry[t1][c >> 4]);
        out[i + 1] = clamp(b);
    }
    return out;
}

struct LineCase {
    std::string name;
    bool color;
    Bytes line;
    std::function<int(int)> expected; // pixel value by index
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class HandAssembledLine : public testing::TestWithParam<LineCase> {};

TEST_P(HandAssembledLine, DecodesToTheWorkedPixels) {
    const LineCase& c = GetParam();
    const int width = 32 * c.line[0];
    Bytes out(width + 8, 0xCD);
    const int32_t rc = c.color ? DeModulateLineColor(out.data(), c.line.data(), width)
                               : DeModulateLine(out.data(), c.line.data(), width);
    ASSERT_EQ(rc, 0);
    for (int i = 0; i < width; ++i) {
        ASSERT_EQ(out[i], c.expected(i)) << "pixel " << i;
    }
    for (int i = width; i < width + 8; ++i) {
        EXPECT_EQ(out[i], 0xCD) << "written past the row at " << i;
    }
}

int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Table k of the selector 0xE4 for 64 pixels of code 1: steps 2, 4, 7, 10 per group.
int climbing_groups(int i) {
    static const int step[4] = {2, 4, 7, 10};
    int p = 0;
    for (int k = 0; k <= i; ++k) {
        p += step[(k % 64) / 16];
    }
    return clamp255(p);
}

const LineCase kLineCases[] = {
    // Start 250, table 0, codes 7, 7, 15, 15: output saturates while the predictor reaches 310.
    {"SaturatesButKeepsPredictor", false, line_of({1, 250, 0x00, 0x77, 0xFF}, 14, 0x00),
     [](int i) { return i < 3 ? 255 : 250; }},
    // Table 1 has no zero step: code 0 climbs by one from start value + 1.
    {"Table1ZeroCodesClimb", false, line_of({1, 10, 0x05}, 16, 0x00), [](int i) { return 11 + i; }},
    {"Table0ZeroCodesRepeat", false, line_of({1, 10, 0x00}, 16, 0x00), [](int) { return 10; }},
    // Start 5, table 3: code 15 gives 0 with predictor -147; +100 leaves -47 (still 0), then 53.
    {"NegativePredictorStaysBlack", false, line_of({1, 5, 0x0F, 0x6F, 0x06}, 14, 0x00),
     [](int i) { return i < 2 ? 0 : 53 + 2 * (i - 2); }},
    // Selector fields: bits 0-1 for pixels 0-15, ..., bits 6-7 for 48-63.
    {"SelectorFieldsInOrder", false, line_of({2, 0, 0xE4}, 32, 0x11), climbing_groups},
    // Negative codes: code 9 is -entry 1 (table 2: -7).
    {"NegativeSteps", false, line_of({1, 200, 0x0A}, 16, 0x99),
     [](int i) { return clamp255(200 - 7 * (i + 1)); }},
    // Low nibble codes the even pixel, high nibble the odd one (table 0: +2 then -30).
    {"NibbleOrder", false, line_of({1, 100, 0x00}, 16, 0xF1),
     [](int i) { return clamp255(100 + (i / 2) * -28 + (i % 2 == 0 ? 2 : -28)); }},
    // Three blocks: the second group holds 32 pixels and two selector fields; bits 4-7 of its
    // selector (set here) are not read.
    {"OddBlockCountFinalGroup", false,
     [] {
         Bytes l = line_of({3, 0, 0x00}, 32, 0x00); // 64 pixels of 0
         l.push_back(0xF4);                         // table 0 for 64-79, table 1 for 80-95
         l.insert(l.end(), 16, 0x11);               // +2 (table 0) / +4 (table 1)
         return l;
     }(),
     [](int i) { return i < 64 ? 0 : (i < 80 ? 2 * (i - 63) : 32 + 4 * (i - 79)); }},
    // Two channels: channel 0 on table 1 (+4), channel 1 on table 3 (+152, saturating).
    {"ColorChannelsOwnTables", true, line_of({1, 100, 200, 0x0D}, 16, 0x71),
     [](int i) { return i % 2 == 0 ? 100 + 4 * (i / 2 + 1) : 255; }},
    // Two-channel selector: bits 4-5 / 6-7 hold the channel tables for pixels 32-63.
    {"ColorSecondHalfTables", true, line_of({2, 50, 60, 0x90}, 32, 0x11),
     [](int i) {
         const int k = i / 2; // index within the channel
         if (i % 2 == 0) {    // channel 0: table 0 (+2), then table 1 (+4)
             return k < 16 ? 50 + 2 * (k + 1) : 82 + 4 * (k - 15);
         }
         return k < 16 ? 60 + 2 * (k + 1) : 92 + 7 * (k - 15); // channel 1: table 0, then 2
     }},
};

INSTANTIATE_TEST_SUITE_P(Kroval, HandAssembledLine, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return info.param.name; });

TEST(KrovalLine, PredictorWrapsIn16Bits) {
    // 8160 pixels of +152 (table 3): the predictor passes 32767 after 216 steps and wraps.
    Bytes line = {255, 0};
    for (int g = 0; g < 128; ++g) {
        line.push_back(0xFF);
        line.insert(line.end(), 32, 0x77);
    }
    Bytes out(8160);
    ASSERT_EQ(DeModulateLine(out.data(), line.data(), 8160), 0);
    EXPECT_EQ(out[214], 255); // 215 * 152 = 32680
    EXPECT_EQ(out[215], 0);   // 216 * 152 wraps to -32704
    EXPECT_EQ(out[430], 0);   // 431 * 152 - 65536 = -24
    EXPECT_EQ(out[431], 128); // 432 * 152 - 65536 = 128
}

TEST(KrovalLine, WidthNotMatchingBlockCountFailsWithoutWriting) {
    struct Case {
        uint8_t blocks;
        int32_t width;
    };
    const Case cases[] = {{1, 64}, {2, 32}, {0, 16}, {1, 31}, {1, 33}, {1, -32}, {255, 8192}};
    for (const Case& c : cases) {
        const Bytes line = line_of({c.blocks, 7, 0}, 4200, 0x12);
        for (bool color : {false, true}) {
            Bytes out(9000, 0xCD);
            const int32_t rc = color ? DeModulateLineColor(out.data(), line.data(), c.width)
                                     : DeModulateLine(out.data(), line.data(), c.width);
            EXPECT_EQ(rc, -1) << int(c.blocks) << " blocks, width " << c.width;
            EXPECT_EQ(out, Bytes(9000, 0xCD));
        }
    }
}

TEST(KrovalLine, ZeroBlocksAndZeroWidthSucceedWithNothingWritten) {
    const Bytes line = {0, 0x55, 0xAA};
    uint8_t out = 0xCD;
    EXPECT_EQ(DeModulateLine(&out, line.data(), 0), 0);
    EXPECT_EQ(DeModulateLineColor(&out, line.data(), 0), 0);
    EXPECT_EQ(out, 0xCD);
}

TEST(KrovalLine, FastPathMatchesPlainReadingOnRandomLines) {
    std::mt19937 rng(1234);
    for (bool color : {false, true}) {
        for (int n : {1, 2, 3, 7, 64, 65, 255}) {
            for (int round = 0; round < 4; ++round) {
                Bytes line(2 * n + 3 + 16 * n + 8);
                for (auto& b : line) {
                    b = static_cast<uint8_t>(rng());
                }
                line[0] = static_cast<uint8_t>(n);
                Bytes out(32 * n);
                const int32_t rc = color ? DeModulateLineColor(out.data(), line.data(), 32 * n)
                                         : DeModulateLine(out.data(), line.data(), 32 * n);
                ASSERT_EQ(rc, 0);
                ASSERT_EQ(out, reference_decode(line, color)) << "n " << n << " color " << color;
            }
        }
    }
}

// Every implementation of the line decoders against the plain reading of the format, on lines
// of every block count, random and extreme code bytes, in input buffers that end exactly where
// the line's used bytes end and output rows followed by guard bytes.
class EveryDecoderPath : public testing::TestWithParam<kroval::DecoderPath> {
protected:
    void SetUp() override {
        if (!kroval::DecoderPathSupported(GetParam())) {
            GTEST_SKIP() << "the processor lacks this implementation";
        }
    }

    // Decodes the line (its used bytes only, copied to a buffer of exactly that size) and
    // compares with the reference; checks that nothing is written past the row.
    static void expect_reference(Bytes line, bool color, const std::string& what) {
        const int n = line[0];
        line.resize((color ? 3 : 2) + (n + 1) / 2 + 16 * n);
        const auto input = std::make_unique<uint8_t[]>(line.size());
        std::copy(line.begin(), line.end(), input.get());
        Bytes out(32 * n + 32, 0xCD);
        const kroval::LineKind kind = color ? kroval::LineKind::Color : kroval::LineKind::Mono;
        ASSERT_EQ(kroval::DeModulateLineOn(GetParam(), kind, out.data(), input.get(), 32 * n), 0)
            << what;
        const Bytes expected = reference_decode(line, color);
        ASSERT_EQ(Bytes(out.begin(), out.begin() + 32 * n), expected) << what;
        ASSERT_EQ(Bytes(out.begin() + 32 * n, out.end()), Bytes(32, 0xCD))
            << what << ": written past the row";
    }
};

TEST_P(EveryDecoderPath, MatchesThePlainReadingOnEveryBlockCount) {
    std::mt19937 rng(99);
    for (bool color : {false, true}) {
        for (int n = 0; n <= 255; ++n) {
            Bytes line(3 + (n + 1) / 2 + 16 * n);
            for (auto& b : line) {
                b = static_cast<uint8_t>(rng());
            }
            line[0] = static_cast<uint8_t>(n);
            expect_reference(line, color, "random, " + std::to_string(n) + " blocks");
        }
    }
}

TEST_P(EveryDecoderPath, MatchesThePlainReadingOnExtremeLines) {
    struct Case {
        std::string name;
        uint8_t start0;
        uint8_t start1;
        uint8_t selector;
        uint8_t code;
    };
    // Largest steps up (wrapping the predictor), largest steps down (far below zero), no steps,
    // steps around the clamp, and a line that begins like a trailer line.
    const Case cases[] = {
        {"largest up", 255, 0, 0xFF, 0x77},        {"largest down", 0, 255, 0xFF, 0xFF},
        {"alternating", 128, 127, 0xFF, 0xF7},     {"zero steps", 7, 250, 0x00, 0x00},
        {"table 0 both zeros", 0, 0, 0x00, 0x88},  {"mixed tables", 250, 3, 0x1B, 0x7F},
        {"trailer lookalike", 0, 0xAA, 0xAA, 0x55}};
    for (const Case& c : cases) {
        for (bool color : {false, true}) {
            for (int n : {1, 2, 3, 4, 5, 63, 64, 127, 128, 255}) {
                Bytes line = {static_cast<uint8_t>(n), c.start0};
                if (color) {
                    line.push_back(c.start1);
                }
                for (int g = 0; g < (n + 1) / 2; ++g) {
                    line.push_back(c.selector);
                    line.insert(line.end(), 32, c.code);
                }
                expect_reference(line, color, c.name + ", " + std::to_string(n) + " blocks");
            }
        }
    }
}

TEST_P(EveryDecoderPath, WidthNotMatchingTheBlockCountFails) {
    const Bytes line = line_of({2, 7, 0}, 64, 0x12);
    for (int32_t width : {0, 32, 63, 65, 96, 33, -64}) {
        for (kroval::LineKind kind : {kroval::LineKind::Mono, kroval::LineKind::Color}) {
            Bytes out(128, 0xCD);
            EXPECT_EQ(kroval::DeModulateLineOn(GetParam(), kind, out.data(), line.data(), width),
                      -1)
                << width;
            EXPECT_EQ(out, Bytes(128, 0xCD));
        }
    }
}

std::string path_name(const testing::TestParamInfo<kroval::DecoderPath>& info) {
    static const char* const names[] = {"Scalar", "Sse2", "Ssse3", "Avx2"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kroval, EveryDecoderPath,
                         testing::Values(kroval::DecoderPath::Scalar, kroval::DecoderPath::Sse2,
                                         kroval::DecoderPath::Ssse3, kroval::DecoderPath::Avx2),
                         path_name);

TEST(KrovalLine, ActivePathIsSupportedAndVectorWhereTheProcessorAllows) {
    const kroval::DecoderPath active = kroval::ActiveDecoderPath();
    EXPECT_TRUE(kroval::DecoderPathSupported(active));
    if (kroval::DecoderPathSupported(kroval::DecoderPath::Sse2)) {
        EXPECT_NE(active, kroval::DecoderPath::Scalar);
    }
}

TEST(KrovalStepTable, NegativeHalfMirrorsPositiveHalf) {
    const int expected[4][8] = {{0, 2, 4, 7, 10, 14, 20, 30},
                                {1, 4, 8, 13, 19, 28, 40, 60},
                                {1, 7, 14, 23, 34, 49, 70, 106},
                                {2, 10, 20, 32, 49, 70, 100, 152}};
    for (int t = 0; t < 4; ++t) {
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(kStepTable.entry[t][k], expected[t][k]);
            EXPECT_EQ(kStepTable.entry[t][8 + k], -expected[t][k]);
        }
    }
}

} // namespace
