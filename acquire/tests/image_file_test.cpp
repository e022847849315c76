// Frames in image files: read back bit-exactly, bitmap layouts as planes, forged and cut files
// refused, files known by content rather than name, failed saves, and ARGB rendering.
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "acquire/frame.h"
#include "temp_dir.h"
#include "test_support.h"

using acquire_test::FrameRef;
using acquire_test::Get;
using acquire_test::Put;
using acquire_test::Sample;
using acquire_test::StaleRecord;
using acquire_test::TempDir;
using orv3d::core::Frame;

namespace {

// A frame whose samples differ everywhere (so row order and planes are checked).
FrameRef Pattern(int width, int height, int planes, int type) {
    FrameRef f;
    EXPECT_EQ(orv3d_frame_new_with_datatype(width, height, planes, type, f.out(), nullptr), 0);
    // The low byte of the type is the sample size in bits, rounded up to whole bytes.
    const int bytes = ((type & 0xff) + 7) / 8;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                char* s = Sample(f.get(), p, x, y);
                // Floats get computed values, not arbitrary bytes, which could form a NaN.
                // Multiples of 0.25 are exact in binary, and the range goes below zero and above
                // one: (0, 0) is -3.5 and (1, 1) is -0.5, so clamping or scaling would show.
                if (type == 0x320) {
                    const float v = 0.25f * (x + 11 * y + 101 * p) - 3.5f;
                    std::memcpy(s, &v, 4);
                } else {
                    // The factor for b gives the bytes of one sample different values, so swapped
                    // bytes are noticed: a 16-bit sample at (1, 1) in plane 0 is 20 followed by
                    // 121. Larger sums wrap to one byte.
                    for (int b = 0; b < bytes; ++b)
                        s[b] = static_cast<char>(x * 3 + y * 17 + p * 59 + b * 101);
                }
            }
    return f;
}

// Compares the first planes of two frames, as many as the caller asks for, so a frame with more
// planes can be checked against one that lost some. The type of a's plane 0 is expected in every
// compared plane of b. A failed ASSERT leaves this helper but not the calling test.
void ExpectSameSamples(Frame* a, Frame* b, int planes) {
    ASSERT_EQ(orv3d_frame_get_width(a, nullptr), orv3d_frame_get_width(b, nullptr));
    ASSERT_EQ(orv3d_frame_get_height(a, nullptr), orv3d_frame_get_height(b, nullptr));
    const int type = orv3d_frame_get_data_type(a, 0, nullptr);
    const int bytes = ((type & 0xff) + 7) / 8;
    for (int p = 0; p < planes; ++p) {
        EXPECT_EQ(orv3d_frame_get_data_type(b, p, nullptr), type);
        for (int y = 0; y < orv3d_frame_get_height(a, nullptr); ++y)
            for (int x = 0; x < orv3d_frame_get_width(a, nullptr); ++x)
                ASSERT_EQ(std::memcmp(Sample(a, p, x, y), Sample(b, p, x, y), bytes), 0)
                    << "plane " << p << " (" << x << ", " << y << ")";
    }
}

// Writes a bitmap made directly with the image library, for layouts the writers never make.
void SaveRaw(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, const std::string& path) {
    // The bitmap belongs to this helper from here on. It is unloaded after the save, so a caller
    // may pass a fresh one directly and must not use it afterwards.
    ASSERT_NE(dib, nullptr);
    ASSERT_TRUE(FreeImage_Save(fif, dib, path.c_str(), 0));
    FreeImage_Unload(dib);
}

} // namespace

