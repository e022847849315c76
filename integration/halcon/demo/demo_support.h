#ifndef VELZORA_DEMO_SUPPORT_H
#define VELZORA_DEMO_SUPPORT_H
/* What the package demos need besides the package: the simulated cameras, and generated frames
 * of the kinds the image operators take. Buffers are the caller's, freed with
 * velzora_demo_free. */

#include "platform/export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Offers the simulated cameras (SERLINK_SIMULATED names them). */
void velzora_demo_register_simulators(void);

/* After the camera on `port` could not be opened: tells on standard error, after `program`'s
 * name, a port that could not be opened (with the system's reason, and the group dialout where
 * the user may not open it) from a port where no camera could be opened, and how to use the
 * simulated camera instead. */
void velzora_demo_explain_port(int32_t port, const char* program);

/* `height` Kroval-coded lines of a generated picture `width` pixels wide, *line_bytes apart:
 * mono lines, or two-channel (Bayer) lines when `color` is non-zero. */
uint8_t* velzora_demo_kroval_lines(int32_t width, int32_t height, int32_t color,
                                   int32_t* line_bytes);

/* A raw 3D camera frame of `height` rows and `width` columns carrying `profiles` profiles as a
 * camera of `camera_type` lays them out ("F3": 4 rows per profile, others 5; one profile: rows
 * height - 4 and height - 3). The position of profile k at column x is positions[k * width + x]
 * in 1/64 steps; the other rows hold a pattern. */
uint8_t* velzora_demo_laser_frame(int32_t width, int32_t height, int32_t profiles,
                                  const char* camera_type, const uint16_t* positions);

void velzora_demo_free(void* buffer);

#ifdef __cplusplus
}
#endif

#endif
