#pragma once
// The settings file Zentavo.ini as a whole: whether it can be used, and writing it (or a camera
// configuration file) without ever losing the previous one.
#include <QByteArray>
#include <QString>

#include <optional>

// True for a regular file (not a folder, FIFO or device), checked before anything opens it.
bool isRegularFile(const QString& path);

// Nothing when `path` is missing or a settings file the viewer can use; otherwise "file:line:
// reason" for the first thing that is wrong: not a regular file, bytes that are not text, a line
// of the viewer section that is not key=value;, an unknown key, or a number that does not read.
std::optional<QString> settingsFileProblem(const QString& path);

// Nothing when `path` can be read as a camera configuration file; otherwise "path: reason" for a
// file that is missing, no regular file, unreadable, empty, far larger than any configuration or
// holding bytes that are not text. Checked before anything opens it.
std::optional<QString> configurationFileProblem(const QString& path);

// Nothing when a file at `path` can be written through a rename in its folder; otherwise "path:
// reason" (a folder the user may not write, a read-only file system).
std::optional<QString> fileWriteProblem(const QString& path);

// Writes `bytes` to `path` through a temporary file renamed over it. Nothing, or the reason it
// failed ("path: reason"), the old file left as it was. A save refused because the program is
// ending gives nothing too: the old file stays on purpose, and no failure is to be told.
std::optional<QString> saveFileAtomically(const QString& path, const QByteArray& bytes);
