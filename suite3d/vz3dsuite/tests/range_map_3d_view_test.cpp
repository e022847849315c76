// The 3D view drawn by the display's GL (Mesa under Xvfb), checked by its pixels: a ramp in
// gradient colours from blue to red, all green in one-colour mode, black without vertices.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "orv3d/client/range_map.h"
#include "vz3dsuite/range_map_3d_view.h"

namespace {

using vz3dsuite::wxRangeMap3DView;

// Rows x points, the value rising along the points from 1.
orv3d::RangeMap Ramp(int rows, int points) {
    // The map takes the points per row first, the reverse of this function's order. Values start
    // at 1 because a 0 would count as a missing point and leave a hole.
    orv3d::RangeMap map(points, rows);
    for (int r = 0; r < rows; ++r) {
        auto p = map.get_new_profile();
        for (int i = 0; i < points; ++i)
            p.values()[i] = static_cast<float>(1 + i);
    }
    return map;
}

// Green and other split the lit pixels between them, while red and blue are counted separately on
// top. So other == 0 means that every lit pixel is pure green.
struct Census {
    int red = 0, blue = 0, green = 0, lit = 0, other = 0;
};

Census Count(const wxImage& picture) {
    Census c;
    const unsigned char* p = picture.GetData();
    const int n = picture.GetWidth() * picture.GetHeight();
    for (int i = 0; i < n; ++i, p += 3) {
        const int r = p[0], g = p[1], b = p[2];
        if (r == 0 && g == 0 && b == 0)
            continue;
        ++c.lit;
        if (r > 200 && g < 100 && b < 100)
            ++c.red;
        else if (b > 200 && r < 60)
            ++c.blue;
        // This test stands apart from the chain above: a pixel of (220, 10, 5) raises lit, red and
        // other, and a dim (0, 40, 0) still counts as green.
        if (r == 0 && b == 0 && g > 0)
            ++c.green;
        else
            ++c.other;
    }
    return c;
}

class View3DTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "3D", wxDefaultPosition, wxSize(320, 240));
        view = new wxRangeMap3DView(frame, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        for (int i = 0; i < 50; ++i)
            wxTheApp->ProcessIdle();
    }
    void TearDown() override {
        // Destroying a frame only schedules its deletion, which idle processing then carries out.
        // The view is a child window and goes with it.
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxFrame* frame = nullptr;
    wxRangeMap3DView* view = nullptr;
};

TEST_F(View3DTest, RampInGradientAndOneColour) {
    view->SetRangeMap(Ramp(30, 40), true);
    view->SetRenderMode(2);
    // Lighting is off so that shading cannot darken the gradient below the thresholds for red and
    // blue.
    view->SetLighting(0);
    const wxImage gradient = view->RenderPicture();
    ASSERT_TRUE(gradient.IsOk()) << "no GL picture";
    EXPECT_EQ(gradient.GetSize(), view->GetClientSize());
    const Census c = Count(gradient);
    // At least a twentieth of the picture must be lit, which scattered points or lines would
    // hardly reach.
    EXPECT_GT(c.lit, gradient.GetWidth() * gradient.GetHeight() / 20) << "the surface fills";
    EXPECT_GT(c.red, 0) << "the highest values";
    EXPECT_GT(c.blue, 0) << "the lowest values";

    view->SetColored(0);
    const Census green = Count(view->RenderPicture());
    EXPECT_GT(green.lit, 0);
    EXPECT_EQ(green.other, 0) << "one colour: green only";

    // Points with lighting off draw the same colours, dot by dot.
    view->SetColored(1);
    view->SetRenderMode(0);
    const Census points = Count(view->RenderPicture());
    EXPECT_GT(points.lit, 0);
    EXPECT_LT(points.lit, c.lit);
}

TEST_F(View3DTest, NothingToDrawStaysBlack) {
    // The first map has rows of a single point and so no strip, the second has room for rows but
    // none added. Both must still give a valid picture.
    for (const orv3d::RangeMap& map : {Ramp(5, 1), orv3d::RangeMap(4, 2)}) {
        view->SetRangeMap(map, true);
        const wxImage picture = view->RenderPicture();
        ASSERT_TRUE(picture.IsOk());
        EXPECT_EQ(Count(picture).lit, 0);
    }
}

TEST_F(View3DTest, AxesDrawnFromTheMapOrigin) {
    view->SetRangeMap(Ramp(2, 3), true);
    const Census bare = Count(view->RenderPicture());
    view->SetShowAxes(true);
    const Census axes = Count(view->RenderPicture());
    // Besides the points: the red, green and blue axis lines.
    EXPECT_GT(axes.lit, bare.lit + 20);
    // The highest point may already be red, so the count is compared with the picture without
    // axes, not with 0.
    EXPECT_GT(axes.red, bare.red);
}

} // namespace
