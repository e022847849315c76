#ifndef VZCONFIG_VZCONFIG_H
#define VZCONFIG_VZCONFIG_H
/* The camera configuration library: camera ports, and the properties of the camera on an open
 * port by dotted name ("Window.X") as text, integer or float, without property tokens.
 *
 * Results: 0 success, positive warnings, negative errors: 65 port already open, -10 library
 * state missing, -11 port not open, -12 no USB interface, -1 refused (port number not valid,
 * property not found, property of the wrong type), any other value a code of the camera-access
 * library. vzGetErrorMsg(port) gives the text of the last failure.
 *
 * Ports are 0 to 31. The library has no locks: one thread at a time. The texts returned by
 * vzGetPortInfo, vzGetPropertyInfo and vzGetErrorMsg live in one buffer per function (254
 * characters at most), owned by the library and overwritten by the next call of that function. */

#include "platform/export.h"

#include <stdint.h>

VZ_C_API const char* vzGetVersion(void);
VZ_C_API int32_t vzInitUsb(void);

VZ_C_API int32_t vzGetNumPort(void);
VZ_C_API const char* vzGetPortInfo(int32_t port);
VZ_C_API int32_t vzOpenPort(int32_t port, int32_t switchBaudRate);
VZ_C_API int32_t vzClosePort(int32_t port);

VZ_C_API int32_t vzGetNumProperties(int32_t port);
VZ_C_API const char* vzGetPropertyInfo(int32_t port, int32_t index, int32_t* type, int32_t* flags);
VZ_C_API const char* vzGetErrorMsg(int32_t port);

VZ_C_API int32_t vzSetCameraPropertyS(int32_t port, const char* name, const char* value);
/* Writes at most size - 1 characters and a terminator; nothing when size <= 0. */
VZ_C_API int32_t vzGetCameraPropertyS(int32_t port, const char* name, char* buffer, int32_t size);
VZ_C_API int32_t vzSetCameraPropertyF(int32_t port, const char* name, float value);
VZ_C_API int32_t vzGetCameraPropertyFloat(int32_t port, const char* name, float* value);
/* The value, or the negative status as a float. */
VZ_C_API float vzGetCameraPropertyF(int32_t port, const char* name);
VZ_C_API int32_t vzSetCameraPropertyI(int32_t port, const char* name, int32_t value);
VZ_C_API int32_t vzGetCameraPropertyInt(int32_t port, const char* name, int32_t* value);
/* The value, or the negative status. */
VZ_C_API int32_t vzGetCameraPropertyI(int32_t port, const char* name);

VZ_C_API int32_t vzGetCameraBaudRate(int32_t port, int32_t* baudRate);
VZ_C_API int32_t vzIsCameraBaudRateSupported(int32_t port, int32_t baudRate);
VZ_C_API int32_t vzSetCameraBaudRate(int32_t port, int32_t baudRate);

#endif
