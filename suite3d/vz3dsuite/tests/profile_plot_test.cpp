// The profile plot: lines and separate points, broken traces, the last value left out, the
// visible-columns width, a zero range, and the vertical range of a map's rows.
#include "vz3dsuite/profile_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vz3dsuite::PlotArea;
using vz3dsuite::PlotMark;

} // namespace

namespace vz3dsuite {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlotMark; failed comparisons then print readable marks.
void PrintTo(const PlotMark& m, std::ostream* os) {
    *os << (m.line ? "line " : "point ") << m.x0 << "," << m.y0 << " " << m.x1 << "," << m.y1;
}
} // namespace vz3dsuite

namespace {

// A separate point is a mark whose two ends coincide and whose line flag is false.
PlotMark Point(int x, int y) {
    return {false, x, y, x, y};
}
PlotMark Line(int x0, int y0, int x1, int y1) {
    return {true, x0, y0, x1, y1};
}

TEST(ProfilePlot, LinesPointsAndBreaks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With range 1 to 11 and 11 rows, a value v lands on row 11 - v: 1 is on row 10 at the bottom,
    // 11 on row 0. Four values across 11 columns start at 0, 3, 7, and the fourth is not drawn. A
    // run opens with a point, and each small step then adds a line from the previous position.
    const PlotArea area{11, 11};
    const struct {
        const char* what;
        std::vector<float> values;
        std::vector<PlotMark> marks;
    } cases[] = {
        {"small steps are lines",
         {1, 2, 3, 9},
         {Point(0, 10), Line(0, 10, 3, 9), Line(3, 9, 7, 8)}},
        {"a fifth of the range is two points", {1, 3, 9}, {Point(0, 10), Point(5, 8)}},
        {"zeros, negatives and NaN break",
         {2, 0, 2, -1, 2, nan, 2, 5},
         {Point(0, 9), Point(3, 9), Point(6, 9), Point(9, 9)}},
        {"the top value is the top row", {11, 11, 0}, {Point(0, 0), Line(0, 0, 5, 0)}},
        {"a single value plots nothing", {5}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vz3dsuite::PlotProfile(c.values.data(), static_cast<int32_t>(c.values.size()),
                                         1.0f, 11.0f, area),
                  c.marks)
            << c.what;
}

// The width given by the visible columns replaces the client width of 100: the last plotted index
// is 3 of 0 to 4, so its column is 3 x 40 / 4 = 30.
TEST(ProfilePlot, VisibleColumnsWidthAndDegenerateRanges) {
    const std::vector<float> values{5, 5, 5, 5, 5};
    PlotArea area{100, 11};
    area.followsClient = false;
    area.plotWidth = 40;
    area.xOffset = 0;
    const auto marks = vz3dsuite::PlotProfile(values.data(), 5, 0.5f, 10.5f, area);
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks.back().x1, 30);
    // max = min, or max below min: nothing.
    EXPECT_TRUE(vz3dsuite::PlotProfile(values.data(), 5, 5.0f, 5.0f, area).empty());
    EXPECT_TRUE(vz3dsuite::PlotProfile(values.data(), 5, 6.0f, 5.0f, area).empty());
    // No height: no point fits.
    EXPECT_TRUE(vz3dsuite::PlotProfile(values.data(), 5, 0.0f, 10.0f, PlotArea{100, 0}).empty());
    // Points beyond the window are left out.
    const std::vector<float> high{50, 50, 50};
    // 50 in the range 1 to 11 gives row 9 - 49 x 9 / 10, about -35, which is above the top.
    EXPECT_TRUE(vz3dsuite::PlotProfile(high.data(), 3, 1.0f, 11.0f, PlotArea{10, 10}).empty());
}

// One range covers both rows: zero, negative and infinite values are passed over, so the minimum 2
// and maximum 9 both come from `b`.
TEST(ProfilePlotRange, LargestAndSmallestPositive) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> a{0, -3, 4}, b{2, inf, 9};
    const auto range = vz3dsuite::ProfilePlotRange({a.data(), b.data()}, 3);
    EXPECT_EQ(range.min, 2.0f);
    EXPECT_EQ(range.max, 9.0f);
    // Without a positive value both ends are 0, an equal range for which PlotProfile draws
    // nothing.
    const std::vector<float> none{0, -1};
    const auto flat = vz3dsuite::ProfilePlotRange({none.data()}, 2);
    EXPECT_EQ(flat.min, 0.0f);
    EXPECT_EQ(flat.max, 0.0f);
}

} // namespace
