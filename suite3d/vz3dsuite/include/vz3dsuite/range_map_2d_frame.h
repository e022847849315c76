#pragma once
// The 2D map window of one of the main frame's six maps: the map image, or with "View Profile"
// the profile view in its place; grey or colour; zoom tools and the zoom text in its status
// line. "Save..." and "Save as image..." ask the parent (the main frame) to save the map of the
// window's kind; "Save VZMap..." (6100) goes to the parent as a menu command. Each of the six
// map windows keeps its place under a name of its own (GeometryNameFor); closing stores it
// and destroys the window, and so does Escape.
//
// GUI thread only.
#include <memory>

#include <wx/frame.h>
#include <wx/timer.h>

#include "vz3dsuite/map_window_sinks.h"

class wxBoxSizer;
class wxMenu;
class wxToolBar;

namespace orv3d {
class RangeMap;
}

namespace vz3dsuite {

class wxRangeMap2DView2;
class wxRangeMapProfileView2;

class RangeMap2DFrame : public wxFrame, public RangeMapSink {
public:
    RangeMap2DFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~RangeMap2DFrame() override;

    // The name a 2D map window of window id `id` keeps its place under: "RangeMap2D" for the
    // range map of peak 0 (6013) and for ids that are no map window's, "WidthMap2D" (6015),
    // "QualityMap2D" (6016), and the same with "Peak1" after them for 6019, 6021 and 6022.
    static const char* GeometryNameFor(wxWindowID id);
    const char* GeometryName() const { return GeometryNameFor(GetId()); }

    void SetRangeMap(const orv3d::RangeMap& map) override;
    // Hands the window's map to whichever view exists.
    void UpdateViews();

    wxRangeMap2DView2* GetMapView() const { return mapView; }
    wxRangeMapProfileView2* GetProfileView() const { return profileView; }
    // The kind the last save request carried (from the title).
    int32_t GetMapKind() const { return mapKind; }
    // Status field 0 := the zoom text of the view shown (the timer's work).
    void ShowZoomText();

private:
    void CreateMenus();
    void ShowProfile(bool on);
    void PostSaveRequest(wxEventType type);
    bool IsGrayscaleChecked() const;

    void OnClose(wxCloseEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnSaveImage(wxCommandEvent& event);
    void OnViewProfile(wxCommandEvent& event);
    void OnColorMode(wxCommandEvent& event);
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxTimer timer;
    wxRangeMapProfileView2* profileView = nullptr;
    wxRangeMap2DView2* mapView = nullptr;
    wxMenu* viewMenu = nullptr;
    wxBoxSizer* sizer = nullptr;
    wxToolBar* toolBar = nullptr;
    int32_t mapKind = 0;
    std::unique_ptr<orv3d::RangeMap> rangeMap;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
