// The exports of vzKroval: sizes, version, image decoding on the calling thread and in bands,
// trailer lines and failing lines.
#include "vzKroval/vzKroval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An image of random coded lines (any code bytes form a valid line) of 32 * blocks pixels.
Bytes random_coded_image(int blocks, int height, int srcStride, std::mt19937& rng) {
    // The fill covers the whole stride, so any padding behind a coded line is random too.
    Bytes image(static_cast<size_t>(srcStride) * height);
    for (auto& b : image) {
        b = static_cast<uint8_t>(rng());
    }
    // The block count goes in after the random fill, which would otherwise overwrite it. It must
    // equal width / 32 or the line fails to decode.
    for (int r = 0; r < height; ++r) {
        image[static_cast<size_t>(r) * srcStride] = static_cast<uint8_t>(blocks);
    }
    return image;
}

// Only the four mark bytes change. The rest of the line stays random, so tests can recognise a raw
// copy. The stride must be at least 4.
void put_trailer(Bytes& image, int row, int srcStride) {
    uint8_t* line = image.data() + static_cast<size_t>(row) * srcStride;
    line[0] = 0xFF;
    line[1] = 0x00;
    line[2] = 0xAA;
    line[3] = 0x55;
}

int32_t modulated(int32_t width, bool color) {
    int32_t bytes = 0;
    // EXPECT rather than ASSERT, because this helper returns a value and ASSERT needs a void
    // function.
    EXPECT_EQ(color ? vzKroval_GetModulatedWidthColor(width, &bytes)
                    : vzKroval_GetModulatedWidth(width, &bytes),
              0);
    return bytes;
}

int32_t decode(bool color, Bytes& dst, const Bytes& src, int32_t width, int32_t height,
               int32_t trailerCopyBytes, int32_t dstStride, int32_t srcStride) {
    return color
               ? vzKroval_DeModulateImageUnmatchedBufferWidthColor(
                     dst.data(), src.data(), width, height, trailerCopyBytes, dstStride, srcStride)
               : vzKroval_DeModulateImageUnmatchedBufferWidth(
                     dst.data(), src.data(), width, height, trailerCopyBytes, dstStride, srcStride);
}

TEST(vzKroval, VersionIs250) {
    EXPECT_EQ(vzKroval_GetVersion(), 250);
}

TEST(vzKroval, ModulatedLineLength) {
    struct Case {
        int32_t width, mono, color;
    };
    // Width 96 is 3 blocks: 2 header bytes, 2 selectors and 48 code bytes give 52 for mono. Color
    // has 3 header bytes, so 53 is rounded up to 54.
    const Case cases[] = {{32, 20, 20}, {64, 36, 36},       {2048, 1058, 1060}, {0, 2, 4},
                          {1, 4, 4},    {3, 4, 6},          {33, 20, 20},       {65, 36, 38},
                          {96, 52, 54}, {8160, 4210, 4212}, {8192, 4226, 4228}};
    for (const Case& c : cases) {
        EXPECT_EQ(modulated(c.width, false), c.mono) << "width " << c.width;
        EXPECT_EQ(modulated(c.width, true), c.color) << "width " << c.width;
    }
    // Always even and never short of what a coded line of 32 * n pixels uses.
    for (int n = 0; n <= 255; ++n) {
        const int32_t mono = modulated(32 * n, false);
        const int32_t color = modulated(32 * n, true);
        EXPECT_EQ(mono % 2, 0);
        EXPECT_EQ(color % 2, 0);
        // The terms are the block count and start value, one selector per two blocks rounded up,
        // and 16 code bytes per block at two pixels a byte.
        EXPECT_GE(mono, 2 + (n + 1) / 2 + 16 * n);
        EXPECT_GE(color, 3 + (n + 1) / 2 + 16 * n);
    }
}

TEST(vzKroval, DeModulatedWidthIs32TimesBlockCount) {
    for (uint8_t blocks : {0, 1, 64, 255}) {
        const uint8_t line[1] = {blocks};
        // No block count can give -1, so a call that left the width unwritten would show.
        int32_t width = -1;
        EXPECT_EQ(vzKroval_GetDeModulatedWidth(line, &width), 0);
        EXPECT_EQ(width, 32 * blocks);
        width = -1;
        EXPECT_EQ(vzKroval_GetDeModulatedWidthColor(line, &width), 0);
        EXPECT_EQ(width, 32 * blocks);
    }
}

