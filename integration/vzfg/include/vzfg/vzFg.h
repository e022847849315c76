#pragma once
// The frame-grabber layer: one small interface for grabbing images from a camera behind a frame
// grabber, whatever the grabber family. Four libraries offer the same seven functions, each over
// its maker's SDK: libvzFg_bitflow.so (BitFlow), libvzFg_euresys.so (Euresys Grablink),
// libvzFg_dalsa.so (Teledyne DALSA) and libvzFg_halvrt5.so (Trellane runtime 5). A program links
// exactly one of them.
//
// Calling order: vzFg_InitFG, optionally vzFg_SetSize, vzFg_StartGrab, then for each image
// vzFg_Wait followed by vzFg_GetImage, then vzFg_StopGrab and vzFg_ReleaseFG. vzFg_SetSize may
// also come between vzFg_StopGrab and the next vzFg_StartGrab; while grabbing, the DALSA library
// stops and restarts the acquisition itself, the Euresys and BitFlow libraries end it (a new
// vzFg_StartGrab follows), and the Trellane library refuses. With the Euresys library call
// vzFg_SetSize before the first image: until then its images have the size 0.
//
// Results: VZFG_OK, VZFG_TIMEOUT (only vzFg_Wait), VZFG_FAILURE for any other failure, including
// a null handle. No function lets an exception out, and no error text is kept.
//
// Configuration text: for the Euresys, DALSA and Trellane libraries the path of the grabber's
// configuration file, then further parts, each after a '|':
//   Euresys   "<camera file>[|<board index>|<connector>]", also "<camera file>|<connector>"
//             (board index 0, connector "M" when not given)
//   DALSA     "<.ccf file>[|<server name>|<resource index>]", also "<.ccf file>|<resource index>"
//             (the first server with an acquisition resource, index 0 when not given)
//   Trellane  "<.mcf file>[|<port>]" (port 0 when not given; a port in use gives the other one)
// A middle part counts only when both '|' are there and it is not empty; the last part is what
// follows the last '|'. Numbers are decimal with an optional sign. For the BitFlow library the
// whole text is the path of its configuration file. A path that contains '|' cannot be given:
// there is no quoting. An empty path asks the operator with the open-file dialog (none is shown
// without a display, so vzFg_InitFG answers null).
//
// Threads: one thread per handle; the libraries' own threads hand images over under a lock.
// Ownership: the caller owns a handle until vzFg_ReleaseFG. Image memory belongs to the grabber
// and stays valid until the grabber reuses the buffer (at the latest with a later image, a size
// change or the release).
#include <stdint.h>

#include "platform/export.h"

typedef void* vzFgHandle;

#define VZFG_OK 0
#define VZFG_TIMEOUT (-16)
#define VZFG_FAILURE (-18)

// A new grabber on the board the configuration text names; null on any failure.
VZ_C_API vzFgHandle vzFg_InitFG(const char* configuration);

// Stops a running acquisition, closes the board and frees the grabber; a null handle does
// nothing.
VZ_C_API void vzFg_ReleaseFG(vzFgHandle handle);

// Resizes the acquisition; on success the size in effect (as the library rounded it) is written
// back. A failure leaves both values as they were.
VZ_C_API int32_t vzFg_SetSize(vzFgHandle handle, int32_t* width, int32_t* height);

VZ_C_API int32_t vzFg_StartGrab(vzFgHandle handle);
VZ_C_API int32_t vzFg_StopGrab(vzFgHandle handle);

// Waits until an image is ready: VZFG_OK, VZFG_TIMEOUT when `timeout_ms` passed first (negative:
// no limit), VZFG_FAILURE.
VZ_C_API int32_t vzFg_Wait(vzFgHandle handle, int32_t timeout_ms);

// Takes the image vzFg_Wait found ready (each call takes one). When `destination` is not null
// and *size equals the image's size in bytes, the image is copied there and `destination` is
// returned. Otherwise nothing is copied: *size is set to the image's size and the grabber's own
// pointer is returned. Without a ready image, or with a null handle or size: null, and *size 0.
VZ_C_API void* vzFg_GetImage(vzFgHandle handle, void* destination, int32_t* size);
