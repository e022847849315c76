#pragma once
// Our runtime-5 grabber library: a card opened from an applet or a configuration file, two DMA
// ports with their parameters, image memory allocated per port, acquisition that either blocks
// every image until it is unblocked or overwrites the memory's images in turn, and waits for the
// next image or for an image by number. Image numbers start at 1 with each acquisition. Each
// function is the runtime's call of the ordinal given beside it. Cards are simulated (see
// corvlib5_sim.h).
#include <cstdint>

#include "platform/corvlib5_params.h"
#include "platform/export.h"

extern "C" {

typedef struct Cv5Grabber Cv5Grabber;
typedef struct Cv5Memory Cv5Memory;

// The ordinals kept in one column.
// clang-format off
VZ_EXPORT Cv5Grabber* cv5_init_applet(const char* applet, int card);          // ordinal 1
VZ_EXPORT Cv5Grabber* cv5_init_config(const char* config_file, int card);     // ordinal 4
VZ_EXPORT int cv5_free_grabber(Cv5Grabber* grabber);                          // ordinal 7
// Memory for `images` images of bytes / images bytes each; NULL when it cannot be had.
VZ_EXPORT Cv5Memory* cv5_alloc_mem(Cv5Grabber* grabber, uint64_t bytes, int64_t images,
                                   Cv5Grabber* owner);                         // ordinal 12
VZ_EXPORT int cv5_free_mem(Cv5Grabber* grabber, Cv5Memory* memory);           // ordinal 14
VZ_EXPORT int cv5_set_parameter(Cv5Grabber* grabber, int parameter, const int32_t* value,
                                int port);                                     // ordinal 25
VZ_EXPORT int cv5_get_parameter(Cv5Grabber* grabber, int parameter, int32_t* value,
                                int port);                                     // ordinal 26
VZ_EXPORT int cv5_acquire(Cv5Grabber* grabber, int port, int64_t images, int flags,
                          Cv5Memory* memory);                                  // ordinal 30
VZ_EXPORT int cv5_stop_acquire(Cv5Grabber* grabber, int port, Cv5Memory* memory,
                               int flags);                                     // ordinal 31
// The number of the newest complete image of the port's acquisition; 0 before the first, a
// negative error code for a bad port or memory.
VZ_EXPORT int64_t cv5_last_picture_number(Cv5Grabber* grabber, int port,
                                          Cv5Memory* memory);                  // ordinal 37
VZ_EXPORT void* cv5_image_pointer(Cv5Grabber* grabber, int64_t image, int port,
                                  Cv5Memory* memory);                          // ordinal 39
VZ_EXPORT int64_t cv5_get_status(Cv5Grabber* grabber, int what, int64_t data, int port,
                                 Cv5Memory* memory);                           // ordinal 41
VZ_EXPORT void cv5_set_status(Cv5Grabber* grabber, int what, int64_t image, int port,
                              Cv5Memory* memory);                              // ordinal 43
// Mode ImageNext: the next image's number (from 1). Mode ImageNumber: waits until image `image`
// is complete and returns its number. Either gives ErrNoImageYet at once with a time-out of 0 s
// and ErrTimeout after timeout_s seconds on the platform clock.
VZ_EXPORT int64_t cv5_get_image(Cv5Grabber* grabber, int mode, int64_t image, int port,
                                int timeout_s, Cv5Memory* memory);             // ordinal 45
// clang-format on

} // extern "C"
