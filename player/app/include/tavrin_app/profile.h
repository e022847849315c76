// The player's profile: the INI file "VZ_Tavrin.ini" in the per-user configuration folder, with
// the recent projects (group "MRU") and the player's switches (group "General", where the files
// of earlier releases keep them). It is read once; every change is written at once, whole,
// through the atomic writer, readable by its owner only.
//
// A file that cannot be used (no regular file, unreadable, too large, no text, lines that do not
// parse) is named with the file, the line and the reason in Problem(); the player then starts on
// what was sound in it (nothing, for a file refused whole), and the file stays as it is until a
// setting changes.
//
// GUI thread only.
#pragma once

#include "platform/ini_document.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin {

class Profile {
public:
    // A settings file holds a few dozen short lines.
    static constexpr std::size_t kMaxBytes = 1u << 20;
    // The file holds a password (the description archive's): written for its owner only, or
    // with a stricter mode it already has.
    static constexpr unsigned kFileMode = 0600;

    explicit Profile(std::filesystem::path file);

    const std::filesystem::path& File() const { return file_; }
    // What could not be used when the file was read, one problem a line; empty when sound.
    const QString& Problem() const { return problem_; }

    // `key` is "group/name", or a bare name for the switches ("DontShowNoDriverWarning").
    std::optional<QString> Value(const QString& key) const;
    QString Value(const QString& key, const QString& fallback) const;

    // Sets the values and writes the file. Empty on success; else the file and the system's
    // reason (the old file is kept, the values stay set for this run).
    QString SetValues(const std::vector<std::pair<QString, QString>>& values);
    QString SetValue(const QString& key, const QString& value) { return SetValues({{key, value}}); }

private:
    void Read();
    bool TakeQtEscapedLine(const std::string& text, int line);

    std::filesystem::path file_;
    platform::IniDocument document_;
    QString problem_;
};

} // namespace tavrin