TEST(ImageFile, WrittenAndReadBackBitExactly) {
    struct Case {
        const char* name;
        int planes;
        int type;
    };
    // The extension selects the file format. The signed, 32-bit and float types appear only with
    // TIFF; 16-bit samples appear with PNG and TIFF.
    const Case cases[] = {
        {"grey.png", 1, 8},    {"grey.bmp", 1, 8}, {"grey.tif", 1, 8},    {"grey.pgm", 1, 8},
        {"rgb.png", 3, 8},     {"rgb.bmp", 3, 8},  {"rgb.tif", 3, 8},     {"rgb.tga", 3, 8},
        {"rgb.ppm", 3, 8},     {"u16.png", 1, 16}, {"u16.tif", 1, 16},    {"rgb16.tif", 3, 16},
        {"rgb16.png", 3, 16},  {"u32.tif", 1, 32}, {"i16.tif", 1, 0x110}, {"i32.tif", 1, 0x120},
        {"f32.tif", 1, 0x320}, {"one.png", 1, 8},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool tiny = std::string(c.name) == "one.png";
        // An odd width of 13 makes BMP rows need padding, from 39 bytes to 40 in colour, so a
        // mistaken row length would shift the samples. The single-pixel frame covers the smallest
        // size.
        FrameRef f = Pattern(tiny ? 1 : 13, tiny ? 1 : 7, c.planes, c.type);
        const std::string path = dir / c.name;
        orv3d_error e = StaleRecord();
        ASSERT_EQ(orv3d_frame_save_to_file(f.get(), path.c_str(), &e), 0) << e.message;
        EXPECT_EQ(e.code, 0);
        FrameRef back;
        ASSERT_EQ(orv3d_frame_new_from_file(path.c_str(), back.out(), &e), 0) << e.message;
        // Catches a grey image that comes back as three equal planes, which the sample comparison
        // alone would accept.
        EXPECT_EQ(orv3d_frame_get_dimension(back.get(), nullptr), c.planes);
        ExpectSameSamples(f.get(), back.get(), c.planes);
    }
}

TEST(ImageFile, BitmapLayoutsBecomePlanes) {
    TempDir dir;
    // 32-bit: red, green, blue, alpha.
    FIBITMAP* rgba = FreeImage_Allocate(3, 2, 32);
    // FreeImage stores scanlines from the bottom up, so y = 1 is the top row of the picture.
    for (int y = 0; y < 2; ++y) {
        BYTE* line = FreeImage_GetScanLine(rgba, y);
        for (int x = 0; x < 3; ++x) {
            // Red varies with the position so that pixel order can be checked; the other channels
            // are constant and show only which plane they land in. The FI_RGBA indices hide the
            // platform's byte order.
            line[4 * x + FI_RGBA_RED] = static_cast<BYTE>(10 + x + 3 * y);
            line[4 * x + FI_RGBA_GREEN] = 20;
            line[4 * x + FI_RGBA_BLUE] = 30;
            line[4 * x + FI_RGBA_ALPHA] = 40;
        }
    }
    SaveRaw(rgba, FIF_PNG, dir / "rgba.png");
    FrameRef f;
    ASSERT_EQ(orv3d_frame_new_from_file((dir / "rgba.png").c_str(), f.out(), nullptr), 0);
    ASSERT_EQ(orv3d_frame_get_dimension(f.get(), nullptr), 4);
    EXPECT_EQ(Get<uint8_t>(f.get(), 0, 1, 0), 10 + 1 + 3); // top row is the last scanline
    EXPECT_EQ(Get<uint8_t>(f.get(), 1, 0, 0), 20);
    EXPECT_EQ(Get<uint8_t>(f.get(), 2, 0, 0), 30);
    EXPECT_EQ(Get<uint8_t>(f.get(), 3, 0, 0), 40);

    // 8-bit palette: three planes of the palette's colours.
    FIBITMAP* pal = FreeImage_Allocate(2, 1, 8);
    // The braces fill an RGBQUAD in memory order, which is blue, green, red on little-endian
    // machines. Entry 200 is therefore blue 100, green 55 and red 200.
    RGBQUAD* colours = FreeImage_GetPalette(pal);
    for (int i = 0; i < 256; ++i)
        colours[i] =
            RGBQUAD{static_cast<BYTE>(i / 2), static_cast<BYTE>(255 - i), static_cast<BYTE>(i), 0};
    // The pixels store palette indices, so 7 and 200 must come back as colours looked up in the
    // table.
    FreeImage_GetScanLine(pal, 0)[0] = 7;
    FreeImage_GetScanLine(pal, 0)[1] = 200;
    SaveRaw(pal, FIF_BMP, dir / "palette.bmp");
    FrameRef p;
    ASSERT_EQ(orv3d_frame_new_from_file((dir / "palette.bmp").c_str(), p.out(), nullptr), 0);
    ASSERT_EQ(orv3d_frame_get_dimension(p.get(), nullptr), 3);
    // Planes come out as red, green, blue, whatever order the palette has in memory.
    EXPECT_EQ(Get<uint8_t>(p.get(), 0, 1, 0), 200);
    EXPECT_EQ(Get<uint8_t>(p.get(), 1, 1, 0), 55);
    EXPECT_EQ(Get<uint8_t>(p.get(), 2, 1, 0), 100);
    EXPECT_EQ(Get<uint8_t>(p.get(), 0, 0, 0), 7);

    // 64-bit float and an inverted grey ramp.
    FIBITMAP* dbl = FreeImage_AllocateT(FIT_DOUBLE, 2, 2, 64);
    // Scanline 1 is the top row, so this is frame sample (1, 0). The value is negative and has a
    // fraction, so a conversion to an integer type would be seen.
    reinterpret_cast<double*>(FreeImage_GetScanLine(dbl, 1))[1] = -2.75;
    SaveRaw(dbl, FIF_TIFF, dir / "double.tif");
    FrameRef d;
    ASSERT_EQ(orv3d_frame_new_from_file((dir / "double.tif").c_str(), d.out(), nullptr), 0);
    EXPECT_EQ(orv3d_frame_get_data_type(d.get(), 0, nullptr), 0x340);
    EXPECT_EQ(Get<double>(d.get(), 0, 1, 0), -2.75);
}

