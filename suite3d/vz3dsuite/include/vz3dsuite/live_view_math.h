#pragma once
// The drawing rules of the live views without a window: the ROI drag's image cells, the ROI
// outline, and the overlay marks (crosshairs, threshold marks, peak positions, outline crosses)
// as lines in scrolled screen coordinates, so that the view only strokes them.
//
// Zoom codes as in frame_view_math.h. Pure functions: any thread.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vz3dsuite::liveview {

// The last column a ROI reaches: the sensor is 2048 columns wide.
inline constexpr int32_t kSensorColumns = 2048;

struct Cell {
    int32_t column = 0, row = 0;
};
// The image cell of logical point (a, b), limited to the sensor's columns and `sensorHeight`
// rows.
Cell RoiCell(int32_t zoom, int32_t a, int32_t b, int32_t sensorHeight);

struct Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// The rectangle a drag from `anchor` to `cell` spans (both corners included).
Rect DragRect(Cell anchor, Cell cell);
// The first row of the peak-1 window a press on `row` starts, the peak-0 window ending at
// `peak0End` (its y + height): never inside it or on the row after it.
int32_t Peak1PressRow(int32_t row, int32_t peak0End);

using OutlinePoint = std::pair<float, float>;
// The outline of (x, y, w, h): top and bottom edge points, then left and right edge points; a
// width or height equal to the frame's is reduced by one.
std::vector<OutlinePoint> RoiOutline(int32_t x, int32_t y, int32_t w, int32_t h, int32_t frameW,
                                     int32_t frameH);

enum class Colour { kCyan, kRed, kGreen, kBlue };
struct Line {
    Colour colour;
    int32_t x0, y0, x1, y1; // a point when both ends are the same
};

struct OverlayInputs {
    int32_t zoom = 1;
    int32_t vx = 0, vy = 0;         // view start
    int32_t width = 0, height = 0;  // DC size
    int32_t frameW = 1, frameH = 1; // display frame
    bool crosshairs = false;
    int32_t h1 = 0, h2 = 0, v = 0;
    bool threshold = false;
    int32_t thresholdValue = 0;
    std::function<int(int64_t x, int64_t y)> sample; // display byte, inside the frame
    const std::vector<std::vector<float>>* rowPeaks = nullptr;
    const std::vector<std::vector<float>>* columnPeaks = nullptr;
    const std::vector<OutlinePoint>* outline0 = nullptr;
    const std::vector<OutlinePoint>* outline1 = nullptr;
};
std::vector<Line> OverlayLines(const OverlayInputs& in);

} // namespace vz3dsuite::liveview
