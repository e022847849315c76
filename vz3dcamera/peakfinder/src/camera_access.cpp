// The camera access of the library: the camera-access library's own functions. When the build
// links that library they are called directly; otherwise "libvzcam.so" is opened from the
// plug-in folders the first time a port is read, and a library that cannot be found or lacks a
// function answers every name with "no such property".
#include "camera_access.h"

#include <atomic>

#ifndef VZXPEAKFINDER_LINKS_VZCAM
#include "platform/debuglog.h"
#include "platform/dynload.h"
#endif

namespace orv3d::vzxpeakfinder {

namespace {

struct VzcamFunctions {
    decltype(&vzProperty_ParseName) parse_name = nullptr;
    decltype(&vzProperty_GetType) get_type = nullptr;
    decltype(&vzDevice_GetProperty) get_property = nullptr;
    decltype(&vzDevice_GetProperty_String) get_property_string = nullptr;

    bool complete() const {
        return parse_name != nullptr && get_type != nullptr && get_property != nullptr &&
               get_property_string != nullptr;
    }
};

#ifdef VZXPEAKFINDER_LINKS_VZCAM

const VzcamFunctions& Vzcam() {
    static const VzcamFunctions functions{&vzProperty_ParseName, &vzProperty_GetType,
                                          &vzDevice_GetProperty, &vzDevice_GetProperty_String};
    return functions;
}

#else

const VzcamFunctions& Vzcam() {
    // Opened once and kept for the life of the process, like a linked library.
    static const platform::dynload::Library library("libvzcam.so");
    static const VzcamFunctions functions = [] {
        VzcamFunctions f;
        if (!library.is_loaded()) {
            platform::debug_printf("vzxpeakfinder: cannot open libvzcam.so: %s\n",
                                   platform::dynload::last_error().c_str());
            return f;
        }
        f.parse_name = library.function<decltype(f.parse_name)>("vzProperty_ParseName");
        f.get_type = library.function<decltype(f.get_type)>("vzProperty_GetType");
        f.get_property = library.function<decltype(f.get_property)>("vzDevice_GetProperty");
        f.get_property_string =
            library.function<decltype(f.get_property_string)>("vzDevice_GetProperty_String");
        if (!f.complete()) {
            platform::debug_printf("vzxpeakfinder: libvzcam.so lacks a camera-access function\n");
            return VzcamFunctions{};
        }
        return f;
    }();
    return functions;
}

#endif

class VzcamAccess final : public CameraAccess {
public:
    PropertyToken parseName(int port, const char* name) override {
        const VzcamFunctions& f = Vzcam();
        return f.complete() ? f.parse_name(port, name) : 0;
    }
    int32_t getType(int port, PropertyToken token) override {
        const VzcamFunctions& f = Vzcam();
        return f.complete() ? f.get_type(port, token) : VZ_INVALID;
    }
    StatusCode getProperty(int port, PropertyToken token, VZValue* value) override {
        const VzcamFunctions& f = Vzcam();
        return f.complete() ? f.get_property(port, token, value) : -1;
    }
    StatusCode getPropertyString(int port, PropertyToken token, char* buffer, int size) override {
        const VzcamFunctions& f = Vzcam();
        return f.complete() ? f.get_property_string(port, token, buffer, size) : -1;
    }
};

VzcamAccess g_vzcam_access;
std::atomic<CameraAccess*> g_replacement{nullptr};

} // namespace

CameraAccess& CurrentCameraAccess() {
    CameraAccess* replacement = g_replacement.load(std::memory_order_acquire);
    return replacement != nullptr ? *replacement : g_vzcam_access;
}

CameraAccess* ReplaceCameraAccess(CameraAccess* access) {
    return g_replacement.exchange(access, std::memory_order_acq_rel);
}

} // namespace orv3d::vzxpeakfinder
