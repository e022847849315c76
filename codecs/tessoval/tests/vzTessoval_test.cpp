// vzTessoval: column thirds of a camera buffer back into the 8-bit image.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "rvl_test_encoder.h"
#include "tessoval/vzTessoval.h"
#include "tessoval_test_buffer.h"

using namespace rvltest;

namespace {
using Camera = TessovalBuffer;
Camera makeBuffer(int width, int height, int rvlWidth, int rvlHeight, int bitDepth = 8,
                  int high = 0) {
    return makeTessovalBuffer(width, height, rvlWidth, rvlHeight, bitDepth, high);
}
} // namespace

TEST(vzTessoval, VersionIs250) {
    EXPECT_EQ(vzTessoval_GetVersion(), 250);
}

TEST(vzTessoval, DecodesTheThreeThirds) {
    const Camera cam = makeBuffer(192, 64, 64, 64);
    ASSERT_TRUE(cam.fits);
    std::vector<std::uint8_t> dst(192 * 64, 0xEE);
    ASSERT_EQ(vzTessoval_DecodeImage(dst.data(), cam.buffer.data(), 192, 64), 0);
    EXPECT_EQ(dst, cam.image);
    std::vector<std::uint8_t> again(192 * 64, 0);
    EXPECT_EQ(vzTessoval_DecodeImageUnmatchedBufferWidth(again.data(), cam.buffer.data(), 192, 64,
                                                         1, 12345),
              0);
    EXPECT_EQ(again, cam.image);
}

// Thirds whose low bytes are taken in pieces of every size: 32 columns at a time, then 16, then
// one by one.
TEST(vzTessoval, ThirdsOfEveryLengthDecode) {
    for (const int third : {28, 36, 52, 60}) {
        const int width = 3 * third;
        const Camera cam = makeBuffer(width, 32, third, 32);
        ASSERT_TRUE(cam.fits) << width;
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(width) * 32, 0xEE);
        ASSERT_EQ(vzTessoval_DecodeImage(dst.data(), cam.buffer.data(), width, 32), 0);
        EXPECT_EQ(dst, cam.image) << width;
    }
}

TEST(vzTessoval, ThePixelIsTheLowByteOfTheSample) {
    // 10-bit samples with 0x100 set: the sample 0x0180 gives the pixel 0x80.
    const Camera cam = makeBuffer(96, 64, 32, 64, 10, 0x100);
    ASSERT_TRUE(cam.fits);
    std::vector<std::uint8_t> dst(96 * 64, 0);
    ASSERT_EQ(vzTessoval_DecodeImage(dst.data(), cam.buffer.data(), 96, 64), 0);
    EXPECT_EQ(dst, cam.image);
}

TEST(vzTessoval, WidthNotAMultipleOfThreeLeavesTheRowEndsUntouched) {
    // 50 x 64: thirds of 16 columns from an RVL image of 20 x 64 (enough samples).
    const Camera cam = makeBuffer(50, 64, 20, 64);
    ASSERT_TRUE(cam.fits);
    std::vector<std::uint8_t> dst(50 * 64, 0xEE);
    ASSERT_EQ(vzTessoval_DecodeImage(dst.data(), cam.buffer.data(), 50, 64), 0);
    for (int y = 0; y < 64; ++y) {
        EXPECT_EQ(dst[y * 50 + 48], 0xEE);
        EXPECT_EQ(dst[y * 50 + 49], 0xEE);
    }
    EXPECT_NE(dst[0], 0xEE);
}

TEST(vzTessoval, FailuresLeaveTheDestination) {
    std::vector<std::uint8_t> garbage(96 * 32 / 4, 0x5A);
    std::vector<std::uint8_t> dst(96 * 32, 0xEE);
    EXPECT_EQ(vzTessoval_DecodeImage(dst.data(), garbage.data(), 96, 32), -1);
    EXPECT_EQ(dst, std::vector<std::uint8_t>(96 * 32, 0xEE));

    // A valid stream of a smaller image: too few samples for this destination.
    const Camera small = makeBuffer(96, 64, 16, 16);
    ASSERT_TRUE(small.fits);
    std::vector<std::uint8_t> big = small.buffer;
    big.resize(96 * 32 / 4);
    EXPECT_EQ(vzTessoval_DecodeImage(dst.data(), big.data(), 96, 32), -1);
    EXPECT_EQ(dst, std::vector<std::uint8_t>(96 * 32, 0xEE));

    EXPECT_EQ(vzTessoval_DecodeImage(nullptr, garbage.data(), 96, 32), -1);
    EXPECT_EQ(vzTessoval_DecodeImage(dst.data(), garbage.data(), -96, 32), -1);
    EXPECT_EQ(vzTessoval_DecodeImage(dst.data(), garbage.data(), 0x10000, 0x10000), -1);
}

TEST(vzTessoval, OnlyTheTruncatedQuarterIsRead) {
    // 99 x 65 pixels are not a multiple of 4: the decoder gets the 1608 bytes of the truncated
    // quarter, which is all the buffer holds (the sanitizer builds catch any read past it).
    const Camera cam = makeBuffer(99, 65, 36, 68);
    ASSERT_TRUE(cam.fits);
    ASSERT_EQ(cam.buffer.size(), 99u * 65 / 4);
    std::vector<std::uint8_t> dst(99 * 65, 0);
    ASSERT_EQ(vzTessoval_DecodeImage(dst.data(), cam.buffer.data(), 99, 65), 0);
    // Row 0's first third comes from the first samples; the rest follows the fixed offsets of
    // a width x height image, which this RVL image of another size does not match.
    EXPECT_EQ(std::vector<std::uint8_t>(dst.begin(), dst.begin() + 33),
              std::vector<std::uint8_t>(cam.image.begin(), cam.image.begin() + 33));
}

// Decodes may run on several threads at once: each call has a decoder of its own. (Run under
// ThreadSanitizer as well.)
TEST(vzTessoval, DecodesRunOnSeveralThreadsAtOnce) {
    const Camera cams[] = {makeBuffer(192, 64, 64, 64), makeBuffer(96, 32, 32, 32)};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cam = cams[t % 2]] {
            const int width = cam.image.size() == 192u * 64 ? 192 : 96;
            const int height = static_cast<int>(cam.image.size()) / width;
            for (int i = 0; i < 10; ++i) {
                std::vector<std::uint8_t> dst(cam.image.size(), 0xEE);
                ASSERT_EQ(vzTessoval_DecodeImage(dst.data(), cam.buffer.data(), width, height), 0);
                EXPECT_EQ(dst, cam.image);
            }
        });
    for (auto& t : threads)
        t.join();
}
