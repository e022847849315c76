#pragma once
// Where top-level windows stood: position and outer size per window name, in the group
// "/Windows/<name>" of the per-user configuration (keys "x", "y", "width", "height"). A name
// that begins with '/' ("/GrabDialog") is appended as it is; the store drops the empty path part.
//
// GUI thread only.
#include <optional>

#include <wx/gdicmn.h>

class wxString;
class wxTopLevelWindow;

namespace vz3dsuite {

// The window names in use.
inline constexpr const char* kMainWindowName = "Main";

// Applies the stored size (only when both "width" and "height" are stored), then the stored
// position (only when both "x" and "y" are), both brought into the work area of the screen that
// shows the stored place: a size larger than it is cut to it, and a window reaching past its
// edges moves inside them.
void RestoreWindowGeometry(const wxString& name, wxTopLevelWindow* window);
// The same for the program's first window, before it is shown: the stored size is applied so
// that the toolkit lays the window out once, at that size, with no warnings.
void RestoreFirstWindowGeometry(const wxString& name, wxTopLevelWindow* window);
// Stores the window's position and size, unless it is minimized (it then keeps what it had).
void SaveWindowGeometry(const wxString& name, wxTopLevelWindow* window);
// The position stored under `name`, when both "x" and "y" are.
std::optional<wxPoint> StoredWindowPosition(const wxString& name);
// The size stored under `name`, when both "width" and "height" are.
std::optional<wxSize> StoredWindowSize(const wxString& name);
// `window` (outer rectangle) no larger than `area` and moved inside it.
wxRect FitToWorkArea(const wxRect& window, const wxRect& area);

} // namespace vz3dsuite
