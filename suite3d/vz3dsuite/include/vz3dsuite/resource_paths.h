#pragma once
// Where the 3D suite finds the files it loads besides plug-ins (dialog resources, the help
// book): by absolute path in the plug-in folders (those of platform/dynload: "plugins" beside
// the program's "bin", then VZ_PLUGIN_PATH), the installation's data folders ("share/vz"), then
// the program's own folder; never in the working directory, which file dialogs and the start of
// a grab change. Plug-ins and drivers are loaded by platform/dynload under the same rule.
//
// Any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vz3dsuite {

// The folder of the running program.
std::filesystem::path ProgramFolder();
// The folders searched, in order.
std::vector<std::filesystem::path> ResourceFolders();
// The file `name` in the first folder that has it, as an absolute path. A name that is not a
// plain file name (a folder part, "." or "..", empty) is never looked up: resource names come
// from cameras and files.
std::optional<std::filesystem::path> FindResource(const std::string& name);

} // namespace vz3dsuite
