#pragma once
// The histogram window: a small frame floating above the main frame, its one child the
// histogram view, with a "&Scale" menu (linear, logarithmic). Closing (or Escape) stores its
// geometry under "Histogram" and destroys it.
//
// GUI thread only.
#include <cstdint>

#include <wx/frame.h>
#include <wx/panel.h>

#include "vz3dsuite/histogram.h"

class wxDC;

namespace vz3dsuite {

// Draws the bars of `bins` on `dc` over a client area of `size`.
void PaintHistogram(wxDC& dc, const HistogramBins& bins, int32_t scale, const wxSize& size);

class wxHistogramView : public wxPanel {
public:
    wxHistogramView(wxWindow* parent, wxWindowID id, int32_t scale,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxBORDER_SUNKEN, const wxString& name = "histogramview");

    void SetData(const int32_t counts[256], bool refresh);
    void SetScale(int32_t scale, bool refresh);
    const HistogramBins& GetData() const { return bins; }
    int32_t GetScale() const { return scale; }

private:
    void OnPaint(wxPaintEvent& event);

    HistogramBins bins{};
    int32_t scale = 0;

    wxDECLARE_EVENT_TABLE();
};

class HistogramFrame : public wxFrame {
public:
    HistogramFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    void SetHistogram(const int32_t counts[256]);
    wxHistogramView* GetView() const { return view; }

private:
    void CreateMenuBar();
    void OnClose(wxCloseEvent& event);
    void OnLinear(wxCommandEvent& event);
    void OnLogarithmic(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    wxHistogramView* view = nullptr;
    wxString baseTitle;

    wxDECLARE_EVENT_TABLE();
};

// The size rule of the map and histogram windows: a size event of a window that is not active
// while its parent is minimized brings the parent back (and keeps the window maximized when it
// was). The event goes on in every case.
void KeepParentShownOnSize(wxTopLevelWindow& window, wxSizeEvent& event);

} // namespace vz3dsuite
