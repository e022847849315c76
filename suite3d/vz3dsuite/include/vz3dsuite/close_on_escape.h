#pragma once
// Escape in a dialog whose resource has no Cancel button (the cameras' own dialogs, "Select
// Camera") closes it as its close button does; the toolkit's own Escape only presses a Cancel
// or OK button.
//
// GUI thread only.
class wxTopLevelWindow;

namespace vz3dsuite {
void CloseOnEscape(wxTopLevelWindow& window);
}
