#pragma once
// The rules by which a camera dialog binds its resource's controls to camera properties: the
// control kinds by run-time class name, the events each kind reports changes with, the controls
// locked during the region-of-interest setup and while grabbing, the text of a value, the
// commands that ask first, the writes the region-of-interest setup keeps to itself and the file
// commands. Plain data, no window.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "camera/device_access.h"
#include "vz3dsuite/camera_geometry.h"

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
// "%d", "%u", "%f" or "%s" by the value's type; "-INVALID-" for any other type.
wxString ValueToText(const VZValue& value);

// The toolkit event types (wxEventType) a control of `kind` reports a user's change with.
std::vector<int> ChangeEventsOf(ControlKind kind);

// The question a command asks before it is written (Yes/No, No the default).
struct CommandQuestion {
    const char* caption;
    const char* message;
};
// By the command's own name (the last part of its path) and its full path; none: written at once.
std::optional<CommandQuestion> QuestionBeforeCommand(const std::string& ownName,
                                                     const std::string& fullName);

// While the region of interest is set up, the window, mode and trigger writes go into the
// dialog's record, not into the camera: the status the write counts as, or none for a property
// that goes to the camera.
std::optional<StatusCode> WriteIntoGeometry(const std::string& property, int32_t value,
                                            CameraGeometry& geometry);

// The four kinds of file command, five buttons each ("ID_FILE_READ1" .. "ID_LUT_FILE_SAVE5"):
// the file chooser's title, wildcard and direction, and the property the chosen path is written
// to.
struct FileCommandKind {
    const char* buttonFormat; // with the number 1 to 5
    const char* title;
    const char* wildcard;
    bool save;
    const char* propertyFormat; // with the number 1 to 5
};
inline constexpr int kFileCommandsPerKind = 5;
const std::array<FileCommandKind, 4>& FileCommandKinds();

} // namespace vz3dsuite
