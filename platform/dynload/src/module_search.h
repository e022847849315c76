#pragma once
// The search of the plug-in folders for a module, shared by the path lookup and the loader.
#include <optional>
#include <string>
#include <vector>

namespace platform::dynload {

// The first readable `mapped` (a name already mapped, not absolute) in the plug-in folders;
// `tried` gets each folder looked in, up to the one that has it.
std::optional<std::string> search_plugin_folders(const std::string& mapped,
                                                 std::vector<std::string>& tried);

} // namespace platform::dynload
