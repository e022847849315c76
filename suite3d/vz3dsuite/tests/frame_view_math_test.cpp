// The frame view's arithmetic: zoom steps, virtual size, the screen-image maps, zooming about a
// point and the visible columns.
#include "vz3dsuite/frame_view_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace fv = vz3dsuite::frameview;

TEST(ZoomSteps, InDoublesOutHalvesThenReduces) {
    const struct {
        int32_t from, in, out;
    } cases[] = {
        {1, 2, -2}, {2, 4, 1}, {4096, 4096, 2048}, {-2, 1, -3}, {-5, -4, -6}, {-4096, -4095, -4096},
        {3, 6, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fv::ZoomIn(c.from), c.in) << c.from;
        EXPECT_EQ(fv::ZoomOut(c.from), c.out) << c.from;
    }
    // From 1 in to the largest magnification and back out to the largest reduction.
    int32_t z = 1;
    int steps = 0;
    while (z < fv::kLargestZoom) {
        z = fv::ZoomIn(z);
        ++steps;
    }
    EXPECT_EQ(z, 4096);
    EXPECT_EQ(steps, 12);
    for (z = 1; z > -fv::kLargestZoom; z = fv::ZoomOut(z))
        ASSERT_NE(z, 0);
    EXPECT_EQ(z, -4096);
    EXPECT_EQ(fv::ZoomOut(z), -4096);
}

TEST(ZoomText, MagnificationAndReduction) {
    char text[32];
    std::snprintf(text, sizeof text, fv::ZoomFormat(4), fv::ZoomFactor(4));
    EXPECT_STREQ(text, "Zoom 4/1 ");
    std::snprintf(text, sizeof text, fv::ZoomFormat(-3), fv::ZoomFactor(-3));
    EXPECT_STREQ(text, "Zoom 1/3 ");
}

TEST(DisplayedSize, MultipliesOrDividesIn64Bits) {
    EXPECT_EQ(fv::DisplayedSize(4, 640, 480).width, 2560);
    EXPECT_EQ(fv::DisplayedSize(-3, 640, 480).width, 213);
    EXPECT_EQ(fv::DisplayedSize(-3, 640, 480).height, 160);
    // 2^20 columns at 4096: beyond the int range, cut where it goes to the toolkit.
    const fv::Size64 huge = fv::DisplayedSize(4096, 1 << 20, 1);
    EXPECT_EQ(huge.width, int64_t{1} << 32);
    EXPECT_EQ(fv::ToInt(huge.width), std::numeric_limits<int32_t>::max());
}

// Magnification n: image pixel (c, r) covers screen columns c n .. c n + n - 1; the mouse
// position maps to pixel centres at whole numbers. Reduction n: screen pixel x shows image
// pixel x n.
TEST(ImagePosition, MapsScreenToImagePixels) {
    const struct {
        int32_t zoom, x, y, vx, vy;
        float fx, fy;
        bool inside;
    } cases[] = {
        {1, 10, 20, 0, 0, 10, 20, true},
        {4, 2, 6, 0, 0, 0.0f, 1.0f, true}, // centre of pixel (0, 1): (2 / 4 - 0.5, 6 / 4 - 0.5)
        {4, 0, 0, 8, 4, 1.5f, 0.5f, true}, // the view start counts
        {-2, 5, 7, 10, 0, 30, 14, true},   // x (5 + 10) * 2
        {1, 101, 0, 0, 0, 101, 0, false},  // beyond width + 1
        {1, 100, 0, 0, 0, 100, 0, true},   // the border pixel still counts
        {8, 0, 0, 0, 0, -0.5f, -0.5f, true},
    };
    for (const auto& c : cases) {
        float fx = -99, fy = -99;
        EXPECT_EQ(fv::ImagePosition(c.zoom, 100, 50, c.x, c.y, c.vx, c.vy, &fx, &fy), c.inside)
            << c.zoom << " " << c.x;
        EXPECT_FLOAT_EQ(fx, c.fx) << c.zoom << " " << c.x;
        EXPECT_FLOAT_EQ(fy, c.fy) << c.zoom << " " << c.y;
    }
}

