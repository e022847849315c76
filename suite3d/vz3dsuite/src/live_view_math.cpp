// The ROI drag's cells and rectangle, and the overlay lines: crosshairs, threshold marks, peak
// positions and outlines.
#include "vz3dsuite/live_view_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vz3dsuite/frame_view_math.h"

namespace vz3dsuite::liveview {

namespace {

// Turns zoom, scroll position and image data into coloured line segments for the live view's
// overlay, and mouse positions into ROI cells and rectangles. OverlayLines derives one Scale from
// the zoom and passes it to each helper, which appends its segments to a shared list. Segments are
// in zoomed image coordinates, not window coordinates: the scroll offset vx, vy is where the
// visible part begins. RoiOutline supplies points in image pixels, the form in which Outline takes
// them.
struct Scale {
    int32_t n;    // the magnification or the reduction
    bool magnify; // n screen pixels per image pixel
    int32_t half; // the middle of a magnified block
};

// Zoom 4 gives n 4 and half 2, zoom 1 gives n 1 and half 0, and zoom -3 gives n 3 as a reduction.
// Zoom must not be 0, since n is used as a divisor.
Scale ScaleOf(int32_t zoom) {
    if (zoom >= 1)
        return {zoom, true, zoom >= 2 ? zoom / 2 : 0};
    return {-zoom, false, 0};
}

// A single pixel is stored as a line whose ends coincide. Callers compute in 64 bits and the
// narrowing happens here.
void Point(std::vector<Line>& out, Colour c, int64_t x, int64_t y) {
    out.push_back({c, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x),
                   static_cast<int32_t>(y)});
}

void Crosshairs(const OverlayInputs& in, const Scale& s, std::vector<Line>& out) {
    const int64_t fw = s.magnify ? int64_t{in.frameW} * s.n : in.frameW / s.n;
    const int64_t fh = s.magnify ? int64_t{in.frameH} * s.n : in.frameH / s.n;
    // The visible extent is the smaller of the window and what remains of the image after
    // scrolling, but at least 1. A 640 pixel frame at zoom 2 is 1280 wide; scrolled to 1000 in a
    // 500 pixel window, 280 remain.
    const int64_t wv = std::max<int64_t>(1, std::min<int64_t>(in.width, fw - in.vx));
    const int64_t hv = std::max<int64_t>(1, std::min<int64_t>(in.height, fh - in.vy));
    const Colour c = Colour::kCyan;
    if (s.magnify) {
        for (const int32_t row : {in.h1, in.h2}) {
            // Runs through the middle of the magnified row: at zoom 4, row 10 covers 40 to 43 and
            // the line lies at 42.
            const int64_t y = s.half + int64_t{s.n} * row;
            for (int64_t i = 0; i < wv; ++i)
                Point(out, c, in.vx + i, y);
        }
        const int64_t x = s.half + int64_t{s.n} * in.v;
        for (int64_t j = 0; j < hv; ++j)
            Point(out, c, x, in.vy + j);
        return;
    }
    for (const int32_t row : {in.h1, in.h2}) {
        // In a reduction several image rows share one screen row: with n 3, rows 9 to 11 all land
        // on 3.
        const int64_t y = row / s.n;
        if (y >= in.vy && y < in.vy + hv)
            for (int64_t i = 0; i < wv; ++i)
                Point(out, c, in.vx + i, y);
    }
    const int64_t x = in.v / s.n;
    if (x >= in.vx && x < in.vx + wv)
        for (int64_t j = 0; j < hv; ++j)
            Point(out, c, x, in.vy + j);
}

// Bounded by the visible image, not by the window: a larger window shows no pixels beyond it.
void ThresholdMarks(const OverlayInputs& in, const Scale& s, std::vector<Line>& out) {
    const Colour c = Colour::kCyan;
    // Zoom 1 joins the reductions because both test one sample per screen pixel. With n 3, screen
    // row 12 reads image row 36 and the rows between are not looked at.
    if (!s.magnify || s.n == 1) {
        const int64_t n = s.n;
        for (int64_t j = 0; j < in.height; ++j) {
            const int64_t iy = n * (in.vy + j);
            if (iy < 0 || iy >= in.frameH)
                break;
            for (int64_t i = 0; i < in.width; ++i) {
                const int64_t ix = n * (in.vx + i);
                if (ix < 0 || ix >= in.frameW)
                    break;
                if (in.sample(ix, iy) < in.thresholdValue)
                    Point(out, c, in.vx + i, in.vy + j);
            }
        }
        return;
    }
    const int64_t n = s.n;
    for (int64_t j = 0; j < in.height; ++j) {
        const int64_t sy = in.vy + j;
        // Each image row is visited once for every visible screen row it covers, so the marks of
        // one pixel stack into a vertical stroke.
        const int64_t iy = sy / n;
        if (iy >= in.frameH)
            break;
        const int64_t first = in.vx / n;
        const int64_t last = std::min<int64_t>(in.frameW - 1, (in.vx + in.width - 1) / n);
        // One mark per image column, counted back from the block's right edge: with n 4, column 5
        // covers 20 to 23 and is marked at 21.
        for (int64_t ix = first; ix <= last; ++ix)
            if (in.sample(ix, iy) < in.thresholdValue)
                Point(out, c, (ix + 1) * n - 1 - s.half, sy);
    }
}

// Peaks of `list`: index along one axis, value along the other; `byRow` says which.
void Peaks(const OverlayInputs& in, const Scale& s, const std::vector<float>& list, bool byRow,
           std::vector<Line>& out) {
    const Colour c = Colour::kRed;
    // Along: the axis the index runs on; across: the value's axis.
    const int64_t along0 = byRow ? in.vy : in.vx;
    const int64_t alongSize = byRow ? in.height : in.width;
    const int64_t across0 = byRow ? in.vx : in.vy;
    const int64_t acrossSize = byRow ? in.width : in.height;
    // Swaps the axes back into x, y order, so the rest of the function is written once for row and
    // column peaks.
    const auto emit = [&](int64_t across, int64_t a0, int64_t a1) {
        if (byRow)
            out.push_back({c, static_cast<int32_t>(across), static_cast<int32_t>(a0),
                           static_cast<int32_t>(across), static_cast<int32_t>(a1)});
        else
            out.push_back({c, static_cast<int32_t>(a0), static_cast<int32_t>(across),
                           static_cast<int32_t>(a1), static_cast<int32_t>(across)});
    };
    if (!s.magnify) {
        for (int64_t a = along0; a < along0 + alongSize; ++a) {
            // Only every n-th entry of the list is used in a reduction, one for each screen
            // position.
            const int64_t index = int64_t{s.n} * a;
            if (index < 0 || index >= static_cast<int64_t>(list.size()))
                break;
            const float v = list[static_cast<size_t>(index)];
            // A value of exactly 0 means no peak at this index.
            if (v == 0.0f)
                continue;
            const int64_t across = static_cast<int64_t>(v / static_cast<float>(s.n));
            if (across >= across0 && across < across0 + acrossSize)
                emit(across, a, a);
        }
        return;
    }
    const int64_t n = s.n;
    for (size_t f = 0; f < list.size(); ++f) {
        const float v = list[f];
        if (v == 0.0f)
            continue;
        // Entry f spans its magnified block up to the start of the next, so neighbouring segments
        // meet.
        const int64_t b0 = static_cast<int64_t>(f) * n, b1 = (static_cast<int64_t>(f) + 1) * n;
        if (b1 < along0 || b0 > along0 + alongSize)
            continue;
        // Multiplying before truncating keeps the sub-pixel part: 10.25 at zoom 4 gives 41, where
        // the whole pixel alone would give 40.
        const int64_t across = static_cast<int64_t>(static_cast<float>(n) * v);
        const int64_t a0 = std::max(b0, along0), a1 = std::min(b1, along0 + alongSize);
        if (across >= across0 && across < across0 + acrossSize)
            emit(across, a0, a1);
        // From zoom 2 up the line is two pixels thick; the second is tested on its own, since
        // either may be the only one in view.
        if (s.half > 0 && across + 1 >= across0 && across + 1 < across0 + acrossSize)
            emit(across + 1, a0, a1);
    }
}

void Outline(const OverlayInputs& in, const Scale& s, const std::vector<OutlinePoint>& points,
             Colour c, std::vector<Line>& out) {
    for (const auto& [px, py] : points) {
        const int64_t u = s.magnify ? static_cast<int64_t>(static_cast<float>(s.n) * px + s.half)
                                    : static_cast<int64_t>(px / static_cast<float>(s.n));
        const int64_t v = s.magnify ? static_cast<int64_t>(static_cast<float>(s.n) * py + s.half)
                                    : static_cast<int64_t>(py / static_cast<float>(s.n));
        // Only the centre of the small cross is tested, so its arms may reach slightly past the
        // visible area.
        if (u < in.vx || u >= in.vx + in.width || v < in.vy || v >= in.vy + in.height)
            continue;
        const auto x = static_cast<int32_t>(u), y = static_cast<int32_t>(v);
        out.push_back({c, x - 2, y, x + 3, y});
        out.push_back({c, x, y - 2, x, y + 3});
    }
}

} // namespace

