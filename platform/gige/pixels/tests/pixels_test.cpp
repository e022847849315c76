// The pixel kernels: unpacking, packing, shifts, grey, debayering and single-pixel access.
#include "platform/gige/pixels.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

namespace px = platform::gige::pixels;

TEST(Pixels, UnpackingWorksInWholeGroups) {
    // Two pixels share three bytes: the outer bytes hold the high eight bits, the middle one the
    // low two bits of the first pixel in bits 0-1 and of the second in bits 4-5. So 0xFF, 0x13,
    // 0x00 gives 0x3FF and 0x001.
    const uint8_t packed10[] = {0xFF, 0x13, 0x00, 0x80, 0x21, 0x40};
    uint16_t out[4] = {};
    // Three pixels are asked for, yet the fourth is written too, so the output needs room for the
    // whole last pair.
    ASSERT_EQ(px::unpack_mono10_packed(packed10, out, 3), 0u);
    EXPECT_EQ(out[0], 0x3FF);
    EXPECT_EQ(out[1], 0x001);
    EXPECT_EQ(out[2], (0x80 << 2) | 1);
    EXPECT_EQ(out[3], (0x40 << 2) | 2);

    // Eight Mono10p pixels from ten bytes, against a bit-by-bit reference.
    uint8_t p[10];
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (auto& b : p)
        b = static_cast<uint8_t>(rng());
    uint16_t pixels[8];
    ASSERT_EQ(px::unpack_mono10p(p, pixels, 8), 0u);
    for (int i = 0; i < 8; ++i) {
        unsigned v = 0;
        for (int bit = 0; bit < 10; ++bit) {
            // Bits run on from the lowest bit of the first byte: pixel 1 starts at bit 10, which
            // is bit 2 of byte 1.
            const int n = i * 10 + bit;
            v |= ((p[n / 8] >> (n % 8)) & 1u) << bit;
        }
        EXPECT_EQ(pixels[i], v) << i;
    }
    // The same bytes go through both 12-bit layouts. The packed one takes 0x12 as the high bits of
    // the first pixel (0x124), the other as its low bits (0x412); the second pixel is 0x563 in
    // both.
    const uint8_t p12[] = {0x12, 0x34, 0x56};
    uint16_t a[2], b[2];
    px::unpack_mono12_packed(p12, a, 2);
    px::unpack_mono12p(p12, b, 2);
    EXPECT_EQ(a[0], 0x124);
    EXPECT_EQ(a[1], 0x563);
    EXPECT_EQ(b[0], 0x412);
    EXPECT_EQ(b[1], 0x563);
    EXPECT_EQ(px::unpack_mono12p(nullptr, b, 2), 0x803B0000u);
}

TEST(Pixels, PackingRoundTripsThroughUnpacking) {
    const uint16_t two[] = {0x3FF, 0x001};
    uint8_t bytes[3];
    ASSERT_EQ(px::pack_mono10(two, bytes, 2), 0u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x13);
    EXPECT_EQ(bytes[2], 0x00);
    std::vector<uint16_t> v10(64), v12(64);
    std::mt19937 rng(3);
    for (size_t i = 0; i < v10.size(); ++i) {
        // The masks keep the values within 10 and 12 bits; higher bits would be lost in packing
        // and the round trip could not match.
        v10[i] = rng() & 0x3FF;
        v12[i] = rng() & 0xFFF;
    }
    // Both formats use three bytes for two pixels, so 64 pixels take 96 bytes either way.
    std::vector<uint8_t> packed(96);
    std::vector<uint16_t> back(64);
    px::pack_mono10(v10.data(), packed.data(), 64);
    px::unpack_mono10_packed(packed.data(), back.data(), 64);
    EXPECT_EQ(back, v10);
    px::pack_mono12(v12.data(), packed.data(), 64);
    px::unpack_mono12_packed(packed.data(), back.data(), 64);
    EXPECT_EQ(back, v12);
    // Bytes enter the 10-bit field unscaled: 0xFF is stored as 0x3F with low bits 3, not as 0x3FF.
    const uint8_t small[] = {0xFF, 0x01};
    uint8_t bytes2[3];
    px::pack_mono10_bytes(small, bytes2, 2);
    EXPECT_EQ(bytes2[0], 0x3F);
    EXPECT_EQ(bytes2[1], 0x13);
}

TEST(Pixels, ShiftsAndGreyMatchTheirDefinitions) {
    // A length of 37 leaves a remainder after steps of 8 or 16, and the values, up to 63972, go
    // far beyond 10 bits.
    std::vector<uint16_t> src(37);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>(i * 1777);
    std::vector<uint8_t> d8(37);
    std::vector<uint16_t> d16(37);
    px::mono10_to_mono8(src.data(), d8.data(), 37);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(d8[i], (src[i] >> 2) & 0xFF);
    px::mono16_to_mono12(src.data(), d16.data(), 37);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(d16[i], src[i] >> 4);
    // Values above 10 bits wrap instead of saturating: 0x400 >> 2 is 0x100, whose low byte is 0.
    const uint16_t edge[] = {0x3FF, 0x400};
    uint8_t e8[2];
    px::mono10_to_mono8(edge, e8, 2);
    EXPECT_EQ(e8[0], 0xFF);
    EXPECT_EQ(e8[1], 0x00);

    // The count passed below is in samples, 12 for four pixels. Results truncate: 29.9, 58.7 and
    // 11.4 become 29, 58 and 11, while white must still reach 255.
    const uint8_t rgb[] = {255, 255, 255, 100, 0, 0, 0, 100, 0, 0, 0, 100};
    uint8_t grey[4];
    ASSERT_EQ(px::rgb8_to_mono8(rgb, grey, 12), 0u);
    EXPECT_EQ(grey[0], 255);
    EXPECT_EQ(grey[1], 29);
    EXPECT_EQ(grey[2], 58);
    EXPECT_EQ(grey[3], 11);
    EXPECT_FLOAT_EQ(px::pixel_size_bytes(0x010C0004), 1.5f);
}

