// The enable and check tables of the main dialog's controls and menu entries, and their
// evaluation over one state snapshot.
#include "tavrin_app/tavrin_rules.h"

#include <iterator>

namespace tavrin {

namespace {

using S = const UiState&;

// Answers whether a control or menu entry is enabled or checked, purely from a UiState and without
// touching a widget. Controls are looked up by id in small tables of captureless functions, where
// the caller's flag can further restrict the result. Menu commands go through FindMenuRule, which
// hands back the rule itself for the caller to evaluate.
struct Rule {
    int id;
    bool (*enabled)(S s, bool flag);
};

// The two conditions are exact opposites, so one button is enabled in every state. With connected
// false and streamOpen true, only IDC_DISCONNECT is. Neither looks at the flag.
const Rule kConnectionRules[] = {
    {IDC_CONNECT, [](S s, bool) { return !s.connected && !s.streamOpen; }},
    {IDC_DISCONNECT, [](S s, bool) { return s.connected || s.streamOpen; }},
};

// A false flag disables all four. IDC_STREAM depends on the open stream, not on the connection.
const Rule kParameterRules[] = {
    {IDC_COMMUNICATION, [](S s, bool f) { return f && s.connected; }},
    {IDC_DEVICE, [](S s, bool f) { return f && s.connected; }},
    {IDC_STREAM, [](S s, bool f) { return f && s.streamOpen; }},
    {IDC_CAMERA_LINK, [](S s, bool f) { return f && s.connected && s.frameGrabber; }},
};

// The indexes into acquisition are fixed by position: 0 play, 1 stop, 2 mode, 3 source. The last
// two controls share index 2 with IDC_MODE, so whatever disables the mode disables them as well.
const Rule kAcquisitionRules[] = {
    {IDC_PLAY, [](S s, bool f) { return f && s.acquisition[0]; }},
    {IDC_STOP, [](S s, bool f) { return f && s.acquisition[1]; }},
    {IDC_MODE, [](S s, bool f) { return f && s.acquisition[2]; }},
    {IDC_SOURCE, [](S s, bool f) { return f && s.acquisition[3]; }},
    {IDC_KROVAL, [](S s, bool f) { return s.hasKroval && f && s.acquisition[2]; }},
    {IDC_TESSOVAL, [](S s, bool f) { return s.hasTessoval && f && s.acquisition[2]; }},
};

// Taking the array by reference lets N follow the table's length. The first match decides, an id
// without a rule counts as disabled, and every rule needs a function because the pointer is called
// untested.
template <std::size_t N>
bool Evaluate(const Rule (&rules)[N], int id, S s, bool flag) {
    for (const Rule& r : rules)
        if (r.id == id)
            return r.enabled(s, flag);
    return false;
}

bool Loadable(S s) {
    return !s.linkLost && !s.acquisitionLocked;
}
// An open stream without a connected device is enough to save.
bool Saveable(S s) {
    return (s.connected || s.streamOpen) && Loadable(s);
}
bool DefaultsEditable(S s) {
    return (s.role == kRoleCtrlData || s.role == kRoleCtrl) && !s.connected;
}
bool Streaming(S s) {
    return s.streaming;
}
bool NotLinkLost(S s) {
    return !s.linkLost;
}
bool ConnectedUp(S s) {
    return s.connected && !s.linkLost;
}

// The second column enables, the third checks. Either may be null, so a caller must test the
// pointer before using it. Entries of one group compare the same field with different values, so
// at most one is checked: deinterlacing 2 marks only ID_DEINTERLACING_WEAVE_FULL, and a targetFps
// of 25 marks none of the three rates.
const MenuRule kMenuRules[] = {
    {ID_FILE_OPEN,
     [](S s) {
         return !s.communicationOpen && !s.deviceOpen && !s.streamBrowserOpen && Loadable(s);
     },
     nullptr},
    {ID_FILE_SAVE, Saveable, nullptr},
    {ID_FILE_SAVE_AS, Saveable, nullptr},
    {ID_DEFAULT_GEV, DefaultsEditable, nullptr},
    {ID_DEFAULT_U3V, DefaultsEditable, nullptr},
    {ID_EVENT_MONITOR, [](S) { return true; }, [](S s) { return s.eventMonitorVisible; }},
    {ID_ACTION_COMMAND, nullptr, [](S s) { return s.actionCommandOpen; }},
    {ID_SERIAL_COMMUNICATION, [](S s) { return s.connected && s.serialSupported && !s.linkLost; },
     [](S s) { return s.serialTerminalOpen; }},
    {ID_CAMERA_BRIDGE, [](S s) { return s.cameraBridgeManager && !s.linkLost; },
     [](S s) { return s.cameraBridgeOpen; }},
    {ID_SERIAL_BRIDGE, [](S s) { return s.serialBridgeManager && !s.linkLost; },
     [](S s) { return s.serialBridgeOpen; }},
    {ID_IMAGE_FILTERING, [](S s) { return s.streamOpen; }, [](S s) { return s.filteringVisible; }},
    {ID_DEINTERLACING_OFF, Streaming, [](S s) { return s.deinterlacing == 0; }},
    {ID_DEINTERLACING_WEAVE_HALF, Streaming, [](S s) { return s.deinterlacing == 1; }},
    {ID_DEINTERLACING_WEAVE_FULL, Streaming, [](S s) { return s.deinterlacing == 2; }},
    {ID_DEINTERLACING_BLENDING, Streaming, [](S s) { return s.deinterlacing == 3; }},
    {ID_DEINTERLACING_DOUBLING, Streaming, [](S s) { return s.deinterlacing == 4; }},
    {ID_DISPLAY_DISABLED, Streaming, [](S s) { return s.targetFps == 0; }},
    {ID_DISPLAY_30, Streaming, [](S s) { return s.targetFps == 30; }},
    {ID_DISPLAY_60, Streaming, [](S s) { return s.targetFps == 60; }},
    {ID_DISPLAY_CHUNK_DATA, Streaming, [](S s) { return s.chunkData; }},
    {ID_DISPLAY_PARTIAL, Streaming, [](S s) { return s.partialImages; }},
    {ID_RESET_STATISTICS, Streaming, nullptr},
    {ID_SAVE_IMAGES, Streaming, nullptr},
    {ID_SAVE_CURRENT_IMAGE, [](S s) { return s.streaming && !s.videoFormat; }, nullptr},
    {ID_SAVE_PREFERENCES, NotLinkLost, nullptr},
    {ID_RESTORE_DEFAULTS, NotLinkLost, nullptr},
    {ID_FILE_TRANSFER, [](S s) { return s.connected && s.fileAccess; }, nullptr},
    {ID_SAVE_XML, ConnectedUp, nullptr},
    {ID_SAVE_HTML, ConnectedUp, nullptr},
};

// Serves every recent entry, so its command field does not tell which one was chosen. Unlike
// ID_FILE_OPEN it ignores open browser windows; OpenConfig turns those down with a message.
const MenuRule kRecentRule = {ID_RECENT_FIRST, Loadable, nullptr};

} // namespace

bool ConnectionEnabled(int id, const UiState& state) {
    return Evaluate(kConnectionRules, id, state, true);
}

bool ParameterButtonEnabled(int id, const UiState& state, bool flag) {
    return Evaluate(kParameterRules, id, state, flag);
}

bool AcquisitionControlEnabled(int id, const UiState& state, bool flag) {
    return Evaluate(kAcquisitionRules, id, state, flag);
}

// Returns null for a command without a rule. The pointer refers to a constant table and must not
// be freed.
const MenuRule* FindMenuRule(int command) {
    // Shortcuts are mapped to their menu commands before the lookup, so both follow one rule and
    // need no rows of their own.
    if (command == ID_ACCEL_OPEN)
        command = ID_FILE_OPEN;
    else if (command == ID_ACCEL_SAVE)
        command = ID_FILE_SAVE;
    if (command >= ID_RECENT_FIRST && command <= ID_RECENT_LAST)
        return &kRecentRule;
    for (const MenuRule& rule : kMenuRules)
        if (rule.command == command)
            return &rule;
    return nullptr;
}

} // namespace tavrin
