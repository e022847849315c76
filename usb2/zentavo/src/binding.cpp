// The camera library loaded by file name with a fallback, its exports called through the binding
// record, and the forwarders of every call the viewer makes.
#include "binding.h"

#include "usb2/board.h"

#include "platform/dynload.h"
#include "platform/settings.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using platform::dynload::ModuleHandle;

// What the binding has to remember outside a record, because a failed load leaves no record to
// ask. last_error answers the error calls made with a null record. initialise_camera tells
// fgFreeLibrary later who allocated the record. All of it describes the latest load, so one
// library is to be bound at a time.
struct BindingState {
    int32_t last_error = 0;
    void* initialise_camera = nullptr;
    void* init_local = nullptr;
    std::string load_failure; // the loader's reasons, when no library was found to bind
};
// Built on first use and shared by the whole process. Nothing here locks it.
BindingState& state() {
    static BindingState s;
    return s;
}

// Turns an export's name into its slot number and the slot's content into a function pointer. The
// cast checks nothing, so Fn has to match the library's signature exactly, and fg must not be
// null.
template <class Fn>
Fn slot(FgStruct* fg, std::string_view name) {
    return reinterpret_cast<Fn>(fg->slot[usb2grabber::slot_of(name)]);
}

// An empty slot is never called: the library lacks that export.
template <class Fn, class... A>
int32_t call_int(FgStruct* fg, std::string_view name, A... args) {
    // The code is stored as well as returned, so that a later fgLastErrorNumber(nullptr) gives the
    // same -2001. A lacking export is reported as -2130 to the caller alone and stores nothing.
    if (!fg) {
        state().last_error = kFgNotInitialized;
        return kFgNotInitialized;
    }
    auto f = slot<Fn>(fg, name);
    return f ? f(fg, args...) : kFgNotImplemented;
}

// The pointer form of call_int. Null can mean no record, a lacking export or a null from the
// library itself; of these, the missing record alone leaves a code in the state.
template <class Fn, class... A>
void* call_ptr(FgStruct* fg, std::string_view name, A... args) {
    if (!fg) {
        state().last_error = kFgNotInitialized;
        return nullptr;
    }
    auto f = slot<Fn>(fg, name);
    return f ? f(fg, args...) : nullptr;
}

// Code is loaded from absolute paths only, never looked up by name. `reasons` gets the loader's
// reason for each path that did not load.
ModuleHandle load_with_fallback(const char* file, std::string& reasons) {
    const auto failed = [&reasons](const std::string& reason) {
        reasons += (reasons.empty() ? "" : "\n") + reason;
    };
    // A relative name is not tried as it stands but goes on to the registered folder: with
    // dll_path "/opt/tl", "cam.so" becomes "/opt/tl/tl_grab2/cam.so".
    if (!std::filesystem::path(file).is_absolute())
        failed(std::string("not loaded, as its path is not absolute: ") + file);
    else if (ModuleHandle m = platform::dynload::load_library(file))
        return m;
    else
        failed(platform::dynload::last_error());
    // The library folder registered for the board's own libraries.
    const platform::SettingsStore store = platform::SettingsStore::system(kUsb2MachineStore);
    const auto dll_path = store.get_text("Trellane/Info", "dll_path");
    // Without a registered folder the search ends here; `reasons` already holds why the first path
    // failed.
    if (!dll_path)
        return nullptr;
    const std::string path = *dll_path + "/tl_grab2/" + file;
    // A registered folder that is itself relative would make the loader depend on the working
    // directory, so it is refused too.
    if (!std::filesystem::path(path).is_absolute())
        return nullptr;
    ModuleHandle m = platform::dynload::load_library(path);
    if (m == nullptr)
        failed(platform::dynload::last_error());
    return m;
}

// Also false for a null record. The port functions below therefore answer -2070 or null in that
// case, not -2001, and leave the stored error code alone.
bool valid_port(FgStruct* fg, int32_t port) {
    return fg && (port == 0 || port == 1);
}