TEST(vzKroval, ThreadedDecodingMatchesCallingThreadDecoding) {
    std::mt19937 rng(99);
    for (bool color : {false, true}) {
        // Heights below 4 give fewer rows than the largest worker count, and 5, 7 and 9 do not
        // divide evenly among several workers.
        for (int height : {1, 2, 3, 4, 5, 7, 9}) {
            for (bool trailer : {false, true}) {
                const int width = 96;
                // Different padding on each side, 6 bytes here and 5 in the output, makes a mix-up
                // of the strides visible.
                const int srcStride = modulated(width, color) + 6;
                const int dstStride = width + 5;
                Bytes src = random_coded_image(3, height, srcStride, rng);
                if (trailer) {
                    put_trailer(src, height - 1, srcStride);
                }
                // Zero workers decodes on the calling thread, which gives the reference for the
                // counts below.
                vzKroval_SetNrOfThreads(0);
                Bytes expected(static_cast<size_t>(dstStride) * height, 0xCD);
                ASSERT_EQ(decode(color, expected, src, width, height, 40, dstStride, srcStride), 0);
                // 5 and 100 are clamped to 4, and -3 to 0, so values outside the range must decode
                // the same way.
                for (int32_t n : {1, 2, 3, 4, 5, 100, -3}) {
                    vzKroval_SetNrOfThreads(n);
                    Bytes out(expected.size(), 0xCD);
                    ASSERT_EQ(decode(color, out, src, width, height, 40, dstStride, srcStride), 0);
                    // Whole buffers are compared, so the padding after each row has to match as
                    // well as the pixels.
                    EXPECT_EQ(out, expected) << "workers " << n << " height " << height;
                }
            }
        }
    }
}

TEST(vzKroval, MatchedBufferExportsUseLineBytesAsStrideAndTrailerCopy) {
    // This test sets no worker count. It runs with the one left by earlier tests, and both decodes
    // it compares use the same.
    std::mt19937 rng(5);
    for (bool color : {false, true}) {
        const int width = 64, height = 4;
        // L is 36 for both kinds at width 64, which leaves 28 bytes of zeros in the trailer row.
        const int L = modulated(width, color);
        Bytes src = random_coded_image(2, height, L, rng);
        put_trailer(src, height - 1, L);
        Bytes expected(static_cast<size_t>(width) * height, 0xCD);
        // This call spells out the arguments that the shorter exports fill in themselves.
        ASSERT_EQ(decode(color, expected, src, width, height, L, width, L), 0);
        Bytes out(expected.size(), 0xCD);
        const int32_t rc =
            color ? vzKroval_DeModulateImageColor(out.data(), src.data(), width, height, L)
                  : vzKroval_DeModulateImage(out.data(), src.data(), width, height, L);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(out, expected);
        // The trailer row holds the raw line's first L bytes (L < width here) and zeros after.
        const uint8_t* row = out.data() + 3 * width;
        EXPECT_TRUE(std::equal(row, row + L, src.data() + 3 * L));
        EXPECT_TRUE(std::all_of(row + L, row + width, [](uint8_t b) { return b == 0; }));
    }
}

TEST(vzKroval, TrailerRowIsZeroedAndGetsTheRawBytesUpToTheStride) {
    struct Case {
        int32_t trailerCopyBytes;
        int32_t copied;
    };
    // dstStride 40, srcStride 60.
    const Case cases[] = {{10, 10}, {40, 40}, {60, 40}, {0, 0}, {-5, 0}};
    // The copy is capped by the 40-byte output stride, so 60 copies 40. Counts of 0 and -5 copy
    // nothing, yet the row is still zeroed.
    std::mt19937 rng(7);
    for (int32_t workers : {0, 4}) {
        for (const Case& c : cases) {
            vzKroval_SetNrOfThreads(workers);
            Bytes src = random_coded_image(1, 2, 60, rng);
            put_trailer(src, 1, 60);
            Bytes out(80, 0xCD);
            ASSERT_EQ(decode(false, out, src, 32, 2, c.trailerCopyBytes, 40, 60), 0);
            for (int k = 0; k < 40; ++k) {
                // The buffer starts as 0xCD, so a zero past the copied part proves that the row
                // was cleared and not just left alone.
                EXPECT_EQ(out[40 + k], k < c.copied ? src[60 + k] : 0)
                    << "byte " << k << " of trailer copy " << c.trailerCopyBytes;
            }
            // A decoded pixel could happen to be 0xCD. The fixed seed keeps the result the same on
            // every run.
            EXPECT_NE(out[0], 0xCD); // row 0 was decoded
        }
    }
}

