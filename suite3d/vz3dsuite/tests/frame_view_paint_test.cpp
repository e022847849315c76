// What the frame view paints, drawn into a memory DC and read back pixel by pixel: image,
// grid, reduction, colour, profiles and the pixel value labels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "orv3d/client/frame.h"
#include "vz3dsuite/frame_view_paint.h"

namespace {

using vz3dsuite::FrameViewContent;

// A frame whose sample (x, y) of plane p is value(x, y, p).
template <class T = uint8_t>
orv3d::Frame MakeFrame(int width, int height, int planes, orv3d_datatype type,
                       const std::function<T(int, int, int)>& value) {
    orv3d::Frame frame(width, height, planes, type);
    for (int p = 0; p < planes; ++p) {
        char* base = nullptr;
        const VpaEntry* vpa = nullptr;
        frame.get_vpa(p, &base, &vpa);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const T v = value(x, y, p);
                std::memcpy(base + vpa[x].column + vpa[y].row, &v, sizeof v);
            }
    }
    return frame;
}

orv3d::Frame Grey(int width, int height, const std::function<uint8_t(int, int)>& value) {
    return MakeFrame<uint8_t>(width, height, 1, ORV3D_DATATYPE_UINT8,
                              [&](int x, int y, int) { return value(x, y); });
}

