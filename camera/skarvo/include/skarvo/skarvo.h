#pragma once
// The interface of the camera wrapper `skarvo` (and of the camera-access library `vzcam`): the
// device-access interface for every camera model at once, with the register calls of both the E
// link (vzRead, vzWrite: 16-bit addresses) and the M link (vzRead2, vzWrite2: 32-bit addresses),
// both without a cache. There is no vzSetFeedback. vzDeviceGetDllVersion(99, ...) describes the
// wrapper itself.
#include "camera/device_access.h"
#include "platform/symbol_version.h"

VZ_C_API StatusCode vzRead2(int port, uint32_t address, void* buffer, int length);
VZ_C_API StatusCode vzWrite2(int port, uint32_t address, const void* buffer, int length);

// Each call goes to the definition of the library it was compiled for: vzcam when this header
// comes through vzcam/vzcam.h (include one of the two headers, not both), skarvo otherwise; also
// in a program that links a further library defining the same name (vzcCameraLib's
// vzGetErrorString). Not in the sources of the two libraries, which define the names.
#ifndef VZ_DEVICE_ACCESS_VERSION
#define VZ_DEVICE_ACCESS_VERSION SKARVO_1
#endif
#if !defined(VZ_BUILDING_SKARVO) && !defined(VZ_BUILDING_VZCAM)
VZ_SYMBOL_VERSION(vzDeviceClose, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzDeviceGetDllVersion, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzDeviceOpen, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzDevice_GetProperty, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzDevice_GetProperty_String, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzDevice_GetRoot, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzDevice_SetProperty, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzDevice_SetProperty_String, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzFlushPort, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzGetBaudRate, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzGetErrorString, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzIsBaudRateSupported, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzPortInfo, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzPortInit, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzProperty_GetFlags, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzProperty_GetName, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzProperty_GetType, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzProperty_ParseName, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzProperty_Select, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzRead, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzRead2, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzSetBaudRate, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzValue_ToString, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzWrite, VZ_DEVICE_ACCESS_VERSION);
VZ_SYMBOL_VERSION(vzWrite2, VZ_DEVICE_ACCESS_VERSION);
#endif
