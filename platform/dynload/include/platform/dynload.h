#pragma once
// Run-time loading of plug-ins and drivers, in place of LoadLibraryA, GetProcAddress,
// FreeLibrary and the GetLastError/FormatMessageA texts.
//
// Names are taken as the system gives them: '\' becomes '/', and a name ending in ".dll" is
// looked up as ".so". An absolute path is opened as it stands; any other name is looked up in the
// plug-in folders only (see plugin_folders()), never in the working directory or the loader's
// search path. Modules are opened with RTLD_NOW | RTLD_LOCAL, so the many plug-ins that export the
// same names never see each other's symbols.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dynload {

struct Module;
using ModuleHandle = Module*;

// Opens a module; null on failure, with the reason in last_error(): the file looked for (".so"),
// the loader's reason when the file is there but does not load, and the plug-in folders tried
// (up to the one that had the file, or all of them).
ModuleHandle load_library(std::string_view name);

// Returns the address of `symbol` only when `module` itself defines it (a symbol that the
// module merely inherits from a library it links, such as libc's `wait`, is not found).
// A null module fails: it never means "the whole process".
void* get_proc_address(ModuleHandle module, const char* symbol);

template <class Fn>
Fn get_function(ModuleHandle module, const char* symbol) {
    return reinterpret_cast<Fn>(get_proc_address(module, symbol));
}

// A module the process has loaded already (a library it links, or one opened before), found by
// its file name as linked ("libvzcam.so"); null, with the reason in last_error(), when none is
// loaded. Nothing is loaded from disk. Closed like any other module.
ModuleHandle find_loaded_library(std::string_view file_name);

// Closes a module opened by load_library; false (with last_error()) for a null handle.
bool free_library(ModuleHandle module);

// The text of the last failure of this thread's calls above, "" after a success.
std::string last_error();

// The path a module was opened from.
std::string module_path(ModuleHandle module);

// The installation roots, in search order: the folder above the program's own folder ("bin"),
// then the folder above the shared library that holds this code ("lib"), when that is another.
// A library used by a program outside the installation still finds what lies beside it.
std::vector<std::string> installation_roots();

// The plug-in folders, in search order: for each installation root "plugins" (the build tree),
// or, where that is missing, "lib/vz/plugins" (an installed tree); the library's root only where
// that folder exists; then each folder of VZ_PLUGIN_PATH (':'-separated).
std::vector<std::string> plugin_folders();

// The installed data folders "share/<name>" that exist under the installation roots, in search
// order (translations, help books, device descriptions).
std::vector<std::string> data_folders(std::string_view name);

// The regular file `file` in the first data folder of `name` that has it, or nothing.
std::optional<std::string> find_data_file(std::string_view name, std::string_view file);

// Maps a system name to a file name ('\' to '/', ".dll" to ".so").
std::string map_module_name(std::string_view name);

// The file a name would be opened from, or nothing when no plug-in folder has it.
std::optional<std::string> resolve_module_path(std::string_view name);

// Owning wrapper: closes the module when the last copy goes.
class Library {
public:
    Library() = default;
    explicit Library(std::string_view name);
    // The already loaded module of that file name (see find_loaded_library).
    static Library loaded(std::string_view file_name);
    bool is_loaded() const { return module_ != nullptr; }
    ModuleHandle handle() const { return module_.get(); }
    void* symbol(const char* name) const { return get_proc_address(module_.get(), name); }
    template <class Fn>
    Fn function(const char* name) const {
        return get_function<Fn>(module_.get(), name);
    }

private:
    explicit Library(ModuleHandle module);
    struct Closer {
        void operator()(Module* m) const { free_library(m); }
    };
    std::shared_ptr<Module> module_;
};

} // namespace platform::dynload
