#pragma once
// The interface of the camera wrapper `skarvo` (and of the camera-access library `vzcam`): the
// device-access interface for every camera model at once, with the register calls of both the E
// link (vzRead, vzWrite: 16-bit addresses) and the M link (vzRead2, vzWrite2: 32-bit addresses),
// both without a cache. There is no vzSetFeedback. vzDeviceGetDllVersion(99, ...) describes the
// wrapper itself.
#include "camera/device_access.h"

VZ_C_API StatusCode vzRead2(int port, uint32_t address, void* buffer, int length);
VZ_C_API StatusCode vzWrite2(int port, uint32_t address, const void* buffer, int length);
