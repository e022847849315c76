#pragma once
// Configuration in place of the per-user registry and the machine-wide keys.
//
// A store is one INI file per application:
//   per user     $XDG_CONFIG_HOME/vz/<application>.ini   (XDG_CONFIG_HOME defaults to ~/.config)
//   machine-wide $VZ_SYSTEM_CONFIG_DIR/<application>.ini (default /etc/vz), read only
// Groups may be written as paths ("/GrabSettings"); leading and trailing '/' are dropped.
// Every change is written through at once, atomically, so nothing is lost when a program ends.
//
// Threads and ownership: a store is a plain value holding its own copy of the file and takes no
// lock. Its const calls may run on several threads at once; a setter, remove or reload needs the
// store to itself. Two stores of one file (in one process or two) see each other's changes only
// after reload, and the last writer's whole file wins; as each write replaces the file in one
// rename, no reader ever sees half a file. Every text and list returned is the caller's copy.
// The folders are read from the environment at each call.
#include "platform/ini_document.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class SettingsStore {
public:
    // The stores a program reads never end it on what their file holds: a file that cannot be
    // read (it is a folder, a FIFO or a device, the user may not read it or its folder, a file
    // stands where the folder belongs) or does not parse gives an empty store, and the place
    // and the reason are said on standard error once per process and file: "<program>: cannot
    // read <file>: <reason>: the default settings are used" (the user's store) or "...: no
    // machine-wide settings are read" (the machine-wide one); for a file that does not parse,
    // "<program>: <file>: line <n>: <reason>: ...". The user's file stays as it is until the
    // first setting is changed.
    static SettingsStore user(std::string_view application);
    // The same for a program that tells the problem itself: `problem` says why (file and line)
    // and nothing is said on standard error.
    static SettingsStore user_or_empty(std::string_view application, std::string* problem);
    // Read only. A machine-wide folder that gives no settings (system_folder_problem) is told
    // once for all its files, which are then not read.
    static SettingsStore system(std::string_view application);

    static std::filesystem::path user_folder();
    // $VZ_SYSTEM_CONFIG_DIR, else /etc/vz. A folder the variable names that is missing, is no
    // folder or may not be searched is said on standard error, once per process and name:
    // "<program>: VZ_SYSTEM_CONFIG_DIR names "<folder>", which does not exist: no machine-wide
    // settings are read" ("which is no folder", "which cannot be read (<reason>)").
    static std::filesystem::path system_folder();
    // Why the folder VZ_SYSTEM_CONFIG_DIR names gives no machine-wide settings, for a program
    // that explains what their lack caused: "VZ_SYSTEM_CONFIG_DIR names "<folder>", which does
    // not exist" (or as above); "" when that folder is usable or the variable is unset.
    static std::string system_folder_problem();

    // Opens `file` (a missing file is an empty store). Throws IniParseError for a file that does
    // not parse and std::system_error when it cannot be read.
    SettingsStore(std::filesystem::path file, bool writable);

    const std::filesystem::path& file() const { return file_; }
    bool writable() const { return writable_; }

    std::optional<std::string> get_text(std::string_view group, std::string_view key) const;
    std::optional<int64_t> get_int(std::string_view group, std::string_view key) const;
    std::optional<double> get_double(std::string_view group, std::string_view key) const;

    std::string get_text(std::string_view group, std::string_view key,
                         std::string_view fallback) const;
    int64_t get_int(std::string_view group, std::string_view key, int64_t fallback) const;
    double get_double(std::string_view group, std::string_view key, double fallback) const;

    // Setters throw std::logic_error on a read-only store and std::system_error when the file
    // cannot be written (the store and the file then keep their old contents).
    void set_text(std::string_view group, std::string_view key, std::string_view value);
    void set_int(std::string_view group, std::string_view key, int64_t value);
    void set_double(std::string_view group, std::string_view key, double value);
    bool remove(std::string_view group, std::string_view key);
    bool remove_group(std::string_view group);

    std::vector<std::string> groups() const { return doc_.groups(); }
    std::vector<std::string> keys(std::string_view group) const;

    // Reads the file again, dropping what this object holds.
    void reload();

private:
    static SettingsStore empty(std::filesystem::path file, bool writable);
    // The store of `file`, or an empty one with the problem told and `consequence` after it.
    static SettingsStore read_or_tell(std::filesystem::path file, bool writable,
                                      const char* consequence);
    SettingsStore(std::filesystem::path file, bool writable, IniDocument doc)
        : file_(std::move(file)), writable_(writable), doc_(std::move(doc)) {}
    void commit(IniDocument changed);

    std::filesystem::path file_;
    bool writable_;
    IniDocument doc_;
};

} // namespace platform
