#pragma once
// The viewer section ("[Zentavosektion]") of Zentavo.ini and of the camera configuration files
// the viewer saves: its text built from the viewer's values, and its keys read back into them.
// The window supplies what only it knows (its place, its open displays) and carries out what
// the keys ask of it; plain functions, for the GUI thread.
#include "viewer_state.h"

#include <QString>

#include <functional>
#include <optional>

// The main window's place: its frame's top-left corner and its client size.
struct WindowPlacement {
    int frameTop = 0, frameLeft = 0, width = 0, height = 0;
};

// Where the window's own top-left corner lies inside its frame on the desktop the file format
// was made for; the viewer's window left and top are the keys' frame corner plus these.
inline constexpr int kFrameLeftInset = 4, kFrameTopInset = 23;

// The section as written: "\n[Zentavosektion]\n" and a "key=value;" line per key, every key in
// settings mode, the keys marked both in configuration mode.
QString composeViewerSection(ViewerState& s, const WindowPlacement& window,
                             const bool (&displayOpen)[2], bool settingsMode);

// The value of a key of the file being read, empty when it is missing.
using SectionKey = std::function<QString(const char*)>;

// The settings-mode keys into `s` (folders, AVI options, stamp setting, camera); the number of
// frame buffers for the port control, or nothing when the file names none above 0.
std::optional<int> applySettingsKeys(ViewerState& s, const SectionKey& key);

// The keys of both modes that place the window: position (with the frame's offsets), size and
// the toolbars' docks and offsets; a missing key keeps what `current` shows.
void applyPlacementKeys(ViewerState& s, const SectionKey& key, const WindowPlacement& current);

// What a configuration file asks of the window: the board to bind, the displays to open, the
// active port.
struct ConfigurationChoices {
    std::optional<int> board;
    bool openDisplay[2] = {false, false};
    std::optional<int> activePort;
};
ConfigurationChoices readConfigurationChoices(const SectionKey& key);
