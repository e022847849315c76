// A TIFF written and read back through the image-file library prints nothing once libtiff's tag
// lookups and the legacy Deflate warning are quiet, and libtiff's other errors and warnings still
// reach standard error.
#include "platform/temp_dir.h"
#include "platform/tiff_messages.h"

#include <gtest/gtest.h>

#include <FreeImage.h>
#include <string>
#include <tiffio.h>

namespace {

TEST(TiffMessages, AReadBackIsQuietAndOtherErrorsStillShow) {
    platform::quiet_tiff_tag_lookups();
    platform::quiet_tiff_tag_lookups(); // a second call changes nothing
    const platform::testing::TempDir dir;
    const std::string file = dir / "frame.tiff";
    FIBITMAP* written = FreeImage_Allocate(64, 48, 8);
    ASSERT_NE(written, nullptr);
    for (unsigned y = 0; y < 48; ++y)
        for (unsigned x = 0; x < 64; ++x)
            FreeImage_GetScanLine(written, static_cast<int>(y))[x] = static_cast<BYTE>(x + y);
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, written, file.c_str(), 0));
    FreeImage_Unload(written);

    testing::internal::CaptureStderr();
    FIBITMAP* read = FreeImage_Load(FIF_TIFF, file.c_str(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(read), 64u);
    EXPECT_EQ(FreeImage_GetScanLine(read, 47)[63], 63 + 47);
    FreeImage_Unload(read);

    testing::internal::CaptureStderr();
    TIFFError("TIFFFieldWithTag", "Internal error, unknown tag 0x%x", 0x829a);
    TIFFError("TIFFReadDirectory", "Cannot read TIFF directory count");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TIFFReadDirectory: Cannot read TIFF directory count.\n");
}

// A float image written with Deflate under its first code, as the range-map files hold it.
TEST(TiffMessages, ALegacyDeflateWriteIsQuietAndOtherWarningsStillShow) {
    platform::quiet_tiff_legacy_deflate_warning();
    platform::quiet_tiff_legacy_deflate_warning();
    FIBITMAP* map = FreeImage_AllocateT(FIT_FLOAT, 16, 4, 32);
    ASSERT_NE(map, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            reinterpret_cast<float*>(FreeImage_GetScanLine(map, y))[x] = 0.5f * float(x + y);
    FIMEMORY* memory = FreeImage_OpenMemory();
    testing::internal::CaptureStderr();
    const bool saved = FreeImage_SaveToMemory(FIF_TIFF, map, memory, TIFF_DEFLATE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(saved);
    BYTE* data = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(FreeImage_AcquireMemory(memory, &data, &size));
    // The first IFD entry of a little-endian file lies 8 bytes in; compression is tag 259.
    ASSERT_GT(size, 16u);
    EXPECT_EQ(data[0], 'I');
    const uint32_t ifd = data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24;
    const unsigned entries = data[ifd] | data[ifd + 1] << 8;
    unsigned compression = 0;
    for (unsigned i = 0; i < entries; ++i) {
        const BYTE* entry = data + ifd + 2 + 12 * i;
        if ((entry[0] | entry[1] << 8) == 259)
            compression = entry[8] | entry[9] << 8;
    }
    EXPECT_EQ(compression, 32946u) << "the stored code stays";
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(map);

    testing::internal::CaptureStderr();
    TIFFWarning("TIFFReadDirectory", "Unknown field with tag %d encountered", 40000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TIFFReadDirectory: Warning, Unknown field with tag 40000 encountered.\n");
}

} // namespace
