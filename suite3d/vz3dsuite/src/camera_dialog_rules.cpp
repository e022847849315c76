// The camera dialog's binding tables: control kinds, bound property names, locked controls, value
// texts, change events per kind, and the file command kinds.
#include "vz3dsuite/camera_dialog_rules.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <wx/event.h>
#include <wx/spinctrl.h>

#include "platform/numbers.h"

namespace vz3dsuite {

namespace {

// Pairs a window class name, as the toolkit's class information gives it, with the kind that
// decides how the control is filled and which events it answers.
struct KindName {
    const char* className;
    ControlKind kind;
};

// The names are compared whole, so a control of a derived class needs its own row; a base class
// listed here does not cover it. A new row also needs its case in ChangeEventsOf and, if it shows
// a value, in showValue.
constexpr std::array<KindName, 12> kKinds = {{
    {"wxSlider", kSliderControl},
    {"wxTextCtrl", kTextControl},
    {"wxCheckBox", kCheckBoxControl},
    {"wxButton", kButtonControl},
    {"wxSpinCtrl", kSpinControl},
    {"wxRadioBox", kRadioBoxControl},
    {"ValueSlider", kValueSliderControl},
    {"LogSlider", kLogSliderControl},
    {"CurvixSlider", kCurvixSliderControl},
    {"IntSlider", kIntSliderControl},
    {"wxListBox", kListBoxControl},
    {"wxChoice", kChoiceControl},
}};

// What changes the camera's window, its mode or its defaults.
constexpr std::array<std::string_view, 13> kRoiSetupLocks = {"P_Reset",
                                                             "P_FactoryReset",
                                                             "P_StoreDefaults",
                                                             "P_PeakDetector.Mode",
                                                             "P_FrameCombine.Enable",
                                                             "P_FrameCombine.NrOfFrames",
                                                             "P_Trigger.Source",
                                                             "P_Trigger.CFR",
                                                             "P_Window.W",
                                                             "P_Window.H",
                                                             "P_Window.X",
                                                             "P_Window.Y",
                                                             "P_Window.Max"};
// The ROI setup list without "P_StoreDefaults", "P_Trigger.Source" and "P_Trigger.CFR", which stay
// usable during a grab. The array size is part of the type and has to follow the number of
// entries.
constexpr std::array<std::string_view, 10> kGrabbingLocks = {"P_Reset",
                                                             "P_FactoryReset",
                                                             "P_PeakDetector.Mode",
                                                             "P_FrameCombine.Enable",
                                                             "P_FrameCombine.NrOfFrames",
                                                             "P_Window.W",
                                                             "P_Window.H",
                                                             "P_Window.X",
                                                             "P_Window.Y",
                                                             "P_Window.Max"};

// Exact, case-sensitive search; the name is converted to UTF-8 once, as the lists hold plain
// character strings.
template <size_t N>
bool Listed(const std::array<std::string_view, N>& list, const wxString& name) {
    const std::string utf8 = name.utf8_string();
    return std::find(list.begin(), list.end(), utf8) != list.end();
}

} // namespace

// Gives kNoControl for a class that is not in the table, for example wxStaticText; bindControls
// then neither fills nor connects the control.
ControlKind ControlKindOf(const wxString& className) {
    for (const KindName& k : kKinds)
        if (className == k.className)
            return k.kind;
    return kNoControl;
}

// "P_Window.X" gives "Window.X". A name without the prefix, such as "ID_SAVE_SETTINGS", gives an
// empty string, which bindControls takes as not bound to a property.
wxString BoundPropertyName(const wxString& resourceName) {
    wxString rest;
    return resourceName.StartsWith("P_", &rest) ? rest : wxString();
}

// Takes the resource name with its "P_", not the property name: "Window.X" would not be found.
bool LockedDuringRoiSetup(const wxString& resourceName) {
    return Listed(kRoiSetupLocks, resourceName);
}

bool LockedWhileGrabbing(const wxString& resourceName) {
    return Listed(kGrabbingLocks, resourceName);
}

// The text is chosen by the type stored in the value, so `type` must be set along with the union's
// member. A type without a case here, VZ_BOOL among them, gives "-INVALID-".
wxString ValueToText(const VZValue& value) {
    switch (value.type) {
    case VZ_INT:
        return wxString::Format("%d", value.value.i);
    case VZ_UINT:
        return wxString::Format("%u", value.value.ui);
    // Six decimals, as "%f" has: 0.1 becomes "0.100000", which also hides the digits that widening
    // the float to double brings out.
    case VZ_FLOAT:
        // "%f" with a decimal point whatever the desktop's locale: the dialog reads it back.
        return wxString::FromAscii(
            platform::format_fixed(static_cast<double>(value.value.f), 6).c_str());
    // A null pointer stands for no text and shows as an empty field.
    case VZ_STRING:
        return value.value.p != nullptr ? wxString(static_cast<const char*>(value.value.p))
                                        : wxString();
    default:
        return "-INVALID-";
    }
}

// bindControls connects each type listed here and uses the same list to disconnect, so the answer
// for a kind must not change while a dialog is open.
std::vector<int> ChangeEventsOf(ControlKind kind) {
    switch (kind) {
    case kSliderControl:
        // Dragging writes once, at the release; line steps write nothing.
        return {wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN};
    // Typing alone writes nothing: the value goes out when Enter is pressed. For a text control
    // the toolkit sends this event only with the wxTE_PROCESS_ENTER style.
    case kTextControl:
    case kValueSliderControl:
    case kLogSliderControl:
    case kCurvixSliderControl:
    case kIntSliderControl:
        return {wxEVT_TEXT_ENTER};
    case kCheckBoxControl:
        return {wxEVT_CHECKBOX};
    case kButtonControl:
        return {wxEVT_BUTTON};
    // The arrows send the first event; the second covers a number typed in and confirmed with
    // Enter.
    case kSpinControl:
        return {wxEVT_SPINCTRL, wxEVT_TEXT_ENTER};
    case kRadioBoxControl:
        return {wxEVT_RADIOBOX};
    case kListBoxControl:
        return {wxEVT_LISTBOX};
    case kChoiceControl:
        return {wxEVT_CHOICE};
    case kNoControl:
        break;
    }
    // Reached for kNoControl and for a kind without a case above: such a control gets no handler.
    return {};
}

// The question to put before a command that overwrites stored settings, or nothing when the
// command needs none. The choice goes by the command's own name; the full name matters only for
// "SaveToFlash".
std::optional<CommandQuestion> QuestionBeforeCommand(const std::string& ownName,
                                                     const std::string& fullName) {
    if (ownName == "StoreDefaults")
        return CommandQuestion{"Store Defaults?",
                               "Are you sure to store the current settings as defaults?\nThis "
                               "will set the current settings to the power-on defaults?"};
    if (ownName == "FactoryReset")
        return CommandQuestion{"Factory Reset?",
                               "Are you sure you want to restore the factory defaults?\nThis will "
                               "set the camera to the delivery status!"};
    // Has to stand before the plain "SaveToFlash" test, which would match as well and ask the more
    // general question. "Correction" may appear anywhere in the full name.
    if (ownName == "SaveToFlash" && fullName.find("Correction") != std::string::npos)
        return CommandQuestion{"Save To Flash?",
                               "WARNING, Are you sure to store the correction to FLASH?\nThis will "
                               "delete the factory presets correction!"};
    if (ownName == "SaveToFlash")
        return CommandQuestion{"Save To Flash?",
                               "WARNING, Are you sure to store these settings to FLASH?\nThis will "
                               "delete the factory presets!"};
    if (ownName == "SaveEeprom")
        return CommandQuestion{"Save LUT into EEPROM?",
                               "WARNING, Are you sure to save the selected LUT into EEPROM?\nThis "
                               "will delete the factory presets!"};
    return std::nullopt;
}

// Stores a change in the geometry instead of the camera. Nothing is returned for a property that
// the geometry does not hold, and `geometry` is then unchanged; 0 means that one field was set.
// For the mode and the trigger source `value` is the mode index, as valueInit reads it back
// through mode_value.
std::optional<StatusCode> WriteIntoGeometry(const std::string& property, int32_t value,
                                            CameraGeometry& geometry) {
    constexpr StatusCode kAllReset = 32; // the whole dialog reads its values again
    if (property == "Window.X")
        geometry.x = value;
    else if (property == "Window.Y")
        geometry.y = value;
    else if (property == "Window.W")
        geometry.width = value;
    else if (property == "Window.H")
        geometry.height = value;
    else if (property == "MROI.Enable")
        geometry.multiRoi = value != 0;
    else if (property == "PeakDetector.Mode")
        geometry.mode = value;
    else if (property == "Trigger.Source")
        geometry.triggerSource = value;
    else if (property == "Window.Max") {
        // `value` plays no part here: the window goes to the full 1024 x 1024 at the origin, while
        // multi-ROI, mode and trigger source keep their settings. Four fields change at once,
        // hence the different result.
        geometry.x = 0;
        geometry.y = 0;
        geometry.width = 1024;
        geometry.height = 1024;
        return kAllReset;
    } else
        return std::nullopt;
    return 0;
}

// Each row joins the buttons of one kind to their properties through the same number: with n = 1,
// "ID_LUT_FILE_READ%d" gives "ID_LUT_FILE_READ1" and "Lut.FileRead%d" gives "Lut.FileRead1". The
// flag is true in the rows that save. Both formats take exactly one int.
const std::array<FileCommandKind, 4>& FileCommandKinds() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<FileCommandKind, 4> kinds = {{
        {"ID_FILE_READ%d", "Select file", "all files (*.*)|*.*", false, "FileRead%d"},
        {"ID_FILE_SAVE%d", "Select file", "all files (*.*)|*.*", true, "FileSave%d"},
        {"ID_LUT_FILE_READ%d", "Select TXT file", "TXT files (*.txt)|*.txt", false,
         "Lut.FileRead%d"},
        {"ID_LUT_FILE_SAVE%d", "Select TXT file", "TXT files (*.txt)|*.txt", true,
         "Lut.FileSave%d"},
    }};
    return kinds;
}

} // namespace vz3dsuite
