#pragma once
// vz3dsuite::FactorsDialog, "3D Factors": the factors U, V and G of the 3D view, kept in the same
// entries as the grab dialog's ("/GrabSettings/FactorU" ...), stored when it ends with OK.
//
// GUI thread only.
#include <wx/dialog.h>

namespace vz3dsuite {

class FactorsDialog : public wxDialog {
public:
    FactorsDialog(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition);
    ~FactorsDialog() override;

    float GetFactorG() const { return factorG; }
    float GetFactorU() const { return factorU; }
    float GetFactorV() const { return factorV; }

private:
    wxSizer* CreateFactorsPanel();
    void OnFactorText(wxCommandEvent& event);

    float factorG = 1.0f, factorU = 1.0f, factorV = 1.0f;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
