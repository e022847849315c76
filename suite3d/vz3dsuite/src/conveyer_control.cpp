// The conveyer dialog: the controller's port found and opened, its firmware checked, and the mode,
// belt, lift, delay and laser values written from the controls.
#include "vz3dsuite/conveyer_control.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <wx/button.h>
#include <wx/config.h>
#include <wx/font.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "camera/device_access.h"
#include "platform/clock.h"
#include "vz3dcam/camera.h"
#include "vz3dsuite/close_on_escape.h"
#include "vz3dsuite/grab_hint.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/user_config.h"

namespace vz3dsuite {

namespace {

// Drives a conveyer through named properties of its port and keeps the chosen values in the user
// configuration. Init finds the port, loads the saved values and sends them; the button, radio and
// slider handlers then pass new values to the setters under RunGuarded. Each setter opens the
// port, writes and closes it again, so the device is held only for the length of a command. A port
// of -1 means that no device was found, and the setters then do nothing. Construction and
// destruction both put a found device in manual mode with the belt stopped.
enum {
    kRight = 10001,
    kLeft = 10002,
    kLaser = 10003,
    kSetInterval = 10004,
    kIntervalText = 10005,
    kDelayText = 10006,
    kSetDelay = 10007,
    kManual = 10008,
    kAuto = 10009,
    kClose = 10010,
    kStop = 10011,
};

constexpr int32_t kConveyerTypecode = 106;
constexpr int32_t kConveyerPortType = 7;
constexpr uint64_t kDirectionPauseMs = 500;
constexpr const char* kGroup = "/ConveyerControl/";
constexpr const char* kNotValid = "The conected USB device is not a valid conveyer control.";

// Works by exclusion: a type other than these three passes, so callers test the token separately
// for a name the device does not know.
bool IntegerLike(int32_t type) {
    return type != VZ_ROOT && type != VZ_FLOAT && type != VZ_STRING;
}

wxString Key(const char* name) {
    return wxString(kGroup) + name;
}

// A whole base-10 number; false for anything else (the empty text included).
bool ParseInteger(const wxString& text, long& value) {
    return !text.empty() && text.ToLong(&value, 10);
}

} // namespace

CommandErrorBox ConveyerErrorBox(wxWindow* parent) {
    return {_("Error"), _("The conveyer control could not be reached: %s"), parent};
}

// The float product is cut, not rounded, to a whole number: 20 cm with an encoder value of 1024
// gives 20 * 0.076 * 1024 = 1556.48, sent as 1556.
int32_t ConveyerLiftValue(int32_t intervalCm, int32_t encoder) {
    return static_cast<int32_t>(static_cast<float>(intervalCm) * 0.076f *
                                static_cast<float>(encoder));
}

// Converts seconds to thousandths and adds a fixed 10, so 5 gives 5010 and 0 still gives 10.
float DirectionDelayValue(int32_t delaySeconds) {
    return static_cast<float>(delaySeconds) * 1000.0f + 10.0f;
}

// The scale runs backwards: 100 percent gives 0, 25 percent gives 3750 and 0 percent gives 5000.
float LaserIntensityValue(int32_t laserPercent) {
    return 5000.0f - static_cast<float>(laserPercent) * 5000.0f / 100.0f;
}

// clang-format off
wxBEGIN_EVENT_TABLE(ConveyerControl, wxDialog)
    EVT_RADIOBUTTON(kAuto, ConveyerControl::OnAuto)
    EVT_RADIOBUTTON(kManual, ConveyerControl::OnManual)
    EVT_TEXT(kIntervalText, ConveyerControl::OnIntervalText)
    EVT_BUTTON(kSetInterval, ConveyerControl::OnSetInterval)
    EVT_TEXT(kDelayText, ConveyerControl::OnDelayText)
    EVT_BUTTON(kSetDelay, ConveyerControl::OnSetDelay)
    EVT_TOGGLEBUTTON(kLeft, ConveyerControl::OnLeft)
    EVT_TOGGLEBUTTON(kStop, ConveyerControl::OnStop)
    EVT_TOGGLEBUTTON(kRight, ConveyerControl::OnRight)
    EVT_COMMAND_SCROLL_CHANGED(kLaser, ConveyerControl::OnLaser)
    EVT_BUTTON(kClose, ConveyerControl::OnCloseButton)
wxEND_EVENT_TABLE()
    // clang-format on

