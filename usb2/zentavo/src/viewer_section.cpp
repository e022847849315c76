// The viewer section's keys and their rules.
#include "viewer_section.h"

#include <map>

// Converts between a ViewerState and the text of its section, in both directions. Writing gathers
// the values into a map by key, then lets kSettingKeys decide which of them appear and in what
// order. Reading goes through a SectionKey callback that gives text, so a missing key arrives as
// an empty string and each function decides what that means. Values go in through the state's
// setters where these exist, so their range rules apply to files too. What the window must do
// itself is returned to the caller.
QString composeViewerSection(ViewerState& s, const WindowPlacement& window,
                             const bool (&displayOpen)[2], bool settingsMode) {
    std::map<QString, QString> v;
    v["zTavoLanguage"] = s.language;
    // This is the resolved folder, not the stored one; the call may fill the state's library
    // folder from the machine store, which is why `s` is not const.
    v["zTavoKameraDllPfad"] = s.cameraLibraryFolder();
    v["zTavoMCFPfad"] = s.folder(ViewerState::Mcf, 0);
    v["zTavoAVIPfad"] = s.folder(ViewerState::Avi, 0);
    v["zTavoPICPfad"] = s.folder(ViewerState::Picture, 0);
    v["zTavoSequencPfad"] = s.folder(ViewerState::Sequence, 0);
    v["zTavoAVIRotation"] = QString::number(s.aviRotation());
    v["zTavoAVIDateiFormat"] = s.aviFileNamePattern();
    const QRect r = s.aviThresholdRegion();
    v["zTavoAVISchwellwertROILeft"] = QString::number(r.left());
    v["zTavoAVISchwellwertROITop"] = QString::number(r.top());
    // QRect's right edge is inclusive, hence the + 1: left 10 and width 64 give right 73, and 73 -
    // 10 + 1 is 64 again.
    v["zTavoAVISchwellwertROIWidth"] = QString::number(r.right() - r.left() + 1);
    v["zTavoAVISchwellwertROIHeight"] = QString::number(r.bottom() - r.top() + 1);
    v["zTavoAVIStartSchwellwert"] = QString::number(s.aviStartThreshold(), 'g', 6);
    v["zTavoDrawPixWithDateTime"] = QString::number(s.stampSetting(), 'g', 2);
    v["zTavoKameraHersteller"] = s.cameraMaker;
    v["zTavoKameraTyp"] = s.cameraType;
    v["zTavotLane"] = QString::number(s.board);
    v["zTavoNumberOfFramebuffer"] = QString::number(s.framebuffers);
    v["zTavoPosTop"] = QString::number(window.frameTop);
    v["zTavoPosLeft"] = QString::number(window.frameLeft);
    v["zTavoPosWidth"] = QString::number(window.width);
    v["zTavoPosHeight"] = QString::number(window.height);
    v["zTavoOpenDisplayPortA"] = displayOpen[0] ? "1" : "0";
    v["zTavoOpenDisplayPortB"] = displayOpen[1] ? "1" : "0";
    v["zTavoAktivePort"] = QString::number(s.activePort);
    v["zTavoToolBarGrabControlDock"] = s.grabDock;
    v["zTavoToolBarGrabControlExtraOffset"] = QString::number(s.grabOffset);
    v["zTavoToolBarHardwareControlDock"] = s.hardwareDock;
    v["zTavoToolBarHardwareControlExtraOffset"] = QString::number(s.hardwareOffset);
    QString section = "\n[Zentavosektion]\n";
    // A new key needs an entry in kSettingKeys as well as in the map: without the first it is not
    // written, without the second it is written with an empty value.
    for (const SettingKey& k : kSettingKeys)
        if (settingsMode || k.mode == SettingMode::Both)
            section += QString(k.key) + "=" + v[k.key] + ";\n";
    return section;
}

