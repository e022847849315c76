#pragma once
// The serial-port library below every camera plug-in: ten flat operations on ports addressed by
// index 0 to n-1. One instance per process (a shared library), so that every plug-in loaded in a
// process sees the same ports and the same open state.
//
// Ports, in this order: the device paths of the environment variable SERLINK_PORTS
// (':'-separated), or when it is not set the serial devices under /sys/class/tty that have a
// device link; then the simulated cameras named in SERLINK_SIMULATED (','-separated), each found
// by name in the simulator registry (platform/serlink_simulator.h).
//
// Every result is an int; a negative result is one of the SERLINK_E_* codes below.
//
// Threads: every call may run on several threads at once. Each port does one call at a time, so
// the calls on one port follow each other whole (a thread that needs a write and its answer
// together orders them itself); PortInit rebuilds the list only while no port is open. Texts and
// numbers are copied into the caller's buffers; the library keeps no pointer of the caller's.
#include "platform/export.h"

// Failures of the library; callers pass them on unchanged.
enum {
    SERLINK_E_NO_PORT = -1,  // port index outside the port list
    SERLINK_E_NOT_OPEN = -2, // operation on a port that is not open
    SERLINK_E_BUSY = -3,     // OpenCom on a port that is already open
    SERLINK_E_OPEN = -4,     // the device could not be opened or configured
    SERLINK_E_IO = -5,       // a read or write on the device failed
    SERLINK_E_BAUD = -6,     // rate not offered by the port
    SERLINK_E_ARG = -7,      // null pointer or negative count
    SERLINK_E_IN_USE = -8,   // OpenCom on a device that another program holds
    // The device went away: its line hung up, a transfer failed with an input/output error, or
    // its other end closed (a pseudo-terminal's server ended). Every later transfer and rate
    // change on the port gives it at once, until the port is closed; GetComError tells why.
    SERLINK_E_GONE = -9,
};

// Bits of GetComSupportedBaudRates: bit 0 9600 ... bit 8 1500000.
enum {
    SERLINK_BAUD_9600 = 1 << 0,
    SERLINK_BAUD_19200 = 1 << 1,
    SERLINK_BAUD_38400 = 1 << 2,
    SERLINK_BAUD_57600 = 1 << 3,
    SERLINK_BAUD_115200 = 1 << 4,
    SERLINK_BAUD_230400 = 1 << 5,
    SERLINK_BAUD_460800 = 1 << 6,
    SERLINK_BAUD_921600 = 1 << 7,
    SERLINK_BAUD_1500000 = 1 << 8,
    SERLINK_BAUD_ALL = 0x1FF,
};

// Port types reported by PortInfo.
enum { SERLINK_TYPE_SERIAL = 1, SERLINK_TYPE_SIMULATED = 2, SERLINK_TYPE_CONVEYER = 7 };

// Closes an open port: 0 on failure (the port was not open), 1 on success.
VZ_C_API int CloseCom(int port);
// The port's current rate.
VZ_C_API int GetComBaudRate(int port, int* baud);
// The rates the port offers, as SERLINK_BAUD_* bits.
VZ_C_API int GetComSupportedBaudRates(int port, int* mask);
// Port status; 1 marks the fast mode of a USB-attached port (always 0 for these ports).
VZ_C_API int GetPortStat(int port, int* status);
// Opens a port in raw mode at 9600 baud; negative on failure. A device is open in one program at
// a time: while another program holds it, the open fails at once with SERLINK_E_IN_USE (told on
// standard error with the port's path) and the holder's line is left as it was.
VZ_C_API int OpenCom(int port);
// What the last OpenCom on the port gave in this process, in *result: 0 when it opened the port
// (or none was tried since the port list was built), else its failure, such as SERLINK_E_IN_USE
// when another program holds the device. For callers above a layer that turns every failed open
// into one code of its own, so that their message can still say why.
VZ_C_API int GetComOpenResult(int port, int* result);
// Why the last OpenCom on the port failed, for a message that tells a port that could not be
// opened from a camera that does not answer: *error gets the system's error number (EACCES for a
// device the user may not open, ENOENT for a missing one, ENOTTY for a device that is no serial
// port, EBUSY while another program holds it; 0 when the port opened or none was tried), `text`
// the reason as a user reads it ("Permission denied", "not a serial port (the device is no
// terminal)", "port in use (another program has it open)"; empty when nothing failed), cut to
// fit and zero-terminated as in PortInfo. `error`, `text` and `text_length` may be null.
VZ_C_API int GetComOpenError(int port, int* error, char* text, int* text_length);
// Why the port's device went away (SERLINK_E_GONE) since the port was opened: *error gets the
// system's error number (EIO for a line that hung up or failed; 0 while the device is there),
// `text` the reason as a user reads it ("the device went away: Input/output error"; empty while
// it is there), cut to fit and zero-terminated as in PortInfo. `error`, `text` and `text_length`
// may be null.
VZ_C_API int GetComError(int port, int* error, char* text, int* text_length);
// The text of a SERLINK_E_* code ("Serial port: the device went away"), or null for a number
// that is none of them. The texts are constants that live as long as the library.
VZ_C_API const char* GetComErrorText(int code);
// Describes a port. On entry *manufacturer_length and *name_length hold the buffer sizes; the
// texts are cut to fit and zero-terminated, and the lengths come back as the lengths written
// (without a buffer: the whole text's).
VZ_C_API int PortInfo(int port, char* manufacturer, int* manufacturer_length, char* name,
                      int* name_length, int* version, int* type);
// Enumerates the ports (again, when none is open) and gives their number.
VZ_C_API int PortInit(int* count);
// Waits up to `timeout_ms` for up to `count` bytes; returns how many arrived (0 on time-out).
VZ_C_API int ReadComWait(int port, void* buffer, int count, int timeout_ms);
// Changes the port's rate at once.
VZ_C_API int SetComBaudRate(int port, int baud);
// Sends the bytes; returns the count sent.
VZ_C_API int WriteCom(int port, const void* buffer, int count);