// Returns a reference, so callers both read and replace the handle through it. Any port other than
// 0 lands on port B's slot, which is why valid_port has to be asked first.
void*& port_memory(FgStruct* fg, int32_t port) {
    return fg->slot[port == 0 ? usb2grabber::kPortAMemorySlot : usb2grabber::kPortBMemorySlot];
}

} // namespace

FgStruct* fgLoadLibrary(const char* file, int32_t board) {
    if (!file || board < 0 || board > 10)
        return nullptr;
    BindingState& s = state();
    s.load_failure.clear();
    ModuleHandle module = load_with_fallback(file, s.load_failure);
    if (!module) {
        s.last_error = kFgNotLoaded;
        return nullptr;
    }
    // The first path may have failed before the fallback succeeded; its reason is dropped, since a
    // library was found after all.
    s.load_failure.clear();
    s.initialise_camera = platform::dynload::get_proc_address(module, "Fg_InitialiseCamera");
    s.init_local = platform::dynload::get_proc_address(module, "Fg_InitLocal");
    if (auto set_name =
            platform::dynload::get_function<void (*)(const char*)>(module, "setAppletName")) {
        std::string name = file;
        name.resize(name.size() >= 4 ? name.size() - 4 : 0);
        set_name(name.c_str());
    }
    int32_t status = 0;
    FgStruct* fg = nullptr;
    // Two kinds of library are bound. One with Fg_InitLocal returns a complete record of its own;
    // one with Fg_InitialiseCamera returns an object, and the record around it is allocated here.
    // With neither export fg stays null and status 0, which ends in the failure branch below.
    if (!s.initialise_camera) {
        if (s.init_local)
            fg = reinterpret_cast<FgStruct* (*)(int32_t, int32_t, int32_t*)>(s.init_local)(
                board, 248, &status);
    } else {
        fg = static_cast<FgStruct*>(std::calloc(1, sizeof(FgStruct)));
        void* object = reinterpret_cast<void* (*)(int32_t, int32_t, int32_t*)>(s.initialise_camera)(
            board, 248, &status);
        if (object) {
            // The library's own object travels inside the record, where the exports can reach it,
            // as they get the record as first argument.
            fg->slot[usb2grabber::kStateSlot] = object;
        } else {
            std::free(fg);
            fg = nullptr;
        }
    }
    // Stored before the check, so the library's own code survives a failed start. A failure with
    // status 0 is reported by fgLastErrorNumber(nullptr) as -2001.
    s.last_error = status;
    if (status < 0 || !fg) {
        // A record from Fg_InitLocal belongs to the library and goes back through its
        // Fg_FreeGrabber. This has to come before the unload, as that function's code lies in the
        // module.
        if (fg && !s.initialise_camera)
            if (auto free_grabber = platform::dynload::get_function<int32_t (*)(FgStruct*)>(
                    module, "Fg_FreeGrabber"))
                free_grabber(fg);
        platform::dynload::free_library(module);
        return nullptr;
    }
    // An export the library lacks leaves a null slot, which the forwarders answer with -2130 or
    // null. The two initialisers are skipped, and below the one that was used is entered.
    for (const usb2grabber::FgSlot& e : usb2grabber::kExportSlots) {
        if (e.name == "Fg_InitLocal" || e.name == "Fg_InitialiseCamera")
            continue;
        fg->slot[e.index] =
            platform::dynload::get_proc_address(module, std::string(e.name).c_str());
    }
    if (s.initialise_camera)
        fg->slot[usb2grabber::slot_of("Fg_InitialiseCamera")] = s.initialise_camera;
    else
        fg->slot[usb2grabber::slot_of("Fg_InitLocal")] = s.init_local;
    // Written after the export loop. The module is kept for fgFreeLibrary, and the port handles
    // start as null even when the record came from the library with other content.
    fg->slot[usb2grabber::kModuleSlot] = module;
    fg->slot[usb2grabber::kPortAMemorySlot] = nullptr;
    fg->slot[usb2grabber::kPortBMemorySlot] = nullptr;
    return fg;
}

std::string fgLoadFailure() {
    return state().load_failure;
}

