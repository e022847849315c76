#pragma once
// The rules by which a camera dialog binds its resource's controls to camera properties: the
// control kinds by run-time class name, the controls locked during the region-of-interest setup
// and while grabbing, and the text of a value. Plain data, no window.
#include <string>

#include <wx/string.h>

#include "camera/device_access.h"

namespace vz3dsuite {

enum ControlKind : int32_t {
    kNoControl = 0,
    kSliderControl = 1,
    kTextControl = 2,
    kCheckBoxControl = 3,
    kButtonControl = 4,
    kSpinControl = 5,
    kRadioBoxControl = 6,
    kValueSliderControl = 7,
    kLogSliderControl = 8,
    kCurvixSliderControl = 9,
    kIntSliderControl = 10,
    kListBoxControl = 11,
    kChoiceControl = 12,
};

// By exact class name; kNoControl for any class outside the table.
ControlKind ControlKindOf(const wxString& className);
// The property path a resource name binds ("P_Window.W" -> "Window.W"); empty when none.
wxString BoundPropertyName(const wxString& resourceName);
// Full resource names disabled while the region of interest is set up, and while grabbing.
bool LockedDuringRoiSetup(const wxString& resourceName);
bool LockedWhileGrabbing(const wxString& resourceName);
// "%d", "%f" or "%s" by the value's type; "-INVALID-" for any other type.
wxString ValueToText(const VZValue& value);

} // namespace vz3dsuite
