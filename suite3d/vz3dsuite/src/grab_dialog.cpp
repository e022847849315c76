/*
 * Lets the user choose the input (an image file, a serial port or GigE), the driver configuration
 * and the range-map limits. The constructor fills the widgets from the stored user settings, and
 * UpdateControls then enables those that fit the chosen input. OnOK tries the port before it ends
 * the dialog, and the destructor writes the settings back only if the return code is wxID_OK.
 * SaveToConfig and LoadFromConfig exchange the same values with a configuration that the caller
 * supplies. The three factors are kept in float members that follow the text events, while the
 * other values are read from the widgets when they are needed.
 */
#include "vz3dsuite/grab_dialog.h"

#include <exception>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "vz3dcam/port.h"
#include "vz3dsuite/float_setting.h"
#include "vz3dsuite/grab_hint.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/serial_port_tree.h"
#include "vz3dsuite/user_config.h"
#include "vz3dsuite/window_geometry.h"

namespace vz3dsuite {

namespace {

constexpr int kChooseConfigFile = 6003;
constexpr int kFactorU = 6000, kFactorV = 6001, kFactorG = 6002;
// The leading slash makes every key built from these groups absolute, so reads and writes do not
// depend on the current path of the configuration object.
constexpr const char* kSettings = "/GrabSettings";
constexpr const char* kSettingsFileGroup = "/Sindrava";
constexpr const char* kWindowName = "/GrabDialog";
// Tells a parameter that names a file from one such as ip= or mac=. CreateCameraConfiguration
// strips it to find the folder, and OnChooseConfigFile puts it before the chosen path.
constexpr const char* kConfigFilePrefix = "configfile=";

constexpr const char* kPortWildcard =
    "Known Frame Grabber Config Files (*.mcf, *.ccf, *.cxf, *.dcf, *.r64, "
    "*.txt)|*.mcf;*.ccf;*.cxf;*.dcf;*.r64;*.txt|Halv Trellane Config File (*.mcf)|*.mcf|Sapera "
    "Config File (*.ccf)|*.ccf|Imperx Config File (*.cxf)|*.cxf|Matrox Config File "
    "(*.dcf)|*.dcf|Bitflow Config File (*.r64, *.txt)|*.r64;*.txt|All Files (*.*)|*.*";
constexpr const char* kGigEWildcard =
    "GigE Frame Grabber Config Files (*.pvcfg, *.txt)|*.pvcfg;*.txt|Dozive Config File "
    "(*.pvcfg)|*.pvcfg|Text Config File (*.txt)|*.txt|All Files (*.*)|*.*";

wxString Key(const char* group, const char* key) {
    return wxString(group) + "/" + key;
}

// Read leaves value untouched when the key is missing, so the fallback survives without a check of
// the result.
long ReadLong(const wxConfigBase& config, const wxString& key, long fallback) {
    long value = fallback;
    config.Read(key, &value);
    return value;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(GrabDialog, wxDialog)
    EVT_BUTTON(wxID_OK, GrabDialog::OnOK)
    EVT_BUTTON(kChooseConfigFile, GrabDialog::OnChooseConfigFile)
    EVT_RADIOBUTTON(wxID_ANY, GrabDialog::OnRadio)
    EVT_TEXT(kFactorU, GrabDialog::OnFactorText)
    EVT_TEXT(kFactorV, GrabDialog::OnFactorText)
    EVT_TEXT(kFactorG, GrabDialog::OnFactorText)
    EVT_TREE_ITEM_ACTIVATED(wxID_ANY, GrabDialog::OnPortActivated)
    EVT_TREE_SEL_CHANGED(wxID_ANY, GrabDialog::OnSelectionChanged)
wxEND_EVENT_TABLE()
    // clang-format on

    GrabDialog::GrabDialog(wxWindow* parent) {
    wxBeginBusyCursor(wxHOURGLASS_CURSOR);
    // Begin and end of the busy cursor must pair up, and the destructor ends it on every way out
    // of the constructor, exceptions included.
    struct BusyEnd {
        ~BusyEnd() { wxEndBusyCursor(); }
    } busyEnd;
    // The window exists only from here on; the controls created below need it as their parent.
    Create(parent, wxID_ANY, _("Grab Parameters"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE, "dialog");
    // Cancel is the result until OnOK or LoadFromConfig says otherwise, so a dialog destroyed
    // before that stores nothing.
    SetReturnCode(wxID_CANCEL);

    const wxConfigBase& config = UserConfig();
    // The factors have to be read before CreateRangeMap, which shows them. The members' initial
    // values serve as the fallbacks.
    factorU = ReadFloatSetting(config, Key(kSettings, "FactorU"), factorU);
    factorV = ReadFloatSetting(config, Key(kSettings, "FactorV"), factorV);
    factorG = ReadFloatSetting(config, Key(kSettings, "FactorG"), factorG);

    auto* top = new wxBoxSizer(wxVERTICAL);
    CreateCameraSelection(top);
    CreateCameraConfiguration(top);
    CreateRangeMap(top);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    // Set only after all three panels exist: UpdateControls takes a null okButton as the sign that
    // some controls may still be missing, and events can arrive while the panels are being filled.
    okButton = dynamic_cast<wxButton*>(FindWindow(wxID_OK));

    RestoreWindowGeometry(kWindowName, this);
    UpdateControls();
    SetSizer(top);
    // Fits the dialog to its contents and makes that size the minimum.
    top->SetSizeHints(this);
}

// Lays out one row per input: the radio button in the left column and the controls that belong to
// it in the right one. GigE has no controls of its own here.
void GrabDialog::CreateCameraSelection(wxSizer* top) {
    const wxConfigBase& config = UserConfig();
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Camera selection"));
    wxWindow* parent = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1);
    box->Add(grid, 1, wxEXPAND);

    // wxRB_GROUP starts a new group. The two radio buttons created later without it join this one,
    // so they need the same parent and no other group may start between them.
    fileRadio = new wxRadioButton(parent, wxID_ANY, _("File:"), wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP);
    grid->Add(fileRadio, 0, wxALL, 5);
    auto* fileFields = new wxFlexGridSizer(2);
    const auto spin = [&](const wxString& label, int max, long value) {
        fileFields->Add(new wxStaticText(parent, wxID_ANY, label), 0,
                        wxALL | wxALIGN_CENTER_VERTICAL, 5);
        auto* s = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxSP_ARROW_KEYS, 0, max, static_cast<int>(value));
        fileFields->Add(s, 0, wxALL, 5);
        return s;
    };
    heightSpin = spin(_("Height:"), 1024, ReadLong(config, Key(kSettings, "FrameBHeight"), 300));
    widthSpin = spin(_("Width:"), 1024, ReadLong(config, Key(kSettings, "FrameBWidth"), 300));
    fileFields->Add(new wxStaticText(parent, wxID_ANY, _("From Camera:")), 0,
                    wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // GetCameraType returns the position in this list, 0 for F2 up to 5 for F7, so reordering the
    // entries changes what callers receive. The count passed to the combo box must match the
    // array.
    const wxString types[] = {"F2", "F3", "F4", "F5", "F6", "F7"};
    cameraTypeChoice = new wxComboBox(parent, wxID_ANY, types[0], wxDefaultPosition,
                                      wxSize(100, -1), 6, types, wxCB_READONLY);
    cameraTypeChoice->SetSelection(0);
    fileFields->Add(cameraTypeChoice, 0, wxALL, 5);
    fileFields->AddSpacer(10);
    grid->Add(fileFields, 1, wxEXPAND);

    portRadio = new wxRadioButton(parent, wxID_ANY, _("Cameralink:"));
    grid->Add(portRadio, 0, wxALL, 5);
    portTree = new SerialPortTree(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 140));
    grid->Add(portTree, 1, wxALL | wxEXPAND, 5);
    // Two spacers, one per column, make an empty row; a single one would shift the GigE button
    // into the right column.
    grid->AddSpacer(10);
    grid->AddSpacer(10);
    gigeRadio = new wxRadioButton(parent, wxID_ANY, _("GigE:"));
    grid->Add(gigeRadio, 0, wxALL, 5);

    // Setting a radio button from code sends no event, which is why the constructor calls
    // UpdateControls itself at the end.
    SetInputKind(0, static_cast<int>(ReadLong(config, Key(kSettings, "CameraBType"), 1)));
    portTree->SelectPort(static_cast<int>(ReadLong(config, Key(kSettings, "CameraPort"), 0)));
    top->Add(box, 1, wxALL | wxEXPAND, 5);
}

void GrabDialog::CreateCameraConfiguration(wxSizer* top) {
    const wxConfigBase& config = UserConfig();
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Camera configuration"));
    wxWindow* parent = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1);
    box->Add(grid, 1, wxEXPAND);

