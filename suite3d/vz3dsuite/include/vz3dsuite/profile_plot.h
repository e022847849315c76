#pragma once
// The plot of one profile: which points and lines the profile view draws. Value max is the top
// row, value min the bottom; zeros, negatives and values that are not finite break the trace;
// a jump of a fifth of the range or more starts a new point instead of a line.
//
// Any thread.
#include <cstdint>
#include <vector>

namespace vz3dsuite {

struct PlotMark {
    bool line; // false: the single point (x1, y1)
    int x0, y0, x1, y1;
    bool operator==(const PlotMark&) const = default;
};

struct PlotArea {
    int width = 0, height = 0; // client size
    int plotWidth = 0;         // used unless followsClient
    int xOffset = 0;
    bool followsClient = true;
};

// The marks of `values` (the last value is not plotted). Nothing for fewer than two values,
// or when max is not above min.
std::vector<PlotMark> PlotProfile(const float* values, int32_t length, float min, float max,
                                  const PlotArea& area);

// The vertical range of a map's rows: the largest value, and the smallest above 0 (0 when
// there is none); values that are not finite are skipped.
struct PlotRange {
    float min = 0.0f, max = 0.0f;
};
PlotRange ProfilePlotRange(const std::vector<const float*>& rows, int32_t length);

} // namespace vz3dsuite
