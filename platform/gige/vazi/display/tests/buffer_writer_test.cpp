// Image files read back: raw bytes as received, BMP through the converter, TIFF grey as it is
// and colour converted; a folder that cannot be written fails cleanly.
#include "image_fixture.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"
#include "vazi/buffer_writer.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace vazi_test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores small buffers through PvBufferWriter and checks the files with FreeImage or as plain
// bytes. Each test gets an empty folder that is removed afterwards, so a test can also prove that
// a failed Store left nothing behind. The success cases compare corner pixels, size and depth; the
// failure cases compare the result code, the byte count and what is on disk.
class BufferWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("vazi_writer_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const char* name) const { return (dir_ / name).string(); }

    // Pixel (x, y) of a loaded bitmap as R, G, B, or the grey value (twice for 16 bits).
    static Bytes pixel(FIBITMAP* b, unsigned x, unsigned y) {
        const unsigned h = FreeImage_GetHeight(b);
        const BYTE* line = FreeImage_GetScanLine(b, static_cast<int>(h - 1 - y));
        switch (FreeImage_GetBPP(b)) {
        case 8:
            return {line[x]};
        case 16:
            return {line[2 * x], line[2 * x + 1]};
        default: {
            const unsigned step = FreeImage_GetBPP(b) / 8;
            const BYTE* p = line + x * step;
            // The FI_RGBA constants hide the channel order FreeImage uses in memory, which differs
            // between platforms.
            return {p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE]};
        }
        }
    }

    fs::path dir_;
};

TEST_F(BufferWriter, FilesReadBack) {
    PvBuffer grey, colour, wide;
    fill(grey, 2, 2, PvPixelMono8, {1, 2, 3, 4});
    fill(colour, 2, 1, PvPixelRGB8, {10, 20, 30, 40, 50, 60});
    // Two little-endian samples, 0x0ABC and 0x0001. The TIFF case below expects the same bytes
    // back, so 12-bit values must not be scaled up to 16 bits.
    fill(wide, 2, 1, PvPixelMono12, {0xBC, 0x0A, 0x01, 0x00});
    PvBufferWriter writer;
    std::uint32_t bytes = 0;

    ASSERT_TRUE(writer.Store(&grey, file("frame.bin"), PvBufferFormatRaw, &bytes).IsOK());
    EXPECT_EQ(bytes, 4u);
    std::ifstream raw(file("frame.bin"), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(raw), {}), (Bytes{1, 2, 3, 4}));

    // BMP passes through the converter, so grey comes back as 24 bits with three equal channels,
    // while TIFF keeps grey at 8 or 16 bits.
    const struct {
        const PvBuffer* buffer;
        PvBufferFormatType format;
        const char* name;
        FREE_IMAGE_FORMAT fif;
        unsigned bpp;
        Bytes first, last; // pixels (0, 0) and (w-1, h-1)
    } cases[] = {
        {&grey, PvBufferFormatBMP, "grey.bmp", FIF_BMP, 24, {1, 1, 1}, {4, 4, 4}},
        {&colour, PvBufferFormatBMP, "colour.bmp", FIF_BMP, 24, {10, 20, 30}, {40, 50, 60}},
        {&grey, PvBufferFormatTIFF, "grey.tiff", FIF_TIFF, 8, {1}, {4}},
        {&wide, PvBufferFormatTIFF, "wide.tiff", FIF_TIFF, 16, {0xBC, 0x0A}, {0x01, 0x00}},
        {&colour, PvBufferFormatTIFF, "colour.tiff", FIF_TIFF, 24, {10, 20, 30}, {40, 50, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writer.Store(c.buffer, file(c.name), c.format, &bytes).IsOK());
        // The reported count covers the whole file with its headers, not just the pixels.
        EXPECT_EQ(bytes, fs::file_size(file(c.name)));
        FIBITMAP* b = FreeImage_Load(c.fif, file(c.name).c_str(), 0);
        // Has to stop the test here, as the calls below would use a null bitmap.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(FreeImage_GetBPP(b), c.bpp);
        EXPECT_EQ(FreeImage_GetWidth(b), c.buffer->GetImage()->GetWidth());
        EXPECT_EQ(pixel(b, 0, 0), c.first);
        EXPECT_EQ(pixel(b, FreeImage_GetWidth(b) - 1, FreeImage_GetHeight(b) - 1), c.last);
        FreeImage_Unload(b);
    }
}

