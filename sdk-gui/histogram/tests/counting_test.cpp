// Counting samples into bins and the curve statistics.
#include "histogram_counting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs small byte arrays through countSamples, and some of the results through makeCurve, and
// compares them with counts worked out by hand. count() builds the input for one layout and
// returns the filled bins. Its bins start at 7 rather than 0, so a bin that is not cleared shows
// up in the totals.
struct Counted {
    std::vector<std::uint32_t> grey, colour[3];
};

Counted count(const std::vector<std::uint8_t>& data, std::uint32_t bins, std::uint16_t bps,
              bool colour) {
    Counted c;
    HistogramInput in;
    in.data = data.data();
    in.size = data.size();
    in.binCount = bins;
    in.bytesPerSample = bps;
    in.colour = colour;
    if (colour) {
        for (int i = 0; i < 3; ++i) {
            c.colour[i].assign(bins, 7); // stale counts from an earlier run
            // The input points into c's own vectors, so they must not be resized before
            // countSamples has run.
            in.colourBins[i] = c.colour[i].data();
        }
    } else {
        c.grey.assign(bins, 7);
        in.greyBins = c.grey.data();
    }
    countSamples(in);
    return c;
}

// The sum equals the number of samples that found a bin, so a lower total shows how many were left
// out.
std::uint64_t total(const std::vector<std::uint32_t>& bins) {
    std::uint64_t t = 0;
    for (auto b : bins)
        t += b;
    return t;
}

TEST(HistogramCounting, EightBitGreySamplesAndTheirStatistics) {
    const Counted c = count({0, 0, 255, 10}, 256, 1, false);
    EXPECT_EQ(c.grey[0], 2u);
    EXPECT_EQ(c.grey[10], 1u);
    EXPECT_EQ(c.grey[255], 1u);
    EXPECT_EQ(total(c.grey), 4u);

    QVector<double> x, y;
    const HistogramStatistics s = makeCurve(c.grey.data(), 256, x, y);
    EXPECT_EQ(s.maxFrequency, 2);
    EXPECT_EQ(s.maxIntensity, 0);
    EXPECT_EQ(s.minFrequency, 1);
    EXPECT_EQ(s.minIntensity, 255); // ties go to the highest intensity
    ASSERT_EQ(x.size(), 256);
    EXPECT_EQ(x[255], 255.0);
    EXPECT_EQ(y[0], 2.0);
}

TEST(HistogramCounting, SampleCountsByLayout) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::uint32_t bins;
        std::uint16_t bps;
        bool colour;
        // Expected sum of each array checked: all samples for grey, but whole pixels for colour,
        // since each pixel adds one to each channel.
        std::uint64_t perArray;
    };
    const Case cases[] = {
        {"16-bit grey, 8 bytes", {1, 0, 2, 0, 0xFF, 0x0F, 3, 0}, 4096, 2, false, 4},
        {"8-bit colour, two pixels", {1, 2, 3, 4, 5, 6}, 256, 1, true, 2},
        {"8-bit colour, a partial pixel left out", {1, 2, 3, 4, 5}, 256, 1, true, 1},
        {"16-bit colour, one pixel", {1, 0, 2, 0, 3, 0}, 1024, 2, true, 1},
        {"size 0", {}, 256, 1, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Counted c = count(k.data, k.bins, k.bps, k.colour);
        if (k.colour)
            for (const auto& bins : c.colour)
                EXPECT_EQ(total(bins), k.perArray);
        else
            EXPECT_EQ(total(c.grey), k.perArray);
    }
    // Low byte first, the sample is 0x0FFF = 4095, the last bin. Read the other way round it would
    // be 0xFF0F, beyond the bins, and bin 4095 would stay empty.
    const Counted deep = count({0xFF, 0x0F}, 4096, 2, false);
    EXPECT_EQ(deep.grey[4095], 1u); // little-endian
}

TEST(HistogramCounting, EmptyImageGivesTheStartingStatistics) {
    const Counted c = count({}, 256, 1, false);
    QVector<double> x, y;
    // With no counted bin the loop never updates the statistics; a stale 7 left in the bins would
    // have become the maximum.
    const HistogramStatistics s = makeCurve(c.grey.data(), 256, x, y);
    EXPECT_EQ(s.minFrequency, 99999);
    EXPECT_EQ(s.maxFrequency, 0);
    EXPECT_EQ(s.minIntensity, 0);
    EXPECT_EQ(s.maxIntensity, 0);
}

TEST(HistogramCounting, AllOf65536BinsAreClearedBeforeCounting) {
    const Counted c = count({0x34, 0x12}, 65536, 2, false);
    EXPECT_EQ(c.grey[0x1234], 1u);
    EXPECT_EQ(c.grey[65535], 0u);
    // Each bin left uncleared would add 7 to this sum.
    EXPECT_EQ(total(c.grey), 1u);
}

TEST(HistogramCounting, SamplesBeyondTheBinsAreNotCounted) {
    // MSB-aligned 12-bit data, or a deeper format than the bins were made for.
    const Counted grey = count({0x00, 0xF0, 0x10, 0x00}, 4096, 2, false);
    // The samples are 0xF000 = 61440, past the 4096 bins, and 0x0010 = 16.
    EXPECT_EQ(total(grey.grey), 1u);
    EXPECT_EQ(grey.grey[16], 1u);
    // Fewer than 256 bins take the range-checked 8-bit path: 3 and 1 are counted, 200 is not.
    const Counted narrow = count({3, 200, 1}, 4, 1, false);
    EXPECT_EQ(total(narrow.grey), 2u);
    // The first two channels hold 0x1000 = 4096, too high for 1024 bins; the third holds 5 and is
    // still counted.
    const Counted colour = count({0, 0x10, 0, 0x10, 5, 0}, 1024, 2, true);
    EXPECT_EQ(total(colour.colour[0]), 0u);
    EXPECT_EQ(total(colour.colour[2]), 1u);
}

TEST(HistogramCounting, CurveVectorsKeepTheirStorage) {
    const Counted c = count({1, 2, 3}, 256, 1, false);
    QVector<double> x, y;
    makeCurve(c.grey.data(), 256, x, y);
    // An unchanged address after the second call shows that the vector was refilled in place.
    const double* storage = x.constData();
    makeCurve(c.grey.data(), 256, x, y);
    EXPECT_EQ(x.constData(), storage);
    EXPECT_EQ(x.size(), 256);
}

} // namespace
