// A TIFF written and read back through the image-file library prints nothing once libtiff's tag
// lookups are quiet, and libtiff's other errors still reach standard error.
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

} // namespace
