// Grey and colour counting of 8- and 16-bit samples, and bins made into a curve with its
// statistics.
#include "histogram_counting.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns raw sample bytes into counts per value, and counts into plot points with their extremes.
// countSamples chooses the grey or colour path and leaves without touching anything when the bins
// it needs are missing. The chosen path clears its bins, then counts. makeCurve afterwards reads
// one finished array at a time.
inline std::uint32_t sample16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

void countGrey(const HistogramInput& in) {
    std::uint32_t* bins = in.greyBins;
    const std::uint32_t n = in.binCount;
    std::fill(bins, bins + n, 0u);
    const std::uint8_t* p = in.data;
    if (in.bytesPerSample == 1) {
        const std::uint64_t count = in.size;
        // An 8-bit value always has a bin here, so the fast path needs no range check; bins from
        // 256 up stay at zero.
        if (n >= 256) {
            // Four partial counts on the stack, so that runs of one value do not wait on the
            // same counter; summed into the bins once.
            std::uint32_t part[4][256] = {};
            std::uint64_t i = 0;
            // Leaves at most seven samples for the loop below: 13 samples make one round of eight
            // and five singles.
            for (; i + 8 <= count; i += 8) {
                std::uint64_t w;
                // Copied because p + i may not be aligned for a 64-bit read. Byte order only
                // decides which partial count a sample lands in, not the sum.
                std::memcpy(&w, p + i, 8);
                ++part[0][w & 0xFF];
                ++part[1][(w >> 8) & 0xFF];
                ++part[2][(w >> 16) & 0xFF];
                ++part[3][(w >> 24) & 0xFF];
                ++part[0][(w >> 32) & 0xFF];
                ++part[1][(w >> 40) & 0xFF];
                ++part[2][(w >> 48) & 0xFF];
                ++part[3][w >> 56];
            }
            for (; i < count; ++i)
                ++part[0][p[i]];
            for (int v = 0; v < 256; ++v)
                bins[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
        } else {
            for (std::uint64_t i = 0; i < count; ++i)
                if (p[i] < n)
                    ++bins[p[i]];
        }
        return;
    }
    // An odd last byte is half a sample and is left out.
    const std::uint64_t count = in.size / 2;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t v = sample16(p + 2 * i);
        if (v < n)
            ++bins[v];
    }
}

void countColour(const HistogramInput& in) {
    const std::uint32_t n = in.binCount;
    for (auto* bins : in.colourBins)
        std::fill(bins, bins + n, 0u);
    const std::uint64_t samples = in.bytesPerSample == 1 ? in.size : in.size / 2;
    // Samples of an incomplete last pixel are dropped: five samples make one triplet.
    const std::uint64_t triplets = samples / 3;
    for (std::uint64_t t = 0; t < triplets; ++t) {
        for (int c = 0; c < 3; ++c) {
            const std::uint64_t i = 3 * t + static_cast<std::uint64_t>(c);
            const std::uint32_t v = in.bytesPerSample == 1 ? in.data[i] : sample16(in.data + 2 * i);
            if (v < n)
                ++in.colourBins[c][v];
        }
    }
}

} // namespace

void countSamples(const HistogramInput& in) {
    if (in.binCount == 0)
        return;
    if (in.colour) {
        if (in.colourBins[0] && in.colourBins[1] && in.colourBins[2])
            countColour(in);
    } else if (in.greyBins != nullptr) {
        countGrey(in);
    }
}

HistogramStatistics makeCurve(const std::uint32_t* bins, std::uint32_t n, QVector<double>& x,
                              QVector<double>& y) {
    x.resize(0);
    y.resize(0);
    x.reserve(static_cast<int>(n));
    y.reserve(static_cast<int>(n));
    HistogramStatistics s;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t c = bins[i];
        x.append(static_cast<double>(i));
        y.append(static_cast<double>(c));
        // Empty bins are plotted but kept out of the statistics, or the minimum would be 0 for
        // nearly any image.
        if (c == 0)
            continue;
        // Limited before the cast, so that a huge count cannot turn negative.
        const auto count = static_cast<std::int32_t>(std::min<std::uint32_t>(c, INT32_MAX));
        // Equal counts move both extremes to the higher bin: with one sample each in bins 10 and
        // 255, the minimum ends at 255.
        if (count >= s.maxFrequency) {
            s.maxFrequency = count;
            s.maxIntensity = static_cast<std::int32_t>(i);
        }
        if (count <= s.minFrequency) {
            s.minFrequency = count;
            s.minIntensity = static_cast<std::int32_t>(i);
        }
    }
    return s;
}
