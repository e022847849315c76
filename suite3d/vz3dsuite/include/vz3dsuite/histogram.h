#pragma once
// The grey-level histogram of an 8-bit plane and the arithmetic of its picture: the value at the
// top, the label that tells it, and the height of each bin's bar above the baseline. Kept apart
// from the window so that the drawing rules are tested without one.
//
// Any thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv3d {
class Frame;
}

namespace vz3dsuite {

using HistogramBins = std::array<int32_t, 256>;

// Counts the samples of `plane` by their byte value (a signed 8-bit sample -1 is bin 255).
// Throws orv3d::Error -1 "Wrong Bits Per Pixel. Expected 8, received %i" for other depths.
void Histogram8Bit(int32_t out[256], const orv3d::Frame& frame, int32_t plane);

// Scale 0 linear, 1 natural logarithm of the counts.
float HistogramScaled(int32_t count, int32_t scale);
// The scaled largest count (the first on ties).
float HistogramTop(const HistogramBins& bins, int32_t scale);
// "%.1f " of the top; "0.0 " when the top is not a finite number (every count 0, logarithmic).
std::string HistogramLabel(float top);

struct HistogramPicture {
    int baseline = 0;      // y of the bars' foot
    int labelY = 0;        // y of the label: the top edge
    std::vector<int> bars; // heights of the bins that fit, from bin 0 on (each at least 1)
};
// The picture in a client area of `width` x `height`, the label `labelWidth` x `labelHeight`.
HistogramPicture LayoutHistogram(const HistogramBins& bins, int32_t scale, int labelWidth,
                                 int labelHeight, int width, int height);

} // namespace vz3dsuite
