#include "viewer_settings.h"

#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace vzviewer {

namespace {
QString defaultFilePath() {
    const auto folder = platform::SettingsStore::user_folder();
    return QString::fromStdString((folder / "VZViewer.ini").string());
}
} // namespace

ViewerSettings::ViewerSettings(QString path)
    : filePath(path.isEmpty() ? defaultFilePath() : std::move(path)) {}

void ViewerSettings::read() {
    QSettings s(filePath, QSettings::IniFormat);
    Enable_Saving = s.value("Enable_Saving", false).toBool();
    Enable_Corrupted_Frames = s.value("Enable_Corrupted_Frames", false).toBool();
    Image_Directory = s.value("Image_Directory", QDir::currentPath()).toString();
    File_Type = s.value("File_Type", 1).toInt();
    Zoom_WheelDown = s.value("Zoom_WheelDown", true).toBool();
    Show_AllImages = s.value("Show_AllImages", true).toBool();
    FPS = static_cast<std::uint16_t>(s.value("FPS", 25).toInt());
    Step_Slider = s.value("Step_Slider", 1000).toInt();
    // A stored point stays as it is; a value that does not convert reads as (0, 0).
    Pos_Features = s.value("Pos_Features").toPoint();
    Level_Features = s.value("Level_Features", 1).toInt();
    Show_LostFrames = s.value("Show_LostFrames", true).toBool();
    Show_ImageTimeout = s.value("Show_ImageTimeout", true).toBool();
    Height_Viewer = s.value("Height_Viewer", 700).toInt();
    Height_StatusText = s.value("Height_StatusText", 100).toInt();
}

void ViewerSettings::write() const {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QSettings s(filePath, QSettings::IniFormat);
    s.setValue("Enable_Saving", Enable_Saving);
    s.setValue("Enable_Corrupted_Frames", Enable_Corrupted_Frames);
    s.setValue("Image_Directory", Image_Directory);
    s.setValue("File_Type", File_Type);
    s.setValue("Zoom_WheelDown", Zoom_WheelDown);
    s.setValue("Show_AllImages", Show_AllImages);
    s.setValue("FPS", static_cast<int>(FPS));
    s.setValue("Step_Slider", Step_Slider);
    s.setValue("Pos_Features", Pos_Features);
    s.setValue("Level_Features", Level_Features);
    s.setValue("Show_LostFrames", Show_LostFrames);
    s.setValue("Show_ImageTimeout", Show_ImageTimeout);
    s.setValue("Height_Viewer", Height_Viewer);
    s.setValue("Height_StatusText", Height_StatusText);
}

} // namespace vzviewer