TEST(ImageFile, LoadFailures) {
    TempDir dir;
    FIBITMAP* white = FreeImage_Allocate(4, 4, 8);
    RGBQUAD* colours = FreeImage_GetPalette(white);
    // Index 0 is white and 255 black. FreeImage classes such a palette as "minimum is white",
    // whose number is the 0 in the expected text.
    for (int i = 0; i < 256; ++i)
        colours[i] = RGBQUAD{static_cast<BYTE>(255 - i), static_cast<BYTE>(255 - i),
                             static_cast<BYTE>(255 - i), 0};
    SaveRaw(white, FIF_BMP, dir / "white.bmp");
    SaveRaw(FreeImage_Allocate(5, 3, 1), FIF_BMP, dir / "mono.bmp");
    SaveRaw(FreeImage_Allocate(5, 3, 4), FIF_BMP, dir / "nibble.bmp");
    SaveRaw(FreeImage_AllocateT(FIT_RGBF, 2, 2, 96), FIF_TIFF, dir / "rgbf.tif");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is loaded.
    std::ofstream(dir / "garbage.png") << "not an image at all";
    // Inputs the image library's readers crashed on: a Targa whose identification text runs past
    // the end of the file, a TIFF directory that claims 32 samples of one bit.
    std::filesystem::copy_file(ACQUIRE_FUZZ_CORPUS "/frame_file/regress_tga_id_past_end.tga",
                               dir / "id_past_end.tga");
    {
        // The block closes both streams, so the copy is fully written before the loads begin.
        std::ifstream in(ACQUIRE_FUZZ_CORPUS "/range_map_file/regress_tiff_32_samples.arm",
                         std::ios::binary);
        std::ofstream out(dir / "samples32.tif", std::ios::binary);
        // Drops the first 8 bytes of the range map file, leaving the TIFF data to be stored under
        // a name of its own.
        out << std::string(std::istreambuf_iterator<char>(in), {}).substr(8);
    }

    struct Case {
        std::string path;
        int code;
        std::string text;
    };
    // The two absent files differ only in the extension. With ".png" the failure is reported as a
    // load that failed, without one as a file that cannot be opened.
    const Case cases[] = {
        {dir / "white.bmp", -39, "Unsupported color type: 0"},
        {dir / "mono.bmp", -5, "Unsupported Bits Per Pixel 1"},
        {dir / "nibble.bmp", -5, "Unsupported Bits Per Pixel 4"},
        {dir / "rgbf.tif", -5, "Unsupported image data type"},
        {dir / "missing.png", -5, "Could not load the file \"" + dir / "missing.png" + "\""},
        {dir / "missing", -5, "Cannot open the file \"" + dir / "missing" + "\""},
        {dir / "garbage.png", -5, "Could not load the file \"" + dir / "garbage.png" + "\""},
        {dir / "id_past_end.tga", -5,
         "Could not load the file \"" + dir / "id_past_end.tga" + "\""},
        {dir / "samples32.tif", -5, "Could not load the file \"" + dir / "samples32.tif" + "\""},
    };
    for (const Case& c : cases) {
        Frame* out = nullptr;
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_frame_new_from_file(c.path.c_str(), &out, &e), c.code) << c.path;
        // One side is a std::string, so this compares the characters and not the addresses.
        EXPECT_EQ(e.message, c.text);
        EXPECT_EQ(out, nullptr);
    }
}

