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
// position (only when both "x" and "y" are); values are used as they are.
void RestoreWindowGeometry(const wxString& name, wxTopLevelWindow* window);
// Stores the window's position and size, unless it is minimized (it then keeps what it had).
void SaveWindowGeometry(const wxString& name, wxTopLevelWindow* window);
// The position stored under `name`, when both "x" and "y" are.
std::optional<wxPoint> StoredWindowPosition(const wxString& name);

} // namespace vz3dsuite