TEST_F(BufferWriter, TheConvertersFiltersApplyToBMP) {
    PvBuffer grey;
    fill(grey, 1, 1, PvPixelMono8, {100});
    PvBufferWriter writer;
    PvBufferConverterRGBFilter filter;
    filter.SetGainR(2);
    writer.GetConverter().SetRGBFilter(filter);
    ASSERT_TRUE(writer.Store(&grey, file("gain.bmp"), PvBufferFormatBMP).IsOK());
    FIBITMAP* b = FreeImage_Load(FIF_BMP, file("gain.bmp").c_str(), 0);
    ASSERT_NE(b, nullptr);
    // Only red has a gain: 100 * 2 = 200, while green and blue stay at 100.
    EXPECT_EQ(pixel(b, 0, 0), (Bytes{200, 100, 100}));
    FreeImage_Unload(b);
}

TEST_F(BufferWriter, FailuresLeaveNoFile) {
    PvBuffer grey, empty;
    fill(grey, 2, 2, PvPixelMono8, {1, 2, 3, 4});
    PvBufferWriter writer;
    // A value no failure should report, so the 0 expected below shows that Store itself cleared
    // the count.
    std::uint32_t bytes = 7;
    const std::string missing = (dir_ / "no-such-folder" / "frame.bmp").string();
    for (auto format : {PvBufferFormatBMP, PvBufferFormatRaw, PvBufferFormatTIFF}) {
        EXPECT_EQ(writer.Store(&grey, missing, format, &bytes).GetCode(),
                  PvResult::Code::CANNOT_WRITE_FILE);
        EXPECT_EQ(bytes, 0u);
    }
    // Store must not create missing folders on the way to its file.
    EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
    EXPECT_EQ(writer.Store(&empty, file("x.bmp"), PvBufferFormatBMP).GetCode(),
              PvResult::Code::INVALID_DATA);
    PvBuffer odd;
    // A pixel type that the converter refuses, so the error has to come through Store unchanged.
    fill(odd, 1, 1, 0x01100099, {0, 0});
    EXPECT_EQ(writer.Store(&odd, file("x.bmp"), PvBufferFormatBMP).GetCode(),
              PvResult::Code::NOT_SUPPORTED);
    // Covers every failure above: neither a target file nor a temporary one may remain.
    EXPECT_TRUE(fs::is_empty(dir_));
}

// On a disk with no room the old file of each format stays byte for byte, and the failure names
// the file and the reason.
TEST_F(BufferWriter, AFullDiskKeepsTheOldFile) {
    platform::testing::TempDir dir;
    const platform::testing::SmallFileSystem small(dir.path);
    // Mounting may not be possible where the test runs. It is then skipped, since the real disk
    // must not be filled.
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    PvBuffer grey;
    // 40,000 bytes of pixels, far more than the 13 bytes of the old file, so the new image cannot
    // fit in its place.
    fill(grey, 200, 200, PvPixelMono8, Bytes(200 * 200, 7));
    PvBufferWriter writer;
    const std::string old = "the old image";
    for (auto format : {PvBufferFormatBMP, PvBufferFormatRaw, PvBufferFormatTIFF}) {
        const std::string path = dir / ("frame" + std::to_string(format));
        // The temporary stream closes at the end of this statement, so the old text is on the file
        // system before the space is used up.
        std::ofstream(path) << old;
        platform::testing::fill_file_system(dir.path);
        std::uint32_t bytes = 7;
        const PvResult r = writer.Store(&grey, path, format, &bytes);
        EXPECT_EQ(r.GetCode(), PvResult::Code::CANNOT_WRITE_FILE) << format;
        // The text must carry the system's own reason for ENOSPC, so the error number has to
        // survive any cleanup done before the message is built.
        EXPECT_EQ(r.GetDescription().str(), "cannot write " + path + ": " + std::strerror(ENOSPC));
        EXPECT_EQ(bytes, 0u);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old) << format;
        // Frees the space again, or the next format could not write its old file.
        fs::remove(dir.path / ".filler");
    }
}

} // namespace
