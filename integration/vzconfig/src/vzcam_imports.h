#pragma once
// The calls of the camera-access library that the configuration library makes, with the ordinals
// they have in that library's export table. They are bound by name when the library loads, from
// the "libvzcam.so" the library links; tests bind functions of their own in their place.
#include "camera/device_access.h"

#include <functional>

namespace vzconfig {

// (ordinal, function) of every call, in ordinal order.
#define VZCONFIG_VZCAM_IMPORTS(X)                                                                  \
    X(1, vzDeviceClose)                                                                            \
    X(3, vzDeviceOpen)                                                                             \
    X(4, vzDevice_GetProperty)                                                                     \
    X(5, vzDevice_GetProperty_String)                                                              \
    X(6, vzDevice_GetRoot)                                                                         \
    X(7, vzDevice_SetProperty)                                                                     \
    X(8, vzDevice_SetProperty_String)                                                              \
    X(9, vzGetBaudRate)                                                                            \
    X(10, vzGetErrorString)                                                                        \
    X(11, vzIsBaudRateSupported)                                                                   \
    X(12, vzPortInfo)                                                                              \
    X(13, vzPortInit)                                                                              \
    X(14, vzProperty_GetFlags)                                                                     \
    X(15, vzProperty_GetName)                                                                      \
    X(16, vzProperty_GetType)                                                                      \
    X(17, vzProperty_ParseName)                                                                    \
    X(18, vzProperty_Select)                                                                       \
    X(20, vzSetBaudRate)

struct VzcamImport {
    int ordinal;
    const char* name;
};

#define VZCONFIG_IMPORT_ROW(ordinal, function) VzcamImport{ordinal, #function},
inline constexpr VzcamImport kVzcamImports[] = {VZCONFIG_VZCAM_IMPORTS(VZCONFIG_IMPORT_ROW)};
#undef VZCONFIG_IMPORT_ROW

// One typed pointer per call, named like the function it points to.
struct VzcamCalls {
#define VZCONFIG_IMPORT_SLOT(ordinal, function) decltype(&::function) function = nullptr;
    VZCONFIG_VZCAM_IMPORTS(VZCONFIG_IMPORT_SLOT)
#undef VZCONFIG_IMPORT_SLOT
};

// Looks a call up by its name; null when the library lacks it.
using SymbolLookup = std::function<void*(const char* name)>;

// Every call through `lookup`; nothing (all null) when one of them is missing.
VzcamCalls bind_vzcam(const SymbolLookup& lookup);

// True when every call is bound.
bool complete(const VzcamCalls& calls);

} // namespace vzconfig