int32_t fgFreeLibrary(FgStruct* fg) {
    if (!fg) {
        state().last_error = kFgNotInitialized;
        return kFgNotInitialized;
    }
    // The module and the function are read out of the record first, because a record from
    // Fg_InitLocal may be gone once Fg_FreeGrabber returns.
    auto* module = static_cast<ModuleHandle>(fg->slot[usb2grabber::kModuleSlot]);
    fg->slot[usb2grabber::kPortAMemorySlot] = fg->slot[usb2grabber::kPortBMemorySlot] = nullptr;
    auto free_grabber = slot<int32_t (*)(FgStruct*)>(fg, "Fg_FreeGrabber");
    // True when fgLoadLibrary allocated the record with calloc. The state knows the latest load
    // alone, so a record has to be released before another library is loaded.
    const bool ours = state().initialise_camera != nullptr;
    const int32_t rc = free_grabber ? free_grabber(fg) : kFgNotImplemented;
    // The unload waits until Fg_FreeGrabber has run, since its code is in this module.
    if (module)
        platform::dynload::free_library(module);
    if (ours)
        std::free(fg);
    return rc;
}

std::string fgErrorText(int32_t code) {
    static constexpr struct {
        int32_t code;
        const char* text;
    } kTexts[] = {{-5000, "invalid config file"},
                  {-2080, "cannot load design"},
                  {-2053, "reconfiguration failed"},
                  {-2052, "configuration failed"},
                  {-2050, "no valid Design"},
                  {-2026, "can not write memory, configuration failed"},
                  {-2001, "fg-struct is not initialized"},
                  {-120, "framegrabber-dll not load"},
                  {-110, "trellane is not initialized!"},
                  {-100, "hap-file not load"},
                  {-20, "no trellaneboard available"}};
    // Codes missing from the table, such as -2070 or -2130, fall through to the empty text.
    for (const auto& t : kTexts)
        if (t.code == code)
            return t.text;
    return {};
}

int32_t fgSetParameter(FgStruct* fg, int32_t id, const void* value, int32_t port) {
    return call_int<int32_t (*)(FgStruct*, int32_t, const void*, int32_t)>(fg, "Fg_setParameter",
                                                                           id, value, port);
}
int32_t fgGetParameter(FgStruct* fg, int32_t id, void* value, int32_t port) {
    return call_int<int32_t (*)(FgStruct*, int32_t, void*, int32_t)>(fg, "Fg_getParameter", id,
                                                                     value, port);
}
int32_t fgSaveConfig(FgStruct* fg, const char* file) {
    return call_int<int32_t (*)(FgStruct*, const char*)>(fg, "Fg_saveConfig", file);
}
int32_t fgLoadConfig(FgStruct* fg, const char* file) {
    return call_int<int32_t (*)(FgStruct*, const char*)>(fg, "Fg_loadConfig", file);
}
int32_t fgFreeMemEx(FgStruct* fg, void* memory) {
    return call_int<int32_t (*)(FgStruct*, void*)>(fg, "Fg_FreeMemEx", memory);
}

int32_t fgLastErrorNumber(FgStruct* fg) {
    if (!fg) {
        // With no record the last load or refused call answers: -120 after a library was not
        // found, and -2001 when nothing was stored.
        const int32_t e = state().last_error;
        return e == 0 ? kFgNotInitialized : e;
    }
    auto f = slot<int32_t (*)()>(fg, "Fg_getLastErrorNumber");
    return f ? f() : kFgNotImplemented;
}

std::string fgLastErrorDescription(FgStruct* fg) {
    if (!fg) {
        const int32_t e = state().last_error;
        return fgErrorText(e == 0 ? kFgNotInitialized : e);
    }
    auto f = slot<const char* (*)()>(fg, "Fg_getLastErrorDescription");
    const char* text = f ? f() : nullptr;
    // The text is copied into the result, so the caller does not depend on the library's buffer;
    // null becomes an empty text.
    return text ? text : "";
}

