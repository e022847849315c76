#pragma once
// Our runtime-5 grabber library: a card opened from an applet or a configuration file, two DMA
// ports with their parameters, image memory allocated per port, blocking acquisition in which
// every image stays blocked until unblocked, and waits for the next image. Each function is the
// runtime's call of the ordinal given beside it. Cards are simulated (see corvlib5_sim.h).
#include <cstdint>

#include "platform/corvlib5_params.h"
#include "platform/export.h"

extern "C" {

typedef struct Cv5Grabber Cv5Grabber;
typedef struct Cv5Memory Cv5Memory;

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
VZ_EXPORT void* cv5_image_pointer(Cv5Grabber* grabber, int64_t image, int port,
                                  Cv5Memory* memory);                          // ordinal 39
VZ_EXPORT int64_t cv5_get_status(Cv5Grabber* grabber, int what, int64_t data, int port,
                                 Cv5Memory* memory);                           // ordinal 41
VZ_EXPORT void cv5_set_status(Cv5Grabber* grabber, int what, int64_t image, int port,
                              Cv5Memory* memory);                              // ordinal 43
// The next image's number (from 1); ErrNoImageYet at once with a time-out of 0 s, ErrTimeout
// after timeout_s seconds on the platform clock.
VZ_EXPORT int64_t cv5_get_image(Cv5Grabber* grabber, int mode, int64_t image, int port,
                                int timeout_s, Cv5Memory* memory);             // ordinal 45

} // extern "C"