TEST(Pixels, BilinearDebayeringFollowsTheNeighbourRules) {
    // In a 2x2 image each pixel is a corner: the red one gets green (50 + 60) >> 1 = 55 and blue
    // from its diagonal, 200.
    const uint8_t rg[] = {100, 50, 60, 200};
    uint8_t out[12];
    ASSERT_EQ(px::debayer_bilinear8(rg, out, 2, 2, 0x01080009), 0u);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 55);
    EXPECT_EQ(out[2], 200);
    // G in the R row: R from its horizontal, B from its vertical neighbour.
    EXPECT_EQ(out[3], 100);
    EXPECT_EQ(out[4], 50);
    EXPECT_EQ(out[5], 200);
    EXPECT_EQ(px::debayer_bilinear8(rg, out, 2, 2, 0x01080001), 0x803B0000u);

    // Inside a 4x4 BayerGB image, the B pixel at (1,2)... compare with direct formulas.
    uint16_t s[16];
    // The ramp ends at 603, so the samples fit in 10 bits.
    for (int i = 0; i < 16; ++i)
        s[i] = static_cast<uint16_t>(40 * i + 3);
    uint16_t o10[48];
    ASSERT_EQ(px::debayer_bilinear10(s, o10, 4, 4, 0x0110000E, 0x02300018), 0u);
    // GB pattern: (1,1) is a G pixel in an R row (odd row): R = H, B = V.
    const int i = 1 * 4 + 1;
    EXPECT_EQ(o10[3 * i], (s[i - 1] + s[i + 1]) >> 1);
    EXPECT_EQ(o10[3 * i + 1], s[i]);
    EXPECT_EQ(o10[3 * i + 2], (s[i - 4] + s[i + 4]) >> 1);
    // (2,1) is an R pixel inside: G = (V + H) >> 1, B = diagonal mean.
    const int j = 1 * 4 + 2;
    const unsigned hh = (s[j - 1] + s[j + 1]) >> 1, vv = (s[j - 4] + s[j + 4]) >> 1;
    EXPECT_EQ(o10[3 * j + 1], (hh + vv) >> 1);
    // With a width of 4, the offsets -5, -3, +3 and +5 are the four diagonal neighbours.
    EXPECT_EQ(o10[3 * j + 2], (s[j - 5] + s[j - 3] + s[j + 3] + s[j + 5]) / 4);
    uint8_t o8[48];
    ASSERT_EQ(px::debayer_bilinear10(s, o8, 4, 4, 0x0110000E, 0x02180014), 0u);
    // The 8-bit output is the 10-bit result without its two low bits: 243 becomes 60.
    EXPECT_EQ(o8[3 * j], o10[3 * j] >> 2);
    // An unknown output type writes nothing and is refused by both methods.
    uint8_t untouched[48];
    // The fill pattern makes a stray write visible; one comparison after both calls covers the two
    // methods.
    std::memset(untouched, 0xA5, sizeof untouched);
    std::memcpy(o8, untouched, sizeof o8);
    EXPECT_EQ(px::debayer_bilinear10(s, o8, 4, 4, 0x0110000E, 0x1234), 0x803B0000u);
    EXPECT_EQ(px::debayer_nearest10(s, o8, 4, 4, 0x0110000E, 0x1234), 0x803B0000u);
    EXPECT_EQ(std::memcmp(o8, untouched, sizeof o8), 0);
}

TEST(Pixels, NearestNeighbourCopiesWithinCells) {
    const uint8_t rg[] = {100, 50, 60, 200};
    uint8_t out[12];
    ASSERT_EQ(px::debayer_nearest8(rg, out, 2, 2, 0x01080009), 0u);
    // The image is a single cell, so its only red and blue samples, 100 and 200, spread to all
    // four pixels.
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(out[3 * p], 100);
        EXPECT_EQ(out[3 * p + 2], 200);
    }
    EXPECT_EQ(out[1], 50); // R takes the G of its cell row
    EXPECT_EQ(out[4], 50);
    EXPECT_EQ(out[7], 60);
    EXPECT_EQ(out[10], 60); // B takes the G of its cell row
}

TEST(Pixels, SinglePixelAccessStaysInsideTheBuffer) {
    uint8_t data[6] = {};
    // Six bytes hold two groups of three. This call writes the second group, which starts at byte
    // 3; the next one, with 2 in place of 1, would go past the end and is refused.
    ASSERT_EQ(px::set_pixel_pack_mono10(data, 0, 6, 1, 1, 0x3FF, 0x001), 0u);
    EXPECT_EQ(data[3], 0xFF);
    EXPECT_EQ(px::set_pixel_pack_mono10(data, 0, 6, 2, 1, 1, 1), 0x803B0000u);
    uint16_t v = 0;
    // Reading goes by single pixels, of which six bytes hold four: 3 is the last valid index and 5
    // is refused.
    EXPECT_EQ(px::get_pixel_unpack_mono10(data, 0, 6, 5, 1, &v), 0x803B0000u);
    ASSERT_EQ(px::get_pixel_unpack_mono10(data, 0, 6, 3, 1, &v), 0u);
}

} // namespace
