// The device-access interface over the wrapper: detection and hand-over on open, every property
// and rate call forwarded to the port's plug-in (looked up by name on each call), the port calls
// and the register links of its own. Built into each library that offers the interface over all
// plug-ins (`skarvo`, `vzcam`), each with a wrapper of its own.
#include "camera/block_link.h"
#include "platform/serlink.h"
#include "skarvo/skarvo.h"
#include "skarvo/wrapper.h"

#include <cstdio>
#include <type_traits>

using camera::wrapper::kMissingFunction;
namespace bl = camera::blocklink;

namespace {

camera::wrapper::Wrapper& wrapper() {
    static camera::wrapper::Wrapper w;
    return w;
}

// Forwards to the port's plug-in, or gives `missing` when it lacks the function. A status that
// says the port's device went away is noted, for the text that tells it.
template <class Fn, class Result, class... Args>
Result forward(const char* name, Result missing, int port, Args... args) {
    const auto fn = wrapper().function<Fn>(port, name);
    if (!fn)
        return missing;
    if constexpr (std::is_same_v<Result, StatusCode>)
        return wrapper().note(port, fn(port, args...));
    else
        return fn(port, args...);
}

#define VZ_FORWARD(name, missing, ...) forward<decltype(&::name)>(#name, missing, __VA_ARGS__)

StatusCode register_call(int length, const void* buffer) {
    if (length < 0 || (length > 0 && !buffer))
        return -997;
    return 0;
}

} // namespace

VZ_C_API StatusCode vzDeviceOpen(int port) {
    return wrapper().open(port);
}

VZ_C_API StatusCode vzDeviceClose(int port) {
    return wrapper().close(port);
}

VZ_C_API const char* vzDeviceGetDllVersion(int port, int* major, int* minor) {
    if (port == 99) { // the wrapper itself
        static char build[16];
        std::snprintf(build, sizeof build, "%d", 0);
        if (major)
            *major = 2;
        if (minor)
            *minor = 50;
        return build;
    }
    return VZ_FORWARD(vzDeviceGetDllVersion, static_cast<const char*>(nullptr), port, major, minor);
}

// vzGetErrorString, exported under two versions of the library (skarvo.map, vzcam.map): the
// first, to which the installed header binds its callers, and the second, the default for callers
// linked without it. A linker binds a caller to a version of this library even where an earlier
// library of the program (vzcCameraLib) defines the same name only when that version is not the
// default one.
extern "C" VZ_EXPORT const char* vz_wrapper_error_string(int code);
#if defined(VZ_BUILDING_VZCAM)
__asm__(".symver vz_wrapper_error_string, vzGetErrorString@VZCAM_1");
__asm__(".symver vz_wrapper_error_string, vzGetErrorString@@VZCAM_2");
#else
__asm__(".symver vz_wrapper_error_string, vzGetErrorString@SKARVO_1");
__asm__(".symver vz_wrapper_error_string, vzGetErrorString@@SKARVO_2");
#endif

const char* vz_wrapper_error_string(int code) {
    return wrapper().error_string(code);
}

VZ_C_API PropertyToken vzDevice_GetRoot(int port) {
    return forward<decltype(&::vzDevice_GetRoot)>("vzDevice_GetRoot", PropertyToken{0}, port);
}

VZ_C_API PropertyToken vzProperty_Select(int port, PropertyToken parent, PropertyToken previous) {
    return VZ_FORWARD(vzProperty_Select, PropertyToken{0}, port, parent, previous);
}

VZ_C_API PropertyToken vzProperty_ParseName(int port, const char* path) {
    return VZ_FORWARD(vzProperty_ParseName, PropertyToken{0}, port, path);
}

VZ_C_API const char* vzProperty_GetName(int port, PropertyToken token) {
    return VZ_FORWARD(vzProperty_GetName, static_cast<const char*>(nullptr), port, token);
}

VZ_C_API int32_t vzProperty_GetType(int port, PropertyToken token) {
    return VZ_FORWARD(vzProperty_GetType, int32_t{kMissingFunction}, port, token);
}

VZ_C_API uint16_t vzProperty_GetFlags(int port, PropertyToken token) {
    return VZ_FORWARD(vzProperty_GetFlags, static_cast<uint16_t>(kMissingFunction), port, token);
}

VZ_C_API StatusCode vzDevice_GetProperty(int port, PropertyToken token, VZValue* value) {
    return VZ_FORWARD(vzDevice_GetProperty, StatusCode{kMissingFunction}, port, token, value);
}

VZ_C_API StatusCode vzDevice_SetProperty(int port, PropertyToken token, const VZValue* value) {
    return VZ_FORWARD(vzDevice_SetProperty, StatusCode{kMissingFunction}, port, token, value);
}

VZ_C_API StatusCode vzDevice_GetProperty_String(int port, PropertyToken token, char* buffer,
                                                int size) {
    return VZ_FORWARD(vzDevice_GetProperty_String, StatusCode{kMissingFunction}, port, token,
                      buffer, size);
}

VZ_C_API StatusCode vzDevice_SetProperty_String(int port, PropertyToken token, const char* text) {
    return VZ_FORWARD(vzDevice_SetProperty_String, StatusCode{kMissingFunction}, port, token, text);
}

VZ_C_API StatusCode vzIsBaudRateSupported(int port, int baud) {
    return VZ_FORWARD(vzIsBaudRateSupported, StatusCode{kMissingFunction}, port, baud);
}

VZ_C_API StatusCode vzSetBaudRate(int port, int baud) {
    return VZ_FORWARD(vzSetBaudRate, StatusCode{kMissingFunction}, port, baud);
}

VZ_C_API StatusCode vzPortInit(int* count) {
    return PortInit(count);
}

VZ_C_API StatusCode vzPortInfo(int port, char* manufacturer, int* manufacturer_length, char* name,
                               int* name_length, int* version, int* type) {
    return PortInfo(port, manufacturer, manufacturer_length, name, name_length, version, type);
}

VZ_C_API StatusCode vzGetBaudRate(int port, int* baud) {
    return GetComBaudRate(port, baud);
}

VZ_C_API StatusCode vzFlushPort(int port) {
    return bl::drain(port, 10);
}

// Register access of the wrapper's own links, without a cache: E (16-bit addresses) and M (32-bit).
VZ_C_API StatusCode vzRead(int port, uint32_t address, void* buffer, int length) {
    const StatusCode s = register_call(length, buffer);
    if (s < 0 || length == 0)
        return s;
    return bl::read_blocks(port, bl::kEFraming, address & 0xFFFF, static_cast<uint8_t*>(buffer),
                           length);
}

VZ_C_API StatusCode vzWrite(int port, uint32_t address, const void* buffer, int length) {
    const StatusCode s = register_call(length, buffer);
    if (s < 0 || length == 0)
        return s;
    return bl::write_blocks(port, bl::kEFraming, address & 0xFFFF,
                            static_cast<const uint8_t*>(buffer), length);
}

VZ_C_API StatusCode vzRead2(int port, uint32_t address, void* buffer, int length) {
    const StatusCode s = register_call(length, buffer);
    if (s < 0 || length == 0)
        return s;
    return bl::read_blocks(port, bl::kMFraming, address, static_cast<uint8_t*>(buffer), length);
}

VZ_C_API StatusCode vzWrite2(int port, uint32_t address, const void* buffer, int length) {
    const StatusCode s = register_call(length, buffer);
    if (s < 0 || length == 0)
        return s;
    return bl::write_blocks(port, bl::kMFraming, address, static_cast<const uint8_t*>(buffer),
                            length);
}
