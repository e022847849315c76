// Tests of the library's internal pieces that no exported function reaches on its own.
#include <gtest/gtest.h>

#include <climits>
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
    // Plane 0 of 16 bits with 8-bit planes beside it: the 48-bit writer would read past the
    // narrow planes, so no writer takes the frame.
    Ref<Frame> f = orv3d::core::NewOwnFrame(4, 4, 3, 16);
    f->planes[1].datatype = 8;
    f->planes[2].datatype = 8;
    acquire_test::TempDir dir;
    orv3d_error e{};
    EXPECT_EQ(orv3d_frame_save_to_file(f.get(), (dir / "mixed.tif").c_str(), &e), -5);
    EXPECT_STREQ(e.message, "Cannot save a picture with 3 dimensions of such data type");
}