    ConveyerControl::ConveyerControl(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& position, const wxSize& size, long style) {
    // Runs before the window is created, so an error box raised from here has no parent. The
    // controls do not exist yet either; UpdateControls shows the loaded values once CreateControls
    // has made them.
    Init();
    wxDialog::Create(parent, id, title, position, size, style, "dialog");
    CreateControls();
    GetSizer()->Fit(this);
    Centre(wxBOTH);
    UpdateControls();
    // The dialog has no Cancel button for the toolkit's Escape.
    CloseOnEscape(*this);
}

void ConveyerControl::Init() {
    port = -1;
    // A port that cannot be reached while it is looked for is skipped there.
    FindDevice(port);
    portOpen = false;
    const wxConfigBase& config = UserConfig();
    encoder = static_cast<int32_t>(config.ReadLong(Key("Parameter/Encoder"), 1024));
    manual = config.ReadLong(Key("Mode"), 1) != 0;
    // The key names do not match the fields: "Lift" holds interval and "Interval" holds delay. The
    // destructor writes the same pairs, so a change to one side alone would mix up the saved
    // values.
    interval = static_cast<int32_t>(config.ReadLong(Key("Lift"), 20));
    delay = static_cast<int32_t>(config.ReadLong(Key("Interval"), 5));
    laser = static_cast<int32_t>(config.ReadLong(Key("Laser"), 100));
    direction = 0;
    // A device that stops answering here is shown as such; the dialog stays usable.
    RunGuarded(ConveyerErrorBox(nullptr), [&] {
        // The commands share one guarded block, so an exception from one, such as a port that does
        // not open, skips those after it.
        SetMode(1);
        SetLift();
        SetDelay();
        SetLaserIntensity();
        Move(0);
    });
}

ConveyerControl::~ConveyerControl() {
    // Set first, because the commands below can raise error boxes and BoxParent must no longer
    // offer this window as their parent.
    dying = true;
    RunGuarded(ConveyerErrorBox(nullptr), [&] {
        SetMode(1);
        Move(0);
    });
    wxConfigBase& config = UserConfig();
    config.Write(Key("Parameter/Encoder"), static_cast<long>(encoder));
    config.Write(Key("Mode"), manual);
    config.Write(Key("Lift"), static_cast<long>(interval));
    config.Write(Key("Interval"), static_cast<long>(delay));
    config.Write(Key("Laser"), static_cast<long>(laser));
    FlushUserConfig();
}

// Takes the first port of the conveyer type whose DLLName matches. Its number goes to found, which
// is otherwise left alone, so the caller must set it to -1 beforehand. The result is the status of
// the last vzPortInfo call, not a sign that a device was found; a negative status ends the search.
int ConveyerControl::FindDevice(int32_t& found) {
    const int32_t count = vz3dcam::get_num_ports();
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::array<char, 64> manufacturer{};
        std::array<char, 64> name{};
        // These are passed by address, so they are set afresh for each port.
        int manufacturerSize = 64, nameSize = 64, version = 0, type = 0;
        status = vzPortInfo(i, manufacturer.data(), &manufacturerSize, name.data(), &nameSize,
                            &version, &type);
        if (status < 0)
            return status;
        if (type != kConveyerPortType)
            continue;
        std::array<char, 64> dll{};
        try {
            vz3dcam::open_port(i);
            const PropertyToken token = vzProperty_ParseName(i, "DLLName");
            const int32_t t = token != 0 ? vzProperty_GetType(i, token) : VZ_INVALID;
            if (token != 0 && t != VZ_ROOT && t != VZ_INT && t != VZ_FLOAT)
                vzDevice_GetProperty_String(i, token, dll.data(), 64);
            // Keeps strcmp inside the array even if the name fills all 64 bytes. A property that
            // was not read leaves the zeroed array, an empty text that matches nothing.
            dll.back() = '\0';
            vz3dcam::close_port(i);
        } catch (const vz3dcam::VZLibError&) {
            continue;
        }
        if (std::strcmp(dll.data(), "trundle.dll") == 0) {
            found = i;
            break;
        }
    }
    return status;
}

