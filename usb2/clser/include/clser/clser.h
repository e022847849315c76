#pragma once
// The Camera Link serial functions for a camera on the USB2 camera-interface board, whose serial
// lines are a UART inside the board's FPGA. Programs load libclsernorrelb3qy.so by name.
//
// Calls on one handle must not overlap; different handles may be used from different threads
// and then share the board's one UART. A handle from clSerialInit is the caller's until
// clSerialClose frees it. Every call appends its lines to the log file (setting "Log/Path" of
// the user store "clsernorrelb3qy", default $XDG_STATE_HOME/vz/serlog.txt); a log that cannot
// be opened leaves the library working without it.
#include "platform/export.h"

#include <cstdint>

// Results besides 0.
constexpr int32_t CL_ERR_BAUD_RATE_NOT_SUPPORTED = -10008;

// Baud-rate codes of clSetBaudRate and the mask of clGetSupportedBaudRates.
enum : uint32_t {
    CL_BAUDRATE_9600 = 1,
    CL_BAUDRATE_19200 = 2,
    CL_BAUDRATE_38400 = 4,
    CL_BAUDRATE_57600 = 8,
    CL_BAUDRATE_115200 = 16,
    CL_BAUDRATE_230400 = 32,
    CL_BAUDRATE_460800 = 64,
    CL_BAUDRATE_921600 = 128,
};

VZ_C_API int32_t clSerialInit(uint32_t serialIndex, void** serialRef);
VZ_C_API int32_t clSerialWrite(void* serialRef, char* buffer, uint32_t* bufferSize,
                               uint32_t serialTimeout);
VZ_C_API int32_t clSerialRead(void* serialRef, char* buffer, uint32_t* bufferSize,
                              uint32_t serialTimeout);
VZ_C_API int32_t clSerialClose(void* serialRef);
VZ_C_API int32_t clSetBaudRate(void* serialRef, uint32_t baudRate);
VZ_C_API int32_t clSetParity(void* serialRef, uint32_t parityOn);
VZ_C_API int32_t clGetSupportedBaudRates(void* serialRef, uint32_t* baudRates);
// First value: 1 when the board's host controller carries the two-endpoint stream; second 0.
VZ_C_API int32_t GetPortStatus(void* serialRef, uint32_t* status);
