// The live view: overlays drawn, the ROI drawn by mouse with auto-scroll, pixel and geometry
// events posted to the main frame.
#include "vz3dsuite/main_frame_view.h"

#include <cmath>

#include "plane_access.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/suite_events.h"

namespace vz3dsuite {

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrameView, wxFrameView2)
    EVT_ERASE_BACKGROUND(MainFrameView::OnEraseBackground)
    EVT_MOUSE_EVENTS(MainFrameView::OnMouseEvent)
wxEND_EVENT_TABLE()
    // clang-format on

    MainFrameView::MainFrameView(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : wxFrameView2(parent, id, pos, size, style, name) {
    // Bound to the main frame's id only. The view's own updates carry kGeometryFromLiveView and go
    // to the parent, so the two directions do not mix.
    Bind(wxEVT_GEOMETRY_UPDATE, &MainFrameView::OnGeometryUpdate, this, kGeometryFromMainFrame);
}

MainFrameView::~MainFrameView() = default;

// Replaces the whole record, including roiSetup and roiPeak1, by which HandleMouse chooses between
// normal use and drawing.
void MainFrameView::OnGeometryUpdate(wxGeometryEvent& event) {
    viewGeometry = event.GetGeometry();
}

// Handling the event without Skip keeps wx from clearing the background before a paint, which
// would flicker.
void MainFrameView::OnEraseBackground(wxEraseEvent&) {}

// Peak 1 shares x and width with peak 0 and takes its rows from peak1Start and peak1Height, not
// from y and height. Without a frame the outline is computed for a frame size of 0 by 0.
void MainFrameView::SetRoi(const CameraGeometry& g, int peak) {
    const int32_t fw = HasFrame() ? frame.get_width() : 0;
    const int32_t fh = HasFrame() ? frame.get_height() : 0;
    if (peak == 0)
        roiOutline0 = liveview::RoiOutline(g.x, g.y, g.width, g.height, fw, fh);
    else if (peak == 1)
        roiOutline1 = liveview::RoiOutline(g.x, g.peak1Start, g.width, g.peak1Height, fw, fh);
    Refresh(false);
}

// Type 0 gives one peak per row and type 1 one per column; other types are ignored. Only the first
// list is replaced.
void MainFrameView::SetPeakPositions(const std::vector<float>& peaks, int cameraType) {
    std::vector<std::vector<float>>* lists = cameraType == 0   ? &peakRowLists
                                             : cameraType == 1 ? &peakColumnLists
                                                               : nullptr;
    if (lists == nullptr)
        return;
    if (lists->empty())
        lists->resize(1);
    (*lists)[0] = peaks;
    Refresh(true);
}

std::vector<liveview::Line> MainFrameView::OverlayLines(int width, int height) const {
    liveview::OverlayInputs in;
    in.zoom = zoom;
    GetViewStart(&in.vx, &in.vy);
    in.width = width;
    in.height = height;
    // Declared outside the if because in.sample keeps a raw pointer to it, so it must live until
    // the lines are computed.
    std::unique_ptr<PlaneAccess> plane;
    if (HasFrame()) {
        in.frameW = frame.get_width();
        in.frameH = frame.get_height();
        plane = std::make_unique<PlaneAccess>(frame, 0);
        in.sample = [p = plane.get()](int64_t x, int64_t y) { return p->byte(x, y); };
    }
    in.crosshairs = crosshairsOn;
    in.h1 = crosshairH1;
    in.h2 = crosshairH2;
    in.v = crosshairV;
    // Needs a frame as well, since in.sample is empty without one.
    in.threshold = thresholdOn && HasFrame();
    in.thresholdValue = thresholdValue;
    in.rowPeaks = &peakRowLists;
    in.columnPeaks = &peakColumnLists;
    in.outline0 = &roiOutline0;
    in.outline1 = &roiOutline1;
    return liveview::OverlayLines(in);
}

void MainFrameView::DrawOverlay(wxDC& dc) {
    const wxSize size = dc.GetSize();
    // Indexed by the value of line.colour, so the order must match that enumeration.
    const wxColour colours[] = {wxColour(0, 255, 255), wxColour(255, 0, 0), wxColour(0, 255, 0),
                                wxColour(0, 0, 255)};
    // No colour has this value, so the first line sets the pen; after that it changes only when
    // the colour does.
    int current = -1;
    for (const liveview::Line& line : OverlayLines(size.x, size.y)) {
        const int c = static_cast<int>(line.colour);
        if (c != current) {
            dc.SetPen(wxPen(colours[c], 1, wxPENSTYLE_SOLID));
            current = c;
        }
        // wx leaves out the end point of a line, so a line of one pixel would not appear through
        // DrawLine.
        if (line.x0 == line.x1 && line.y0 == line.y1)
            dc.DrawPoint(line.x0, line.y0);
        else
            dc.DrawLine(line.x0, line.y0, line.x1, line.y1);
    }
    ApplyPendingScroll();
}

// Each axis waits until it has a scroll range. The offset is in frame pixels: 301 at a scale of
// 0.5 moves the view by 150.
void MainFrameView::ApplyPendingScroll() {
    const double s = frameview::ZoomScale(zoom);
    int vx = 0, vy = 0;
    GetViewStart(&vx, &vy);
    if (GetScrollRange(wxHORIZONTAL) > 0 && pendingScrollXSet) {
        // Cleared before scrolling, so the repaint that follows does not scroll again.
        pendingScrollXSet = false;
        Scroll(vx + static_cast<int>(std::floor(pendingScrollX * s)), vy);
    }
    // Read again because the horizontal scroll may have moved the view.
    GetViewStart(&vx, &vy);
    if (GetScrollRange(wxVERTICAL) > 0 && pendingScrollYSet) {
        pendingScrollYSet = false;
        Scroll(vx, vy + static_cast<int>(std::floor(pendingScrollY * s)));
    }
}

void MainFrameView::OnMouseEvent(wxMouseEvent& event) {
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    HandleMouse(event, p.x, p.y);
}

void MainFrameView::HandleMouse(wxMouseEvent& event, int x, int y) {
    const wxSize client = GetClientSize();
    if (x < 0 || y < 0 || x > client.x || y > client.y) {
        // Marks that no pixel is under the mouse.
        pixelX = pixelY = -1;
        return;
    }
    int vx = 0, vy = 0;
    GetViewStart(&vx, &vy);
    const double s = frameview::ZoomScale(zoom);
    // The view start is added before the zoom is divided out: 50 in the window with a start of 150
    // and a scale of 2 is column 100.
    pixelX = static_cast<int32_t>((event.GetX() + vx) / s);
    pixelY = static_cast<int32_t>((event.GetY() + vy) / s);
    // While a ROI is drawn, the base class does not see the mouse and no pixel information is
    // posted.
    if (viewGeometry.roiSetup) {
        const int32_t a = event.GetX() + vx, b = event.GetY() + vy;
        if (viewGeometry.roiPeak1 != 0)
            DrawRoiPeak1(event, a, b);
        else
            DrawRoiPeak0(event, a, b);
        return;
    }
    PostPixelInfo();
    wxFrameView2::OnMouse(event);
}

// Moves 10 steps when the mouse is within 30 pixels of an edge: in a client 400 wide, from 370 on
// to the right and up to 30 to the left. A position of -1 leaves that axis alone, and the start is
// read anew as each scroll may change it.
void MainFrameView::AutoScroll(int x, int y) {
    const wxSize client = GetClientSize();
    int vx = 0, vy = 0;
    GetViewStart(&vx, &vy);
    if (x >= client.x - 30)
        Scroll(vx + 10, -1);
    GetViewStart(&vx, &vy);
    if (x <= 30)
        Scroll(vx - 10, -1);
    GetViewStart(&vx, &vy);
    if (y >= client.y - 30)
        Scroll(-1, vy + 10);
    GetViewStart(&vx, &vy);
    if (y <= 30)
        Scroll(-1, vy - 10);
}

// The press fixes the anchor and posts an empty window, and each drag posts a new one. Releasing
// the button changes nothing, so the last drag stands.
void MainFrameView::DrawRoiPeak0(wxMouseEvent& event, int32_t a, int32_t b) {
    const liveview::Cell cell = liveview::RoiCell(zoom, a, b, roiSensorHeight);
    if (event.LeftDown()) {
        roiAnchorX = cell.column;
        roiAnchorY = cell.row;
        viewGeometry.x = cell.column;
        viewGeometry.y = cell.row;
        viewGeometry.width = viewGeometry.height = 0;
        SetFocus();
        PostGeometry();
    } else if (event.Dragging() && event.LeftIsDown()) {
        AutoScroll(event.GetX(), event.GetY());
        // Built from the anchor each time and not from the previous rectangle, so dragging back
        // makes it smaller again.
        const liveview::Rect r = liveview::DragRect({roiAnchorX, roiAnchorY}, cell);
        viewGeometry.x = r.x;
        viewGeometry.width = r.width;
        viewGeometry.y = r.y;
        viewGeometry.height = r.height;
        PostGeometry();
    } else {
        event.Skip();
    }
}

void MainFrameView::DrawRoiPeak1(wxMouseEvent& event, int32_t a, int32_t b) {
    int32_t row = liveview::RoiCell(zoom, a, b, roiSensorHeight).row;
    // First row below the window of peak 0: y 100 and height 50 give 150.
    const int32_t end = viewGeometry.y + viewGeometry.height;
    if (event.LeftDown()) {
        row = liveview::Peak1PressRow(row, end);
        roiAnchorY = row;
        viewGeometry.peak1Start = row;
        viewGeometry.peak1Height = 0;
        SetFocus();
        PostGeometry();
    } else if (event.Dragging() && event.LeftIsDown()) {
        AutoScroll(event.GetX(), event.GetY());
        // With an end of 150 only rows from 152 on count; above that the last rows stay. An anchor
        // at 160 and a drag to 155 give start 155 and height 6, both ends included.
        if (end + 1 < row) {
            viewGeometry.peak1Start = std::min(roiAnchorY, row);
            viewGeometry.peak1Height = std::abs(row - roiAnchorY) + 1;
        }
        PostGeometry();
    } else {
        event.Skip();
    }
}

// The event carries no position, so pixelX and pixelY must be set first, as HandleMouse does.
void MainFrameView::PostPixelInfo() {
    if (wxWindow* parent = GetParent())
        wxQueueEvent(parent->GetEventHandler(),
                     new wxCommandEvent(wxEVT_PIXEL_INFO, kGeometryFromLiveView));
}

// Sends the rectangle unclipped. It is queued, so the main frame handles it after the mouse
// handler has returned.
void MainFrameView::PostGeometry() {
    if (wxWindow* parent = GetParent())
        wxQueueEvent(
            parent->GetEventHandler(),
            new wxGeometryEvent(wxEVT_GEOMETRY_UPDATE, kGeometryFromLiveView, viewGeometry));
}

} // namespace vz3dsuite