std::optional<int> applySettingsKeys(ViewerState& s, const SectionKey& key) {
    std::optional<int> framebuffers;
    // toInt gives 0 for missing or unreadable text, so these cases, 0 and negative numbers all
    // select 2 buffers and return nothing.
    const int buffers = key("zTavoNumberOfFramebuffer").toInt();
    if (buffers > 0) {
        s.framebuffers = buffers;
        framebuffers = buffers;
    } else {
        s.framebuffers = 2;
    }
    const QString dll = key("zTavoKameraDllPfad");
    // A missing key drops the folder held so far, so the next lookup starts again from the machine
    // store.
    if (!dll.isEmpty())
        s.setCameraLibraryFolder(dll);
    else if (!s.cameraLibraryFolder().isEmpty())
        s.setCameraLibraryFolder({});
    const std::pair<const char*, ViewerState::Folder> folders[] = {
        {"zTavoMCFPfad", ViewerState::Mcf},
        {"zTavoAVIPfad", ViewerState::Avi},
        {"zTavoPICPfad", ViewerState::Picture},
        {"zTavoSequencPfad", ViewerState::Sequence}};
    // A missing key keeps the configured folder and falls back to the start folder only when there
    // is none.
    for (const auto& [k, kind] : folders) {
        const QString v = key(k);
        if (!v.isEmpty())
            s.setFolder(kind, v, 0);
        else if (s.folder(kind, 0).isEmpty())
            s.setFolder(kind, s.startFolder(), 0);
    }
    s.setAviRotation(key("zTavoAVIRotation").toInt());
    const QString pattern = key("zTavoAVIDateiFormat");
    s.setAviFileNamePattern(pattern.isEmpty() ? " " : pattern.trimmed());
    s.setAviThresholdRegion(
        key("zTavoAVISchwellwertROILeft").toInt(), key("zTavoAVISchwellwertROITop").toInt(),
        key("zTavoAVISchwellwertROIWidth").toInt(), key("zTavoAVISchwellwertROIHeight").toInt());
    const QString t = key("zTavoAVIStartSchwellwert");
    s.setAviStartThreshold(t.isEmpty() ? -1.0 : t.toDouble());
    s.setStampSetting(key("zTavoDrawPixWithDateTime").toInt());
    s.cameraMaker = key("zTavoKameraHersteller").trimmed();
    s.cameraType = key("zTavoKameraTyp").trimmed();
    return framebuffers;
}

void applyPlacementKeys(ViewerState& s, const SectionKey& key, const WindowPlacement& current) {
    const QString top = key("zTavoPosTop"), left = key("zTavoPosLeft");
    // The file holds the frame's corner, the state the window's own: zTavoPosTop=100 gives top
    // 123, zTavoPosLeft=100 gives left 104.
    s.top = (top.isEmpty() ? current.frameTop : top.toInt()) + kFrameTopInset;
    s.left = (left.isEmpty() ? current.frameLeft : left.toInt()) + kFrameLeftInset;
    s.centre = false;
    const QString w = key("zTavoPosWidth"), h = key("zTavoPosHeight");
    s.width = w.isEmpty() ? current.width : w.toInt();
    s.height = h.isEmpty() ? current.height : h.toInt();
    s.grabDock = key("zTavoToolBarGrabControlDock").trimmed();
    s.hardwareDock = key("zTavoToolBarHardwareControlDock").trimmed();
    // Tested first because toInt of a missing key would replace the present offset with 0.
    if (!key("zTavoToolBarGrabControlExtraOffset").isEmpty())
        s.grabOffset = key("zTavoToolBarGrabControlExtraOffset").toInt();
    if (!key("zTavoToolBarHardwareControlExtraOffset").isEmpty())
        s.hardwareOffset = key("zTavoToolBarHardwareControlExtraOffset").toInt();
}

ConfigurationChoices readConfigurationChoices(const SectionKey& key) {
    ConfigurationChoices c;
    // Left unset when the key is missing, so that the caller can tell this from a request for
    // board 0.
    const QString lane = key("zTavotLane");
    if (!lane.isEmpty())
        c.board = lane.toInt();
    c.openDisplay[0] = key("zTavoOpenDisplayPortA") == "1";
    c.openDisplay[1] = key("zTavoOpenDisplayPortB") == "1";
    // Compared as exact text: a missing key or another number leaves the choice unset instead of
    // turning into port 0.
    const QString active = key("zTavoAktivePort");
    if (active == "0" || active == "1")
        c.activePort = active.toInt();
    return c;
}
