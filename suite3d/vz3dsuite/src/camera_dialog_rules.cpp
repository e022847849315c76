#include "vz3dsuite/camera_dialog_rules.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vz3dsuite {

namespace {

struct KindName {
    const char* className;
    ControlKind kind;
};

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

template <size_t N>
bool Listed(const std::array<std::string_view, N>& list, const wxString& name) {
    const std::string utf8 = name.utf8_string();
    return std::find(list.begin(), list.end(), utf8) != list.end();
}

} // namespace

ControlKind ControlKindOf(const wxString& className) {
    for (const KindName& k : kKinds)
        if (className == k.className)
            return k.kind;
    return kNoControl;
}

wxString BoundPropertyName(const wxString& resourceName) {
    wxString rest;
    return resourceName.StartsWith("P_", &rest) ? rest : wxString();
}

bool LockedDuringRoiSetup(const wxString& resourceName) {
    return Listed(kRoiSetupLocks, resourceName);
}

bool LockedWhileGrabbing(const wxString& resourceName) {
    return Listed(kGrabbingLocks, resourceName);
}

wxString ValueToText(const VZValue& value) {
    switch (value.type) {
    case VZ_INT:
        return wxString::Format("%d", value.value.i);
    case VZ_FLOAT:
        return wxString::Format("%f", static_cast<double>(value.value.f));
    case VZ_STRING:
        return value.value.p != nullptr ? wxString(static_cast<const char*>(value.value.p))
                                        : wxString();
    default:
        return "-INVALID-";
    }
}

} // namespace vz3dsuite
