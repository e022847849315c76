// The program's folder, the folders searched for resources in their order, and a resource found
// by name.
#include "vz3dsuite/resource_paths.h"

#include <system_error>

#include "platform/dynload.h"

namespace vz3dsuite {

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

std::vector<std::filesystem::path> ResourceFolders() {
    std::vector<std::filesystem::path> folders;
    for (const std::string& folder : platform::dynload::plugin_folders())
        folders.emplace_back(folder);
    for (const std::string& folder : platform::dynload::data_folders("vz"))
        folders.emplace_back(folder);
    if (std::filesystem::path program = ProgramFolder(); !program.empty())
        folders.push_back(program);
    return folders;
}

std::optional<std::filesystem::path> FindResource(const std::string& name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos)
        return std::nullopt;
    for (const std::filesystem::path& folder : ResourceFolders()) {
        if (!folder.is_absolute())
            continue; // a relative VZ_PLUGIN_PATH entry would depend on the working directory
        std::error_code ec;
        const std::filesystem::path candidate = folder / name;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

} // namespace vz3dsuite
