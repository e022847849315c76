#pragma once
// The arithmetic of the zoomable frame view, without a window: zoom codes and their steps, the
// virtual size, the mapping between scrolled screen pixels and image pixels, the scroll position
// that keeps a point under the mouse when the zoom changes, and the visible columns.
//
// A zoom code n >= 1 magnifies by n (one image pixel covers n x n screen pixels); -n (n >= 2)
// reduces by n (one screen pixel shows image pixel (x n, y n)); 0 and -1 never occur. Sizes are
// computed in 64 bits; what goes to the toolkit is cut to its int range.
//
// Pure functions: any thread.
#include <cstdint>

namespace vz3dsuite {

// The record wxEVT_FRAMEVIEW_VISIBLE_COLUMNS carries (four int32, in this order).
struct FrameViewVisibleColumns {
    int32_t reserved = 0;     // always 0
    int32_t width = 0;        // visible width in screen pixels
    int32_t first_column = 0; // first visible image column
    int32_t last_column = 0;  // last visible image column
};
static_assert(sizeof(FrameViewVisibleColumns) == 16);

namespace frameview {

inline constexpr int32_t kLargestZoom = 4096;
// From this magnification on every image pixel gets a grid line at its top and left edge.
inline constexpr int32_t kGridZoom = 17;

// One step in: 1..4095 double, a reduction grows by one (-2 becomes 1). Codes from 4096 on stay.
int32_t ZoomIn(int32_t zoom);
// One step out: a magnification halves, 1 becomes -2, a reduction shrinks by one down to -4096.
int32_t ZoomOut(int32_t zoom);
// z for z >= 1, 1/n for z = -n.
double ZoomScale(int32_t zoom);
// The text every window writes for a zoom code: "Zoom %d/1 " or "Zoom 1/%d ".
const char* ZoomFormat(int32_t zoom);
// The number in that text: the magnification or the reduction.
int32_t ZoomFactor(int32_t zoom);

struct Size64 {
    int64_t width = 0;
    int64_t height = 0;
};

// The displayed size of a frame: width x n by height x n, or width / n by height / n.
Size64 DisplayedSize(int32_t zoom, int32_t frame_width, int32_t frame_height);
// A 64-bit extent as the toolkit takes it.
int32_t ToInt(int64_t value);

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// The view start after a zoom change from `old_zoom` to `new_zoom` that keeps the image point
// under client point (x, y) there, given the view start (vx, vy) before.
Point ScrollAfterZoom(int32_t old_zoom, int32_t new_zoom, int32_t x, int32_t y, int32_t vx,
                      int32_t vy);

// The visible columns of a frame `frame_width` wide in a view window `window_width` wide (scroll
// bars and border included) scrolled to `scroll_x`.
FrameViewVisibleColumns VisibleColumns(int32_t zoom, int32_t frame_width, int32_t window_width,
                                       int32_t scroll_x);

// The image position under client point (x, y) with the view start (vx, vy): pixel centres at
// whole numbers when magnified. False when it lies more than one pixel outside the frame.
bool ImagePosition(int32_t zoom, int32_t frame_width, int32_t frame_height, int32_t x, int32_t y,
                   int32_t vx, int32_t vy, float* fx, float* fy);

// The size of the part of the displayed frame a paint draws: the DC's size, cut where the
// displayed frame ends beyond the view start; never less than 1 x 1.
Size64 OutputSize(int32_t zoom, int32_t frame_width, int32_t frame_height, int32_t vx, int32_t vy,
                  int32_t dc_width, int32_t dc_height);

// Whether screen pixel (sx, sy) of a magnification n is a grid pixel (the first column or row
// of its image pixel's block), and the grey a grid pixel shows for a plane-0 sample.
bool IsGridPixel(int32_t n, int64_t sx, int64_t sy);
uint8_t GridGrey(uint8_t sample);

} // namespace frameview
} // namespace vz3dsuite