Cell RoiCell(int32_t zoom, int32_t a, int32_t b, int32_t sensorHeight) {
    const double s = frameview::ZoomScale(zoom);
    // The clamp keeps a drag beyond the image on the last cell: for 1000 rows at scale 2 the
    // largest position is 1999, which gives row 999. Positions below 0 are not clamped.
    const double maxA = std::floor(kSensorColumns * s) - 1;
    const double maxB = std::floor(sensorHeight * s) - 1;
    return {static_cast<int32_t>(std::floor(std::min<double>(a, maxA) / s)),
            static_cast<int32_t>(std::floor(std::min<double>(b, maxB) / s))};
}

Rect DragRect(Cell anchor, Cell cell) {
    // Both end cells belong to the rectangle, hence the + 1, and the drag may go in any direction:
    // from column 5 to column 2 gives start 2 and width 4.
    return {std::min(anchor.column, cell.column), std::min(anchor.row, cell.row),
            std::abs(cell.column - anchor.column) + 1, std::abs(cell.row - anchor.row) + 1};
}

int32_t Peak1PressRow(int32_t row, int32_t peak0End) {
    // Keeps the second peak's start at least two rows past peak0End: with 100, a press on row 101
    // or above it moves to 102, and 102 stays.
    return row <= peak0End + 1 ? peak0End + 2 : row;
}

