// A profile turned into the points and lines of its plot.
#include "vz3dsuite/profile_plot.h"

#include <cmath>
#include <limits>

namespace vz3dsuite {

namespace {
constexpr float kFar = 1e9f;
}

// Each drawable sample gives one mark: a line from the sample before it, or a single point where
// the trace starts anew. Samples that cannot be drawn give no mark and break the trace.
std::vector<PlotMark> PlotProfile(const float* values, int32_t length, float min, float max,
                                  const PlotArea& area) {
    std::vector<PlotMark> marks;
    const int32_t first = 0, last = length - 1;
    // Written as `!(max > min)` so that a NaN bound is refused too. Past this check both divisors
    // below are above zero.
    if (last <= first || !(max > min) || !std::isfinite(max - min))
        return marks;
    // Row 0 is the top, so values are flipped. With height 101 and a range of 0 to 10, sy is 10:
    // value 10 lands on y 0 and value 0 on y 100.
    const float sy = static_cast<float>(area.height - 1) / (max - min);
    const int plotWidth = area.followsClient ? area.width : area.plotWidth;
    const int xOffset = area.followsClient ? 0 : area.xOffset;
    const float sx = static_cast<float>(plotWidth - xOffset) / static_cast<float>(last - first);
    const float jump = (max - min) / 5.0f;
    bool drawn = false;
    float previous = 0.0f;
    int px = 0, py = 0;
    for (int32_t i = first; i < last; ++i) {
        const float v = values[i];
        // Zero and negative values count as missing samples here, along with NaN and infinity.
        if (!(v > 0.0f) || !std::isfinite(v)) {
            drawn = false;
            continue;
        }
        const float fx = static_cast<float>(i - first) * sx;
        const float fy = static_cast<float>(area.height - 1) - (v - min) * sy;
        // Far outside the window (or not a number): no int conversion, the trace breaks.
        if (!(std::fabs(fx) < kFar) || !(std::fabs(fy) < kFar)) {
            drawn = false;
            continue;
        }
        // The cast drops the fraction towards zero, so an fy of -0.4 still lands on row 0.
        const int x = static_cast<int>(fx) + xOffset;
        const int y = static_cast<int>(fy);
        if (x < 0 || x >= area.width || y < 0 || y >= area.height) {
            drawn = false;
            continue;
        }
        // A step of a fifth of the range or more is not joined. With a range of 0 to 10, 4 to 5.9
        // is a line, while 4 to 6.5 leaves a separate point.
        if (drawn && std::fabs(previous - v) < jump)
            marks.push_back({true, px, py, x, y});
        else
            marks.push_back({false, x, y, x, y});
        drawn = true;
        previous = v;
        px = x;
        py = y;
    }
    return marks;
}

// The low end looks at positive values only, the high end at all finite ones: -2, 0, 3, 7 give 3
// to 7. Without a positive value the low end is 0 and the high end is not above it, a range for
// which `PlotProfile` draws nothing.
PlotRange ProfilePlotRange(const std::vector<const float*>& rows, int32_t length) {
    float lowest = std::numeric_limits<float>::max();
    float highest = std::numeric_limits<float>::lowest();
    bool any = false, anyPositive = false;
    for (const float* row : rows)
        for (int32_t i = 0; i < length; ++i) {
            const float v = row[i];
            if (!std::isfinite(v))
                continue;
            any = true;
            highest = std::max(highest, v);
            if (v > 0.0f) {
                anyPositive = true;
                lowest = std::min(lowest, v);
            }
        }
    return {anyPositive ? lowest : 0.0f, any ? highest : 0.0f};
}

} // namespace vz3dsuite
