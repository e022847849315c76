// Histogram bars scaled linearly or logarithmically, the top value and its label.
#include "vz3dsuite/histogram.h"

#include <cmath>

#include "orv3d/client/frame.h"
#include "plane_access.h"
#include "platform/numbers.h"

namespace vz3dsuite {

// Counts an 8-bit plane's samples into 256 bins and works out, without drawing, where a
// histogram's bars and top label belong. Label value and bar heights both go through
// HistogramScaled, so they always share one scale. LayoutHistogram returns heights in pixels, to
// be drawn upward from its baseline.
void Histogram8Bit(int32_t out[256], const orv3d::Frame& frame, int32_t plane) {
    for (int i = 0; i < 256; ++i)
        out[i] = 0;
    const int bits = frame.get_data_type(plane) & 0xff;
    if (bits != 8)
        throw orv3d::Error(-1, "Wrong Bits Per Pixel. Expected 8, received %i", bits);
    const PlaneAccess samples(frame, plane);
    const int32_t width = frame.get_width(), height = frame.get_height();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            ++out[samples.byte(x, y)];
}

float HistogramScaled(int32_t count, int32_t scale) {
    const float c = static_cast<float>(count);
    // A count of 0 gives minus infinity on the log scale and a count of 1 gives 0, so callers must
    // test the result before using it.
    return scale == 1 ? std::log(c) : c;
}

float HistogramTop(const HistogramBins& bins, int32_t scale) {
    size_t largest = 0;
    for (size_t i = 1; i < bins.size(); ++i)
        if (bins[i] > bins[largest])
            largest = i;
    return HistogramScaled(bins[largest], scale);
}

std::string HistogramLabel(float top) {
    if (!std::isfinite(top))
        return "0.0 ";
    return platform::format_fixed(static_cast<double>(top), 1) + " ";
}

HistogramPicture LayoutHistogram(const HistogramBins& bins, int32_t scale, int labelWidth,
                                 int labelHeight, int width, int height) {
    HistogramPicture picture;
    picture.baseline = height - labelHeight - 2;
    const float top = HistogramTop(bins, scale);
    // With a baseline of 100 and a top of 50, sy is 2 and a scaled count of 25 becomes a 50 pixel
    // bar.
    const float sy = static_cast<float>(picture.baseline) / top;
    const float reach = sy * top;
    // No finite top (nothing counted): the label stays at the top edge.
    picture.labelY =
        std::isfinite(reach) && top > 0.0f ? picture.baseline - static_cast<int>(reach) : 0;
    for (int j = 0; j < 256 && labelWidth + j < width; ++j) {
        const float h = HistogramScaled(bins[j], scale) * sy;
        // NaN, infinite and sub-pixel heights become 1, so an empty bin still shows; the upper
        // bound keeps the cast within int.
        const int bar =
            std::isfinite(h) && h >= 1.0f && h < 2147483648.0f ? static_cast<int>(h) : 1;
        picture.bars.push_back(bar);
    }
    return picture;
}

} // namespace vz3dsuite
