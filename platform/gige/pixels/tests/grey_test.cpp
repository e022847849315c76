// RGB8 to Mono8: every kernel against the double-precision sum, for every one of the 2^24
// colours, in place and through the function of pixels.h with its partial last triple.
#include "platform/gige/pixels.h"
#include "platform/gige/pixels/grey.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace px = platform::gige::pixels;
namespace grey = platform::gige::pixels::grey;
using grey::Kernel;

struct Level {
    Kernel kernel;
    const char* name;
    const char* feature; // the processor feature it needs, or null
};

const Level kLevels[] = {
    {Kernel::scalar, "scalar", nullptr},
    {Kernel::ssse3, "ssse3", "ssse3"},
    {Kernel::avx2, "avx2", "avx2"},
};

bool runs(const Level& level) {
    if (level.feature == nullptr)
        return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (level.feature == std::string("ssse3"))
        return __builtin_cpu_supports("ssse3");
    if (level.feature == std::string("avx2"))
        return __builtin_cpu_supports("avx2");
#endif
    return false;
}

// Pixel (r, g, b) for every g and b at one r: 65536 triples.
std::vector<uint8_t> colours_with_red(int r) {
    std::vector<uint8_t> rgb(3 * 65536);
    for (int i = 0; i < 65536; ++i) {
        rgb[3 * i] = static_cast<uint8_t>(r);
        rgb[3 * i + 1] = static_cast<uint8_t>(i >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(i);
    }
    return rgb;
}

TEST(Grey, EveryKernelGivesTheDoubleSumForAllColours) {
    std::vector<uint8_t> expected(65536), got(65536);
    for (const Level& level : kLevels) {
        if (!runs(level))
            continue;
        SCOPED_TRACE(level.name);
        long long wrong = 0;
        for (int r = 0; r < 256; ++r) {
            const std::vector<uint8_t> rgb = colours_with_red(r);
            for (int i = 0; i < 65536; ++i)
                expected[i] = grey::grey_of_sum(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
            grey::rgb8_to_mono8(level.kernel, rgb.data(), got.data(), 65536);
            for (int i = 0; i < 65536; ++i)
                wrong += got[i] != expected[i];
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Grey, InPlaceAndOddLengthsMatchTheSum) {
    // Lengths around the 8- and 16-pixel steps; colours that hit the multiples of 1000 often.
    for (const Level& level : kLevels) {
        if (!runs(level))
            continue;
        SCOPED_TRACE(level.name);
        for (uint32_t pixels : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 33u, 100u}) {
            std::vector<uint8_t> rgb(3 * pixels);
            for (uint32_t i = 0; i < rgb.size(); ++i)
                rgb[i] = static_cast<uint8_t>(i % 5 == 0 ? 100 : (i * 37) % 256);
            std::vector<uint8_t> expected(pixels);
            for (uint32_t i = 0; i < pixels; ++i)
                expected[i] = grey::grey_of_sum(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
            grey::rgb8_to_mono8(level.kernel, rgb.data(), rgb.data(), pixels);
            EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + pixels), expected)
                << pixels << " pixels";
        }
    }
}

TEST(Grey, ExportedFunctionCountsAMissingSampleAsZero) {
    // 17 pixels and two samples of an 18th: the partial triple is (r, g, 0).
    std::vector<uint8_t> rgb(3 * 17 + 2);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(200 - i);
    std::vector<uint8_t> grey(18);
    ASSERT_EQ(px::rgb8_to_mono8(rgb.data(), grey.data(), static_cast<uint32_t>(rgb.size())), 0u);
    for (size_t i = 0; i < 17; ++i)
        EXPECT_EQ(grey[i], grey::grey_of_sum(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
    EXPECT_EQ(grey[17], grey::grey_of_sum(rgb[51], rgb[52], 0));
    EXPECT_EQ(px::rgb8_to_mono8(nullptr, grey.data(), 3), 0x803B0000u);
}

} // namespace
