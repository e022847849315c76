#pragma once
// The driver installer library a setup program calls: installs the USB2 board's driver for its
// two hardware ids, shows message boxes and makes a changed environment known. Failures are
// written to standard output as "<operation> FAILURE: <text>".
//
// Not for concurrent use: a setup program calls it from one thread.
#include "platform/export.h"

#include <cstdint>

// 1: a driver update asked for a restart; 0 done; -2 failure. The window is not used.
VZ_C_API int32_t DllInstallDriver(void* window, const char* sourceFolder);
VZ_C_API int32_t DllErrorMessageBox(void* window, const char* caption, const char* text);
VZ_C_API int32_t DllInfoMessageBox(void* window, const char* caption, const char* text);
VZ_C_API int32_t DllActivateEnvVars();
VZ_C_API int32_t DllInitializeSetup();
VZ_C_API int32_t DllDeInitializeSetup();
