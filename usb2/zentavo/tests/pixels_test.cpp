// Picture conversions against OpenCV's.
#include "pixels.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The fixed seed makes each picture repeatable. The upper bound of fill is exclusive: 16-bit
// pictures hold 0 to 4095, the 8-bit ones the full 0 to 255.
cv::Mat randomPicture(int w, int h, int type, int seed) {
    cv::Mat m(h, w, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, type == CV_16UC1 ? 4096 : 256);
    return m;
}

// Size and type are compared first because cv::norm throws when they differ. A largest difference
// of 0 then means that each element matches.
bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

} // namespace

TEST(Pixels, ConversionsMatchOpenCv) {
    for (const cv::Size size : {cv::Size(642, 3), cv::Size(5, 7), cv::Size(64, 48)}) {
        SCOPED_TRACE(size.width);
        const cv::Mat grey = randomPicture(size.width, size.height, CV_8UC1, 1);
        cv::Mat out(size, CV_8UC1), ref;
        toBottomUp0(grey.data, out.data, size.width, size.height);
        cv::flip(grey, ref, 0);
        EXPECT_TRUE(same(out, ref));
        toBottomUp180(grey.data, out.data, size.width, size.height);
        // A half turn reverses rows and columns, and bottom-up storage reverses the rows again, so
        // only the left-right mirror is left.
        cv::flip(grey, ref, 1);
        EXPECT_TRUE(same(out, ref));
        cv::Mat turned(size.width, size.height, CV_8UC1);
        toBottomUp90(grey.data, turned.data, size.width, size.height);
        // The picture turned a quarter clockwise, stored bottom-up.
        cv::rotate(grey, ref, cv::ROTATE_90_CLOCKWISE);
        cv::flip(ref, ref, 0);
        // The same expectation written out per pixel, independent of OpenCV's turn: source (x, y)
        // lands in row w - 1 - x, column h - 1 - y.
        cv::Mat expect(size.width, size.height, CV_8UC1);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                expect.at<uint8_t>(size.width - 1 - x, size.height - 1 - y) =
                    grey.at<uint8_t>(y, x);
        EXPECT_TRUE(same(turned, expect));
        EXPECT_TRUE(same(turned, ref));
        toBottomUp270(grey.data, turned.data, size.width, size.height);
        // Three quarter turns clockwise put (x, y) in row w - 1 - x, column y. Storing that
        // bottom-up makes the row x, which is a plain transpose.
        cv::transpose(grey, ref);
        EXPECT_TRUE(same(turned, ref));

        const cv::Mat rgb = randomPicture(size.width, size.height, CV_8UC3, 2);
        // The fourth byte starts at 0 and the conversion must leave it so, whereas cvtColor fills
        // alpha with 255. The reference's alpha is therefore cleared before the comparison.
        cv::Mat rgba(size, CV_8UC4, cv::Scalar(0, 0, 0, 0)), refA;
        rgb24ToRgb32(rgb.data, rgba.data, size.width, size.height);
        cv::cvtColor(rgb, refA, cv::COLOR_BGR2BGRA);
        // A plain loop: forEach hands the pixels to the thread pool's workers, whose order the
        // thread sanitizer does not see.
        for (auto p = refA.begin<cv::Vec4b>(); p != refA.end<cv::Vec4b>(); ++p)
            (*p)[3] = 0;
        EXPECT_TRUE(same(rgba, refA));
        cv::Mat back(size, CV_8UC3);
        rgb32ToRgb24(rgba.data, back.data, size.width, size.height);
        EXPECT_TRUE(same(back, rgb));

        // Values below 4096 shifted by 4 fit into a byte, so nothing is cut off here; the smaller
        // shifts are covered by the next test.
        const cv::Mat deep = randomPicture(size.width, size.height, CV_16UC1, 3);
        shift16To8(deep.ptr<uint16_t>(), out.data, size.width, size.height, 4);
        for (int i = 0; i < size.area(); ++i)
            ASSERT_EQ(out.data[i], uint8_t(deep.ptr<uint16_t>()[i] >> 4));
    }
    // A 12-bit picture: 0x0FFF shows as 255, 0x0010 as 1.
    const uint16_t v[2] = {0x0FFF, 0x0010};
    uint8_t o[2];
    shift16To8(v, o, 2, 1, 4);
    EXPECT_EQ(o[0], 255);
    EXPECT_EQ(o[1], 1);
}

