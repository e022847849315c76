#pragma once
// The profile views: wxProfileView plots one row of a map; wxRangeMapProfileView2 puts the 2D
// map view on top, a slider choosing the row beside it (the row marked by a white line in the
// map) and the plot of that row below, stretched to the width the map's image takes on screen.
//
// GUI thread only.
#include <memory>
#include <vector>

#include <wx/panel.h>

#include "orv3d/client/range_map.h"

class wxDC;
class wxSlider;
class wxScrollEvent;

namespace vz3dsuite {

class wxRangeMap2DView2;

class wxProfileView : public wxPanel {
public:
    wxProfileView(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxBORDER_SUNKEN,
                  const wxString& name = "profileview");

    // Plots a copy of the row's values.
    void SetProfile(const orv3d::Profile& profile, bool refresh);
    void SetRange(float min, float max);
    void SetVisibleColumns(int32_t reserved, int32_t visibleWidth, int32_t firstColumn,
                           int32_t lastColumn);

    // The plot over a client area of `client` (the paint handler's drawing, on any DC).
    void Paint(wxDC& dc, const wxSize& client);

    bool HasProfile() const { return hasProfile; }
    const std::vector<float>& GetValues() const { return values; }
    float GetValueMin() const { return valueMin; }
    float GetValueMax() const { return valueMax; }

private:
    void OnPaint(wxPaintEvent& event);

    // A copy, so that a row of a map that goes on filling is plotted as it was handed over.
    std::vector<float> values;
    bool hasProfile = false;
    float valueMax = 0.0f, valueMin = 0.0f;
    int32_t plotWidth = 0;
    int32_t xOffset = 0;
    bool plotWidthFollowsClient = true;

    wxDECLARE_EVENT_TABLE();
};

class wxRangeMapProfileView2 : public wxPanel {
public:
    wxRangeMapProfileView2(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                           const wxString& name = "rangemapprofileview");

    void SetRangeMap(const orv3d::RangeMap& map, bool resetRow);
    void SelectRow(int32_t row);
    void SetGrayscale(int32_t mode);
    void ZoomIn();
    void ZoomOut();
    int GetZoom() const;

    wxRangeMap2DView2* GetMapView() const { return mapView; }
    wxProfileView* GetProfileView() const { return profileView; }
    wxSlider* GetSlider() const { return slider; }

private:
    void OnSlider(wxScrollEvent& event);
    void OnVisibleColumns(wxCommandEvent& event);

    std::unique_ptr<orv3d::RangeMap> map;
    wxProfileView* profileView = nullptr;
    wxRangeMap2DView2* mapView = nullptr;
    wxSlider* slider = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
