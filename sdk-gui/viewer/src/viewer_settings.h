// The viewer's preferences, kept in "VZViewer.ini" in the user's settings folder. The workers,
// the image view and the preference dialogs read and change the fields through a pointer to the
// main window's record.
#pragma once

#include <QPoint>
#include <QString>

#include <cstdint>

namespace vzviewer {

struct ViewerSettings {
    // The file in the user's settings folder (platform/settings), or `filePath` when given.
    explicit ViewerSettings(QString filePath = QString());

    bool Enable_Saving = false;
    bool Enable_Corrupted_Frames = false;
    QString Image_Directory;
    int File_Type = 1;
    bool Zoom_WheelDown = true;
    bool Show_AllImages = true;
    std::uint16_t FPS = 25;
    QString filePath;
    int Step_Slider = 1000;
    QPoint Pos_Features{0, 0};
    int Level_Features = 1;
    bool Show_LostFrames = true;
    bool Show_ImageTimeout = true;
    int Height_Viewer = 400;
    int Height_StatusText = 400;

    // A missing or unreadable file gives the defaults.
    void read();
    // A failed write is not reported.
    void write() const;
};

} // namespace vzviewer