// The vector loops against the plain rule, on sizes that leave every kind of remainder (rows and
// columns short of a block, pixels short of a step) and on a picture large enough for the pair
// table of the histogram; the fourth byte of each 32-bit pixel keeps what it held.
TEST(Pixels, VectorLoopsFollowThePlainRule) {
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(33, 17), cv::Size(64, 32),
                                cv::Size(95, 47), cv::Size(31, 70), cv::Size(643, 411)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const int w = size.width, h = size.height;
        const size_t n = size_t(w) * h;
        const cv::Mat grey = randomPicture(w, h, CV_8UC1, 7),
                      other = randomPicture(w, h, CV_8UC1, 8);
        const uint8_t* g = grey.data;

        std::vector<uint8_t> out(n), expect(n);
        toBottomUp90(g, out.data(), w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                expect[size_t(w - 1 - x) * h + (h - 1 - y)] = g[size_t(y) * w + x];
        EXPECT_EQ(out, expect);
        toBottomUp270(g, out.data(), w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                expect[size_t(x) * h + y] = g[size_t(y) * w + x];
        EXPECT_EQ(out, expect);
        toBottomUp180(g, out.data(), w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                expect[size_t(y) * w + x] = g[size_t(y) * w + (w - 1 - x)];
        EXPECT_EQ(out, expect);

        const cv::Mat deep = randomPicture(w, h, CV_16UC1, 9);
        // Shifts 0 and 3 can leave more than eight bits, and the cast keeps the low byte: 0x0ABC
        // unshifted must give 0xBC, not a saturated 255. Shift 15 turns all these values into 0.
        for (const int shift : {0, 3, 4, 8, 15}) {
            shift16To8(deep.ptr<uint16_t>(), out.data(), w, h, shift);
            for (size_t i = 0; i < n; ++i)
                expect[i] = uint8_t(deep.ptr<uint16_t>()[i] >> shift);
            EXPECT_EQ(out, expect) << "shift " << shift;
        }

        const cv::Mat rgb = randomPicture(w, h, CV_8UC3, 10);
        // The bytes start with a varying pattern (byte 3 holds 111, byte 7 holds 259 - 256 = 3),
        // so a conversion that writes a constant into the fourth byte shows up.
        std::vector<uint8_t> rgba(4 * n);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uint8_t(i * 37);
        std::vector<uint8_t> rgbaExpect = rgba;
        rgb24ToRgb32(rgb.data, rgba.data(), w, h);
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                rgbaExpect[4 * i + c] = rgb.data[3 * i + c];
        EXPECT_EQ(rgba, rgbaExpect);

        // Starting at 5 instead of 0 checks that the counts are added to what the table holds and
        // that the table isn't cleared first.
        std::vector<uint32_t> counts(256, 5), countsExpect(256, 5);
        countHistogram(g, w, h, counts.data(), 3);
        for (size_t i = 0; i < n; ++i)
            ++countsExpect[g[i]];
        EXPECT_EQ(counts, countsExpect);

        uint64_t sum = 0;
        // The region reaches the right edge and the picture's top row. For 33 x 17 it starts at
        // (11, 4) and measures 22 x 13; 1 x 1 still gives one pixel.
        const int rx = w / 3, ry = h / 4, rw = w - rx, rh = h - ry;
        for (int r = 0; r < rh; ++r)
            for (int c = 0; c < rw; ++c) {
                // Region rows count upwards from the bottom, while the data starts with the top
                // row: for h = 17 and ry = 4, r = 0 reads row 12 and r = 12 reads row 0.
                const size_t at = size_t(h - 1 - ry - r) * w + rx + c;
                sum += uint64_t(std::abs(int(g[at]) - int(other.data[at])));
            }
        // Exact equality works because the sum is a whole number and is divided just once; a
        // running floating-point mean could differ in the last bits.
        EXPECT_EQ(roiMeanDifference(g, other.data, w, h, rx, ry, rw, rh),
                  double(sum) / (double(rw) * rh));
    }
}

// The rows "abc" and "def" turned clockwise become "da", "eb", "fc". Stored from the bottom row
// up, that reads "fcebda".
TEST(Pixels, TurnsThreeByTwoAsTheFrameRowsSay) {
    const uint8_t p[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    uint8_t o[6];
    toBottomUp90(p, o, 3, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(o), 6), "fcebda");
}

TEST(Pixels, ReplicationAndRegionDifference) {
    const cv::Mat src = randomPicture(7, 5, CV_8UC4, 4);
    cv::Mat big(50, 70, CV_8UC4), ref;
    // At a whole factor of 10, nearest-neighbour scaling turns each source pixel into a 10 x 10
    // block, so 7 x 5 fills the 70 x 50 target exactly.
    replicatePixels(src.ptr<uint32_t>(), big.ptr<uint32_t>(), 7, 5, 10);
    cv::resize(src, ref, big.size(), 0, 0, cv::INTER_NEAREST);
    EXPECT_TRUE(same(big, ref));

    const cv::Mat a = randomPicture(64, 48, CV_8UC1, 5), b = randomPicture(64, 48, CV_8UC1, 6);
    // Rows count from the bottom: y = 2 is the picture's row 48 - 1 - 2 - (rh - 1).
    const cv::Rect roi(10, 48 - 2 - 8, 12, 8);
    cv::Mat diff;
    cv::absdiff(a(roi), b(roi), diff);
    EXPECT_DOUBLE_EQ(roiMeanDifference(a.data, b.data, 64, 48, 10, 2, 12, 8), cv::mean(diff)[0]);
    // An empty region has no mean, and one from row 45 with height 8 would end at 53, beyond the
    // 48 rows. Both return -1, which no mean of absolute differences can be.
    EXPECT_EQ(roiMeanDifference(a.data, b.data, 64, 48, 10, 2, 0, 8), -1);
    EXPECT_EQ(roiMeanDifference(a.data, b.data, 64, 48, 10, 45, 12, 8), -1);
}

TEST(Pixels, StampsBurnOnlyWhereTheMaskIsSet) {
    std::vector<uint8_t> mask = {255, 0, 0, 255}; // 2 x 2
    std::vector<uint8_t> frame(4 * 3, 7);
    burnStampBottomUp(mask.data(), 2, 2, frame.data(), 4, 3);
    // Bottom-up: mask row j lands in frame row j, at the right edge.
    EXPECT_EQ(frame, (std::vector<uint8_t>{7, 7, 255, 7, 7, 7, 7, 255, 7, 7, 7, 7}));
    std::vector<uint8_t> picture(4 * 3, 7);
    // Here the stamp sits in the bottom right corner of a top-down picture: mask row j lands in
    // row 3 - 2 + j, so the set pixels are at indexes 6 and 11.
    burnStamp8(mask.data(), 2, 2, picture.data(), 4, 3);
    EXPECT_EQ(picture, (std::vector<uint8_t>{7, 7, 7, 7, 7, 7, 255, 7, 7, 7, 7, 255}));
    std::vector<uint8_t> small(1 * 1, 7);
    // A mask larger than the picture is skipped as a whole, not clipped: both its first and last
    // pixels are set, yet the single pixel keeps its 7.
    burnStamp8(mask.data(), 2, 2, small.data(), 1, 1);
    EXPECT_EQ(small[0], 7);
}
