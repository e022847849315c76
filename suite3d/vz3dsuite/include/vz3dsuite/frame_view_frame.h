#pragma once
// The frame view with an image file menu (Open, Save) and the window around it that the main
// frame keeps for each peak's line-scan image: File menu, zoom tools and the zoom text in its
// status line. Closing the window only hides it.
//
// GUI thread only.
#include <wx/frame.h>
#include <wx/timer.h>

#include "vz3dsuite/frame_view.h"
#include "vz3dsuite/map_window_sinks.h"

class wxMenu;
class wxToolBar;

namespace vz3dsuite {

extern const char* const kFrameViewImageFilter; // all images
extern const char* const kFrameViewTiffFilter;  // frames deeper than 8 bits
// The save filter of a display frame: every image format for 8 bits, TIFF for deeper planes.
const char* FrameViewSaveFilter(const orv3d::Frame& frame);
// The zoom text of the map and frame windows' status lines ("Zoom 2/1 ", "Zoom 1/4 ").
wxString ZoomText(int zoom);
// The strip image of the main frame's tool with that id (a blank one for others).
wxBitmap MainToolImage(int id);

class wxFrameViewWithMenu : public wxFrameView2 {
public:
    wxFrameViewWithMenu(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = wxHSCROLL | wxVSCROLL);

    // Appends Open (5000) and Save (5003, disabled) to `menu` (a new one when null).
    wxMenu* CreateMenu(wxMenu* menu);
    // The menu commands 5000 and 5003 arriving at `window` run this view's Open and Save.
    void ConnectMenu(wxWindow* window);
    void SetFrame(const orv3d::Frame& frame, bool refresh);

    void OnOpen(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);

private:
    void EnableSave();

    wxMenu* menu = nullptr;
};

class FrameViewFrame : public wxFrame, public FrameSink {
public:
    FrameViewFrame(wxWindow* parent, wxWindowID id, const wxString& title);
    ~FrameViewFrame() override;

    void SetFrame(const orv3d::Frame& frame, bool refresh) override;
    wxFrameViewWithMenu* GetView() const { return view; }
    // Status field 0 := the view's zoom text (the timer's work).
    void ShowZoomText();

private:
    void OnCloseCommand(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxFrameViewWithMenu* view = nullptr;
    wxToolBar* toolBar = nullptr;
    wxTimer timer;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