std::vector<OutlinePoint> RoiOutline(int32_t x, int32_t y, int32_t w, int32_t h, int32_t frameW,
                                     int32_t frameH) {
    // The far edges are drawn at x + w and y + h, one past the region. At full frame size that
    // would fall outside the image, so a width of 640 from 0 is drawn with its right edge at 639.
    if (w == frameW)
        --w;
    if (h == frameH)
        --h;
    std::vector<OutlinePoint> points;
    // Needs both sizes to be used up; if just one is, the two edges along the other are still
    // produced.
    if (w <= 0 && h <= 0)
        return points;
    const auto f = [](int64_t v) { return static_cast<float>(v); };
    for (int32_t i = 0; i < w; ++i)
        points.emplace_back(f(int64_t{x} + i), f(y));
    for (int32_t i = 0; i < w; ++i)
        points.emplace_back(f(int64_t{x} + i), f(int64_t{y} + h));
    for (int32_t k = 0; k < h; ++k)
        points.emplace_back(f(x), f(int64_t{y} + k));
    for (int32_t k = 0; k < h; ++k)
        points.emplace_back(f(int64_t{x} + w), f(int64_t{y} + k));
    return points;
}

std::vector<Line> OverlayLines(const OverlayInputs& in) {
    const Scale s = ScaleOf(in.zoom);
    std::vector<Line> out;
    if (in.crosshairs)
        Crosshairs(in, s, out);
    // An empty sample function would throw when called, so the marks are left out without one.
    if (in.threshold && in.sample)
        ThresholdMarks(in, s, out);
    if (in.rowPeaks != nullptr)
        for (const auto& list : *in.rowPeaks)
            Peaks(in, s, list, true, out);
    if (in.columnPeaks != nullptr)
        for (const auto& list : *in.columnPeaks)
            Peaks(in, s, list, false, out);
    if (in.outline0 != nullptr)
        Outline(in, s, *in.outline0, Colour::kGreen, out);
    if (in.outline1 != nullptr)
        Outline(in, s, *in.outline1, Colour::kBlue, out);
    return out;
}

} // namespace vz3dsuite::liveview
