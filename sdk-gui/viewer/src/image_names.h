// Names of the files the viewer saves: images, configurations and GenICam descriptions.
#pragma once

#include <QString>

namespace vzviewer {

// The camera's model name made safe to be part of a file name: path separators, control
// characters and ".." become '_'.
QString safeFileStem(const QString& modelName);

// ".raw", ".bmp", ".png" for file types 1, 2, 3; nothing otherwise.
QString imageExtension(int fileType);

// <directory>/<model>_image_<counter><extension>, or without directory when it is empty.
QString imageFileName(const QString& directory, const QString& modelName, int counter,
                      int fileType);

} // namespace vzviewer