// Paints `content` at view start (vx, vy) into a width x height bitmap and returns its pixels.
struct Painted {
    wxImage image;
    wxColour at(int x, int y) const {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    int grey(int x, int y) const { return image.GetRed(x, y); }
};

Painted Paint(const FrameViewContent& content, int width, int height, int vx = 0, int vy = 0,
              const std::function<void(wxDC&)>& extra = {}) {
    wxBitmap bitmap(width, height, 24);
    {
        wxMemoryDC dc(bitmap);
        // As a paint DC after PrepareDC: scrolled coordinates.
        dc.SetDeviceOrigin(-vx, -vy);
        vz3dsuite::PaintFrameView(dc, content, vx, vy, width, height);
        if (extra)
            extra(dc);
    }
    return {bitmap.ConvertToImage()};
}

FrameViewContent Showing(const orv3d::Frame& frame, int zoom) {
    FrameViewContent c;
    c.has_frame = true;
    c.frame = &frame;
    c.zoom = zoom;
    return c;
}

TEST(FrameViewPaint, NoFrameIsBlackAndASmallFrameSitsTopLeft) {
    const orv3d::Frame frame = Grey(4, 3, [](int x, int y) { return 10 + x + 10 * y; });
    FrameViewContent none = Showing(frame, 1);
    none.has_frame = false;
    const Painted black = Paint(none, 20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(black.at(x, y), *wxBLACK) << x << "," << y;

    const Painted p = Paint(Showing(frame, 1), 20, 10);
    EXPECT_EQ(p.grey(0, 0), 10);
    EXPECT_EQ(p.grey(3, 2), 33);
    EXPECT_EQ(p.at(4, 0), *wxBLACK);
    EXPECT_EQ(p.at(0, 3), *wxBLACK);
}

// At 16 a pixel's block is all its value; at 17 its first column and row are the grid, lighter
// by 30, or darker by 30 from 200 on.
TEST(FrameViewPaint, GridFrom17) {
    const orv3d::Frame frame = Grey(2, 2, [](int x, int) { return x == 0 ? 100 : 220; });
    const Painted at16 = Paint(Showing(frame, 16), 40, 40);
    EXPECT_EQ(at16.grey(0, 0), 100);
    EXPECT_EQ(at16.grey(16, 0), 220);
    const Painted at17 = Paint(Showing(frame, 17), 40, 40);
    EXPECT_EQ(at17.grey(0, 5), 130); // grid column of pixel (0, 0)
    EXPECT_EQ(at17.grey(5, 0), 130); // grid row
    EXPECT_EQ(at17.grey(5, 5), 100);
    EXPECT_EQ(at17.grey(17, 5), 190); // grid of the bright pixel (1, 0): darker
    EXPECT_EQ(at17.grey(20, 5), 220);
}

// A reduction n shows image pixel (x n, y n) at screen pixel (x, y), no averaging.
TEST(FrameViewPaint, ReductionSamplesEveryNthPixel) {
    const orv3d::Frame frame = Grey(30, 30, [](int x, int y) { return x + 2 * y; });
    const Painted p = Paint(Showing(frame, -3), 20, 20);
    EXPECT_EQ(p.grey(0, 0), 0);
    EXPECT_EQ(p.grey(1, 0), 3);
    EXPECT_EQ(p.grey(2, 1), 6 + 6);
    EXPECT_EQ(p.at(10, 0), *wxBLACK); // 30 / 3 columns shown
    // Scrolled: output pixel (i, j) shows ((vx + i) n, (vy + j) n).
    const Painted scrolled = Paint(Showing(frame, -3), 5, 5, 2, 1);
    EXPECT_EQ(scrolled.grey(0, 0), 6 + 2 * 3);
}

TEST(FrameViewPaint, ThreePlanesInColourTwoInGreyFromPlaneZero) {
    const auto planes = [](int, int, int p) { return static_cast<uint8_t>(50 + 50 * p); };
    const orv3d::Frame colour = MakeFrame<uint8_t>(2, 2, 3, ORV3D_DATATYPE_UINT8, planes);
    EXPECT_EQ(Paint(Showing(colour, 1), 4, 4).at(0, 0), wxColour(50, 100, 150));
    const orv3d::Frame four = MakeFrame<uint8_t>(2, 2, 4, ORV3D_DATATYPE_UINT8, planes);
    EXPECT_EQ(Paint(Showing(four, 1), 4, 4).at(1, 1), wxColour(50, 100, 150));
    const orv3d::Frame two = MakeFrame<uint8_t>(2, 2, 2, ORV3D_DATATYPE_UINT8, planes);
    EXPECT_EQ(Paint(Showing(two, 1), 4, 4).at(1, 1), wxColour(50, 50, 50));
}

// A profile value is a row: magnified by 4 it draws two lines 4 pixels long at 4 v + 2 and one
// below; 0 marks a column without a value, and values that are not finite are not drawn.
TEST(FrameViewPaint, ProfilesAtMagnificationFour) {
    const orv3d::Frame frame = Grey(4, 8, [](int, int) { return 0; });
    const std::vector<std::vector<float>> profiles = {{2.0f, 0.0f,
                                                       std::numeric_limits<float>::quiet_NaN(),
                                                       std::numeric_limits<float>::infinity()}};
    const std::vector<wxPen> pens = {vz3dsuite::ProfilePen(*wxRED)};
    FrameViewContent c = Showing(frame, 4);
    c.profiles = &profiles;
    c.pens = &pens;
    const Painted p = Paint(c, 16, 32);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(p.at(x, 10), *wxRED) << x;
        EXPECT_EQ(p.at(x, 11), *wxRED) << x;
    }
    EXPECT_EQ(p.at(0, 9), *wxBLACK);
    EXPECT_EQ(p.at(0, 12), *wxBLACK);
    for (int x = 4; x < 16; ++x)
        for (int y = 0; y < 32; ++y)
            ASSERT_EQ(p.at(x, y), *wxBLACK) << x << "," << y;
    // Reduced by 2: a point at (column / 2, value / 2).
    const std::vector<std::vector<float>> far = {{0.0f, 0.0f, 9.0f, 0.0f}};
    c.profiles = &far;
    c.zoom = -2;
    const Painted reduced = Paint(c, 8, 8);
    EXPECT_EQ(reduced.at(1, 4), *wxRED);
    EXPECT_EQ(reduced.at(0, 4), *wxBLACK);
}

// Labels need room for their width probe plus 3 pixels; the text is black on cells of grey 86
// and brighter, white up to 85.
class PixelLabels : public testing::Test {
protected:
    static int CellNeeded(const char* probe, int lines) {
        wxBitmap bitmap(1, 1, 24);
        wxMemoryDC dc(bitmap);
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(probe, &tw, &th);
        return std::max(tw + 4, lines * th + 4);
    }
    // Whether cell (c, r) shows text of the colour: text is drawn smoothed, so white text has
    // some pixels near white and black text some near black, which the grey cells of these
    // tests (0, 85, 86) never have.
    static bool CellHas(const Painted& p, int n, int c, int r, const wxColour& colour) {
        const bool white = colour == *wxWHITE;
        for (int y = r * n + 1; y < (r + 1) * n; ++y)
            for (int x = c * n + 1; x < (c + 1) * n; ++x)
                if (white ? p.grey(x, y) > 200 : p.grey(x, y) < 40)
                    return true;
        return false;
    }
};

TEST_F(PixelLabels, FitPerProbeText) {
    const orv3d::Frame bytes = Grey(2, 1, [](int, int) { return 0; });
    const orv3d::Frame words = MakeFrame<uint16_t>(2, 1, 1, ORV3D_DATATYPE_UINT16,
                                                   [](int, int, int) { return uint16_t{0}; });
    const orv3d::Frame floats =
        MakeFrame<float>(2, 1, 1, ORV3D_DATATYPE_FLOAT32, [](int, int, int) { return 0.0f; });
    const struct {
        const orv3d::Frame* label;
        const char* probe;
    } cases[] = {{&bytes, "255"}, {&words, "XXXXX"}, {&floats, "-5,623e-05"}};
    for (const auto& c : cases) {
        const int n = CellNeeded(c.probe, 1);
        FrameViewContent content = Showing(bytes, n - 1);
        content.value_frame = c.label;
        EXPECT_FALSE(CellHas(Paint(content, 2 * n, n), n - 1, 0, 0, *wxWHITE)) << c.probe;
        content.zoom = n;
        EXPECT_TRUE(CellHas(Paint(content, 2 * n, n), n, 0, 0, *wxWHITE)) << c.probe;
    }
    EXPECT_LT(CellNeeded("255", 1), CellNeeded("XXXXX", 1));
    EXPECT_LT(CellNeeded("XXXXX", 1), CellNeeded("-5,623e-05", 1));
}

TEST_F(PixelLabels, TextColourFollowsTheCellsBrightness) {
    const orv3d::Frame frame = Grey(3, 1, [](int x, int) { return x == 0 ? 85 : x == 1 ? 86 : 0; });
    const int n = CellNeeded("255", 1) + 8;
    const Painted p = Paint(Showing(frame, n), 3 * n, n);
    EXPECT_TRUE(CellHas(p, n, 0, 0, *wxWHITE)); // grey 85: white text
    EXPECT_FALSE(CellHas(p, n, 0, 0, *wxBLACK));
    EXPECT_TRUE(CellHas(p, n, 1, 0, *wxBLACK)); // grey 86: black text
    EXPECT_TRUE(CellHas(p, n, 2, 0, *wxWHITE)); // black pixel: white text
    EXPECT_FALSE(CellHas(p, n, 1, 0, *wxWHITE));
}

// Three planes print three lines per cell, planes 0, 1, 2 from the top; cells outside the label
// frame get no label.
TEST_F(PixelLabels, ThreeLinesForThreePlanesAndNothingOutsideTheLabelFrame) {
    const orv3d::Frame display = Grey(2, 1, [](int, int) { return 0; });
    const orv3d::Frame label =
        MakeFrame<uint8_t>(1, 1, 3, ORV3D_DATATYPE_UINT8, [](int, int, int) { return uint8_t{8}; });
    const int n = CellNeeded("255", 3) + 4;
    FrameViewContent c = Showing(display, n);
    c.value_frame = &label;
    const Painted p = Paint(c, 2 * n, n);
    // White text rows in three bands of the first cell.
    std::vector<int> rows;
    for (int y = 1; y < n; ++y)
        for (int x = 1; x < n; ++x)
            if (p.grey(x, y) > 200) {
                rows.push_back(y);
                break;
            }
    ASSERT_FALSE(rows.empty());
    int bands = 1;
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i] > rows[i - 1] + 1)
            ++bands;
    EXPECT_EQ(bands, 3);
    EXPECT_FALSE(CellHas(p, n, 1, 0, *wxWHITE)); // column 1 lies outside the 1 x 1 label frame
}

} // namespace
