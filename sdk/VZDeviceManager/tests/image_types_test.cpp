// Pixel-format names, bits, colour and image sizes.
#include "VZDeviceManager/VZImageTypes.h"

#include <gtest/gtest.h>

namespace {

// Checks the pixel-type helpers against fixed tables, with no camera involved. Names are matched
// whole once whitespace is gone, so " Mono 12 " is found while "Mono" and "mono8" are not. Unknown
// input has set answers: vzPixelUnknown for a name, -1 bits and no colour for a code, and 0 for a
// size that does not fit.
TEST(ImageTypes, NamesLoseEveryWhitespaceAndKeepTheirCase) {
    const struct {
        const char* name;
        vzPixelType code;
    } cases[] = {
        {" Mono 12 ", vzPixelMono12}, {"\tBayer\nRG10\r\v\f", vzPixelBayerRG10},
        {"PixelRGB8", vzPixelRGB8},   {"mono8", vzPixelUnknown},
        {"Mono8x", vzPixelUnknown},   {"Mono", vzPixelUnknown},
        {"", vzPixelUnknown},         {nullptr, vzPixelUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VZImageTypes::GetPixelType(c.name), c.code) << (c.name ? c.name : "null");
}

TEST(ImageTypes, BitsAndColourFollowTheTable) {
    const struct {
        vzPixelType type;
        int bits;
        bool colour;
    } cases[] = {
        {vzPixelMono8, 8, false},     {vzPixelMono10Packed, 10, false},
        {vzPixelMono12p, 12, false},  {vzPixelMono16, 16, false},
        {vzPixelBayerGB10, 10, true}, {vzPixelBayerRG12Packed, 12, true},
        {vzPixelRGB10, 10, true},     {vzPixelRGB12, 12, false},
        {vzPixelUnknown, -1, false},  {static_cast<vzPixelType>(0x01080002), -1, false},
    };
    for (const auto& c : cases) {
        // Names the failing row by its code in hex.
        SCOPED_TRACE(::testing::Message() << std::hex << c.type);
        EXPECT_EQ(VZImageTypes::GetNumBits(c.type), c.bits);
        EXPECT_EQ(VZImageTypes::IsColorPixelType(c.type), c.colour);
    }
}

TEST(ImageTypes, SizesAreExactIntegersAndRefuseFourGigabytes) {
    EXPECT_EQ(VZImageTypes::CalculateImageSize(vzPixelMono8, 640, 480), 307200u);
    // 4097 x 4097 is odd and above 2^24, so arithmetic in float would round it.
    EXPECT_EQ(VZImageTypes::CalculateImageSize(vzPixelMono8, 4097, 4097), 16785409u);
    // 8 pixels of 12 bits are 96 bits, or 12 bytes.
    EXPECT_EQ(VZImageTypes::CalculateImageSize(vzPixelMono12Packed, 4, 2), 12u);
    EXPECT_EQ(VZImageTypes::CalculateImageSize(vzPixelRGB8, 10, 10), 300u);
    // 3 x 2^31 bytes exceed 32 bits; plain wrapping would give 2147483648 instead of 0.
    EXPECT_EQ(VZImageTypes::CalculateImageSize(vzPixelRGB8, 65536, 32768), 0u);
}

} // namespace
