// The profile view's painting, and the map-with-profile view: row slider, marked row, zoom, and
// the plot stretched to the map's visible width.
#include "vz3dsuite/profile_view.h"

#include <wx/dcbuffer.h>
#include <wx/sizer.h>
#include <wx/slider.h>

#include "vz3dsuite/frame_view.h"
#include "vz3dsuite/profile_plot.h"
#include "vz3dsuite/range_map_2d_view.h"

namespace vz3dsuite {

namespace {
constexpr int kSlider = 6000;
}

wxBEGIN_EVENT_TABLE(wxProfileView, wxPanel) EVT_PAINT(wxProfileView::OnPaint) wxEND_EVENT_TABLE()

    wxProfileView::wxProfileView(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE, name) {
    // `wxAutoBufferedPaintDC` requires this background style; `Paint` therefore has to clear the
    // whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
}

void wxProfileView::SetProfile(const orv3d::Profile& profile, bool refresh) {
    // The values are copied, so painting later does not depend on the caller's profile still
    // existing.
    values.assign(profile.values(), profile.values() + profile.length());
    hasProfile = true;
    if (refresh)
        Refresh(true);
}

void wxProfileView::SetRange(float min, float max) {
    valueMin = min;
    valueMax = max;
    Refresh(true);
}

// From the first call on, the plot uses the given offset and width instead of the client width.
// The column numbers are not needed, since the samples are spread over the whole plot width.
void wxProfileView::SetVisibleColumns(int32_t reserved, int32_t visibleWidth, int32_t, int32_t) {
    xOffset = reserved;
    plotWidth = visibleWidth;
    plotWidthFollowsClient = false;
    Refresh(true);
}

void wxProfileView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Paint(dc, GetClientSize());
}

// The background is cleared before the check for a profile, so a view without one still paints as
// an empty area.
void wxProfileView::Paint(wxDC& dc, const wxSize& client) {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (!hasProfile)
        return;
    const PlotArea area{client.x, client.y, plotWidth, xOffset, plotWidthFollowsClient};
    dc.SetPen(*wxBLACK_PEN);
    // The marks are computed afresh at each paint, so a new size, range or profile needs no more
    // than a refresh.
    for (const PlotMark& m : PlotProfile(values.data(), static_cast<int32_t>(values.size()),
                                         valueMin, valueMax, area)) {
        if (m.line)
            dc.DrawLine(m.x0, m.y0, m.x1, m.y1);
        else
            dc.DrawPoint(m.x1, m.y1);
    }
}

// The slider reports both while the thumb is dragged and when a change is complete, so the row
// follows the drag. The visible-columns event is taken from any id because the map view is created
// with `wxID_ANY`.
wxBEGIN_EVENT_TABLE(wxRangeMapProfileView2,
                    wxPanel) EVT_COMMAND_SCROLL_CHANGED(kSlider, wxRangeMapProfileView2::OnSlider)
    EVT_COMMAND_SCROLL_THUMBTRACK(kSlider, wxRangeMapProfileView2::OnSlider)
        EVT_COMMAND(wxID_ANY, wxEVT_FRAMEVIEW_VISIBLE_COLUMNS,
                    wxRangeMapProfileView2::OnVisibleColumns) wxEND_EVENT_TABLE()

            wxRangeMapProfileView2::wxRangeMapProfileView2(wxWindow* parent, wxWindowID id,
                                                           const wxPoint& pos, const wxSize& size,
                                                           long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    // The grid fills row by row: map and slider on top, the profile below the map. Sharing column
    // 0 gives the map and the profile the same outer width; spare height is split 2 to 1 between
    // them.
    auto* sizer = new wxFlexGridSizer(2, 2, 0, 0);
    sizer->AddGrowableCol(0, 1);
    sizer->AddGrowableRow(0, 2);
    sizer->AddGrowableRow(1, 1);
    mapView = new wxRangeMap2DView2(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxCLIP_CHILDREN, "rangemapview");
    sizer->Add(mapView, 0, wxEXPAND, 0);
    slider = new wxSlider(this, kSlider, 0, 0, 1, wxDefaultPosition, wxDefaultSize,
                          wxSL_VERTICAL | wxSL_LABELS, wxDefaultValidator, "slider");
    slider->Enable(false);
    sizer->Add(slider, 0, wxEXPAND, 0);
    profileView = new wxProfileView(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxBORDER_SUNKEN, "profileview");
    sizer->Add(profileView, 0, wxEXPAND, 0);
    SetSizer(sizer);
}

