// The sharpness figures against a plain reference: the 5 x 5 Laplacian with replicated borders,
// the vertical differences and mean minus deviation.
#include "vz3dsuite/sharpness.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vz3dsuite {
namespace {

// An 8-bit grey image stored row by row without padding. Make fills one from a pixel function, and
// the tests give its pixels to ComputeSharpnessFigures and the image itself to Reference, then
// compare the figures. Reads outside the image land on the nearest edge pixel, so the filter loops
// need no border case.
struct Image {
    int32_t w, h;
    std::vector<uint8_t> p;
    uint8_t at(int32_t x, int32_t y) const {
        x = std::clamp(x, 0, w - 1); // replicated border
        y = std::clamp(y, 0, h - 1);
        return p[static_cast<size_t>(y * w + x)];
    }
};

SharpnessFigures Reference(const Image& im) {
    // d2/dx2 of aperture 5: [1 0 -2 0 1] along x, smoothed [1 4 6 4 1] along y; and transposed.
    const int d[5] = {1, 0, -2, 0, 1}, s[5] = {1, 4, 6, 4, 1};
    // The largest signed response counts, not the largest magnitude. The kernel's positive weights
    // add up to 56, so 8-bit pixels keep v within 56 * 255 = 14280 either way.
    int largest = -32767;
    int64_t vert = 0;
    double sum = 0, sq = 0;
    for (int32_t y = 0; y < im.h; ++y)
        for (int32_t x = 0; x < im.w; ++x) {
            int v = 0;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i)
                    v += (d[i + 2] * s[j + 2] + s[i + 2] * d[j + 2]) * im.at(x + i, y + j);
            v = std::clamp(v, -32768, 32767);
            largest = std::max(largest, v);
            // The last row has no row below it, so a column gives h - 1 differences.
            if (y + 1 < im.h)
                vert += std::abs(im.at(x, y) - im.at(x, y + 1));
            sum += im.at(x, y);
            sq += double(im.at(x, y)) * im.at(x, y);
        }
    const double n = double(im.w) * im.h, mean = sum / n;
    // Rounding can bring the variance of a nearly flat image just under zero, and the square root
    // would then be NaN.
    const double dev = std::sqrt(std::max(0.0, sq / n - mean * mean));
    // Mean minus deviation is cut toward zero, not rounded.
    return {static_cast<int16_t>(largest), static_cast<int32_t>(vert),
            static_cast<int16_t>(static_cast<int32_t>(mean - dev))};
}

// f is a plain function pointer, so the lambdas given here cannot capture anything.
Image Make(int32_t w, int32_t h, uint8_t (*f)(int32_t, int32_t)) {
    Image im{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h))};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            im.p[static_cast<size_t>(y * w + x)] = f(x, y);
    return im;
}

TEST(Sharpness, UniformImage) {
    const Image im = Make(13, 7, [](int32_t, int32_t) -> uint8_t { return 77; });
    const SharpnessFigures f = ComputeSharpnessFigures(im.p.data(), im.w, im.h);
    EXPECT_EQ(f.laplace, 0);
    EXPECT_EQ(f.vertDif, 0);
    EXPECT_EQ(f.stdDev, 77);
}

TEST(Sharpness, StepCheckerboardAndEdgeColumnAgainstTheReference) {
    struct Case {
        const char* name;
        int32_t w, h;
        uint8_t (*f)(int32_t, int32_t);
    };
    // For the step, 16 columns cross one edge of 180, so vertDif is 16 * 180 = 2880; mean 110
    // minus deviation 90 gives stdDev 20.
    const Case cases[] = {
        {"step", 16, 12, [](int32_t, int32_t y) -> uint8_t { return y < 6 ? 20 : 200; }},
        {"checkerboard", 9, 8,
         [](int32_t x, int32_t y) -> uint8_t { return ((x / 2 + y / 2) % 2) ? 255 : 0; }},
        // Only a replicated border gives this image's figures: the bright column is the edge.
        {"edge column", 10, 6, [](int32_t x, int32_t) -> uint8_t { return x == 0 ? 0 : 180; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image im = Make(c.w, c.h, c.f);
        const SharpnessFigures got = ComputeSharpnessFigures(im.p.data(), im.w, im.h);
        const SharpnessFigures want = Reference(im);
        EXPECT_EQ(got.laplace, want.laplace);
        EXPECT_EQ(got.vertDif, want.vertDif);
        EXPECT_EQ(got.stdDev, want.stdDev);
    }
}

// Above about 8.4 M pixels the sum leaves int32: counted in 64 bits, stored saturated.
TEST(Sharpness, VerticalDifferenceSumSaturates) {
    // Alternating rows of 0 and 255 give the largest sum this size allows: 255 * 4096 * 4095 =
    // 4277145600, about twice what int32 holds.
    const int32_t w = 4096, h = 4096;
    std::vector<uint8_t> p(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        std::fill_n(p.begin() + static_cast<std::ptrdiff_t>(y) * w, w, y % 2 ? 255 : 0);
    // The int64_t factor comes first so that the whole product is computed in 64 bits.
    EXPECT_EQ(VerticalDifferenceSum(p.data(), w, h), int64_t{255} * w * (h - 1));
    EXPECT_EQ(ComputeSharpnessFigures(p.data(), w, h).vertDif, std::numeric_limits<int32_t>::max());
}

} // namespace
} // namespace vz3dsuite