// Does nothing if the port is already open. portOpen is set only after open_port has succeeded, so
// a failed attempt can be repeated.
void ConveyerControl::OpenPort() {
    if (portOpen)
        return;
    try {
        vz3dcam::open_port(port);
    } catch (const std::exception& e) {
        // The camera plug-ins report a device that another program holds as a time-out: the
        // error box says what the serial-port library met.
        const std::string what = PortOpenFailure(e.what(), port);
        // When PortOpenFailure has nothing to add, the original exception goes on with its own
        // type; otherwise a runtime_error carries the fuller text.
        if (what == e.what())
            throw;
        throw std::runtime_error(what);
    }
    portOpen = true;
}

void ConveyerControl::ClosePort() {
    // Cleared before the call, so that an exception from close_port does not make the next
    // OpenPort skip opening.
    portOpen = false;
    vz3dcam::close_port(port);
}

wxWindow* ConveyerControl::BoxParent() {
    // Before the window exists and while it goes, boxes stand alone.
    return GetParent() != nullptr && !dying ? this : nullptr;
}

void ConveyerControl::ShowError(const wxString& message) {
    GetPrompts().MessageBox(message, _("Error"), wxOK | wxICON_ERROR, BoxParent());
}

// Sends the value under the type the device reports for the property, so one function serves its
// various integer-like types. The status starts at -1, which makes an unknown name or an
// unsuitable type end in the same box as a refused write. That failure is shown and not thrown, so
// the calling setter still goes on to its ClosePort.
void ConveyerControl::WriteInt(const char* name, int32_t value) {
    const PropertyToken token = vzProperty_ParseName(port, name);
    const int32_t type = token != 0 ? vzProperty_GetType(port, token) : VZ_INVALID;
    StatusCode status = -1;
    if (token != 0 && IntegerLike(type)) {
        VZValue v{};
        v.type = type;
        v.value.i = value;
        v.len = 4;
        status = vzDevice_SetProperty(port, token, &v);
    }
    if (status < 0)
        ShowError(wxString::Format(_("Set property %s failed."), name));
}

void ConveyerControl::WriteFloat(const char* name, float value) {
    const PropertyToken token = vzProperty_ParseName(port, name);
    StatusCode status = -1;
    if (token != 0 && vzProperty_GetType(port, token) == VZ_FLOAT) {
        VZValue v{};
        v.type = VZ_FLOAT;
        v.value.f = value;
        v.len = 4;
        status = vzDevice_SetProperty(port, token, &v);
    }
    if (status < 0)
        ShowError(wxString::Format(_("Set property %s failed."), name));
}

// Fails silently and leaves value untouched, so the caller decides what to report. Here a status
// other than 0 is a failure, while the write methods fail only on a negative one.
bool ConveyerControl::ReadInt(const char* name, int32_t& value) {
    const PropertyToken token = vzProperty_ParseName(port, name);
    if (token == 0 || !IntegerLike(vzProperty_GetType(port, token)))
        return false;
    VZValue v{};
    if (vzDevice_GetProperty(port, token, &v) != 0)
        return false;
    value = v.value.i;
    return true;
}

