// Encoder and decoder library together: every supported width, synthetic images, odd widths
// and trailer lines.
#include "kr7evaluator/modulator.h"

#include "vzKroval/vzKroval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Several patterns depend on y, so their three rows differ and a wrong row offset shows up as
// pixel error.
constexpr int kHeight = 3;

// Coded rows lie back to back, lineBytes apart. The pixel width is not stored: decode() has to get
// it from the coded bytes themselves.
struct Coded {
    int32_t lineBytes;
    Bytes lines;
};

// Source rows are tightly packed, width bytes apart, while coded rows are lineBytes apart. Colour
// is coded row by row, so both offsets are worked out here; mono hands the whole image over and
// passes the coded stride.
Coded encode(const Bytes& image, int width, int height, bool color) {
    Coded c{0, {}};
    if (color) {
        vzKroval_GetModulatedWidthColor(width, &c.lineBytes);
    } else {
        vzKroval_GetModulatedWidth(width, &c.lineBytes);
    }
    // Zero filling gives a fixed value to any byte of a line that the encoder leaves unwritten, as
    // can happen with widths that are not whole blocks.
    c.lines.assign(static_cast<size_t>(c.lineBytes) * height, 0);
    if (color) {
        for (int r = 0; r < height; ++r) {
            kr7::ModulateLineColor(image.data() + static_cast<size_t>(r) * width,
                                   c.lines.data() + static_cast<size_t>(r) * c.lineBytes, width);
        }
    } else {
        kr7::ModulateImage(image.data(), c.lines.data(), width, height, c.lineBytes);
    }
    return c;
}

// Decodes with the width the coded lines announce; the buffer is exactly the image.
Bytes decode(const Coded& c, int height, bool color, int& width) {
    (color ? vzKroval_GetDeModulatedWidthColor : vzKroval_GetDeModulatedWidth)(c.lines.data(),
                                                                               &width);
    // A width of 0 gives an empty buffer, and the decoder must still return 0 for it.
    Bytes out(static_cast<size_t>(width) * height);
    const int32_t rc =
        color
            ? vzKroval_DeModulateImageColor(out.data(), c.lines.data(), width, height, c.lineBytes)
            : vzKroval_DeModulateImage(out.data(), c.lines.data(), width, height, c.lineBytes);
    EXPECT_EQ(rc, 0);
    return out;
}

struct Errors {
    int max = 0;
    double mean = 0;
};

// Each image is indexed with its own width as stride, and the columns from outWidth on are left
// out, so pixels dropped from an incomplete block do not count as errors. outWidth must not exceed
// width, or the reads would run into the next row.
Errors compare(const Bytes& image, int width, const Bytes& out, int outWidth, int height) {
    Errors e;
    long sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            // Both bytes are promoted to int before the subtraction, so 20 - 230 gives 210 rather
            // than wrapping.
            const int d = std::abs(image[y * width + x] - out[y * outWidth + x]);
            e.max = std::max(e.max, d);
            sum += d;
        }
    }
    // The mean covers the compared pixels: width 63 decoded to 32 over three rows divides by 96.
    // The test on outWidth avoids dividing by zero when no block was decoded.
    e.mean = outWidth > 0 ? static_cast<double>(sum) / (outWidth * height) : 0.0;
    return e;
}

struct Pattern {
    std::string name;
    // The row width is passed in so that a pattern can stretch over the whole row, as SlowRamp
    // does.
    std::function<uint8_t(int x, int y, int width)> pixel;
    int maxError;     // largest error the coding may make on this pattern
    double meanError; // and the largest mean error
};

// A hash of the coordinates instead of a random generator: a pixel has the same value in each run
// and at any width, so a failure can be repeated. The unsigned arithmetic wraps by definition, and
// noise(0, 0) is 0.
uint8_t noise(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<uint8_t>(h >> 24);
}

// Limits: flat and two-level ramps are exact (table 0 has steps 2 and 4); a slow ramp stays
// within two grey levels; small noise (differences up to 16, table 0) within half the widest
// gap of table 0; an edge of 210 overshoots the largest step 152 by 58 for one pixel; uniform
// noise overloads table 3, so only its mean error is held.
const Pattern kPatterns[] = {
    {"Flat", [](int, int, int) { return uint8_t{137}; }, 0, 0.0},
    {"RampOf2", [](int x, int, int) { return static_cast<uint8_t>(std::min(2 * x, 254)); }, 0, 0.0},
    {"SlowRamp", [](int x, int y, int w) { return static_cast<uint8_t>((x * 200) / w + y); }, 2,
     1.0},
    {"SmallNoise", [](int x, int y, int) { return static_cast<uint8_t>(120 + noise(x, y) % 17); },
     5, 1.0},
    {"Edges",
     [](int x, int y, int) { return static_cast<uint8_t>(((x + 7 * y) / 40) % 2 ? 230 : 20); }, 59,
     5.0},
    {"Noise", [](int x, int y, int) { return noise(x, y); }, 255, 15.0},
};

Bytes make(const Pattern& p, int width, int height) {
    Bytes image(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image[static_cast<size_t>(y) * width + x] = p.pixel(x, y, width);
        }
    }
    return image;
}