TEST(vzKroval, SingleTrailerLineIsCopiedNotDecoded) {
    for (int32_t workers : {0, 1, 4}) {
        vzKroval_SetNrOfThreads(workers);
        // Width 64 does not match the trailer's "block count" 255: a decode would fail.
        Bytes src = {0xFF, 0x00, 0xAA, 0x55, 9, 8, 7, 6};
        Bytes out(10, 0xCD);
        // Six raw bytes are copied and the other four of the 10-byte row become zero.
        EXPECT_EQ(decode(false, out, src, 64, 1, 6, 10, 8), 0);
        EXPECT_EQ(out, (Bytes{0xFF, 0x00, 0xAA, 0x55, 9, 8, 0, 0, 0, 0}));
    }
}

TEST(vzKroval, LineShorterThanTheTrailerMarkIsNotReadPastItsStride) {
    // Two-byte lines (width 0): the mark's last two bytes would lie behind the line.
    for (int32_t workers : {0, 2}) {
        vzKroval_SetNrOfThreads(workers);
        // The buffer holds the full mark, but with a stride of 2 only its first two bytes belong
        // to the line.
        const Bytes src = {0xFF, 0x00, 0xAA, 0x55};
        Bytes out(4, 0xCD);
        // Taken as a coded line, it claims 255 * 32 = 8160 pixels against a width of 0, hence -1.
        EXPECT_EQ(decode(false, out, src, 0, 1, 4, 4, 2), -1); // a coded line of 255 blocks
        EXPECT_EQ(out, Bytes(4, 0xCD));
    }
}

TEST(vzKroval, CodedLineThatStartsLikeATrailerIsTakenForOne) {
    // Block count 255, start value 0, selector 0xAA and first code byte 0x55.
    const int width = 8160;
    const int L = modulated(width, false);
    // Zero bytes select table 0 and its zero step, so the first row decodes to its start value 0
    // throughout.
    Bytes src(static_cast<size_t>(L) * 2, 0x00);
    src[0] = 255;
    src[L] = 0xFF;
    src[L + 1] = 0x00;
    src[L + 2] = 0xAA;
    src[L + 3] = 0x55;
    Bytes out(static_cast<size_t>(width) * 2, 0xCD);
    vzKroval_SetNrOfThreads(0);
    ASSERT_EQ(vzKroval_DeModulateImage(out.data(), src.data(), width, 2, L), 0);
    // Decoded with table 2, this row would begin 49, 98, 99, 100, 101, so 0xFF here and 0x55 at
    // index 3 can only come from the raw copy.
    EXPECT_EQ(out[width], 0xFF);
    EXPECT_EQ(out[width + 3], 0x55);
    EXPECT_EQ(out[width + 4], 0x00); // raw copy of the line, not a decoded row
    // The same line in the first row is decoded like any other.
    EXPECT_EQ(out[0], 0);
}

TEST(vzKroval, FailingLineOnCallingThreadStopsThere) {
    std::mt19937 rng(11);
    // L is 20, which is also the color length at width 32, so the same source serves both kinds
    // below.
    const int width = 32, height = 6, L = modulated(width, false);
    Bytes src = random_coded_image(1, height, L, rng);
    src[2 * L] = 2; // row 2 claims 64 pixels
    put_trailer(src, height - 1, L);
    vzKroval_SetNrOfThreads(0);
    for (bool color : {false, true}) {
        Bytes out(static_cast<size_t>(width) * height, 0xCD);
        // Row 2 claims 64 pixels against a width of 32, and that one line makes the whole call
        // return -1.
        EXPECT_EQ(decode(color, out, src, width, height, L, width, L), -1);
        for (int r = 0; r < height; ++r) {
            const bool untouched =
                std::all_of(out.begin() + r * width, out.begin() + (r + 1) * width,
                            [](uint8_t b) { return b == 0xCD; });
            // Rows 0 and 1 decoded, the trailer row written first, rows 2 to 4 untouched.
            EXPECT_EQ(untouched, r >= 2 && r < height - 1) << "row " << r;
        }
    }
}

