// The 3D Factors dialog: its three fields, values checked as they are typed, and the factors
// stored on OK.
#include "vz3dsuite/factors_dialog.h"

#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "vz3dsuite/float_setting.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/user_config.h"

namespace vz3dsuite {

namespace {
// Loads three floats from the user's settings, shows each in a text field and writes them back
// when the dialog is destroyed after OK. The members factorU, factorV and factorG are the working
// copy: the constructor fills them before the fields are built, and each text change that parses
// updates one of them at once. Cancel needs no undo, since nothing reaches the settings until the
// destructor runs.
constexpr int kFactorU = 6000, kFactorV = 6001, kFactorG = 6002;
}

// clang-format off
wxBEGIN_EVENT_TABLE(FactorsDialog, wxDialog)
    EVT_TEXT(kFactorG, FactorsDialog::OnFactorText)
    EVT_TEXT(kFactorU, FactorsDialog::OnFactorText)
    EVT_TEXT(kFactorV, FactorsDialog::OnFactorText)
wxEND_EVENT_TABLE()
    // clang-format on

    FactorsDialog::FactorsDialog(wxWindow* parent, wxWindowID id, const wxPoint& position)
    : wxDialog(parent, id, _("3D Factors"), position, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog") {
    const wxConfigBase& config = UserConfig();
    // The member's own initial value is passed as the fallback, so a missing or unreadable key
    // leaves it unchanged.
    factorG = ReadFloatSetting(config, "/GrabSettings/FactorG", factorG);
    factorU = ReadFloatSetting(config, "/GrabSettings/FactorU", factorU);
    factorV = ReadFloatSetting(config, "/GrabSettings/FactorV", factorV);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(CreateFactorsPanel(), 0, wxALL | wxEXPAND, 5);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    SetSizer(top);
    top->SetSizeHints(this);
}

wxSizer* FactorsDialog::CreateFactorsPanel() {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Factors"));
    auto* grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1);
    box->Add(grid, 1, wxEXPAND);
    const struct {
        const char* label;
        int id;
        float value;
    } rows[] = {{"Factor U:", kFactorU, factorU},
                {"Factor V:", kFactorV, factorV},
                {"Factor G:", kFactorG, factorG}};
    for (const auto& row : rows) {
        grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, wxGetTranslation(row.label)), 0,
                  wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
        auto* text = new wxTextCtrl(box->GetStaticBox(), row.id, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, "text");
        grid->Add(text, 1, wxALL | wxEXPAND, 5);
        // SetValue sends a text event, so OnFactorText already runs here; the nine-digit text
        // parses back to the same float and the member keeps its value.
        text->SetValue(FloatSettingText(row.value));
    }
    return box;
}

FactorsDialog::~FactorsDialog() {
    if (GetReturnCode() != wxID_OK)
        return;
    wxConfigBase& config = UserConfig();
    WriteFloatSetting(config, "/GrabSettings/FactorG", factorG);
    WriteFloatSetting(config, "/GrabSettings/FactorU", factorU);
    WriteFloatSetting(config, "/GrabSettings/FactorV", factorV);
    FlushUserConfig();
}

// An empty field counts as 1.0. Text that does not parse raises an error box and leaves the member
// at its last accepted value, which is what OK would then store.
void FactorsDialog::OnFactorText(wxCommandEvent& event) {
    float* factor = event.GetId() == kFactorU   ? &factorU
                    : event.GetId() == kFactorV ? &factorV
                                                : &factorG;
    TakeFactorText(event.GetString(), *factor, this);
}

} // namespace vz3dsuite
