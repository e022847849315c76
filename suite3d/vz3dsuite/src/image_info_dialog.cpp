// The Image Info dialog's three figure texts, and its close that hides it and tells the parent.
#include "vz3dsuite/image_info_dialog.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "vz3dsuite/suite_events.h"

namespace vz3dsuite {

wxIMPLEMENT_DYNAMIC_CLASS(ImageInfoDialog, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(ImageInfoDialog, wxDialog)
    EVT_CLOSE(ImageInfoDialog::OnClose)
wxEND_EVENT_TABLE()
    // clang-format on

    ImageInfoDialog::ImageInfoDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, 0, 0);
    SetSizer(sizer);
    SetClientSize(220, 150);
    wxFont font = GetFont();
    font.SetPointSize(12);
    new wxStaticBox(panel, wxID_ANY, _("Sharpness"), wxPoint(5, 5), wxSize(210, 140), 0,
                    "groupBox");
    const auto text = [&](const wxString& label, int y) {
        auto* t = new wxStaticText(panel, wxID_ANY, label, wxPoint(15, y), wxDefaultSize, 0,
                                   "staticText");
        t->SetFont(font);
        // The label was made at its size in the default font, and the toolkit takes the new
        // font into its own size only when it next draws: sized here from the font itself, with
        // a pixel or two for the rounding of its extent. Later texts size themselves.
        t->SetSize(t->GetTextExtent(label) + wxSize(2, 0));
        return t;
    };
    laplaceText = text(_("Peak0 Laplace: 0000"), 30);
    vertDifText = text(_("Peak0 VertDif: 0000"), 55);
    stdDevText = text(_("Peak0 StdDev: 0000"), 80);
}

void ImageInfoDialog::SetFigures(const wxString& laplace, const wxString& vertDif,
                                 const wxString& stdDev) {
    laplaceText->SetLabel(laplace);
    vertDifText->SetLabel(vertDif);
    stdDevText->SetLabel(stdDev);
}

wxString ImageInfoDialog::GetLaplaceText() const {
    return laplaceText->GetLabel();
}
wxString ImageInfoDialog::GetVertDifText() const {
    return vertDifText->GetLabel();
}
wxString ImageInfoDialog::GetStdDevText() const {
    return stdDevText->GetLabel();
}

void ImageInfoDialog::OnClose(wxCloseEvent& event) {
    event.Skip();
    if (wxWindow* parent = GetParent())
        wxQueueEvent(parent->GetEventHandler(), new wxCommandEvent(wxEVT_IMAGE_INFO_CLOSED, 0));
}

} // namespace vz3dsuite
