// Tests of the library's internal pieces that no exported function reaches on its own.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "acquire/error.h"
#include "frame_impl.h"
#include "image_alloc.h"
#include "temp_dir.h"

using orv3d::Ref;
using orv3d::core::Frame;

TEST(ImageAllocation, Texts) {
    try {
        orv3d::AllocateImage(0, 5, 1);
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -2);
        EXPECT_STREQ(e.what(), "Cannot allocate (w*h*p) 0*5*1=0 bytes");
    }
    try {
        // width x bytes of a huge 64-bit frame: computed without wrapping, then refused.
        orv3d::AllocateImage(int64_t{INT_MAX} * 8, int64_t{INT_MAX} * 3, 1);
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -2);
        EXPECT_NE(std::string(e.what()).find("bytes (overflow)"), std::string::npos) << e.what();
    }
    try {
        orv3d::AllocateImage(1 << 30, 1 << 20, 4);
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -2);
        EXPECT_STREQ(e.what(), "_aligned_malloc failed to allocate (w*h*p) "
                               "1073741824*1048576*4=4503599627370496 bytes");
    }
    const orv3d::ImageBlock block = orv3d::AllocateImage(10, 3, 4);
    EXPECT_EQ(block.pitch, 16); // 16 elements of 4 bytes cover 64 bytes
    orv3d::FreeImageBlock(block.data);
}

TEST(Frame, CopyNeedsEqualDataTypes) {
    Ref<Frame> f = orv3d::core::NewOwnFrame(4, 4, 2, 8);
    f->planes[1].datatype = 16;
    Frame* copy = nullptr;
    orv3d_error e{};
    EXPECT_EQ(orv3d_frame_new_copy_from_frame(f.get(), &copy, &e), -4);
    EXPECT_STREQ(e.message, "The data types of the frame should be all equal. The plane 1 has "
                            "type 16, while plane 0 has type 8");
    EXPECT_EQ(copy, nullptr);

    // A frame without planes cannot be copied either.
    f->planes.clear();
    EXPECT_EQ(orv3d_frame_new_copy_from_frame(f.get(), &copy, &e), -1);
    EXPECT_STREQ(e.message, "Unknown error");
}

TEST(ImageFile, RgbWriterNeedsSixteenBitChannels) {
    // Plane 0 of 16 bits with 8-bit planes beside it: the 48-bit writer would read two bytes of
    // each one-byte sample, so the frame goes to the 8-bit colour writer instead.
    Ref<Frame> f = orv3d::core::NewOwnFrame(4, 4, 3, 16);
    f->planes[1].datatype = 8;
    f->planes[2].datatype = 8;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint16_t v = static_cast<uint16_t>(0x1100 + x + 4 * y);
            std::memcpy(f->planes[0].sample(x, y), &v, 2);
            *f->planes[1].sample(x, y) = static_cast<char>(x);
            *f->planes[2].sample(x, y) = static_cast<char>(y);
        }
    acquire_test::TempDir dir;
    const std::string path = dir / "mixed.tif";
    orv3d_error e{};
    ASSERT_EQ(orv3d_frame_save_to_file(f.get(), path.c_str(), &e), 0) << e.message;
    Frame* back = nullptr;
    ASSERT_EQ(orv3d_frame_new_from_file(path.c_str(), &back, &e), 0) << e.message;
    Ref<Frame> loaded(back);
    ASSERT_EQ(loaded->dimension(), 3);
    EXPECT_EQ(loaded->planes[0].datatype, 8);
    EXPECT_EQ(static_cast<uint8_t>(*loaded->planes[0].sample(3, 2)), 3 + 8);
    EXPECT_EQ(*loaded->planes[1].sample(3, 2), 3);
    EXPECT_EQ(*loaded->planes[2].sample(3, 2), 2);
}