    wxString parameter;
    config.Read(Key(kSettings, "GrabberParameter"), &parameter);
    // The file dialog later starts in the folder of the stored file: "configfile=/data/cam/a.ccf"
    // loses its 11-character prefix and leaves "/data/cam". With any other parameter the folder
    // keeps its initial value.
    if (parameter.StartsWith(kConfigFilePrefix))
        configFileFolder = wxFileName(parameter.Mid(wxStrlen(kConfigFilePrefix))).GetPath();

    grid->Add(new wxStaticText(parent, wxID_ANY, _("Driver config.:")), 0,
              wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    parameterText = new wxTextCtrl(parent, wxID_ANY, parameter, wxDefaultPosition, wxSize(230, -1));
    row->Add(parameterText, 1, wxALL | wxEXPAND, 5);
    chooseButton = new wxButton(parent, kChooseConfigFile, _("Choose config. file"));
    row->Add(chooseButton, 0, wxALL, 5);
    grid->Add(row, 1, wxEXPAND);
    const char* hints[] = {
        "For a CameraLink camera choose a proper config file.",
        "For a GigE camera choose a config file or use an IP or MAC address",
        "or leave it blank if you want to select the camera manually.",
        "E.g.:     ip=192.168.1.200     or     mac=00-11-1c-f5-a0-d3",
    };
    // The empty text fills the label column, so that each hint stands below the input field.
    for (const char* hint : hints) {
        grid->Add(new wxStaticText(parent, wxID_ANY, wxEmptyString));
        grid->Add(new wxStaticText(parent, wxID_ANY, wxGetTranslation(hint)), 0, wxLEFT | wxRIGHT,
                  5);
    }
    grid->Add(new wxStaticText(parent, wxID_ANY, _("Timeout (ms.):")), 0,
              wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
    timeoutSpin = new wxSpinCtrl(
        parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
        65535, static_cast<int>(ReadLong(config, Key(kSettings, "Timeout"), 1000)));
    grid->Add(timeoutSpin, 0, wxALL, 5);
    top->Add(box, 0, wxALL | wxEXPAND, 5);
}

void GrabDialog::CreateRangeMap(wxSizer* top) {
    const wxConfigBase& config = UserConfig();
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Range Map"));
    wxWindow* parent = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1);
    box->Add(grid, 1, wxEXPAND);
    grid->Add(new wxStaticText(parent, wxID_ANY, _("Max. Profiles:")), 0,
              wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
    maxProfilesSpin = new wxSpinCtrl(
        parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
        65535, static_cast<int>(ReadLong(config, Key(kSettings, "MaxProfiles"), 800)));
    grid->Add(maxProfilesSpin, 0, wxALL, 5);
    // Holds copies of the factors, so the text events sent while the fields are filled cannot
    // change a value still waiting to be shown.
    const struct {
        const char* label;
        int id;
        float value;
    } factors[] = {{"Factor U:", kFactorU, factorU},
                   {"Factor V:", kFactorV, factorV},
                   {"Factor G:", kFactorG, factorG}};
    int i = 0;
    for (const auto& f : factors) {
        grid->Add(new wxStaticText(parent, wxID_ANY, wxGetTranslation(f.label)), 0,
                  wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 5);
        factorTexts[i] = new wxTextCtrl(parent, f.id);
        grid->Add(factorTexts[i], 1, wxALL | wxEXPAND, 5);
        // SetValue sends a text event, so OnFactorText already runs here; it finds its factor by
        // the control's id and needs no other control.
        factorTexts[i++]->SetValue(FloatSettingText(f.value));
    }
    top->Add(box, 0, wxALL | wxEXPAND, 5);
}

// The child controls are destroyed by the base class after this body, so WriteSettings can still
// read them here.
GrabDialog::~GrabDialog() {
    if (GetReturnCode() != wxID_OK)
        return;
    SaveWindowGeometry(kWindowName, this);
    WriteSettings(UserConfig(), kSettings);
    FlushUserConfig();
}

// Serves both the user settings and a caller's configuration. The group must come without a
// trailing slash, as the key is joined with one.
void GrabDialog::WriteSettings(wxConfigBase& config, const wxString& group) const {
    const auto key = [&](const char* name) { return group + "/" + name; };
    config.Write(key("FrameBHeight"), static_cast<long>(heightSpin->GetValue()));
    config.Write(key("FrameBWidth"), static_cast<long>(widthSpin->GetValue()));
    config.Write(key("GrabberParameter"), parameterText->GetValue());
    config.Write(key("MaxProfiles"), static_cast<long>(maxProfilesSpin->GetValue()));
    config.Write(key("Timeout"), static_cast<long>(timeoutSpin->GetValue()));
    // The kind goes with the port: a stored -1 means no port only for file and GigE input.
    config.Write(key("CameraBType"), static_cast<long>(GetInputKind(0)));
    config.Write(key("CameraPort"), static_cast<long>(GetPort(0)));
    config.Write(key("Use2Cameras"), false);
    WriteFloatSetting(config, key("FactorU"), factorU);
    WriteFloatSetting(config, key("FactorV"), factorV);
    WriteFloatSetting(config, key("FactorG"), factorG);
}

void GrabDialog::SaveToConfig(wxConfigBase& config) const {
    config.SetPath(kSettingsFileGroup);
    WriteSettings(config, kSettingsFileGroup);
}

// A key that is missing leaves its control or factor as it was, so a configuration with only some
// of the keys changes only those.
void GrabDialog::LoadFromConfig(wxConfigBase& config) {
    config.SetPath("/");
    // HasGroup looks for a name below the current path, hence the move to the root and the cut of
    // the leading slash: "/Sindrava" becomes "Sindrava".
    if (config.HasGroup(wxString(kSettingsFileGroup).Mid(1))) {
        config.SetPath(kSettingsFileGroup);
        const auto key = [](const char* name) { return Key(kSettingsFileGroup, name); };
        long value = 0;
        if (config.Read(key("FrameBHeight"), &value))
            heightSpin->SetValue(static_cast<int>(value));
        if (config.Read(key("FrameBWidth"), &value))
            widthSpin->SetValue(static_cast<int>(value));
        wxString text;
        if (config.Read(key("GrabberParameter"), &text))
            parameterText->SetValue(text);
        if (config.Read(key("MaxProfiles"), &value))
            maxProfilesSpin->SetValue(static_cast<int>(value));
        if (config.Read(key("Timeout"), &value))
            timeoutSpin->SetValue(static_cast<int>(value));
        if (config.Read(key("CameraBType"), &value))
            SetInputKind(0, static_cast<int>(value));
        if (config.Read(key("CameraPort"), &value))
            portTree->SelectPort(static_cast<int>(value));
        // The value -1 stands for a missing key here, so a stored factor of exactly -1 also leaves
        // the member unchanged.
        const auto take = [&](const char* name, float& factor) {
            const float read = ReadFloatSetting(config, key(name), -1.0f);
            if (read != -1.0f)
                factor = read;
        };
        take("FactorU", factorU);
        take("FactorV", factorV);
        take("FactorG", factorG);
    }
    // Makes the destructor store the loaded values as user settings, even if the dialog was never
    // shown. This also happens when the group was not found.
    SetReturnCode(wxID_OK);
}

// The parameter is ignored. An image file is the answer whenever neither of the other two buttons
// is set.
int GrabDialog::GetInputKind(int) const {
    if (portRadio->GetValue())
        return kInputPort;
    if (gigeRadio->GetValue())
        return kInputGigE;
    return kInputImageFile;
}

// Gives -1 for file and GigE input, even if a port is still selected in the disabled tree.
int GrabDialog::GetPort(int) const {
    return portRadio->GetValue() ? portTree->GetSelectedPort() : -1;
}

int GrabDialog::GetFrameHeight(int) const {
    return heightSpin->GetValue();
}

int GrabDialog::GetFrameWidth(int) const {
    return widthSpin->GetValue();
}

wxString GrabDialog::GetGrabberParameter(int) const {
    return parameterText->GetValue();
}

int GrabDialog::GetTimeout(int) const {
    return timeoutSpin->GetValue();
}

int GrabDialog::GetMaxProfiles() const {
    return maxProfilesSpin->GetValue();
}

int GrabDialog::GetCameraType() const {
    return cameraTypeChoice->GetSelection();
}

// Clears all three buttons before setting one. A kind that is neither image file nor GigE selects
// the port, so an unknown stored number ends up there.
void GrabDialog::SetInputKind(int, int kind) {
    fileRadio->SetValue(false);
    portRadio->SetValue(false);
    gigeRadio->SetValue(false);
    if (kind == kInputImageFile)
        fileRadio->SetValue(true);
    else if (kind == kInputGigE)
        gigeRadio->SetValue(true);
    else
        portRadio->SetValue(true);
}

// Has to run after each change of the input kind or the port selection, because the enabled states
// are derived from both. The driver configuration applies to port and GigE input, the frame size
// to file input.
void GrabDialog::UpdateControls() {
    if (okButton == nullptr)
        return; // still being built
    const int kind = GetInputKind(0);
    heightSpin->Enable(kind == kInputImageFile);
    widthSpin->Enable(kind == kInputImageFile);
    parameterText->Enable(kind != kInputImageFile);
    chooseButton->Enable(kind != kInputImageFile);
    portTree->Enable(kind == kInputPort);
    // Port input needs a selected port before OK is possible; the other two kinds can be confirmed
    // at once.
    okButton->Enable(kind != kInputPort || portTree->IsPortSelected());
}

// The check of the button matters for OnPortActivated, which sends the OK event itself and would
// otherwise get past a disabled button.
void GrabDialog::OnOK(wxCommandEvent&) {
    if (okButton == nullptr || !okButton->IsEnabled())
        return;
    wxBusyCursor busy;
    if (GetInputKind(0) == kInputPort) {
        try {
            // Opens the port only as a trial, so that a failure shows while the user can still
            // choose another one. It is closed again at once, since the grab has to open it later.
            vz3dcam::Port port(portTree->GetSelectedPort());
            port.close();
        } catch (const std::exception& e) {
            // Prefers the serial library's own reason to the exception text. The result is in the
            // locale's multibyte encoding, hence wxConvLibc below; the return then leaves the
            // dialog open.
            const std::string what = PortOpenFailure(e.what(), portTree->GetSelectedPort());
            GetPrompts().MessageBox(wxString::Format(_("There was an error opening the port: %s"),
                                                     wxString(what.c_str(), wxConvLibc)),
                                    _("Error"), wxOK | wxICON_ERROR, this);
            return;
        }
    }
    // What the toolkit's own OK does, also for a dialog that is not shown modally.
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

void GrabDialog::OnChooseConfigFile(wxCommandEvent&) {
    // The button is disabled for image files, so a kind other than port means GigE here.
    const char* wildcard = GetInputKind(0) == kInputPort ? kPortWildcard : kGigEWildcard;
    const wxString path =
        GetPrompts().FileSelector(_("Select Grabber Config File"), configFileFolder, wxEmptyString,
                                  wxEmptyString, wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST, this);
    if (path.empty())
        return;
    // The grabber's configuration text splits at '|' and has no quoting.
    if (path.Find('|') != wxNOT_FOUND) {
        GetPrompts().MessageBox(
            wxString::Format(_("The path of a configuration file cannot contain '|': %s"), path),
            _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    // Replaces the whole parameter: choosing /cams/a.ccf gives "configfile=/cams/a.ccf", and an
    // earlier ip= or mac= entry is lost.
    parameterText->SetValue(kConfigFilePrefix + path);
}

void GrabDialog::OnRadio(wxCommandEvent&) {
    UpdateControls();
}

void GrabDialog::OnSelectionChanged(wxTreeEvent&) {
    UpdateControls();
}

void GrabDialog::OnFactorText(wxCommandEvent& event) {
    // The event table routes just the three factor ids here, so the last branch can only be
    // kFactorG.
    float* factor = event.GetId() == kFactorU   ? &factorU
                    : event.GetId() == kFactorV ? &factorV
                                                : &factorG;
    TakeFactorText(event.GetString(), *factor, this);
}

// Activating a port acts as a click on OK. The made-up button event passes through OnOK, so the
// same checks and the trial opening apply.
void GrabDialog::OnPortActivated(wxTreeEvent&) {
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(okButton);
    GetEventHandler()->ProcessEvent(ok);
}

} // namespace vz3dsuite
