// The frame view: frames and profiles set, zoom about a point, the virtual size, dragging and
// scrolling, and the visible columns told to the owner.
#include "vz3dsuite/frame_view.h"

#include <wx/dcbuffer.h>

#include "vz3dsuite/frame_view_paint.h"

namespace vz3dsuite {

namespace fv = frameview;

// Keeps a frame, its optional value frame and profile curves, and turns mouse input into a new
// zoom or view start, which Paint hands to PaintFrameView. The zoom code is the central shared
// state: the methods that change it pass the old code to ZoomAround, which resizes the virtual
// area, scrolls and repaints. Pointer positions and visible columns go out as queued events, so
// their handlers run after the posting call has returned.
wxDEFINE_EVENT(wxEVT_FRAMEVIEW_MOUSE, wxFrameViewMouseEvent);
wxDEFINE_EVENT(wxEVT_FRAMEVIEW_VISIBLE_COLUMNS, wxCommandEvent);

wxFrameViewMouseEvent::wxFrameViewMouseEvent(const wxMouseEvent& mouse, wxEventType type, int id)
    : wxCommandEvent(type, id), mouseEvent(mouse) {}

// AddPendingEvent queues a clone, so the image position and the original mouse event have to be
// copied here or the handler would lose them.
wxFrameViewMouseEvent::wxFrameViewMouseEvent(const wxFrameViewMouseEvent& other)
    : wxCommandEvent(other), x(other.x), y(other.y), mouseEvent(other.mouseEvent) {}

wxEvent* wxFrameViewMouseEvent::Clone() const {
    return new wxFrameViewMouseEvent(*this);
}

// clang-format off
wxBEGIN_EVENT_TABLE(wxFrameView2, wxScrolledWindow)
    EVT_ERASE_BACKGROUND(wxFrameView2::OnEraseBackground)
    EVT_MOUSE_EVENTS(wxFrameView2::OnMouse)
    EVT_PAINT(wxFrameView2::OnPaint)
    EVT_SCROLLWIN(wxFrameView2::OnScrollWin)
wxEND_EVENT_TABLE()
    // clang-format on

    wxFrameView2::wxFrameView2(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style, const wxString& name)
    : wxScrolledWindow(parent, id, pos, size, style, name), frame(1, 1, 1, ORV3D_DATATYPE_UINT8) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // One pixel per scroll unit: GetViewStart and Scroll then work in the pixels that the zoom
    // arithmetic and the painter expect.
    SetScrollRate(1, 1);
}

wxFrameView2::~wxFrameView2() = default;

// Drops the value frame and profiles of the previous frame, so set those again after this call.
// Without refresh the size and the column event are still updated, but no repaint is requested.
void wxFrameView2::SetFrame(const orv3d::Frame& newFrame, bool refresh) {
    frame = newFrame;
    valueFrame.reset();
    profiles.clear();
    pens.clear();
    hasFrame = true;
    UpdateVirtualSize();
    PostVisibleColumns();
    if (refresh)
        Refresh(true);
}

void wxFrameView2::SetValueFrame(const orv3d::Frame& newFrame, bool refresh) {
    valueFrame = std::make_unique<orv3d::Frame>(newFrame);
    if (refresh)
        Refresh(true);
}

void wxFrameView2::SetProfile(const std::vector<float>& values, int slot, const wxColour& colour) {
    SetProfile(values.data(), values.data() + values.size(), slot, colour);
}

void wxFrameView2::SetProfile(const float* begin, const float* end, int slot,
                              const wxColour& colour) {
    if (slot < 0)
        return;
    // Both vectors grow together to keep a pen beside each profile. Slot 3 in an empty view makes
    // four entries, and 0 to 2 stay empty curves that draw nothing.
    if (static_cast<size_t>(slot) >= profiles.size()) {
        profiles.resize(static_cast<size_t>(slot) + 1);
        pens.resize(static_cast<size_t>(slot) + 1);
    }
    profiles[static_cast<size_t>(slot)].assign(begin, end);
    pens[static_cast<size_t>(slot)] = ProfilePen(colour);
    Refresh(true);
}

void wxFrameView2::ZoomIn() {
    const int old = zoom;
    zoom = fv::ZoomIn(zoom);
    const wxSize client = GetClientSize();
    ZoomAround(old, client.x / 2, client.y / 2);
}

void wxFrameView2::ZoomOut() {
    const int old = zoom;
    zoom = fv::ZoomOut(zoom);
    const wxSize client = GetClientSize();
    ZoomAround(old, client.x / 2, client.y / 2);
}

