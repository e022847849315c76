// Zoom codes, scales and steps, displayed sizes, grid pixels and their grey, and the mapping
// between screen and image pixels.
#include "vz3dsuite/frame_view_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vz3dsuite::frameview {

namespace {

// Pure arithmetic on a zoom code in which n of 1 or more magnifies n times and -n reduces to 1/n.
// Code 0 must not reach the size and scale functions, whose reduced branches would divide by zero.
// Displayed sizes are formed in 64 bits, and ToInt or Clamp cuts results back to the int range.
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();

int32_t Clamp(double value) {
    // Casting NaN or an out-of-range double to an integer is undefined, so both are dealt with
    // before the cast.
    if (!(value == value)) // NaN
        return 0;
    return static_cast<int32_t>(
        std::clamp(value, static_cast<double>(kIntMin), static_cast<double>(kIntMax)));
}

} // namespace

// Magnification doubles while reduction moves one step at a time, and -1 is skipped because it
// would equal 1: -3, -2, 1, 2, 4.
int32_t ZoomIn(int32_t zoom) {
    if (zoom >= 1)
        return zoom < kLargestZoom ? zoom * 2 : zoom;
    return zoom + 1 == -1 ? 1 : zoom + 1;
}

// Halves down to 1, then steps through -2 and -3 to -kLargestZoom; from 1, reduced is 0 and
// becomes -2.
int32_t ZoomOut(int32_t zoom) {
    if (zoom > 1)
        return zoom / 2;
    if (zoom <= -kLargestZoom)
        return zoom;
    const int32_t reduced = zoom - 1;
    return reduced == 0 ? -2 : reduced;
}

double ZoomScale(int32_t zoom) {
    return zoom >= 1 ? static_cast<double>(zoom) : 1.0 / static_cast<double>(-zoom);
}

const char* ZoomFormat(int32_t zoom) {
    return zoom >= 1 ? "Zoom %d/1 " : "Zoom 1/%d ";
}

int32_t ZoomFactor(int32_t zoom) {
    return zoom >= 1 ? zoom : -zoom;
}

Size64 DisplayedSize(int32_t zoom, int32_t frame_width, int32_t frame_height) {
    if (zoom >= 1)
        return {int64_t{frame_width} * zoom, int64_t{frame_height} * zoom};
    // Rounds down, so a partial last pixel is dropped: 1000 columns at -3 give 333.
    return {frame_width / int64_t{-zoom}, frame_height / int64_t{-zoom}};
}

int32_t ToInt(int64_t value) {
    return static_cast<int32_t>(std::clamp(value, kIntMin, kIntMax));
}

Point ScrollAfterZoom(int32_t old_zoom, int32_t new_zoom, int32_t x, int32_t y, int32_t vx,
                      int32_t vy) {
    // Computed in float as the view does it, then cut to the int range before it is truncated.
    const float ratio =
        static_cast<float>(ZoomScale(new_zoom)) / static_cast<float>(ZoomScale(old_zoom));
    // Keeps the image point under (x, y) in place: from zoom 1 to 2 with x 100 and vx 50, 150 * 2
    // - 100 gives 200. Zooming out can give a negative start.
    const float sx = static_cast<float>(x + int64_t{vx}) * ratio - static_cast<float>(x);
    const float sy = static_cast<float>(y + int64_t{vy}) * ratio - static_cast<float>(y);
    return {Clamp(sx), Clamp(sy)};
}

FrameViewVisibleColumns VisibleColumns(int32_t zoom, int32_t frame_width, int32_t window_width,
                                       int32_t scroll_x) {
    FrameViewVisibleColumns v;
    const int64_t displayed = DisplayedSize(zoom, frame_width, 1).width;
    const auto to_column = [zoom](int64_t screen) {
        return ToInt(zoom >= 1 ? screen / zoom : screen * int64_t{-zoom});
    };
    if (displayed > window_width) {
        v.width = window_width;
        v.first_column = to_column(scroll_x);
        v.last_column = to_column(int64_t{window_width} + scroll_x);
    } else {
        v.width = ToInt(displayed);
        v.first_column = 0;
        v.last_column = frame_width - 1;
    }
    return v;
}

bool ImagePosition(int32_t zoom, int32_t frame_width, int32_t frame_height, int32_t x, int32_t y,
                   int32_t vx, int32_t vy, float* fx, float* fy) {
    float px = static_cast<float>(x) + static_cast<float>(vx);
    float py = static_cast<float>(y) + static_cast<float>(vy);
    if (zoom > 1) {
        // The half shift puts whole numbers at pixel centres: at zoom 4, position 42 gives 10.5 -
        // 0.5 = 10, the middle of the block from 40 to 43.
        px = px / static_cast<float>(zoom) - 0.5f;
        py = py / static_cast<float>(zoom) - 0.5f;
    } else if (zoom < 0) {
        px = px * static_cast<float>(-zoom);
        py = py * static_cast<float>(-zoom);
    }
    *fx = px;
    *fy = py;
    // Positions slightly outside the frame are accepted too; fx and fy are written even when the
    // result is false.
    return px >= -1.0f && px < static_cast<float>(frame_width) + 1.0f && py >= -1.0f &&
           py < static_cast<float>(frame_height) + 1.0f;
}

Size64 OutputSize(int32_t zoom, int32_t frame_width, int32_t frame_height, int32_t vx, int32_t vy,
                  int32_t dc_width, int32_t dc_height) {
    const Size64 displayed = DisplayedSize(zoom, frame_width, frame_height);
    // What remains from the scroll position to the image's end, at most the DC's size: 2000
    // displayed, scrolled by 1800, leaves 200 in a DC of 500.
    Size64 out{std::min<int64_t>(dc_width, displayed.width - vx),
               std::min<int64_t>(dc_height, displayed.height - vy)};
    // Nothing left to show still draws one pixel, as the view always has.
    if (out.width <= 0)
        out.width = 1;
    if (out.height <= 0)
        out.height = 1;
    return out;
}

bool IsGridPixel(int32_t n, int64_t sx, int64_t sy) {
    // The first row and column of each magnified block form the grid; sx and sy include the scroll
    // offset, so the lines move with the image.
    return n >= kGridZoom && (sx % n == 0 || sy % n == 0);
}

uint8_t GridGrey(uint8_t sample) {
    // Both branches stay within a byte and stand out from the sample: 199 becomes 229, 200 becomes
    // 170.
    return static_cast<uint8_t>(sample < 200 ? sample + 30 : sample - 30);
}

} // namespace vz3dsuite::frameview