// Reads all it needs and closes the port before showing a box, so the device is not held while the
// user reads. Firmware of another version only brings up a message; kNoDevice is returned when
// there is no port or the device cannot be identified.
int ConveyerControl::CheckDevice() {
    if (port == -1)
        return kNoDevice;
    OpenPort();
    int32_t typecode = 0;
    const bool known = ReadInt("Header.Typecode", typecode);
    std::array<int32_t, 6> revision{};
    const char* names[] = {"uCRevision.Major",   "uCRevision.Minor",   "uCRevision.Build",
                           "FPGARevision.Major", "FPGARevision.Minor", "FPGARevision.Build"};
    // The revisions are read only from a device with the right type code. In the loop ReadInt
    // stands before the && so that it runs for all six names even after one has failed.
    bool readable = known && typecode == kConveyerTypecode;
    if (readable)
        for (size_t i = 0; i < revision.size(); ++i)
            readable = ReadInt(names[i], revision[i]) && readable;
    ClosePort();
    if (!readable) {
        ShowError(_(kNotValid));
        return kNoDevice;
    }
    const wxString micro = wxString::Format("%d.%d.%d", revision[0], revision[1], revision[2]);
    const wxString fpga = wxString::Format("%d.%d.%d", revision[3], revision[4], revision[5]);
    // Compares as text, character by character. That orders versions properly against "1.0.0", but
    // would not against every base: "1.10.0" sorts before "1.9.0".
    const int a = micro.compare("1.0.0");
    const int b = fpga.compare("1.0.0");
    const wxString* message = nullptr;
    const wxString outdated =
        _("The conveyer control Firmware is not up to date. Please contact Velzora AG.");
    const wxString newer =
        _("There is an update available for the VZ 3D Suite. Please contact Velzora AG.");
    // Outdated firmware goes first: 0.9.0 together with 1.1.0 gives the outdated message, not the
    // one about a newer version.
    if (a < 0 || b < 0)
        message = &outdated;
    else if (a > 0 || b > 0)
        message = &newer;
    if (message != nullptr)
        GetPrompts().MessageBox(*message, _("Warning"), wxOK | wxICON_INFORMATION, BoxParent());
    return 0;
}

// Mode 0 is automatic and 1 is manual. Another value still resets the position and counts as
// manual in the field, but ConveyerMode is not written. If the port does not open, the exception
// leaves manual as it was.
void ConveyerControl::SetMode(int32_t mode) {
    if (port == -1)
        return;
    OpenPort();
    manual = mode != 0;
    WriteInt("Position.Reset", 1);
    if (mode == 1 || mode == 0)
        WriteInt("ConveyerMode", mode);
    ClosePort();
}

void ConveyerControl::SetLift() {
    if (port == -1)
        return;
    OpenPort();
    WriteInt("ConveyerLift", ConveyerLiftValue(interval, encoder));
    ClosePort();
}

void ConveyerControl::SetDelay() {
    if (port == -1)
        return;
    OpenPort();
    WriteFloat("DirectionDelay", DirectionDelayValue(delay));
    ClosePort();
}

void ConveyerControl::SetLaserIntensity() {
    if (port == -1)
        return;
    OpenPort();
    WriteFloat("LaserIntensity", LaserIntensityValue(laser));
    ClosePort();
}

// Takes 0 for stop, 1 for right and 2 for left. Both directions are switched off first, so they
// are not asked for at the same time. The pause blocks the calling thread, and with it the dialog,
// for half a second; a plain stop skips it.
void ConveyerControl::Move(int32_t to) {
    if (port == -1)
        return;
    OpenPort();
    WriteInt("ConveyerRight", 0);
    WriteInt("ConveyerLeft", 0);
    if (to == 1 || to == 2) {
        // The belt comes to rest before it runs the other way.
        platform::clock::sleep_ms(kDirectionPauseMs);
        WriteInt(to == 1 ? "ConveyerRight" : "ConveyerLeft", 1);
    }
    direction = to;
    ClosePort();
}