// A header that claims more pixels than its file can hold, and coded data cut short, are
// refused as files that do not load; the untouched files read.
TEST(ImageFile, ForgedSizesAndCutDataAreRefused) {
    TempDir dir;
    // 64 x 48 x 3 is 9216 bytes of samples, which is the small file the forged header is put on.
    FrameRef f = Pattern(64, 48, 3, 8);
    for (const char* name : {"whole.bmp", "whole.jpg"})
        ASSERT_EQ(orv3d_frame_save_to_file(f.get(), (dir / name).c_str(), nullptr), 0);
    // Reads a whole file in binary mode, so that no byte is translated before it is patched or
    // cut.
    auto bytes_of = [&](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string bmp = bytes_of("whole.bmp");
    const int32_t huge = 30000; // 30000 x 30000 colour pixels: 2.7 GB from a 9 KB file
    // A BMP header stores the width at byte 18 and the height at byte 22, each as a 32-bit
    // integer. Everything after them stays as written, so only the claimed size is false.
    std::memcpy(&bmp[18], &huge, 4);
    std::memcpy(&bmp[22], &huge, 4);
    std::ofstream(dir / "forged.bmp", std::ios::binary) << bmp;
    const std::string jpg = bytes_of("whole.jpg");
    // Three fifths of the file keep the headers at the front, so decoding can begin and then runs
    // out of data.
    std::ofstream(dir / "cut.jpg", std::ios::binary) << jpg.substr(0, jpg.size() * 3 / 5);

    struct Case {
        const char* name;
        int code;
    };
    // The untouched files run through the same loop as a control: a refusal below then comes from
    // the change and not from the format.
    for (const Case& c : {Case{"whole.bmp", 0}, Case{"whole.jpg", 0}, Case{"forged.bmp", -5},
                          Case{"cut.jpg", -5}}) {
        const std::string path = dir / c.name;
        FrameRef out;
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_frame_new_from_file(path.c_str(), out.out(), &e), c.code) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(e.message, "Could not load the file \"" + path + "\"");
            EXPECT_EQ(out.get(), nullptr);
        }
    }
}

TEST(ImageFile, RecognisedByContentsDespiteTheName) {
    TempDir dir;
    FrameRef f = Pattern(5, 4, 1, 8);
    ASSERT_EQ(orv3d_frame_save_to_file(f.get(), (dir / "real.png").c_str(), nullptr), 0);
    // The bytes are still a PNG, so a reader that trusted the extension would pick the BMP decoder
    // and fail.
    std::filesystem::rename(dir / "real.png", dir / "looks.bmp");
    FrameRef back;
    ASSERT_EQ(orv3d_frame_new_from_file((dir / "looks.bmp").c_str(), back.out(), nullptr), 0);
    ExpectSameSamples(f.get(), back.get(), 1);
}

TEST(ImageFile, SaveFailures) {
    // These frames must live as long as the table below, which holds plain pointers to them.
    TempDir dir;
    FrameRef f32 = Pattern(4, 4, 1, 0x320);
    FrameRef u16 = Pattern(4, 4, 1, 16);
    FrameRef two = Pattern(4, 4, 2, 8);
    FrameRef d64 = Pattern(4, 4, 1, 0x340);
    FrameRef rgb16 = Pattern(4, 4, 3, 16);
    struct Case {
        Frame* frame;
        std::string path;
        int code;
        std::string text;
    };
    // Each row is refused for a reason of its own. 832 is 0x340 in decimal. The row with the
    // absent folder uses a type that TIFF does accept, so its failure comes from writing the file
    // and has the code -1 in place of -5.
    const Case cases[] = {
        {f32.get(), dir / "f.png", -5,
         "Cannot store a frame data type float 32bits to the file \"" + dir / "f.png" + "\""},
        {u16.get(), dir / "u.jpg", -5,
         "Cannot store a frame data type uint 16bits to the file \"" + dir / "u.jpg" + "\""},
        {u16.get(), dir / "u.bmp", -5,
         "Cannot store a frame data type uint 16bits to the file \"" + dir / "u.bmp" + "\""},
        {two.get(), dir / "two.png", -5,
         "Cannot save a picture with 2 dimensions of such data type"},
        {d64.get(), dir / "d.tif", -5, "Cannot save a Frame with 1 plane and datatype 832"},
        {u16.get(), dir / "image", -5,
         "Cannot guess a supported file format from the file name \"" + dir / "image" + "\""},
        {rgb16.get(), dir / "no-such-folder/x.tif", -1,
         "Cannot save image to disk (Format? Permissions?)"},
        // A BMP takes 8-bit samples only, also in three planes.
        {rgb16.get(), dir / "rgb16.bmp", -5,
         "Cannot store a frame data type uint 16bits to the file \"" + dir / "rgb16.bmp" + "\""},
    };
    for (const Case& c : cases) {
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_frame_save_to_file(c.frame, c.path.c_str(), &e), c.code) << c.path;
        EXPECT_EQ(e.message, c.text);
    }
    // A save refused for its data type must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "f.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "u.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "rgb16.bmp"));
}

