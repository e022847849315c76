// Where plug-ins and data files are looked for: beside the program and the library that asks,
// then the folders the environment names; ".dll" names mapped to shared objects.
#include "module_search.h"
#include "platform/dynload.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace platform::dynload {

namespace fs = std::filesystem;

namespace {

// Internal linkage: its address always lies in the file this code was linked into, whichever
// copy of the exported functions a caller reached.
const char g_anchor = 0;

// The folder above the folder of `file`, or nothing.
std::optional<fs::path> root_of(const fs::path& file) {
    if (!file.is_absolute() || !file.has_parent_path())
        return std::nullopt;
    const fs::path folder = file.parent_path();
    if (!folder.has_parent_path() || folder.parent_path() == folder)
        return std::nullopt;
    return folder.parent_path();
}

std::optional<fs::path> program_root() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::nullopt : root_of(exe);
}

std::optional<fs::path> library_root() {
    Dl_info info{};
    if (::dladdr(&g_anchor, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname != '/')
        return std::nullopt;
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(info.dli_fname, ec);
    return ec ? std::nullopt : root_of(file);
}

// The build tree keeps plug-ins in "plugins" beside "bin" and "lib"; an installed tree in
// "lib/vz/plugins", away from the libraries that programs link.
fs::path plugin_folder_of(const fs::path& root) {
    std::error_code ec;
    const fs::path built = root / "plugins";
    const fs::path installed = root / "lib/vz/plugins";
    return fs::is_directory(built, ec) || !fs::is_directory(installed, ec) ? built : installed;
}

void add_once(std::vector<std::string>& folders, const fs::path& folder) {
    const std::string text = folder.lexically_normal().string();
    if (std::find(folders.begin(), folders.end(), text) == folders.end())
        folders.push_back(text);
}

} // namespace

std::vector<std::string> installation_roots() {
    std::vector<std::string> roots;
    std::error_code ec;
    if (const auto program = program_root())
        add_once(roots, fs::weakly_canonical(*program, ec));
    if (const auto library = library_root())
        add_once(roots, *library);
    return roots;
}

std::vector<std::string> plugin_folders() {
    std::vector<std::string> folders;
    const std::vector<std::string> roots = installation_roots();
    for (size_t i = 0; i < roots.size(); ++i) {
        // A library's folder counts only as installed: in the build tree programs and libraries
        // share one "plugins" folder, which a test program kept apart from it must not reach.
        const fs::path folder =
            i == 0 ? plugin_folder_of(roots[i]) : fs::path(roots[i]) / "lib/vz/plugins";
        std::error_code ec;
        // The program's folder is named even when missing, so a failed load says where it
        // looked; a library's only when it has one.
        if (i == 0 || fs::is_directory(folder, ec))
            add_once(folders, folder);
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

std::vector<std::string> data_folders(std::string_view name) {
    std::vector<std::string> folders;
    for (const std::string& root : installation_roots()) {
        const fs::path folder = fs::path(root) / "share" / name;
        std::error_code ec;
        if (fs::is_directory(folder, ec))
            add_once(folders, folder);
    }
    return folders;
}

std::optional<std::string> find_data_file(std::string_view name, std::string_view file) {
    for (const std::string& folder : data_folders(name)) {
        const fs::path candidate = fs::path(folder) / file;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec))
            return candidate.string();
    }
    return std::nullopt;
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

std::optional<std::string> search_plugin_folders(const std::string& mapped,
                                                 std::vector<std::string>& tried) {
    for (const std::string& folder : plugin_folders()) {
        tried.push_back(folder);
        const std::string candidate = (fs::path(folder) / mapped).string();
        if (::access(candidate.c_str(), R_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> resolve_module_path(std::string_view name) {
    const std::string mapped = map_module_name(name);
    if (mapped.empty())
        return std::nullopt;
    if (mapped.front() == '/')
        return ::access(mapped.c_str(), R_OK) == 0 ? std::optional(mapped) : std::nullopt;
    std::vector<std::string> tried;
    return search_plugin_folders(mapped, tried);
}

} // namespace platform::dynload
