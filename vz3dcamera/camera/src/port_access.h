#pragma once
// Camera properties by name on a camera-access port: the token, the type check and the transfer,
// each failure thrown with the text of the operation that failed.
#include <cstdint>

namespace vz3dcam::impl {

// The integer read and write accept the numeric types only (Int, Bool, Mode, Register, Command,
// UInt); the float read and write accept Float only. Each returns the call's status (0 or a
// positive warning).
int32_t PortGetInt(int32_t port, const char* name, int32_t* out);
int32_t PortGetFloat(int32_t port, const char* name, float* out);
int32_t PortGetText(int32_t port, const char* name, char* buffer, int32_t size);
int32_t PortSetInt(int32_t port, const char* name, int32_t value);
int32_t PortSetFloat(int32_t port, const char* name, float value);
int32_t PortSetText(int32_t port, const char* name, const char* value);

} // namespace vz3dcam::impl
