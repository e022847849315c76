// The frame view as a window: what it posts to its parents, zooming with the wheel about the
// mouse, dragging, and its state across SetFrame.
#include <gtest/gtest.h>

#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

#include "vz3dsuite/frame_view.h"

namespace {

using vz3dsuite::FrameViewVisibleColumns;
using vz3dsuite::wxFrameView2;
using vz3dsuite::wxFrameViewMouseEvent;

// Drives a real view inside a shown top-level frame with hand-built mouse events and records what
// the view sends up to that frame. Tests call the view's handlers directly, then Deliver, and only
// then read the mice and columns vectors, since posted events wait in the queue until Deliver runs
// them.
class FrameViewTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "view", wxDefaultPosition, wxSize(400, 300));
        view = new wxFrameView2(frame, 6003, wxPoint(0, 0), wxSize(400, 300));
        frame->Bind(vz3dsuite::wxEVT_FRAMEVIEW_MOUSE, [this](wxFrameViewMouseEvent& e) {
            mice.push_back({e.x, e.y, e.GetId()});
        });
        frame->Bind(vz3dsuite::wxEVT_FRAMEVIEW_VISIBLE_COLUMNS, [this](wxCommandEvent& e) {
            // Copies the struct out while the handler runs, so the tests never hold the event's
            // own pointer.
            columns.push_back(*static_cast<FrameViewVisibleColumns*>(e.GetClientData()));
        });
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        // Destroy on a top-level window only queues it for deletion; the idle pass deletes it
        // here, while the fixture captured by the handlers still exists.
        wxTheApp->ProcessIdle();
    }
    void Deliver() { wxTheApp->ProcessPendingEvents(); }
    // Coordinates are relative to the view's window, before any scrolling is added.
    wxMouseEvent Mouse(wxEventType type, int x, int y) {
        wxMouseEvent e(type);
        e.SetEventObject(view);
        e.m_x = x;
        e.m_y = y;
        return e;
    }

    struct Posted {
        float x, y;
        int id;
    };
    wxFrame* frame = nullptr;
    // Child of frame, so it is deleted along with it and needs no cleanup of its own.
    wxFrameView2* view = nullptr;
    std::vector<Posted> mice;
    std::vector<FrameViewVisibleColumns> columns;
};

TEST_F(FrameViewTest, WithoutAFrameNothingIsPosted) {
    EXPECT_FALSE(view->HasFrame());
    EXPECT_EQ(view->GetZoom(), 1);
    wxMouseEvent move = Mouse(wxEVT_MOTION, 10, 10);
    view->OnMouse(move);
    Deliver();
    EXPECT_TRUE(mice.empty());
}

TEST_F(FrameViewTest, SetFramePostsTheWholeFrameAsVisibleAndMicePostImagePositions) {
    view->SetFrame(orv3d::Frame(120, 80, 1, ORV3D_DATATYPE_UINT8), false);
    Deliver();
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.back().reserved, 0);
    EXPECT_EQ(columns.back().width, 120);
    EXPECT_EQ(columns.back().first_column, 0);
    // The last column is inclusive: 120 columns end at 119.
    EXPECT_EQ(columns.back().last_column, 119);

    wxMouseEvent move = Mouse(wxEVT_MOTION, 30, 40);
    view->OnMouse(move);
    wxMouseEvent outside = Mouse(wxEVT_MOTION, 300, 40); // beyond the frame's last column + 1
    view->OnMouse(outside);
    Deliver();
    // Two moves went in, but x = 300 lies past the 120 columns, so only the first was posted.
    ASSERT_EQ(mice.size(), 1u);
    EXPECT_EQ(mice[0].x, 30.0f);
    EXPECT_EQ(mice[0].y, 40.0f);
    EXPECT_EQ(mice[0].id, 6003);
}

TEST_F(FrameViewTest, WheelZoomsAboutTheMouse) {
    view->SetFrame(orv3d::Frame(1000, 1000, 1, ORV3D_DATATYPE_UINT8), false);
    wxMouseEvent wheel = Mouse(wxEVT_MOUSEWHEEL, 100, 60);
    wheel.m_wheelRotation = -120; // towards the user: zoom in
    view->OnMouse(wheel);
    EXPECT_EQ(view->GetZoom(), 2);
    EXPECT_EQ(view->GetVirtualSize(), wxSize(2000, 2000));
    int vx = 0, vy = 0;
    view->GetViewStart(&vx, &vy);
    EXPECT_EQ(vx, 100); // image point (100, 60) stays under the mouse: (100 + 0) * 2 - 100
    EXPECT_EQ(vy, 60);
    wheel.m_wheelRotation = 120;
    // Two steps out from 2 pass through 1 and end at -2, because no zoom of 0 or -1 lies between.
    view->OnMouse(wheel);
    view->OnMouse(wheel);
    EXPECT_EQ(view->GetZoom(), -2);
    view->ZoomIn();
    EXPECT_EQ(view->GetZoom(), 1);
    view->ZoomOut();
    EXPECT_EQ(view->GetZoom(), -2);
}

TEST_F(FrameViewTest, DraggingScrollsTheOtherWay) {
    view->SetFrame(orv3d::Frame(2000, 2000, 1, ORV3D_DATATYPE_UINT8), false);
    wxMouseEvent down = Mouse(wxEVT_LEFT_DOWN, 200, 200);
    down.SetLeftDown(true);
    view->OnMouse(down);
    wxMouseEvent drag = Mouse(wxEVT_MOTION, 150, 170);
    // The motion event must carry the button state itself, as nothing is really pressed.
    drag.SetLeftDown(true);
    view->OnMouse(drag);
    int vx = 0, vy = 0;
    view->GetViewStart(&vx, &vy);
    // The mouse went from (200, 200) to (150, 170), so the view start moves from (0, 0) by (+50,
    // +30).
    EXPECT_EQ(vx, 50);
    EXPECT_EQ(vy, 30);
}

TEST_F(FrameViewTest, SetFrameDropsTheValueFrameAndProfilesAndKeepsTheZoom) {
    view->SetFrame(orv3d::Frame(10, 10, 1, ORV3D_DATATYPE_UINT8), false);
    view->ZoomIn();
    const orv3d::Frame values(10, 10, 1, ORV3D_DATATYPE_FLOAT32);
    view->SetValueFrame(values, false);
    view->SetProfile(std::vector<float>(10, 2.0f), 2, *wxGREEN);
    const orv3d::Frame next(600, 500, 1, ORV3D_DATATYPE_UINT8);
    view->SetFrame(next, false);
    EXPECT_EQ(view->GetZoom(), 2);
    // Equal handles show that the view shares the caller's frame instead of copying its pixels.
    EXPECT_EQ(view->GetFrame().handle(), next.handle());
    EXPECT_EQ(orv3d_frame_refcount(values.handle(), nullptr), 1); // the view let it go
    // The new frame's size at the kept zoom of 2: 600 x 2 by 500 x 2.
    EXPECT_EQ(view->GetVirtualSize(), wxSize(1200, 1000));
}

} // namespace
