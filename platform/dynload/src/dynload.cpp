// Loading modules with dlopen: the list of modules not yet freed, symbols looked up only in the
// module itself, failures told with the file, the reason and every folder tried.
#include "platform/dynload.h"
#include "module_search.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace platform::dynload {

struct OpenModules;

struct Module {
    void* handle = nullptr;
    link_map* map = nullptr;
    std::string path;
    OpenModules* list = nullptr; // the list it is on, and its neighbours there
    Module* previous = nullptr;
    Module* next = nullptr;
};

// Every module not yet freed, so that one kept open for the life of the process (loaded
// packages and drivers are never closed) is still owned by someone at exit rather than lost.
// Constant-initialised with nothing to destroy: modules may be freed by static objects at exit,
// and a plug-in carrying a copy of this file may be unloaded. Each library that carries this
// file has a list of its own; a module remembers which, so that any of them may free it.
struct OpenModules {
    std::mutex lock;
    Module* first = nullptr;
};
static_assert(std::is_trivially_destructible_v<OpenModules>);

namespace {

constinit OpenModules g_open_modules;

void link_open(Module* module) {
    std::lock_guard lock(g_open_modules.lock);
    module->list = &g_open_modules;
    module->next = g_open_modules.first;
    if (module->next != nullptr)
        module->next->previous = module;
    g_open_modules.first = module;
}

void unlink_open(Module* module) {
    OpenModules& list = *module->list;
    std::lock_guard lock(list.lock);
    if (module->previous != nullptr)
        module->previous->next = module->next;
    else
        list.first = module->next;
    if (module->next != nullptr)
        module->next->previous = module->previous;
}

// Trivially destructible: modules that static objects release at exit, after this thread's
// thread_local objects are gone, still set it.
thread_local char t_last_error[1024];

void set_error(const std::string& text) {
    const size_t n = std::min(text.size(), sizeof t_last_error - 1);
    std::memcpy(t_last_error, text.data(), n);
    t_last_error[n] = '\0';
}

std::string joined(const std::vector<std::string>& folders) {
    std::string all;
    for (const std::string& f : folders)
        all += (all.empty() ? "" : ", ") + f;
    return all.empty() ? "none" : all;
}

ModuleHandle open_module(const std::string& path, int extra_flags) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | extra_flags);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        set_error(why ? why : "dlopen failed for " + path);
        return nullptr;
    }
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        const char* why = ::dlerror();
        set_error(why ? why : "dlinfo failed for " + path);
        ::dlclose(handle);
        return nullptr;
    }
    auto* module = new Module{handle, map, map->l_name && *map->l_name ? map->l_name : path};
    link_open(module);
    set_error({});
    return module;
}

} // namespace

// A failed load says which file was looked for and where: every folder up to the one that had
// it (the file there did not load) or all of them (none had it).
ModuleHandle load_library(std::string_view name) {
    const std::string mapped = map_module_name(name);
    if (mapped.empty()) {
        set_error("The specified module could not be found: no file name given");
        return nullptr;
    }
    if (mapped.front() == '/') {
        if (::access(mapped.c_str(), R_OK) != 0) {
            set_error("The specified module could not be found: " + mapped);
            return nullptr;
        }
        return open_module(mapped, 0);
    }
    std::vector<std::string> tried;
    const std::optional<std::string> path = search_plugin_folders(mapped, tried);
    if (!path) {
        set_error("The specified module could not be found: " + mapped +
                  "; plug-in folders tried: " + joined(tried));
        return nullptr;
    }
    ModuleHandle module = open_module(*path, 0);
    if (module == nullptr)
        set_error(last_error() + "; plug-in folders tried: " + joined(tried));
    return module;
}

ModuleHandle find_loaded_library(std::string_view file_name) {
    const std::string name(file_name);
    if (name.empty() || name.find('/') != std::string::npos) {
        set_error("not a file name: " + name);
        return nullptr;
    }
    ModuleHandle module = open_module(name, RTLD_NOLOAD);
    if (module == nullptr)
        set_error("The specified module is not loaded: " + name);
    return module;
}

void* get_proc_address(ModuleHandle module, const char* symbol) {
    if (module == nullptr || symbol == nullptr) {
        set_error("invalid module handle");
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(module->handle, symbol);
    if (address == nullptr) {
        const char* why = ::dlerror();
        set_error(why ? why : std::string("undefined symbol: ") + symbol);
        return nullptr;
    }
    Dl_info info{};
    link_map* owner = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner != module->map) {
        set_error(std::string("undefined symbol: ") + symbol + " (not defined in " + module->path +
                  ")");
        return nullptr;
    }
    set_error({});
    return address;
}

bool free_library(ModuleHandle module) {
    if (module == nullptr) {
        set_error("invalid module handle");
        return false;
    }
    unlink_open(module);
    const int rc = ::dlclose(module->handle);
    const char* why = rc != 0 ? ::dlerror() : nullptr;
    delete module;
    if (rc != 0) {
        set_error(why ? why : "dlclose failed");
        return false;
    }
    set_error({});
    return true;
}

std::string last_error() {
    return t_last_error;
}

std::string module_path(ModuleHandle module) {
    return module ? module->path : std::string();
}

Library::Library(std::string_view name) : Library(load_library(name)) {}

Library::Library(ModuleHandle module) {
    if (module)
        module_.reset(module, Closer{});
}

Library Library::loaded(std::string_view file_name) {
    return Library(find_loaded_library(file_name));
}

} // namespace platform::dynload
