#pragma once
// wxFrameView2: the image widget of the 3D suite. A scrolled panel that shows one frame at an
// integer magnification or reduction (zoom codes of frame_view_math.h), scrolls when the mouse
// drags it, zooms with the wheel about the point under the mouse, draws row-position profiles
// over the image and, magnified enough, each pixel's value; subclasses paint an overlay of their
// own (DrawOverlay). It posts wxEVT_FRAMEVIEW_MOUSE with the image position under the mouse and
// wxEVT_FRAMEVIEW_VISIBLE_COLUMNS with the address of its visible-columns record, both queued
// to itself and passed up the parent chain.
//
// GUI thread only. The view holds one share of its display frame and of its value frame.
#include <memory>
#include <vector>

#include <wx/event.h>
#include <wx/pen.h>
#include <wx/scrolwin.h>

#include "orv3d/client/frame.h"
#include "vz3dsuite/frame_view_math.h"

namespace vz3dsuite {

// The mouse over a frame view: the image position under it and the mouse event itself.
class wxFrameViewMouseEvent : public wxCommandEvent {
public:
    wxFrameViewMouseEvent(const wxMouseEvent& mouse, wxEventType type, int id);
    wxFrameViewMouseEvent(const wxFrameViewMouseEvent& other);
    wxEvent* Clone() const override;

    float x = 0;             // image column under the mouse
    float y = 0;             // image row
    wxMouseEvent mouseEvent; // the event that caused it
};

wxDECLARE_EVENT(wxEVT_FRAMEVIEW_MOUSE, wxFrameViewMouseEvent);
// Client data: the address of the view's FrameViewVisibleColumns, read when handled.
wxDECLARE_EVENT(wxEVT_FRAMEVIEW_VISIBLE_COLUMNS, wxCommandEvent);

class wxFrameView2 : public wxScrolledWindow {
public:
    wxFrameView2(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxHSCROLL | wxVSCROLL,
                 const wxString& name = "frameView");
    ~wxFrameView2() override;

    // Shows `frame` (a share of it); drops the value frame and every profile. Zoom and scroll
    // position stay.
    void SetFrame(const orv3d::Frame& frame, bool refresh);
    // The frame whose values the labels print; SetFrame drops it, so set it afterwards.
    void SetValueFrame(const orv3d::Frame& frame, bool refresh);
    // Profile `slot`: one row position per image column (0: no value), drawn in `colour`.
    void SetProfile(const std::vector<float>& values, int slot, const wxColour& colour);
    void SetProfile(const float* begin, const float* end, int slot, const wxColour& colour);

    const orv3d::Frame& GetFrame() const { return frame; }
    bool HasFrame() const { return hasFrame; }
    int GetZoom() const { return zoom; }
    const FrameViewVisibleColumns& GetVisibleColumns() const { return visibleColumns; }

    void ZoomIn();
    void ZoomOut();

    // Dragging, wheel zoom and the posted mouse event; subclasses that handle mouse events call
    // it from their handler.
    void OnMouse(wxMouseEvent& event);

    // The paint handler; paints through PaintFrameView, then DrawOverlay.
    virtual void OnPaint(wxPaintEvent& event);
    // What a paint draws (image, labels, profiles, overlay) into a DC prepared for scrolling,
    // of `size`; also for pictures of the view without a screen.
    void Paint(wxDC& dc, const wxSize& size);
    // Called at the end of every paint with the prepared paint DC; empty here.
    virtual void DrawOverlay(wxDC& dc);

protected:
    void ZoomAround(int oldZoom, int x, int y);
    void UpdateVirtualSize();
    void PostVisibleColumns();
    void ScrollBy(int dx, int dy);

    int zoom = 1;
    bool hasFrame = false;
    orv3d::Frame frame;
    std::unique_ptr<orv3d::Frame> valueFrame;
    int lastMouseX = 0;
    int lastMouseY = 0;
    std::vector<std::vector<float>> profiles;
    std::vector<wxPen> pens;
    FrameViewVisibleColumns visibleColumns;

private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
