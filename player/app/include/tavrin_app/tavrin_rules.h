// What the main dialog enables and checks, as tables over one snapshot of the player's and the
// device's state: the dialog's controls (re-evaluated after connect, disconnect, link return, a
// setup change and a project load) and its menu entries (evaluated each time a menu opens).
//
// Plain data and functions; the snapshot is taken on the GUI thread.
#pragma once

#include <cstdint>

namespace tavrin {

// Control identifiers of the main dialog.
enum TavrinControl {
    IDC_CONNECT = 1001,
    IDC_DISCONNECT = 1003,
    IDC_IP = 1019,
    IDC_MAC = 1006,
    IDC_GUID = 1009,
    IDC_VENDOR = 1010,
    IDC_MODEL = 1012,
    IDC_NAME = 1014,
    IDC_SOURCE = 1179,
    IDC_MODE = 1023,
    IDC_PLAY = 1037,
    IDC_STOP = 1038,
    IDC_COMMUNICATION = 1030,
    IDC_DEVICE = 1025,
    IDC_STREAM = 1033,
    IDC_CAMERA_LINK = 1034,
    IDC_KROVAL = 2000,
    IDC_TESSOVAL = 2006,
    IDC_DISPLAY_PLACEHOLDER = 1044,
    IDC_STATUS = 1047,
    IDC_DISPLAY_WINDOW = 10000,
};

// Menu and accelerator commands.
enum TavrinCommand {
    ID_FILE_OPEN = 32777,
    ID_ACCEL_OPEN = 32799,
    ID_RECENT_FIRST = 32788,
    ID_RECENT_LAST = 32797,
    ID_FILE_SAVE = 57603,
    ID_ACCEL_SAVE = 32798,
    ID_FILE_SAVE_AS = 32787,
    ID_FILE_EXIT = 32771,
    ID_TOOLS_SETUP = 32801,
    ID_DEFAULT_GEV = 32847,
    ID_DEFAULT_U3V = 32848,
    ID_EVENT_MONITOR = 32834,
    ID_ACTION_COMMAND = 32840,
    ID_SERIAL_COMMUNICATION = 32844,
    ID_CAMERA_BRIDGE = 32897,
    ID_SERIAL_BRIDGE = 32833,
    ID_IMAGE_FILTERING = 32802,
    ID_DEINTERLACING_OFF = 32838,
    ID_DEINTERLACING_WEAVE_HALF = 32858,
    ID_DEINTERLACING_WEAVE_FULL = 32859,
    ID_DEINTERLACING_BLENDING = 32860,
    ID_DEINTERLACING_DOUBLING = 32861,
    ID_DISPLAY_DISABLED = 32821,
    ID_DISPLAY_30 = 32822,
    ID_DISPLAY_60 = 32823,
    ID_DISPLAY_CHUNK_DATA = 32841,
    ID_DISPLAY_PARTIAL = 32829,
    ID_BUFFER_OPTIONS = 32828,
    ID_RESET_STATISTICS = 32863,
    ID_SAVE_IMAGES = 32803,
    ID_SAVE_CURRENT_IMAGE = 32804,
    ID_SAVE_PREFERENCES = 32826,
    ID_RESTORE_DEFAULTS = 32827,
    ID_FILE_TRANSFER = 32854,
    ID_SAVE_XML = 32831,
    ID_SAVE_HTML = 34000,
    ID_ABOUT = 32778,
    ID_REGISTER_INTERFACE = 32811,
};

// Setup roles.
enum : std::int32_t { kRoleCtrlData = 0, kRoleCtrl = 1, kRoleData = 2, kRoleMonitor = 3 };

struct UiState {
    bool connected = false, streamOpen = false, streaming = false;
    bool linkLost = false, acquisitionLocked = false, frameGrabber = false;
    std::int32_t role = kRoleCtrlData;
    // Start, stop, mode and source, as the device answers them (all false unconnected).
    bool acquisition[4] = {false, false, false, false};
    bool hasKroval = false, hasTessoval = false;
    bool serialSupported = false, fileAccess = false, videoFormat = false;
    bool cameraBridgeManager = false, cameraBridgeOpen = false;
    bool serialBridgeManager = false, serialBridgeOpen = false;
    bool communicationOpen = false, deviceOpen = false, streamBrowserOpen = false;
    bool eventMonitorVisible = false, actionCommandOpen = false, serialTerminalOpen = false;
    bool filteringVisible = false;
    std::uint32_t deinterlacing = 0, targetFps = 0;
    bool chunkData = false, partialImages = false;
};

// Buttons of the connection group. `flag` below is the argument of the enabling call the control
// belongs to (parameter buttons or acquisition controls).
bool ConnectionEnabled(int id, const UiState& state);
// "Communication control", "Device control", "Image stream control", "Camera Link camera control".
bool ParameterButtonEnabled(int id, const UiState& state, bool flag);
// "Play", "Stop", "Mode", "Source", "Kroval", "Tessoval".
bool AcquisitionControlEnabled(int id, const UiState& state, bool flag);

// A menu entry's rule; a null function leaves that side as it is.
struct MenuRule {
    int command;
    bool (*enabled)(const UiState& state);
    bool (*checked)(const UiState& state);
};
// Null for a command without rule (always enabled, never checked).
const MenuRule* FindMenuRule(int command);

} // namespace tavrin
