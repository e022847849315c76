// Images, conversions, Kroval decoding and image files of the class interface.
#include "VZCameraLib/VZCameraLib.h"

#include "kr7evaluator/modulator.h"
#include "vzKroval/vzKroval.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace VZCameraDLL;

namespace {

// The image size is taken from the bytes and not from the width and height, so a test can build an
// image that is shorter than its geometry needs.
VZImage image_of(vzPixelType type, std::vector<std::uint8_t> bytes, std::uint32_t w,
                 std::uint32_t h) {
    VZImage image(type, bytes.size(), w, h, 0, 0, 0, 0);
    std::memcpy(image.GetImageData(), bytes.data(), bytes.size());
    return image;
}

// Lays out 16-bit samples low byte first: 0x0ABC becomes 0xBC, 0x0A.
std::vector<std::uint8_t> words(std::initializer_list<std::uint16_t> values) {
    std::vector<std::uint8_t> out;
    for (auto v : values) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

TEST(Image, ConversionsGiveTheTargetTypeSizeAndSamples) {
    struct Case {
        const char* what;
        vzPixelType from;
        std::vector<std::uint8_t> data;
        vzPixelType to;
        std::uint64_t size;
        std::vector<std::uint8_t> first;
    };
    // Narrowing keeps the top eight bits: 0xFF0 shifted right by 4, 0x3FC by 2 and 0xABCD by 8
    // give 0xFF, 0xFF and 0xAB. In the packed form the outer bytes hold the high eight bits of
    // each pixel and the middle byte the low four, first pixel in its low half: 0xAB with 0xC
    // gives 0xABC, 0x12 with 0x3 gives 0x123.
    const Case cases[] = {
        {"Mono12 to Mono8", vzPixelMono12, words({0xFF0, 0x010}), vzPixelMono8, 2, {0xFF, 0x01}},
        {"Mono10 to Mono8", vzPixelMono10, words({0x3FC, 0x004}), vzPixelMono8, 2, {0xFF, 0x01}},
        {"Mono16 to Mono8", vzPixelMono16, words({0xABCD, 0x0100}), vzPixelMono8, 2, {0xAB, 0x01}},
        // Two 12-bit pixels 0xABC and 0x123 packed into three bytes.
        {"Mono12Packed to Mono12",
         vzPixelMono12Packed,
         {0xAB, 0x3C, 0x12},
         vzPixelMono12,
         4,
         {0xBC, 0x0A, 0x23, 0x01}},
        {"Mono12Packed to Mono8",
         vzPixelMono12Packed,
         {0xAB, 0x3C, 0x12},
         vzPixelMono8,
         2,
         {0xAB, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two pixels in one row, the smallest image that fills a whole packed group of three
        // bytes.
        const VZImage in = image_of(c.from, c.data, 2, 1);
        // Starts empty, so ConvertTo has to provide the memory, type and size itself.
        VZImage out;
        ASSERT_EQ(in.ConvertTo(out, c.to, vzBayerBilinear), 0);
        EXPECT_EQ(out.GetPixelType(), c.to);
        EXPECT_EQ(out.GetImageSize(), c.size);
        EXPECT_EQ(
            std::vector<std::uint8_t>(out.GetImageData(), out.GetImageData() + c.first.size()),
            c.first);
    }
}

TEST(Image, BayerImagesDebayerIntoEachRgbTarget) {
    // With the same value everywhere, interpolation returns that value whatever the Bayer order,
    // so the cases check sizes and scaling and not the placing of colours.
    const std::vector<std::uint8_t> raw8(4 * 4, 100);
    std::vector<std::uint8_t> raw16;
    for (int i = 0; i < 16; ++i)
        for (auto b : words({400}))
            raw16.push_back(b);
    struct Case {
        vzPixelType from;
        const std::vector<std::uint8_t>* data;
        vzPixelType to;
        std::uint64_t size;
        std::uint16_t sample; // of an even field
    };
    // Sixteen pixels of three samples take 48 bytes at 8 bits and 96 at 16. The sample 400 becomes
    // 100 from 10 bits (400 / 4) and 25 from 12 bits (400 / 16), and stays 400 where the depth is
    // kept.
    const Case cases[] = {
        {vzPixelBayerRG8, &raw8, vzPixelRGB8, 48, 100},
        {vzPixelBayerGB8, &raw8, vzPixelRGB8, 48, 100},
        {vzPixelBayerRG10, &raw16, vzPixelRGB8, 48, 100},
        {vzPixelBayerRG10, &raw16, vzPixelRGB10, 96, 400},
        {vzPixelBayerGB12, &raw16, vzPixelRGB8, 48, 25},
        {vzPixelBayerGB12, &raw16, vzPixelRGB12, 96, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.from << " to " << c.to);
        const VZImage in = image_of(c.from, *c.data, 4, 4);
        VZImage out;
        ASSERT_EQ(in.ConvertTo(out, c.to, vzBayerBilinear), 0);
        EXPECT_EQ(out.GetImageSize(), c.size);
        // A size of 48 means one byte a sample; otherwise the data is read as 16-bit words. Index
        // 15 is the first sample of pixel 5, at column 1 and row 1, which has neighbours on every
        // side.
        const std::uint16_t got = c.size == 48
                                      ? out.GetImageData()[15]
                                      : reinterpret_cast<std::uint16_t*>(out.GetImageData())[15];
        EXPECT_EQ(got, c.sample);
    }
}

TEST(Image, ConversionsThatCannotRunFailWithTheirCodes) {
    // Shared by the failing calls below, so the last check shows that none of them left data
    // behind.
    VZImage out;
    // An image without data gives kImageNotInitialised, whatever the target.
    EXPECT_EQ(VZImage().ConvertTo(out, vzPixelMono8, vzBayerBilinear).GetResultCode(), 0x80530000u);
    EXPECT_EQ(image_of(vzPixelRGB8, std::vector<std::uint8_t>(12), 2, 2)
                  .ConvertTo(out, vzPixelMono8, vzBayerBilinear)
                  .GetResultCode(),
              0x80500000u);
    // A Bayer source with a target that is not a colour format gets kDebayerNotSupported, distinct
    // from the code for the RGB source above.
    EXPECT_EQ(image_of(vzPixelBayerRG8, std::vector<std::uint8_t>(16), 4, 4)
                  .ConvertTo(out, vzPixelMono8, vzBayerBilinear)
                  .GetResultCode(),
              0x80510000u);
    // Data shorter than the geometry promises.
    EXPECT_EQ(image_of(vzPixelMono12Packed, {1, 2}, 2, 1)
                  .ConvertTo(out, vzPixelMono12, vzBayerBilinear)
                  .GetResultCode(),
              0x803B0000u);
    EXPECT_EQ(out.GetImageData(), nullptr);
}

TEST(Image, CopiesOwnTheirDataAndViewsDoNot) {
    VZImage a = image_of(vzPixelMono8, {1, 2, 3, 4}, 2, 2);
    VZImage b(a);
    // Changed after the copy was made, so b keeps 1 only if it has memory of its own.
    a.GetImageData()[0] = 9;
    EXPECT_EQ(b.GetImageData()[0], 1);
    b.ReleaseImage();
    EXPECT_EQ(b.GetImageData(), nullptr);
    EXPECT_EQ(b.GetImageSize(), 0u);

    VZBuffer buffer;
    EXPECT_EQ(buffer.GetRawData(), nullptr);
    VZImage view;
    // No frame has been set yet, so there is nothing to view.
    EXPECT_NE(buffer.GetImage(view), 0);
    // Prepare gives room for the four bytes, which are filled before SetFrame describes them as a
    // 2 by 2 image, the order in which a frame is put into a buffer.
    std::memset(buffer.Prepare(4), 7, 4);
    buffer.SetFrame(vzPixelMono8, 2, 2, 5, 6, false);
    ASSERT_EQ(buffer.GetImage(view), 0);
    // The view points into the buffer, so it must not be used once the buffer lets go of the
    // frame; GetImageCopy is for keeping the data longer.
    EXPECT_EQ(view.GetImageData(), buffer.GetRawData());
    VZImage copy;
    ASSERT_EQ(buffer.GetImageCopy(copy), 0);
    EXPECT_NE(copy.GetImageData(), buffer.GetRawData());
    EXPECT_EQ(copy.GetImageData()[3], 7);
}

TEST(Image, DemodulateKrDecodesCodedLinesIntoTheGivenWidth) {
    constexpr int width = 128, height = 4;
    std::vector<std::uint8_t> plain(width * height);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<std::uint8_t>(i % 64 + 20);
    std::int32_t line = 0;
    // The coded line length is asked of the library, since the coded buffer and the input image
    // both depend on it.
    ASSERT_EQ(vzKroval_GetModulatedWidth(width, &line), 0);
    std::vector<std::uint8_t> coded(static_cast<std::size_t>(line) * height);
    ASSERT_EQ(kr7::ModulateImage(plain.data(), coded.data(), width, height, line), 0);
    const VZImage in = image_of(vzPixelMono8, coded, static_cast<std::uint32_t>(line), height);

    // The reference is the flat decoder's output and not the plain picture, so the test demands
    // equal results from both interfaces without requiring that coding and decoding restore each
    // value exactly.
    std::vector<std::uint8_t> expected(plain.size());
    ASSERT_EQ(vzKroval_DeModulateImage(expected.data(), coded.data(), width, height, line), 0);
    // The target brings its own memory and geometry. Its width of 128 is the decoded width, while
    // the input's width is the coded line length.
    VZImage out(vzPixelMono8, width * height, width, height, 0, 0, 0, 0);
    ASSERT_EQ(in.DemodulateKR(out, false), 0);
    EXPECT_EQ(std::memcmp(out.GetImageData(), expected.data(), expected.size()), 0);

    // Claims 128 by 4 pixels but has only 10 of the 512 bytes, so decoding must fail before it
    // writes.
    VZImage too_small(vzPixelMono8, 10, width, height, 0, 0, 0, 0);
    EXPECT_EQ(in.DemodulateKR(too_small, false).GetResultCode(), 0x80520000u);
}

TEST(Image, SavesRawBmpAndPngFiles) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vzcameralib-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const VZImage mono = image_of(vzPixelMono8, std::vector<std::uint8_t>(16, 50), 4, 4);
    const VZImage rgb = image_of(vzPixelRGB8, std::vector<std::uint8_t>(48, 50), 4, 4);
    const VZImage mono16 = image_of(vzPixelMono16, std::vector<std::uint8_t>(32, 50), 4, 4);
    EXPECT_EQ(mono.SaveToFile((dir / "m.raw").c_str(), vzImageFileRaw), 0);
    // A raw file is the pixel data alone, 16 bytes for 4 by 4 Mono8, with no header.
    EXPECT_EQ(std::filesystem::file_size(dir / "m.raw"), 16u);
    EXPECT_EQ(mono.SaveToFile((dir / "m.bmp").c_str(), vzImageFileBmp), 0);
    EXPECT_EQ(rgb.SaveToFile((dir / "c.png").c_str(), vzImageFilePng), 0);
    // The PNG signature alone takes 8 bytes, so a larger file holds more than that.
    EXPECT_GT(std::filesystem::file_size(dir / "c.png"), 8u);
    // Mono16 is not reduced to 8 bits silently; saving it as PNG fails with
    // kConversionNotSupported.
    EXPECT_EQ(mono16.SaveToFile((dir / "w.png").c_str(), vzImageFilePng).GetResultCode(),
              0x80500000u);
    EXPECT_EQ(VZImage().SaveToFile((dir / "e.raw").c_str(), vzImageFileRaw).GetResultCode(),
              0x80530000u);
    std::filesystem::remove_all(dir);
}

// A colour BMP stores blue first: an RGB8 image's red pixel must read back red.
TEST(Image, ColourBmpRowsAreBlueGreenRed) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vzcameralib-bgr-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // One row: red, green, blue, grey.
    const VZImage rgb = image_of(
        vzPixelRGB8, std::vector<std::uint8_t>{200, 0, 0, 0, 150, 0, 0, 0, 100, 9, 9, 9}, 4, 1);
    ASSERT_EQ(rgb.SaveToFile((dir / "c.bmp").c_str(), vzImageFileBmp), 0);
    std::ifstream in(dir / "c.bmp", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 14-byte file header and the 40-byte info header come before the pixels.
    ASSERT_EQ(bytes.size(), 54u + 12u);
    const std::vector<std::uint8_t> row(bytes.begin() + 54, bytes.end());
    // Red 200, 0, 0 is stored as 0, 0, 200; green and grey look the same in either order, so the
    // red and blue pixels carry the check.
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 0, 200, 0, 150, 0, 100, 0, 0, 9, 9, 9}));
    std::filesystem::remove_all(dir);
}

} // namespace