// The view start is read before the virtual size changes, as shrinking it can move the scroll
// position; the new size is set before Scroll, which is limited by it.
void wxFrameView2::ZoomAround(int oldZoom, int x, int y) {
    int vx = 0, vy = 0;
    GetViewStart(&vx, &vy);
    UpdateVirtualSize();
    const fv::Point start = fv::ScrollAfterZoom(oldZoom, zoom, x, y, vx, vy);
    Scroll(start.x, start.y);
    PostVisibleColumns();
    Refresh(true);
}

void wxFrameView2::UpdateVirtualSize() {
    const fv::Size64 size = fv::DisplayedSize(zoom, frame.get_width(), frame.get_height());
    SetVirtualSize(fv::ToInt(size.width), fv::ToInt(size.height));
}

void wxFrameView2::PostVisibleColumns() {
    int vx = 0, vy = 0;
    GetViewStart(&vx, &vy);
    visibleColumns = fv::VisibleColumns(zoom, frame.get_width(), GetSize().x, vx);
    wxCommandEvent event(wxEVT_FRAMEVIEW_VISIBLE_COLUMNS, 0);
    event.SetEventObject(this);
    // The event carries a pointer to the member, not a copy: a handler sees the latest columns,
    // and the pointer is valid only while the view exists.
    event.SetClientData(&visibleColumns);
    AddPendingEvent(event);
}

void wxFrameView2::ScrollBy(int dx, int dy) {
    int vx = 0, vy = 0;
    GetViewStart(&vx, &vy);
    Scroll(vx + dx, vy + dy);
}

void wxFrameView2::OnEraseBackground(wxEraseEvent&) {}

void wxFrameView2::OnScrollWin(wxScrollWinEvent& event) {
    PostVisibleColumns();
    event.Skip();
}

void wxFrameView2::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so that drawing at (vx, vy) lands in the window's
    // top left corner.
    PrepareDC(dc);
    Paint(dc, dc.GetSize());
}

void wxFrameView2::Paint(wxDC& dc, const wxSize& size) {
    int vx = 0, vy = 0;
    GetViewStart(&vx, &vy);
    FrameViewContent content;
    content.has_frame = hasFrame;
    content.frame = &frame;
    content.value_frame = valueFrame.get();
    content.zoom = zoom;
    content.profiles = &profiles;
    content.pens = &pens;
    PaintFrameView(dc, content, vx, vy, size.x, size.y);
    DrawOverlay(dc);
}

void wxFrameView2::DrawOverlay(wxDC&) {}

void wxFrameView2::OnMouse(wxMouseEvent& event) {
    const bool dragging = event.LeftIsDown() || event.MiddleIsDown();
    if (event.LeftDown() || event.MiddleDown()) {
        SetFocus();
        SetCursor(wxCursor(wxCURSOR_HAND));
    } else if (event.LeftUp() || event.MiddleUp()) {
        SetCursor(wxNullCursor);
    } else if (event.Dragging() && dragging) {
        // Last minus current moves the image with the pointer: going from x 120 to 100 gives 20,
        // and the view scrolls 20 pixels right.
        ScrollBy(lastMouseX - event.GetX(), lastMouseY - event.GetY());
        PostVisibleColumns();
    } else if (event.GetWheelRotation() != 0) {
        const int old = zoom;
        zoom = event.GetWheelRotation() < 0 ? fv::ZoomIn(zoom) : fv::ZoomOut(zoom);
        ZoomAround(old, event.GetX(), event.GetY());
    } else {
        event.Skip();
    }
    if (hasFrame) {
        // The view start is read afresh, since a drag or zoom above may have just moved it.
        int vx = 0, vy = 0;
        GetViewStart(&vx, &vy);
        float fx = 0, fy = 0;
        if (fv::ImagePosition(zoom, frame.get_width(), frame.get_height(), event.GetX(),
                              event.GetY(), vx, vy, &fx, &fy)) {
            wxFrameViewMouseEvent posted(event, wxEVT_FRAMEVIEW_MOUSE, GetId());
            posted.SetEventObject(this);
            posted.x = fx;
            posted.y = fy;
            AddPendingEvent(posted);
        }
    }
    // Stored on button presses too, so the first drag step is measured from where the button went
    // down.
    lastMouseX = event.GetX();
    lastMouseY = event.GetY();
}

} // namespace vz3dsuite
