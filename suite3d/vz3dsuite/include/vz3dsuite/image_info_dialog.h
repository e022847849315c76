#pragma once
// vz3dsuite::ImageInfoDialog, "Image Info": the three sharpness figures of the live image in
// 12-point text. Closing only hides it and tells its parent (wxEVT_IMAGE_INFO_CLOSED, id 0).
//
// GUI thread only.
#include <wx/dialog.h>

class wxStaticText;

namespace vz3dsuite {

class ImageInfoDialog : public wxDialog {
public:
    ImageInfoDialog() = default;
    ImageInfoDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxDEFAULT_DIALOG_STYLE);

    void SetFigures(const wxString& laplace, const wxString& vertDif, const wxString& stdDev);
    wxString GetLaplaceText() const;
    wxString GetVertDifText() const;
    wxString GetStdDevText() const;

private:
    void OnClose(wxCloseEvent& event);

    wxStaticText* laplaceText = nullptr;
    wxStaticText* vertDifText = nullptr;
    wxStaticText* stdDevText = nullptr;

    wxDECLARE_DYNAMIC_CLASS(ImageInfoDialog);
    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
