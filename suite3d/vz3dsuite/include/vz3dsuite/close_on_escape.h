#pragma once
// Escape closes a window as its close button does: the tool windows (maps, 3D views, histograms,
// help, the conveyer control) and the dialogs whose resource has no Cancel button (the cameras'
// own dialogs, "Select Camera"), where the toolkit's own Escape only presses a Cancel or OK
// button.
//
// GUI thread only.
class wxTopLevelWindow;

namespace vz3dsuite {
void CloseOnEscape(wxTopLevelWindow& window);
}
