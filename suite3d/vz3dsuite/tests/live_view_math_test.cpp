// The live views' drawing rules: ROI cells and drags, outlines and the overlay marks.
#include "vz3dsuite/live_view_math.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace vz3dsuite::liveview {
namespace {

bool Has(const std::vector<Line>& lines, Line want) {
    return std::any_of(lines.begin(), lines.end(), [&](const Line& l) {
        return l.colour == want.colour && l.x0 == want.x0 && l.y0 == want.y0 && l.x1 == want.x1 &&
               l.y1 == want.y1;
    });
}

size_t Count(const std::vector<Line>& lines, Colour c) {
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.colour == c; }));
}

TEST(LiveViewMath, DragFromTenTwentyToFiveThirty) {
    const Cell a = RoiCell(1, 10, 20, 1000), b = RoiCell(1, 5, 30, 1000);
    const Rect r = DragRect(a, b);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.width, 6);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.height, 11);
}

TEST(LiveViewMath, RoiCellsStopAtTheSensorEdges) {
    struct Row {
        int32_t zoom, a, b;
        Cell cell;
    };
    const Row rows[] = {
        {1, 5000, 5000, {2047, 999}}, {2, 5000, 5000, {2047, 999}}, {-2, 5000, 5000, {2046, 998}},
        {2, 21, 41, {10, 20}},        {-2, 10, 20, {20, 40}},       {1, 0, 0, {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zoom);
        const Cell c = RoiCell(r.zoom, r.a, r.b, 1000);
        EXPECT_EQ(c.column, r.cell.column);
        EXPECT_EQ(c.row, r.cell.row);
    }
    // A press inside the peak-0 window (ending at 130) or on the row after it starts at 132.
    EXPECT_EQ(Peak1PressRow(100, 130), 132);
    EXPECT_EQ(Peak1PressRow(131, 130), 132);
    EXPECT_EQ(Peak1PressRow(140, 130), 140);
}

TEST(LiveViewMath, OutlineOrderAndFrameSizedRectangles) {
    const auto o = RoiOutline(10, 20, 2, 3, 100, 100);
    const std::vector<OutlinePoint> want = {{10, 20}, {11, 20}, {10, 23}, {11, 23}, {10, 20},
                                            {10, 21}, {10, 22}, {12, 20}, {12, 21}, {12, 22}};
    EXPECT_EQ(o, want);
    EXPECT_TRUE(RoiOutline(5, 5, 0, 0, 100, 100).empty());
    // A rectangle as wide and high as the frame stays inside it.
    const auto full = RoiOutline(0, 0, 4, 3, 4, 3);
    EXPECT_EQ(full.size(), 2u * 3 + 2u * 2);
    EXPECT_EQ(full.back(), OutlinePoint(3, 1));
}

TEST(LiveViewMath, CrosshairsOverTheVisibleImageOnly) {
    OverlayInputs in;
    in.width = 200;
    in.height = 100;
    in.frameW = 50;
    in.frameH = 40;
    in.crosshairs = true;
    in.h1 = 5;
    in.h2 = -100; // beyond the grab window: not drawn
    in.v = 7;
    const auto lines = OverlayLines(in);
    EXPECT_TRUE(Has(lines, {Colour::kCyan, 0, 5, 0, 5}));
    EXPECT_TRUE(Has(lines, {Colour::kCyan, 49, 5, 49, 5}));
    EXPECT_FALSE(Has(lines, {Colour::kCyan, 50, 5, 50, 5}));
    EXPECT_TRUE(Has(lines, {Colour::kCyan, 7, 39, 7, 39}));
    EXPECT_FALSE(Has(lines, {Colour::kCyan, 7, 40, 7, 40}));
    // The hidden line lies off the image; the DC clips it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l.y0 >= 0; }),
              50 + 40);
    // Magnified 4 times: rows and columns through the middle of their blocks.
    in.zoom = 4;
    const auto big = OverlayLines(in);
    EXPECT_TRUE(Has(big, {Colour::kCyan, 0, 22, 0, 22}));
    EXPECT_TRUE(Has(big, {Colour::kCyan, 30, 0, 30, 0}));
}

TEST(LiveViewMath, ThresholdMarksStayInsideTheImage) {
    OverlayInputs in;
    in.width = 100; // wider than the 4 x 2 image
    in.height = 100;
    in.frameW = 4;
    in.frameH = 2;
    in.threshold = true;
    in.thresholdValue = 10;
    std::vector<std::pair<int64_t, int64_t>> read;
    in.sample = [&](int64_t x, int64_t y) {
        read.emplace_back(x, y);
        EXPECT_LT(x, 4);
        EXPECT_LT(y, 2);
        return x == 1 && y == 1 ? 5 : 50;
    };
    auto lines = OverlayLines(in);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Has(lines, {Colour::kCyan, 1, 1, 1, 1}));
    // Magnified 4: the marked pixel is a line of points in its block's last column minus half.
    in.zoom = 4;
    lines = OverlayLines(in);
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_TRUE(Has(lines, {Colour::kCyan, 5, 4, 5, 4}));
    EXPECT_TRUE(Has(lines, {Colour::kCyan, 5, 7, 5, 7}));
}

TEST(LiveViewMath, PeaksByRowByColumnAndOutlineCrosses) {
    const std::vector<std::vector<float>> rows = {{0.0f, 3.0f, 20.5f}};
    const std::vector<std::vector<float>> columns = {{2.0f, 0.0f}};
    const std::vector<OutlinePoint> outline = {{1, 1}, {99, 99}};
    OverlayInputs in;
    in.width = 10;
    in.height = 10;
    in.frameW = 10;
    in.frameH = 10;
    in.rowPeaks = &rows;
    in.columnPeaks = &columns;
    in.outline0 = &outline;
    const auto lines = OverlayLines(in);
    // Lines end where the DC stops: the one-pixel block of row 1 at column 3, of column 0 at row 2.
    EXPECT_TRUE(Has(lines, {Colour::kRed, 3, 1, 3, 2}));
    EXPECT_TRUE(Has(lines, {Colour::kRed, 0, 2, 1, 2}));
    EXPECT_EQ(Count(lines, Colour::kRed), 2u);              // zeros and column 20 are not drawn
    EXPECT_TRUE(Has(lines, {Colour::kGreen, -1, 1, 4, 1})); // a cross even at the edge
    EXPECT_TRUE(Has(lines, {Colour::kGreen, 1, -1, 1, 4}));
    EXPECT_EQ(Count(lines, Colour::kGreen), 2u);
    // Reduced 2: every second index as a point; row 2's peak at column 10 falls outside.
    in.zoom = -2;
    const auto small = OverlayLines(in);
    EXPECT_TRUE(Has(small, {Colour::kRed, 0, 1, 0, 1})); // column 0's peak at row 2 / 2
    EXPECT_EQ(Count(small, Colour::kRed), 1u);
    // Magnified 2: a row peak is a vertical line through the row's block, twice with half 1.
    in.zoom = 2;
    const auto big = OverlayLines(in);
    EXPECT_TRUE(Has(big, {Colour::kRed, 6, 2, 6, 4}));
    EXPECT_TRUE(Has(big, {Colour::kRed, 7, 2, 7, 4}));
}

} // namespace
} // namespace vz3dsuite::liveview