void* fgImagePointer(FgStruct* fg, int32_t picture, int32_t port, void* memory) {
    return call_ptr<void* (*)(FgStruct*, int32_t, int32_t, void*)>(fg, "Fg_getImagePtrEx", picture,
                                                                   port, memory);
}
int32_t fgDoDialog(FgStruct* fg, int32_t reserved, void* parent, int32_t port, int32_t y,
                   int32_t x) {
    return call_int<int32_t (*)(FgStruct*, int32_t, void*, int32_t, int32_t, int32_t)>(
        fg, "Fg_doDialog", reserved, parent, port, y, x);
}
int32_t fgCloseDialog(FgStruct* fg) {
    return call_int<int32_t (*)(FgStruct*)>(fg, "Fg_closeDialog");
}
int32_t fgIsOpenDialog(FgStruct* fg) {
    return call_int<int32_t (*)(FgStruct*)>(fg, "Fg_isOpenDialog");
}
void* fgAllocMemEx(FgStruct* fg, int32_t totalSize, int32_t count) {
    return call_ptr<void* (*)(FgStruct*, int32_t, int32_t)>(fg, "Fg_AllocMemEx", totalSize, count);
}
int32_t fgAcquireEx(FgStruct* fg, int32_t port, int32_t count, int32_t mode, void* memory) {
    return call_int<int32_t (*)(FgStruct*, int32_t, int32_t, int32_t, void*)>(
        fg, "Fg_AcquireEx", port, count, mode, memory);
}
int32_t fgStopAcquireEx(FgStruct* fg, int32_t port, void* memory, int32_t flag) {
    return call_int<int32_t (*)(FgStruct*, int32_t, void*, int32_t)>(fg, "Fg_stopAcquireEx", port,
                                                                     memory, flag);
}
int32_t fgGetImageEx(FgStruct* fg, int32_t select, int32_t picture, int32_t port, int32_t timeout,
                     void* memory) {
    return call_int<int32_t (*)(FgStruct*, int32_t, int32_t, int32_t, int32_t, void*)>(
        fg, "Fg_getImageEx", select, picture, port, timeout, memory);
}

// Stores the memory handle in the record but returns the address of picture 1, so the result is
// not what fgFreeMemEx expects. The new handle replaces the old one, so free the port's memory
// before allocating again. A failed allocation leaves a null handle.
void* fgAllocPortMemory(FgStruct* fg, int32_t totalSize, int32_t count, int32_t port) {
    if (!valid_port(fg, port))
        return nullptr;
    void* memory = fgAllocMemEx(fg, totalSize, count);
    port_memory(fg, port) = memory;
    return memory ? fgImagePointer(fg, 1, port, memory) : nullptr;
}

int32_t fgFreePortMemory(FgStruct* fg, int32_t port) {
    if (!valid_port(fg, port))
        return kFgInvalidValue;
    const int32_t rc = fgFreeMemEx(fg, port_memory(fg, port));
    // The handle is forgotten only when the library reports 0; after a failed release it stays and
    // the call can be repeated.
    if (rc == 0)
        port_memory(fg, port) = nullptr;
    return rc;
}

// Starts the port on the handle kept in the record, so fgAllocPortMemory has to come first;
// without it the library gets a null handle.
int32_t fgStartPort(FgStruct* fg, int32_t port, int32_t count) {
    if (!valid_port(fg, port))
        return kFgInvalidValue;
    return fgAcquireEx(fg, port, count, 1, port_memory(fg, port));
}

int32_t fgStopPort(FgStruct* fg, int32_t port) {
    if (!valid_port(fg, port))
        return kFgInvalidValue;
    return fgStopAcquireEx(fg, port, port_memory(fg, port), 0);
}

// Asks through fgGetImageEx with a timeout of 0. The result is passed on as it comes, so a caller
// has to expect a binding code such as -2070 or -2130 in place of a number.
int32_t fgLastPictureNumber(FgStruct* fg, int32_t port) {
    if (!valid_port(fg, port))
        return kFgInvalidValue;
    return fgGetImageEx(fg, 230, 1, port, 0, port_memory(fg, port));
}

// Picture addresses come from the handle stored at allocation, so they are to be asked for again
// after the port's memory was freed and allocated anew.
void* fgPortImagePointer(FgStruct* fg, int32_t picture, int32_t port) {
    if (!valid_port(fg, port))
        return nullptr;
    return fgImagePointer(fg, picture, port, port_memory(fg, port));
}
