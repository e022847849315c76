#include "platform/dynload.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace platform::dynload {

namespace fs = std::filesystem;

std::vector<std::string> plugin_folders() {
    std::vector<std::string> folders;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        // The build tree keeps plug-ins in "plugins" beside "bin"; an installed tree in
        // "lib/vz/plugins", away from the libraries that programs link.
        const fs::path root = exe.parent_path().parent_path();
        const fs::path built = root / "plugins";
        folders.push_back(
            (fs::is_directory(built, ec) || !fs::is_directory(root / "lib/vz/plugins", ec)
                 ? built
                 : root / "lib/vz/plugins")
                .string());
    }
    if (const char* extra = std::getenv("VZ_PLUGIN_PATH")) {
        std::string_view rest(extra);
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            const std::string_view one = rest.substr(0, colon);
            if (!one.empty())
                folders.emplace_back(one);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    return folders;
}

std::string map_module_name(std::string_view name) {
    std::string mapped(name);
    for (char& c : mapped)
        if (c == '\\')
            c = '/';
    const size_t n = mapped.size();
    if (n >= 4 && mapped[n - 4] == '.' && (mapped[n - 3] | 0x20) == 'd' &&
        (mapped[n - 2] | 0x20) == 'l' && (mapped[n - 1] | 0x20) == 'l')
        mapped.replace(n - 4, 4, ".so");
    return mapped;
}

std::optional<std::string> resolve_module_path(std::string_view name) {
    const std::string mapped = map_module_name(name);
    if (mapped.empty())
        return std::nullopt;
    if (mapped.front() == '/')
        return ::access(mapped.c_str(), R_OK) == 0 ? std::optional(mapped) : std::nullopt;
    for (const std::string& folder : plugin_folders()) {
        const std::string candidate = (fs::path(folder) / mapped).string();
        if (::access(candidate.c_str(), R_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace platform::dynload
