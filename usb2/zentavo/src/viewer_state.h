#pragma once
// The values the main window keeps and stores in its settings, with their rules: folders,
// AVI options, stamp setting, window place, toolbars. Plain, so that the rules are testable
// without a window.
#include <QRect>
#include <QString>

#include <array>

// Key reader of settings and configuration files: the value of `key`, or an empty text.
QString FindInFile(const QString& file, const QString& key);
// The folder part of a path, with '/' separators ("" for a bare name).
QString folderOf(const QString& path);
// ".mcf" appended, or a last ".mcf" in any case made lower-case.
QString withMcfExtension(const QString& name);

enum class SettingMode { Settings, Both };
struct SettingKey {
    const char* key;
    SettingMode mode;
};
// The viewer section's keys, in the order they are written.
inline constexpr std::array<SettingKey, 29> kSettingKeys = {{
    {"zTavoLanguage", SettingMode::Settings},
    {"zTavoKameraDllPfad", SettingMode::Settings},
    {"zTavoMCFPfad", SettingMode::Settings},
    {"zTavoAVIPfad", SettingMode::Settings},
    {"zTavoPICPfad", SettingMode::Settings},
    {"zTavoSequencPfad", SettingMode::Settings},
    {"zTavoAVIRotation", SettingMode::Settings},
    {"zTavoAVIDateiFormat", SettingMode::Settings},
    {"zTavoAVISchwellwertROILeft", SettingMode::Settings},
    {"zTavoAVISchwellwertROITop", SettingMode::Settings},
    {"zTavoAVISchwellwertROIWidth", SettingMode::Settings},
    {"zTavoAVISchwellwertROIHeight", SettingMode::Settings},
    {"zTavoAVIStartSchwellwert", SettingMode::Settings},
    {"zTavoDrawPixWithDateTime", SettingMode::Settings},
    {"zTavoKameraHersteller", SettingMode::Settings},
    {"zTavoKameraTyp", SettingMode::Settings},
    {"zTavotLane", SettingMode::Both},
    {"zTavoNumberOfFramebuffer", SettingMode::Both},
    {"zTavoPosTop", SettingMode::Both},
    {"zTavoPosLeft", SettingMode::Both},
    {"zTavoPosWidth", SettingMode::Both},
    {"zTavoPosHeight", SettingMode::Both},
    {"zTavoOpenDisplayPortA", SettingMode::Both},
    {"zTavoOpenDisplayPortB", SettingMode::Both},
    {"zTavoAktivePort", SettingMode::Both},
    {"zTavoToolBarGrabControlDock", SettingMode::Both},
    {"zTavoToolBarGrabControlExtraOffset", SettingMode::Both},
    {"zTavoToolBarHardwareControlDock", SettingMode::Both},
    {"zTavoToolBarHardwareControlExtraOffset", SettingMode::Both},
}};

class ViewerState {
public:
    enum Folder { Mcf, Avi, Picture, Sequence };

    explicit ViewerState(QString startFolder = {});

    QString startFolder() const { return start_; }
    void setStartFolder(const QString& f) { start_ = f; }
    // The folder the camera libraries are loaded from when nothing valid is configured.
    static QString installationLibraryFolder();

    void setCameraLibraryFolder(const QString& path);
    QString storedCameraLibraryFolder() const { return dll_; }
    QString cameraLibraryFolder();
    void setFolder(Folder kind, const QString& path, int mode);
    QString folder(Folder kind, int mode) const;
    // Last-used, else configured, else the start folder (file dialogs' start).
    QString dialogFolder(Folder kind) const;

    void setStampSetting(int v) { stamp_ = v >= 0 && v <= 3 ? v : 0; }
    int stampSetting() const { return stamp_; }
    void setAviStartThreshold(double v) { threshold_ = v >= 0 && v <= 512 ? v : -1.0; }
    double aviStartThreshold() const { return threshold_; }
    void setAviThresholdRegion(int left, int top, int width, int height);
    QRect aviThresholdRegion() const { return region_; }
    void setAviRotation(int v) { rotation_ = v; }
    int aviRotation() const { return rotation_; }
    void setAviFileNamePattern(const QString& p) { pattern_ = p; }
    QString aviFileNamePattern() const { return pattern_; }
    void setLibraryFileName(const QString& name);
    QString libraryFileName() const { return library_; }

    int framebuffers = 2;
    int frameTimeout = 10;
    int board = 0;
    int activePort = 0;
    QString language = "en";
    // The camera last chosen in the camera selection, chosen there again at the next start.
    QString cameraMaker, cameraType;
    QString version = "2.4.2";
    int left = 4, top = 23, width = 800, height = 600;
    bool centre = true;
    QString grabDock = "Top", hardwareDock = "Top";
    int grabOffset = -1, hardwareOffset = -1;
    std::array<bool, 10> configured{};
    int firstConfigured() const;

private:
    QString start_;
    QString dll_;
    std::array<QString, 4> configured_folders_, last_folders_;
    int stamp_ = 0;
    double threshold_ = -1.0;
    QRect region_{0, 0, 0, 0};
    int rotation_ = 0;
    QString pattern_;
    QString library_;
};

// The AVI file name a pattern gives at `when` in `folder` (empty when the pattern names none).
QString aviFileNameFor(const QString& pattern, const QString& folder, const class QDateTime& when);
