// The viewer's preferences, kept in "VZViewer.ini" in the user's settings folder. The workers,
// the image view and the preference dialogs read and change the fields through a pointer to the
// main window's record.
#pragma once

#include "platform/ini_document.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <string>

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

    // A missing file gives the defaults. What cannot be used (a line that does not parse, a value
    // of the wrong kind, an empty file, one that cannot be read) takes its default and is named,
    // with the file and the line, in problem(); such a file is kept until the user saves.
    void read();
    const QString& problem() const { return problem_; }

    // The user's save: every field through the atomic writer, keeping the file's other keys and
    // groups. Empty on success, else the file and the reason (the old file is then kept).
    QString write();
    // The save at exit, left out while the file read was damaged and the user has not saved.
    QString writeAtExit();

private:
    bool takeQtEscapedText(const std::string& text, int line);

    platform::IniDocument stored_;
    QString problem_;
};

} // namespace vzviewer