// Widths run from 32 to 8160, the largest whose block count still fits the single byte that opens
// a coded line.
TEST(KrovalRoundTrip, EverySupportedWidthDecodesWithinTheCodingError) {
    for (bool color : {false, true}) {
        for (const Pattern& p : kPatterns) {
            Errors worst;
            for (int blocks = 1; blocks <= 255; ++blocks) {
                const int width = 32 * blocks;
                const Bytes image = make(p, width, kHeight);
                int outWidth = 0;
                const Bytes out =
                    decode(encode(image, width, kHeight, color), kHeight, color, outWidth);
                // Stops before compare(), which would use a wrong width as a stride.
                ASSERT_EQ(outWidth, width);
                const Errors e = compare(image, width, out, outWidth, kHeight);
                worst.max = std::max(worst.max, e.max);
                worst.mean = std::max(worst.mean, e.mean);
            }
            // Checked once after all widths, so a bad pattern fails once per mode. The mean held
            // here is the worst of the single images, not an average over them.
            EXPECT_LE(worst.max, p.maxError) << p.name << (color ? " colour" : " mono");
            EXPECT_LE(worst.mean, p.meanError) << p.name << (color ? " colour" : " mono");
        }
    }
}

TEST(KrovalRoundTrip, TwoChannelCodingKeepsABayerPatternApart) {
    // Even pixels 40, odd pixels 200: two flat channels, one wildly alternating mono line.
    const int width = 256;
    Bytes image(static_cast<size_t>(width) * kHeight);
    for (size_t i = 0; i < image.size(); ++i) {
        // The index parity equals the column parity because the width is even; all rows therefore
        // start with 40.
        image[i] = i % 2 == 0 ? 40 : 200;
    }
    int outWidth = 0;
    const Bytes color = decode(encode(image, width, kHeight, true), kHeight, true, outWidth);
    EXPECT_EQ(color, image);
    const Bytes mono = decode(encode(image, width, kHeight, false), kHeight, false, outWidth);
    EXPECT_GT(compare(image, width, mono, width, kHeight).max, 0); // table 3 cannot hit 160
}

// The decoded width is 32 * ((width / 32) mod 256). For 8255 that is 257 blocks, stored as 1, so
// 32 pixels come back; 8193 has 256 blocks, stored as 0, and nothing comes back.
TEST(KrovalRoundTrip, OddAndOverlongWidthsRestoreWholeBlocksFromTheLineStart) {
    struct Case {
        int width;
        int decoded;
    };
    const Case cases[] = {{1, 0},    {31, 0},    {33, 32},     {63, 32},     {65, 64},
                          {95, 64},  {97, 96},   {2047, 2016}, {8191, 8160}, {8192, 0},
                          {8193, 0}, {8224, 32}, {8255, 32},   {16383, 8160}};
    // Picked by position, here and in the trailer test: reordering kPatterns changes the pattern
    // and its limit.
    const Pattern& ramp = kPatterns[2];
    for (bool color : {false, true}) {
        for (const Case& c : cases) {
            const Bytes image = make(ramp, c.width, kHeight);
            // Starting at -1 keeps a width that was not written from passing for the expected 0.
            int outWidth = -1;
            const Bytes out =
                decode(encode(image, c.width, kHeight, color), kHeight, color, outWidth);
            ASSERT_EQ(outWidth, c.decoded) << "width " << c.width;
            // With a decoded width of 0 the error is 0, so those cases rest on the width check
            // above.
            EXPECT_LE(compare(image, c.width, out, outWidth, kHeight).max, ramp.maxError)
                << "width " << c.width;
        }
    }
}

TEST(KrovalRoundTrip, TrailerLineTravelsRaw) {
    const int width = 128, height = 4;
    for (bool color : {false, true}) {
        const Bytes image = make(kPatterns[2], width, height);
        Coded c = encode(image, width, height, color);
        // The camera appends its raw trailer in place of the last coded line.
        uint8_t* trailer = c.lines.data() + static_cast<size_t>(height - 1) * c.lineBytes;
        // The first byte differs from the block count 4 that a coded line of 128 pixels holds
        // there.
        const Bytes raw = {0xFF, 0x00, 0xAA, 0x55, 1, 2, 3, 4, 5, 6};
        // Ten bytes are replaced; the rest of the line keeps the codes of the fourth image row,
        // which must not reach the output.
        std::copy(raw.begin(), raw.end(), trailer);
        // The non-zero fill proves that the decoder itself writes the zeros after the trailer. The
        // literal 10 in the calls below is the length of raw and must change with it.
        Bytes out(static_cast<size_t>(width) * height, 0xCD);
        const int32_t rc =
            color ? vzKroval_DeModulateImageUnmatchedBufferWidthColor(
                        out.data(), c.lines.data(), width, height, 10, width, c.lineBytes)
                  : vzKroval_DeModulateImageUnmatchedBufferWidth(out.data(), c.lines.data(), width,
                                                                 height, 10, width, c.lineBytes);
        ASSERT_EQ(rc, 0);
        // height - 1 leaves out the trailer row, which no longer matches the image.
        EXPECT_LE(compare(image, width, out, width, height - 1).max, kPatterns[2].maxError);
        const Bytes last(out.end() - width, out.end());
        Bytes expected = raw;
        expected.resize(width, 0);
        EXPECT_EQ(last, expected);
    }
}

} // namespace
