// The histogram view's painting and the window around it with its Scale menu, geometry kept on
// close.
#include "vz3dsuite/histogram_frame.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include "vz3dsuite/close_on_escape.h"
#include "vz3dsuite/window_geometry.h"

namespace vz3dsuite {

namespace {

// Paints a histogram and hosts it in a floating frame whose menu switches between linear and
// logarithmic bars. The frame hands counts and scale to its view, which stores them and repaints
// from them on each paint event. PaintHistogram itself works on any device context and takes all
// geometry from LayoutHistogram. The frame's position is restored on construction and saved on
// close under the same name.
constexpr int kLinear = 6000;
constexpr int kLogarithmic = 6001;
const char* const kGeometryName = "Histogram";

} // namespace

void PaintHistogram(wxDC& dc, const HistogramBins& bins, int32_t scale, const wxSize& size) {
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetTextForeground(*wxBLACK);
    const wxString label = HistogramLabel(HistogramTop(bins, scale));
    // The label is measured first because its width is the left margin: bar 0 starts just right of
    // it, and its height sets the room kept below the baseline.
    const wxSize text = dc.GetTextExtent(label);
    const HistogramPicture picture = LayoutHistogram(bins, scale, text.x, text.y, size.x, size.y);
    for (size_t j = 0; j < picture.bars.size(); ++j) {
        const int x = text.x + static_cast<int>(j);
        dc.DrawLine(x, picture.baseline, x, picture.baseline - picture.bars[j]);
    }
    dc.DrawText("0", text.x, picture.baseline);
    dc.DrawText("255", text.x + 255, picture.baseline);
    dc.DrawText(label, 0, picture.labelY);
}

wxBEGIN_EVENT_TABLE(wxHistogramView,
                    wxPanel) EVT_PAINT(wxHistogramView::OnPaint) wxEND_EVENT_TABLE()

    wxHistogramView::wxHistogramView(wxWindow* parent, wxWindowID id, int32_t s, const wxPoint& pos,
                                     const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE, name), scale(s) {
    // wxAutoBufferedPaintDC needs this style; the background is then not erased separately, so
    // PaintHistogram has to clear the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
}

void wxHistogramView::SetData(const int32_t counts[256], bool refresh) {
    // The counts are copied, so the caller may reuse its array once this returns.
    std::copy(counts, counts + 256, bins.begin());
    if (refresh)
        Refresh(true);
}

void wxHistogramView::SetScale(int32_t s, bool refresh) {
    scale = s;
    if (refresh)
        Refresh(true);
}

void wxHistogramView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    PaintHistogram(dc, bins, scale, GetClientSize());
}

wxBEGIN_EVENT_TABLE(HistogramFrame, wxFrame) EVT_CLOSE(HistogramFrame::OnClose)
    EVT_MENU(kLinear, HistogramFrame::OnLinear) EVT_MENU(kLogarithmic,
                                                         HistogramFrame::OnLogarithmic)
        EVT_SIZE(HistogramFrame::OnSize) wxEND_EVENT_TABLE()

            HistogramFrame::HistogramFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size)
    : wxFrame(parent, id, title, pos, size,
              wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxCLOSE_BOX |
                  wxCLIP_CHILDREN | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR,
              "frame") {
    view = new wxHistogramView(this, wxID_ANY, 0);
    CreateMenuBar();
    // The title without a suffix is kept because each scale change builds the full title from it;
    // appending to the current title would pile up suffixes.
    baseTitle = GetTitle();
    SetTitle(baseTitle + _(" - Linear"));
    RestoreWindowGeometry(kGeometryName, this);
    CloseOnEscape(*this);
}

void HistogramFrame::CreateMenuBar() {
    auto* menu = new wxMenu;
    // The first item of a radio group starts out checked, which agrees with the view's initial
    // scale of 0 and the title set in the constructor.
    menu->AppendRadioItem(kLinear, _("L&inear"), wxEmptyString);
    menu->AppendRadioItem(kLogarithmic, _("L&ogarithmic"), wxEmptyString);
    auto* bar = new wxMenuBar;
    bar->Append(menu, _("&Scale"));
    SetMenuBar(bar);
}

void HistogramFrame::SetHistogram(const int32_t counts[256]) {
    view->SetData(counts, true);
}

void HistogramFrame::OnClose(wxCloseEvent& event) {
    SaveWindowGeometry(kGeometryName, this);
    // Skipping lets the default close handling run, which destroys the frame; the geometry must
    // therefore be saved before.
    event.Skip();
}

void HistogramFrame::OnLinear(wxCommandEvent&) {
    SetTitle(baseTitle + _(" - Linear"));
    view->SetScale(0, true);
}

void HistogramFrame::OnLogarithmic(wxCommandEvent&) {
    SetTitle(baseTitle + _(" - Logarithmic"));
    view->SetScale(1, true);
}

void HistogramFrame::OnSize(wxSizeEvent& event) {
    KeepParentShownOnSize(*this, event);
}

void KeepParentShownOnSize(wxTopLevelWindow& window, wxSizeEvent& event) {
    auto* parent = dynamic_cast<wxTopLevelWindow*>(window.GetParent());
    // Acts only when this window is resized while inactive and its parent is minimized, in which
    // case the parent is brought back.
    if (!window.IsActive() && parent != nullptr && parent->IsIconized()) {
        // Read before the parent is restored and applied again afterwards, so the window ends up
        // maximized if it was so at the start.
        const bool maximized = window.IsMaximized();
        parent->Iconize(false);
        if (maximized)
            window.Maximize(true);
    }
    event.Skip();
}

} // namespace vz3dsuite