TEST(vzKroval, FailingLineInABandLeavesTheRestOfThatBandOnly) {
    std::mt19937 rng(12);
    const int width = 32, height = 9, L = modulated(width, false); // 4 bands: 2, 2, 2, 3 rows
    Bytes src = random_coded_image(1, height, L, rng);
    // Three blocks mean 96 pixels, which does not match the width of 32.
    src[2 * L] = 3; // first row of band 1
    vzKroval_SetNrOfThreads(4);
    Bytes out(static_cast<size_t>(width) * height, 0xCD);
    EXPECT_EQ(decode(false, out, src, width, height, L, width, L), -1);
    for (int r = 0; r < height; ++r) {
        const bool untouched = std::all_of(out.begin() + r * width, out.begin() + (r + 1) * width,
                                           [](uint8_t b) { return b == 0xCD; });
        // Row 3 shares band 1 with the bad row 2 and is never reached. Rows 4 to 8 belong to other
        // bands, which finish although the call fails.
        EXPECT_EQ(untouched, r == 2 || r == 3) << "row " << r;
    }
}

TEST(vzKroval, HeightZeroOrLessWritesNothing) {
    // Source and output are far smaller than one line or row, so a height of 0 or -1 must return 0
    // without touching a row.
    Bytes src = {1, 0, 0};
    uint8_t out = 0xCD;
    for (int32_t workers : {0, 4}) {
        vzKroval_SetNrOfThreads(workers);
        EXPECT_EQ(vzKroval_DeModulateImage(&out, src.data(), 32, 0, 20), 0);
        EXPECT_EQ(vzKroval_DeModulateImageColor(&out, src.data(), 32, -1, 20), 0);
    }
    EXPECT_EQ(out, 0xCD);
}

// Decodes may run on several threads at once, also while another thread changes the worker
// count; each decode takes the count once. (Run under ThreadSanitizer as well.)
TEST(vzKroval, DecodesRunOnSeveralThreadsAtOnce) {
    std::mt19937 rng(7);
    const int width = 96, height = 9;
    const int srcStride = modulated(width, false) + 4;
    std::vector<Bytes> sources, expected;
    vzKroval_SetNrOfThreads(0);
    for (int t = 0; t < 3; ++t) {
        sources.push_back(random_coded_image(3, height, srcStride, rng));
        // The reference starts as 0 and the outputs as 0xCD. They can still be equal because the
        // output stride equals the width, so every byte is overwritten.
        expected.emplace_back(static_cast<size_t>(width) * height, 0);
        ASSERT_EQ(
            decode(false, expected.back(), sources.back(), width, height, 0, width, srcStride), 0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // Repeated decodes give the changing worker count many chances to overlap with them.
            for (int i = 0; i < 40; ++i) {
                Bytes out(expected[t].size(), 0xCD);
                // A failed ASSERT leaves only this lambda, so the other threads carry on and are
                // still joined.
                ASSERT_EQ(decode(false, out, sources[t], width, height, 0, width, srcStride), 0);
                EXPECT_EQ(out, expected[t]);
            }
        });
    // i % 5 runs through 0 to 4, so decodes switch between the calling thread and bands while
    // others are running.
    threads.emplace_back([] {
        for (int i = 0; i < 200; ++i)
            vzKroval_SetNrOfThreads(i % 5);
    });
    // The threads use sources and expected by reference, so they must finish before those vectors
    // are destroyed.
    for (auto& t : threads)
        t.join();
    // The count is global to the process, so the default of 4 is put back for tests that run
    // later.
    vzKroval_SetNrOfThreads(4);
}

} // namespace