TEST(ImageFile, FourPlanesSaveAsColour) {
    TempDir dir;
    FrameRef f = Pattern(6, 3, 4, 8);
    ASSERT_EQ(orv3d_frame_save_to_file(f.get(), (dir / "four.png").c_str(), nullptr), 0);
    FrameRef back;
    ASSERT_EQ(orv3d_frame_new_from_file((dir / "four.png").c_str(), back.out(), nullptr), 0);
    // The fourth plane is not stored: the file reads back as three planes, and the comparison
    // covers just those.
    EXPECT_EQ(orv3d_frame_get_dimension(back.get(), nullptr), 3);
    ExpectSameSamples(f.get(), back.get(), 3);
}

TEST(ImageFile, SubframeSavesAndRendersItsOwnRectangle) {
    TempDir dir;
    FrameRef f = Pattern(10, 8, 1, 8);
    // Corners included, this is 4 columns by 5 rows starting at (3, 2).
    int32_t area[4] = {3, 2, 6, 6};
    FrameRef sub;
    ASSERT_EQ(orv3d_frame_new_subframe(f.get(), area, sub.out(), nullptr), 0);
    ASSERT_EQ(orv3d_frame_save_to_file(sub.get(), (dir / "sub.bmp").c_str(), nullptr), 0);
    FrameRef back;
    ASSERT_EQ(orv3d_frame_new_from_file((dir / "sub.bmp").c_str(), back.out(), nullptr), 0);
    // Saving must follow the subframe's own tables; using the source's origin or row length would
    // give other samples.
    ExpectSameSamples(sub.get(), back.get(), 1);

    // Rendering: opaque grey pixels, and the bytes past each row untouched.
    const int pitch = 4 * 4 + 8;
    // A row is 24 bytes: four pixels and two spare values. Five rows make 30 values, all preset so
    // that any write into the spare ones is visible.
    std::vector<uint32_t> pixels(5 * pitch / 4, 0x12345678u);
    orv3d_error e = StaleRecord();
    ASSERT_EQ(orv3d_frame_to_bitmap_argb(sub.get(), pixels.data(), pitch, &e), 0);
    EXPECT_EQ(e.code, 0);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Reads the expected value from the full frame at the shifted position, so a mistake
            // in the subframe's own offsets cannot cancel out.
            const uint32_t v = Get<uint8_t>(f.get(), 0, 3 + x, 2 + y);
            // The grey value is repeated in red, green and blue under a full alpha. Pixel (3, 2)
            // of the source is 9 + 34 = 43, which gives 0xFF2B2B2B.
            EXPECT_EQ(pixels[y * pitch / 4 + x], 0xFF000000u | v << 16 | v << 8 | v);
        }
        EXPECT_EQ(pixels[y * pitch / 4 + 4], 0x12345678u);
        EXPECT_EQ(pixels[y * pitch / 4 + 5], 0x12345678u);
    }
}

TEST(ImageFile, RenderColourAndRefusals) {
    FrameRef rgb = Pattern(2, 2, 3, 8);
    uint32_t pixels[4] = {};
    // The pitch of 8 bytes is exactly two pixels, so rows follow each other without spare values.
    ASSERT_EQ(orv3d_frame_to_bitmap_argb(rgb.get(), pixels, 8, nullptr), 0);
    // Index 3 is pixel (1, 1). Its planes hold 20, 79 and 138, so the result is 0xFF144F8A, with
    // plane 0 as red.
    EXPECT_EQ(pixels[3], 0xFF000000u | uint32_t(Get<uint8_t>(rgb.get(), 0, 1, 1)) << 16 |
                             uint32_t(Get<uint8_t>(rgb.get(), 1, 1, 1)) << 8 |
                             Get<uint8_t>(rgb.get(), 2, 1, 1));

    // One frame has an unsupported plane count and the other an unsupported sample size, so each
    // refusal is tested apart from the other.
    FrameRef two = Pattern(2, 2, 2, 8);
    FrameRef wide = Pattern(2, 2, 1, 16);
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_frame_to_bitmap_argb(two.get(), pixels, 8, &e), -1);
    EXPECT_STREQ(e.message, "Only grayscale or RGB pictures supported");
    EXPECT_EQ(orv3d_frame_to_bitmap_argb(wide.get(), pixels, 8, &e), -1);
    EXPECT_STREQ(e.message, "Only 8-bit planes supported");
}
