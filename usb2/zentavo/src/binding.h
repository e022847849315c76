#pragma once
// The viewer's only way to a camera library: the library is loaded at run time, creates its
// binding record, and every call goes through these forwarders with that record first.
#include "usb2grabber/fg_struct.h"
#include "usb2grabber/parameter_ids.h"

#include <cstdint>
#include <string>

using usb2grabber::FgStruct;

// Loads and binds the library at `file` for board `board` (0..10); null on failure, with the
// reason in the last error code.
FgStruct* fgLoadLibrary(const char* file, int32_t board);
// Why the last fgLoadLibrary found no library to bind (code -120): the loader's reason for each
// path tried, one a line (the file looked for and why it did not load); "" when the last load
// found its library. A call refused before loading anything keeps it, as it keeps the code.
std::string fgLoadFailure();
// Releases a binding: Fg_FreeGrabber's result, -2001 without a record.
int32_t fgFreeLibrary(FgStruct* fg);
// The text of one of the binding's own error codes; "" for any other.
std::string fgErrorText(int32_t code);

int32_t fgSetParameter(FgStruct* fg, int32_t id, const void* value, int32_t port);
int32_t fgGetParameter(FgStruct* fg, int32_t id, void* value, int32_t port);
int32_t fgSaveConfig(FgStruct* fg, const char* file);
int32_t fgLoadConfig(FgStruct* fg, const char* file);
int32_t fgFreeMemEx(FgStruct* fg, void* memory);
int32_t fgLastErrorNumber(FgStruct* fg);
std::string fgLastErrorDescription(FgStruct* fg);
void* fgImagePointer(FgStruct* fg, int32_t picture, int32_t port, void* memory);
// The values after the position are ignored by the USB2 libraries; they pass through.
int32_t fgDoDialog(FgStruct* fg, int32_t reserved, void* parent, int32_t port, int32_t y,
                   int32_t x);
int32_t fgCloseDialog(FgStruct* fg);
int32_t fgIsOpenDialog(FgStruct* fg);
void* fgAllocMemEx(FgStruct* fg, int32_t totalSize, int32_t count);
int32_t fgAcquireEx(FgStruct* fg, int32_t port, int32_t count, int32_t mode, void* memory);
int32_t fgStopAcquireEx(FgStruct* fg, int32_t port, void* memory, int32_t flag);
int32_t fgGetImageEx(FgStruct* fg, int32_t select, int32_t picture, int32_t port, int32_t timeout,
                     void* memory);

// Port functions: the port's memory handle lives in the record (slots 60 and 61).
void* fgAllocPortMemory(FgStruct* fg, int32_t totalSize, int32_t count, int32_t port);
int32_t fgFreePortMemory(FgStruct* fg, int32_t port);
int32_t fgStartPort(FgStruct* fg, int32_t port, int32_t count);
int32_t fgStopPort(FgStruct* fg, int32_t port);
int32_t fgLastPictureNumber(FgStruct* fg, int32_t port);
void* fgPortImagePointer(FgStruct* fg, int32_t picture, int32_t port);

// The two parts of a camera's firmware version, for libraries that answer them; the USB2
// libraries do not know these ids and leave the value as it was.
constexpr int32_t kFirmwareVersionMajor = 24020, kFirmwareVersionMinor = 24030;

// Codes of the binding.
constexpr int32_t kFgNotInitialized = -2001, kFgInvalidValue = -2070, kFgNotLoaded = -120,
                  kFgNotImplemented = -2130, kFgTimeout = -2120;
