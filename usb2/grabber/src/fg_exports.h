/*
 * Declares the C entry points through which a client opens a board, gives it frame buffers,
 * collects pictures and closes it. Fg_InitLocal returns the handle the other calls take, except
 * Info and the two last-error queries, and Fg_FreeGrabber ends it. In between, Fg_AllocMemEx or
 * Fg_AddMem supplies buffers, Fg_AcquireEx starts the stream, and Fg_getImageEx or the picture
 * queries report what arrived.
 */
#pragma once
// The exports of a USB2 camera library, looked up by name by its clients.
#include "platform/export.h"
#include "usb2grabber/fg_struct.h"

#include <cstdint>

using usb2grabber::FgStruct;

VZ_C_API FgStruct* Fg_InitLocal(int32_t boardIndex, int32_t recordSize, int32_t* error);
VZ_C_API int32_t Fg_FreeGrabber(FgStruct* fg);
VZ_C_API int32_t Info(int32_t query, int32_t reserved1, int32_t reserved2, char* out);
VZ_C_API int32_t Fg_getLastErrorNumber();
VZ_C_API const char* Fg_getLastErrorDescription();
VZ_C_API int32_t Fg_getSerialNumber(FgStruct* fg);
VZ_C_API int32_t Fg_sendSoftwareTrigger(FgStruct* fg);
VZ_C_API int32_t Fg_setFlash(FgStruct* fg, int32_t on);
VZ_C_API int32_t Fg_getLoadAppletId(FgStruct* fg);
VZ_C_API int32_t Fg_AllocMemHead(FgStruct* fg, ...);
VZ_C_API int32_t Fg_FreeMemHead(FgStruct* fg, ...);

VZ_C_API int32_t Fg_setParameter(FgStruct* fg, int32_t id, const void* value, int32_t port);
VZ_C_API int32_t Fg_getParameter(FgStruct* fg, int32_t id, void* value, int32_t port);

// Returns the board state's own table of buffer addresses, not a block of pixels, so the client
// must not free it.
VZ_C_API void* Fg_AllocMemEx(FgStruct* fg, int32_t totalSize, int32_t count);
VZ_C_API int32_t Fg_FreeMemEx(FgStruct* fg, void* memory);
VZ_C_API int32_t Fg_AddMem(FgStruct* fg, void* address, int32_t size, int32_t index, void* memory);
VZ_C_API int32_t Fg_DelMem(FgStruct* fg, void* memory, int32_t index);
VZ_C_API int32_t Fg_AcquireEx(FgStruct* fg, int32_t port, int32_t count, int32_t mode,
                              void* memory);
VZ_C_API int32_t Fg_stopAcquireEx(FgStruct* fg, int32_t port, void* memory, int32_t flag);
VZ_C_API int32_t Fg_getLastPicNumberEx(FgStruct* fg, int32_t port);
VZ_C_API int32_t Fg_getLastPicNumberBlockingEx(FgStruct* fg, int32_t picture, int32_t port,
                                               int32_t timeout);
VZ_C_API int32_t Fg_getImageEx(FgStruct* fg, int32_t select, int32_t picture, int32_t port,
                               int32_t timeout, void* memory);
// `picture` is a 1-based buffer number in acquire mode 2 and a picture number in the other modes.
VZ_C_API void* Fg_getImagePtrEx(FgStruct* fg, int32_t picture, int32_t port, void* memory);
VZ_C_API int32_t Fg_getStatusEx(FgStruct* fg, int32_t id, int32_t data, int32_t port, void* memory);
VZ_C_API int32_t Fg_setStatusEx(FgStruct* fg, int32_t code, int32_t value, int32_t port,
                                void* memory);

// `parent` is the client's QWidget; the reserved values have no effect.
VZ_C_API int32_t Fg_doDialog(FgStruct* fg, int32_t reserved1, void* parent, int32_t reserved2,
                             int32_t y, int32_t x);
VZ_C_API int32_t Fg_closeDialog(FgStruct* fg);
VZ_C_API int32_t Fg_isOpenDialog(FgStruct* fg);

VZ_C_API int32_t Fg_saveConfig(FgStruct* fg, const char* fileName);
VZ_C_API int32_t Fg_loadConfig(FgStruct* fg, const char* fileName);