// Keeps its own copy of the map, since `SelectRow` reads rows from it long after this call. The
// plot range is taken over all rows, so the vertical scale stays the same while the user moves
// from row to row.
void wxRangeMapProfileView2::SetRangeMap(const orv3d::RangeMap& m, bool resetRow) {
    map = std::make_unique<orv3d::RangeMap>(m);
    mapView->SetRangeMap(*map);
    const int32_t rows = map->count_profiles();
    const int32_t length = map->get_profiles_length();
    if (rows > 0 && map->get_profile(0).length() > 0) {
        slider->SetRange(0, rows - 1);
        // `held` keeps the profile objects alive until `ProfilePlotRange` has read through the
        // pointers in `values`.
        std::vector<orv3d::Profile> held;
        std::vector<const float*> values;
        for (int32_t r = 0; r < rows; ++r) {
            held.push_back(map->get_profile(r));
            values.push_back(held.back().values());
        }
        const PlotRange range = ProfilePlotRange(values, length);
        profileView->SetRange(range.min, range.max);
    } else {
        SelectRow(0);
        profileView->SetRange(1.0f, 2.0f);
        slider->SetRange(0, 0);
    }
    // The slider's range is set before this, as `SelectRow` writes the row back to the slider.
    // Without a reset the slider's position is kept, and `SelectRow` checks it against the new map
    // before using it.
    SelectRow(resetRow ? 0 : slider->GetValue());
    slider->Enable(true);
    Layout();
}

// Marks the row in the map, plots it below and moves the slider, so that the three agree. Before
// the first map it does nothing.
void wxRangeMapProfileView2::SelectRow(int32_t row) {
    if (!map)
        return;
    if (row >= 0 && row < map->count_profiles()) {
        // The marker has one entry per column, each holding the row number, which makes a level
        // line across the map: row 3 of a map 5 columns wide gives 3, 3, 3, 3, 3.
        const std::vector<float> marker(static_cast<size_t>(map->get_profiles_length()),
                                        static_cast<float>(row));
        mapView->SetProfile(marker, 0, *wxWHITE);
        profileView->SetProfile(map->get_profile(row), true);
        slider->SetValue(row);
    } else {
        // Two zeros stand for "no profile": `PlotProfile` skips values that are not positive, so
        // the plot comes out blank. The empty marker goes to the map view in the same way.
        float zeros[2] = {0.0f, 0.0f};
        profileView->SetProfile(orv3d::Profile(zeros, 2), true);
        mapView->SetProfile(std::vector<float>{}, 0, *wxRED);
        slider->SetValue(0);
    }
    Refresh(true);
}

void wxRangeMapProfileView2::SetGrayscale(int32_t mode) {
    mapView->SetGrayscale(mode);
}
void wxRangeMapProfileView2::ZoomIn() {
    mapView->ZoomIn();
}
void wxRangeMapProfileView2::ZoomOut() {
    mapView->ZoomOut();
}
int wxRangeMapProfileView2::GetZoom() const {
    return mapView->GetZoom();
}

void wxRangeMapProfileView2::OnSlider(wxScrollEvent& event) {
    SelectRow(event.GetPosition());
}

// Passes on the map's reserved and visible widths, so that the plot below is laid out over the
// same stretch of pixels as the map's columns.
void wxRangeMapProfileView2::OnVisibleColumns(wxCommandEvent& event) {
    const auto* c = static_cast<const FrameViewVisibleColumns*>(event.GetClientData());
    if (c != nullptr)
        profileView->SetVisibleColumns(c->reserved, c->width, c->first_column, c->last_column);
}

} // namespace vz3dsuite
