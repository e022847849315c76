// The histogram's counting against a naive count (whole frames, sub-frames, signed samples, a
// refused depth) and the arithmetic of its picture (label, baseline, bar heights, narrow areas).
#include "vz3dsuite/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../src/plane_access.h"
#include "orv3d/client/frame.h"

namespace {

using vz3dsuite::HistogramBins;

// Each sample is x * 7 + y * 13 cut to its low byte, so it wraps: at 50 x 30 the last one is 343 +
// 377 = 720, stored as 208. The cast drops the const of the pointer that at() gives.
orv3d::Frame Ramp(int width, int height, orv3d_datatype type) {
    orv3d::Frame frame(width, height, 1, type);
    const vz3dsuite::PlaneAccess p(frame, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *const_cast<char*>(p.at(x, y)) = static_cast<char>(x * 7 + y * 13);
    return frame;
}

// The reference reads one sample at a time within the frame's own width and height, so a sub-frame
// is counted over its area alone.
HistogramBins Naive(const orv3d::Frame& frame) {
    HistogramBins bins{};
    const vz3dsuite::PlaneAccess p(frame, 0);
    for (int y = 0; y < frame.get_height(); ++y)
        for (int x = 0; x < frame.get_width(); ++x)
            ++bins[p.byte(x, y)];
    return bins;
}

TEST(Histogram8Bit, CountsLikeANaiveCount) {
    const orv3d::Frame whole = Ramp(50, 30, ORV3D_DATATYPE_UINT8);
    const int32_t area[4] = {5, 3, 20, 10};
    const orv3d::Frame sub(whole, area);
    const orv3d::Frame signed8 = Ramp(40, 20, static_cast<orv3d_datatype>(0x108));
    for (const orv3d::Frame* f : {&whole, &sub, &signed8}) {
        HistogramBins bins;
        // Bins start at -5 to show that the function sets them all: one left alone or only added
        // to would differ from the reference, which starts at 0.
        bins.fill(-5);
        vz3dsuite::Histogram8Bit(bins.data(), *f, 0);
        EXPECT_EQ(bins, Naive(*f));
        int64_t total = 0;
        for (int32_t b : bins)
            total += b;
        EXPECT_EQ(total, int64_t{f->get_width()} * f->get_height());
    }
    // A signed sample -1 is counted in bin 255.
    orv3d::Frame minus(1, 1, 1, static_cast<orv3d_datatype>(0x108));
    *const_cast<char*>(vz3dsuite::PlaneAccess(minus, 0).at(0, 0)) = -1;
    HistogramBins bins{};
    vz3dsuite::Histogram8Bit(bins.data(), minus, 0);
    EXPECT_EQ(bins[255], 1);
}

TEST(Histogram8Bit, RefusesOtherDepths) {
    const orv3d::Frame deep(4, 4, 1, ORV3D_DATATYPE_UINT16);
    HistogramBins bins{};
    // A try block instead of EXPECT_THROW, because both the code and the text of the error are
    // checked; returning without an error ends in FAIL.
    try {
        vz3dsuite::Histogram8Bit(bins.data(), deep, 0);
        FAIL() << "no error";
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_STREQ(e.what(), "Wrong Bits Per Pixel. Expected 8, received 16");
    }
}

TEST(HistogramPicture, LabelsAndBars) {
    HistogramBins bins{};
    bins[10] = 1000;
    bins[20] = 500;
    bins[30] = 1;
    EXPECT_EQ(vz3dsuite::HistogramLabel(vz3dsuite::HistogramTop(bins, 0)), "1000.0 ");
    // 200 high, label 12 high: baseline 186; the tallest bar reaches the top edge.
    const auto linear = vz3dsuite::LayoutHistogram(bins, 0, 40, 12, 400, 200);
    EXPECT_EQ(linear.baseline, 186);
    EXPECT_EQ(linear.labelY, 0);
    ASSERT_EQ(linear.bars.size(), 256u);
    // Heights are count / top * baseline: 1000 gives 186 and 500 gives 93. An empty bin would give
    // 0 but is raised to 1 pixel.
    EXPECT_EQ(linear.bars[10], 186);
    EXPECT_EQ(linear.bars[20], 93);
    EXPECT_EQ(linear.bars[0], 1);
    // Logarithmic: counts 0 and 1 are 1 pixel high.
    const auto log = vz3dsuite::LayoutHistogram(bins, 1, 40, 12, 400, 200);
    EXPECT_EQ(log.bars[0], 1);
    EXPECT_EQ(log.bars[30], 1);
    EXPECT_EQ(log.bars[10], 186);
    // The logarithm is the natural one: ln 1000 = 6.907, shown as 6.9.
    EXPECT_EQ(vz3dsuite::HistogramLabel(vz3dsuite::HistogramTop(bins, 1)), "6.9 ");
    // A narrow area shows only the bins that fit.
    EXPECT_EQ(vz3dsuite::LayoutHistogram(bins, 0, 40, 12, 100, 200).bars.size(), 60u);
    // The label's 40 pixels come off the width first: 100 - 40 leaves 60 bars above, while 30
    // leaves no room for bars.
    EXPECT_TRUE(vz3dsuite::LayoutHistogram(bins, 0, 40, 12, 30, 200).bars.empty());
}

TEST(HistogramPicture, NothingCountedAndNoRoom) {
    // With all counts 0 the top is 0 too, so the heights must not come from a division by it; each
    // bar keeps the 1 pixel minimum on both scales.
    const HistogramBins zero{};
    for (int scale : {0, 1}) {
        EXPECT_EQ(vz3dsuite::HistogramLabel(vz3dsuite::HistogramTop(zero, scale)), "0.0 ");
        const auto p = vz3dsuite::LayoutHistogram(zero, scale, 30, 12, 400, 200);
        ASSERT_EQ(p.bars.size(), 256u);
        for (int bar : p.bars)
            EXPECT_EQ(bar, 1);
        EXPECT_EQ(p.labelY, 0);
    }
    HistogramBins some{};
    some[3] = 9;
    // The baseline is 0 - 12 - 2 = -14, and even the tallest bar may not follow it below 1.
    const auto flat = vz3dsuite::LayoutHistogram(some, 0, 30, 12, 400, 0); // no height
    EXPECT_EQ(flat.baseline, -14);
    for (int bar : flat.bars)
        EXPECT_EQ(bar, 1);
}

} // namespace