void ConveyerControl::CreateControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(this, wxID_STATIC, _("Conveyer Control"), wxDefaultPosition,
                                     wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    heading->SetFont(
        wxFont(16, wxFONTFAMILY_SWISS, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_NORMAL, false, "Tahoma"));
    top->Add(heading, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    auto* modeRow = new wxBoxSizer(wxHORIZONTAL);
    modeRow->Add(new wxStaticText(this, wxID_STATIC, _("Set conveyer mode:")), 0,
                 wxALL | wxALIGN_CENTER_VERTICAL, 5);
    autoRadio =
        new wxRadioButton(this, kAuto, _("Auto"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    manualRadio = new wxRadioButton(this, kManual, _("Manual"));
    modeRow->Add(autoRadio, 0, wxALL, 5);
    modeRow->Add(manualRadio, 0, wxALL, 5);
    top->Add(modeRow, 0, wxALL, 5);

    auto* automatic = new wxStaticBoxSizer(wxVERTICAL, this, _("Automatic"));
    // The controls are children of the box and not of the dialog. Their command events travel up
    // through the parents, so the dialog's event table still receives them.
    wxWindow* autoBox = automatic->GetStaticBox();
    auto* grid = new wxFlexGridSizer(3);
    grid->Add(new wxStaticText(autoBox, wxID_STATIC, _("Interval [cm]")), 0,
              wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The text here is a placeholder that UpdateControls replaces with the loaded value.
    intervalText = new wxTextCtrl(autoBox, kIntervalText, "30");
    intervalText->SetToolTip(_("The distance the conveyer moves."));
    grid->Add(intervalText, 0, wxALL, 5);
    intervalButton = new wxButton(autoBox, kSetInterval, _("Set interval"));
    grid->Add(intervalButton, 0, wxALL, 5);
    grid->Add(new wxStaticText(autoBox, wxID_STATIC, _("Delay [s]")), 0,
              wxALL | wxALIGN_CENTER_VERTICAL, 5);
    delayText = new wxTextCtrl(autoBox, kDelayText, "5");
    delayText->SetToolTip(_("The time lag between changes in direction."));
    grid->Add(delayText, 0, wxALL, 5);
    delayButton = new wxButton(autoBox, kSetDelay, _(" Set delay"));
    grid->Add(delayButton, 0, wxALL, 5);
    automatic->Add(grid, 0, wxEXPAND);
    top->Add(automatic, 0, wxALL | wxEXPAND, 5);

    auto* manualBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Manual"));
    wxWindow* manualParent = manualBox->GetStaticBox();
    leftToggle = new wxToggleButton(manualParent, kLeft, _("Left"));
    stopToggle = new wxToggleButton(manualParent, kStop, _("Stop"));
    rightToggle = new wxToggleButton(manualParent, kRight, _("Right"));
    stopToggle->SetValue(true);
    manualBox->Add(leftToggle, 1, wxALL, 5);
    manualBox->Add(stopToggle, 1, wxALL, 5);
    manualBox->Add(rightToggle, 1, wxALL, 5);
    top->Add(manualBox, 0, wxALL | wxEXPAND, 5);

    top->Add(new wxStaticLine(this, wxID_STATIC), 0, wxALL | wxEXPAND, 5);

    auto* laserBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Laser control"));
    wxWindow* laserParent = laserBox->GetStaticBox();
    auto* laserRow = new wxBoxSizer(wxHORIZONTAL);
    laserRow->Add(new wxStaticText(laserParent, wxID_STATIC, _("Laser intensity ")), 0,
                  wxALL | wxALIGN_CENTER_VERTICAL, 5);
    laserLabel = new wxStaticText(laserParent, wxID_STATIC, "[..%]");
    laserRow->Add(laserLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    laserBox->Add(laserRow, 0);
    laserSlider = new wxSlider(laserParent, kLaser, 0, 0, 100, wxDefaultPosition, wxDefaultSize,
                               wxSL_HORIZONTAL);
    laserBox->Add(laserSlider, 0, wxALL | wxEXPAND, 5);
    top->Add(laserBox, 0, wxALL | wxEXPAND, 5);

    top->Add(new wxButton(this, kClose, _("Close")), 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizer(top);
}

void ConveyerControl::UpdateControls() {
    if (autoRadio == nullptr)
        return;
    autoRadio->SetValue(!manual);
    manualRadio->SetValue(manual);
    // ChangeValue sends no text event, unlike SetValue, so refreshing the fields does not run the
    // checks in TakeNumberText.
    intervalText->ChangeValue(wxString::Format("%d", interval));
    delayText->ChangeValue(wxString::Format("%d", delay));
    intervalButton->Enable(!manual);
    delayButton->Enable(!manual);
    intervalText->Enable(!manual);
    delayText->Enable(!manual);
    laserSlider->SetValue(laser);
    laserLabel->SetLabel(wxString::Format("[%d %%]", laser));
    // The order follows the values of direction: 0 stop, 1 right, 2 left. It must stay in step
    // with Move, as direction is used as the index below.
    wxToggleButton* toggles[] = {stopToggle, rightToggle, leftToggle};
    for (wxToggleButton* t : toggles) {
        t->Enable(manual);
        t->SetValue(false);
    }
    if (manual && direction >= 0 && direction <= 2)
        toggles[direction]->SetValue(true);
}

void ConveyerControl::OnAuto(wxCommandEvent& event) {
    event.Skip();
    // Set here as well as in SetMode, which returns early without a device and can throw before it
    // sets the field. The controls follow the click in those cases too.
    manual = false;
    RunGuarded(ConveyerErrorBox(this), [&] { SetMode(0); });
    UpdateControls();
}

void ConveyerControl::OnManual(wxCommandEvent& event) {
    event.Skip();
    manual = true;
    RunGuarded(ConveyerErrorBox(this), [&] { SetMode(1); });
    UpdateControls();
}

// Runs on each edit of a field. Empty text is let through so that the user can clear the field and
// type anew. In the delay field "12x" becomes 5, the replacement given by the caller, while "120"
// becomes 10, as out-of-range numbers do in both fields.
void ConveyerControl::TakeNumberText(wxTextCtrl* text, int32_t invalidReplacement) {
    long value = 0;
    const wxString typed = text->GetValue();
    if (typed.empty())
        return;
    if (!ParseInteger(typed, value)) {
        ShowError(_("The value entered is not valid"));
        text->ChangeValue(wxString::Format("%d", invalidReplacement));
    } else if (value < 0 || value > 99) {
        ShowError(_("The value entered is out of range"));
        text->ChangeValue("10");
    }
}

void ConveyerControl::OnIntervalText(wxCommandEvent& event) {
    event.Skip();
    TakeNumberText(intervalText, 10);
}

void ConveyerControl::OnDelayText(wxCommandEvent& event) {
    event.Skip();
    TakeNumberText(delayText, 5);
}

// Stores the number and sends it through the given setter, which reads it back from the field that
// value refers to. Empty text stores 0 and sends nothing; invalid text changes nothing. The range
// is not tested again, because TakeNumberText has already held the text to 0 to 99 during typing.
void ConveyerControl::SetFromText(wxTextCtrl* text, int32_t& value,
                                  void (ConveyerControl::*send)()) {
    const wxString typed = text->GetValue();
    long parsed = 0;
    if (typed.empty()) {
        value = 0;
    } else if (ParseInteger(typed, parsed)) {
        value = static_cast<int32_t>(parsed);
        RunGuarded(ConveyerErrorBox(this), [&] { (this->*send)(); });
    } else {
        ShowError(_("The value entered is not valid"));
    }
}

void ConveyerControl::OnSetInterval(wxCommandEvent& event) {
    event.Skip();
    SetFromText(intervalText, interval, &ConveyerControl::SetLift);
}

void ConveyerControl::OnSetDelay(wxCommandEvent& event) {
    event.Skip();
    SetFromText(delayText, delay, &ConveyerControl::SetDelay);
}

// Toggle buttons do not release one another as radio buttons do, so each of the three handlers
// clears the other two itself.
void ConveyerControl::OnLeft(wxCommandEvent& event) {
    event.Skip();
    stopToggle->SetValue(false);
    rightToggle->SetValue(false);
    RunGuarded(ConveyerErrorBox(this), [&] { Move(2); });
}

void ConveyerControl::OnRight(wxCommandEvent& event) {
    event.Skip();
    stopToggle->SetValue(false);
    leftToggle->SetValue(false);
    RunGuarded(ConveyerErrorBox(this), [&] { Move(1); });
}

void ConveyerControl::OnStop(wxCommandEvent& event) {
    event.Skip();
    leftToggle->SetValue(false);
    rightToggle->SetValue(false);
    RunGuarded(ConveyerErrorBox(this), [&] { Move(0); });
}

// Bound to the end of a slider movement, so a drag does not write to the device at every step. The
// label is refreshed even if the command fails.
void ConveyerControl::OnLaser(wxScrollEvent& event) {
    event.Skip();
    laser = laserSlider->GetValue();
    RunGuarded(ConveyerErrorBox(this), [&] { SetLaserIntensity(); });
    UpdateControls();
}

void ConveyerControl::OnCloseButton(wxCommandEvent& event) {
    event.Skip();
    Close(true);
}

} // namespace vz3dsuite
