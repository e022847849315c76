#pragma once
// The 3D map window: the 3D view of a range map with its View menu (colours, points / wire frame
// / solid, lighting, axes, reset), "Save as image..." (the picture goes to the parent by value)
// and "&Change 3D factors..." (the factors dialog; OK sends the factors to the main frame).
// Only the first map turns the view back to its start; closing (or Escape) stores the geometry
// under "RangeMap3D" ("RangeMap3DPeak1" for the peak-1 window, 6020) and destroys the window.
//
// GUI thread only.
#include <wx/frame.h>

#include "vz3dsuite/map_window_sinks.h"

namespace vz3dsuite {

class wxRangeMap3DView;

class RangeMap3DFrame : public wxFrame, public RangeMapSink, public FactorsSink {
public:
    RangeMap3DFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    static const char* GeometryNameFor(wxWindowID id);
    const char* GeometryName() const { return GeometryNameFor(GetId()); }

    void SetRangeMap(const orv3d::RangeMap& map) override;
    void SetFactors(float u, float v, float g) override;

    wxRangeMap3DView* GetView() const { return view; }

private:
    void CreateMenus();

    void OnClose(wxCloseEvent& event);
    void OnSaveImage(wxCommandEvent& event);
    void OnChangeFactors(wxCommandEvent& event);
    void OnResetOrientation(wxCommandEvent& event);
    void OnColorMode(wxCommandEvent& event);
    void OnRenderMode(wxCommandEvent& event);
    void OnLighting(wxCommandEvent& event);
    void OnShowAxes(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    bool firstMap = true;
    wxRangeMap3DView* view = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