// The image point under the mouse stays there: also across the step between zoom 1 and
// reduction 2.
TEST(ZoomAbout, KeepsThePointUnderTheMouse) {
    const struct {
        int32_t old_zoom, new_zoom, x, y, vx, vy;
    } cases[] = {
        {1, 2, 100, 50, 30, 20},  {2, 4, 7, 9, 100, 100},   {1, -2, 100, 50, 200, 100},
        {-2, 1, 100, 50, 40, 20}, {-5, -4, 33, 17, 60, 10}, {16, 32, 5, 5, 1600, 800},
    };
    for (const auto& c : cases) {
        float before_x = 0, before_y = 0, after_x = 0, after_y = 0;
        fv::ImagePosition(c.old_zoom, 100000, 100000, c.x, c.y, c.vx, c.vy, &before_x, &before_y);
        const fv::Point start = fv::ScrollAfterZoom(c.old_zoom, c.new_zoom, c.x, c.y, c.vx, c.vy);
        fv::ImagePosition(c.new_zoom, 100000, 100000, c.x, c.y, start.x, start.y, &after_x,
                          &after_y);
        // Both positions name the same image point; magnified ones are pixel centres, so compare
        // the image coordinate of the mouse itself.
        const auto point = [](int32_t zoom, float f) { return zoom > 1 ? f + 0.5f : f; };
        EXPECT_NEAR(point(c.new_zoom, after_x), point(c.old_zoom, before_x),
                    std::max(1.0, 1.0 / fv::ZoomScale(c.new_zoom)))
            << c.old_zoom << "->" << c.new_zoom;
        EXPECT_NEAR(point(c.new_zoom, after_y), point(c.old_zoom, before_y),
                    std::max(1.0, 1.0 / fv::ZoomScale(c.new_zoom)))
            << c.old_zoom << "->" << c.new_zoom;
    }
    // Far beyond the int range: cut, not undefined.
    const fv::Point far = fv::ScrollAfterZoom(-4096, 4096, 0, 0, 1 << 30, 0);
    EXPECT_EQ(far.x, std::numeric_limits<int32_t>::max());
}

TEST(VisibleColumns, WholeFrameOrTheScrolledPart) {
    const struct {
        int32_t zoom, frame_width, window_width, scroll_x;
        vz3dsuite::FrameViewVisibleColumns expected;
    } cases[] = {
        {1, 300, 500, 0, {0, 300, 0, 299}},        // the frame fits
        {2, 300, 500, 40, {0, 500, 20, 270}},      // magnified: screen / 2
        {-2, 3000, 500, 100, {0, 500, 200, 1200}}, // reduced: screen x 2
        {1, 500, 500, 0, {0, 500, 0, 499}},        // exactly the window's width: the whole frame
    };
    for (const auto& c : cases) {
        const auto v = fv::VisibleColumns(c.zoom, c.frame_width, c.window_width, c.scroll_x);
        EXPECT_EQ(v.reserved, 0);
        EXPECT_EQ(v.width, c.expected.width) << c.zoom;
        EXPECT_EQ(v.first_column, c.expected.first_column) << c.zoom;
        EXPECT_EQ(v.last_column, c.expected.last_column) << c.zoom;
    }
}

TEST(OutputSize, TheDcCutWhereTheFrameEndsAndNeverEmpty) {
    EXPECT_EQ(fv::OutputSize(1, 100, 50, 0, 0, 400, 300).width, 100);
    EXPECT_EQ(fv::OutputSize(1, 100, 50, 0, 0, 400, 300).height, 50);
    EXPECT_EQ(fv::OutputSize(4, 100, 50, 30, 0, 200, 300).width, 200);
    EXPECT_EQ(fv::OutputSize(4, 100, 50, 300, 0, 200, 300).width, 100);
    EXPECT_EQ(fv::OutputSize(-2, 100, 50, 50, 0, 200, 300).width, 1); // scrolled past the end
}

TEST(Grid, From17OnLighterUnlessBright) {
    EXPECT_FALSE(fv::IsGridPixel(16, 0, 0));
    EXPECT_TRUE(fv::IsGridPixel(17, 17, 5));
    EXPECT_TRUE(fv::IsGridPixel(17, 5, 34));
    EXPECT_FALSE(fv::IsGridPixel(17, 5, 5));
    EXPECT_EQ(fv::GridGrey(100), 130);
    EXPECT_EQ(fv::GridGrey(199), 229);
    EXPECT_EQ(fv::GridGrey(200), 170);
}

} // namespace
