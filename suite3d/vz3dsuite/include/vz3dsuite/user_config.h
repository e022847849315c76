#pragma once
// The per-user configuration of the 3D suite: one toolkit file configuration on
// $XDG_CONFIG_HOME/vz/<application>.ini (with the machine-wide
// $VZ_SYSTEM_CONFIG_DIR/<application>.ini read where a key is missing), installed as the
// toolkit's configuration (wxConfigBase::Get()), read and written as CheckedFileConfig does. Every
// part of the program that keeps settings uses this one object: several objects on one file would
// overwrite each other's changes. Nothing goes to $HOME unless XDG_CONFIG_HOME is unset (then
// ~/.config, as everywhere here).
//
// GUI thread only.
#include <filesystem>
#include <string>
#include <vector>

class wxConfigBase;
class wxString;

namespace vz3dsuite {

// The files of `application`'s store; no machine-wide file (an empty path) when its folder gives
// no settings (that is told on standard error).
std::filesystem::path UserConfigFile(const std::string& application);
std::filesystem::path SystemConfigFile(const std::string& application);

// Makes the store of `application` the toolkit's configuration, replacing (and deleting) one
// installed before; the toolkit deletes it, writing it out, when the program ends. The toolkit
// creates no configuration of its own afterwards.
void InstallUserConfig(const wxString& application, const wxString& vendor);
// What could not be used of the installed store's files when they were read ("<file> line
// <n>: <reason>; line <m> was left out" or "<file>: <reason>" each); the store then starts on
// what was sound and keeps the file until the user's settings change.
std::vector<std::string> UserConfigProblems();
// Whether the installed store's own file was refused whole (no line of it read), so that the
// store starts on the defaults.
bool UserConfigRefused();
// The installed store; one for the application's name is installed when there is none yet.
wxConfigBase& UserConfig();
// Writes the store's changes to its file now (through a temporary file).
void FlushUserConfig();
// Writes out and removes the installed store (the toolkit then has none).
void RemoveUserConfig();

// Sets a configuration's path for the lifetime of the object and restores the old one after.
class ConfigPathScope {
public:
    ConfigPathScope(wxConfigBase& config, const wxString& path);
    ~ConfigPathScope();
    ConfigPathScope(const ConfigPathScope&) = delete;
    ConfigPathScope& operator=(const ConfigPathScope&) = delete;

private:
    wxConfigBase& config_;
    std::string old_; // UTF-8
};

} // namespace vz3dsuite
