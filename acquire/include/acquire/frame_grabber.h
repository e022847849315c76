#pragma once
// The frame grabber: the library's handle on one acquisition driver plug-in (".fgd").
//
// Threads: the calls on grabbers must not overlap one another (a driver works inside them, and
// drivers make no promise for several threads). The frames it hands out are frames like any
// other (frame.h), owned by the caller; each holds the grabber, so the driver stays loaded until
// the last of them is released. Driver data and function pointers belong to the driver and stay
// valid while the grabber lives.
#include <cstdint>

#include "acquire/frame.h"

extern "C" {

VZ_EXPORT int orv3d_frame_grabber_new_from_file(const char* driver_file, const char* config,
                                                orv3d::core::FrameGrabber** out, orv3d_error* err);
VZ_EXPORT int orv3d_frame_grabber_check_validity(const void* grabber, orv3d_error* err);
VZ_EXPORT int orv3d_frame_grabber_share(orv3d::core::FrameGrabber* grabber, orv3d_error* err);
// No record: -7 for a non-grabber, else the new count.
VZ_EXPORT int orv3d_frame_grabber_release(orv3d::core::FrameGrabber* grabber);
VZ_EXPORT int orv3d_frame_grabber_refcount(orv3d::core::FrameGrabber* grabber, orv3d_error* err);

VZ_EXPORT int orv3d_frame_grabber_grab(orv3d::core::FrameGrabber* grabber, orv3d_error* err);
VZ_EXPORT int orv3d_frame_grabber_freeze(orv3d::core::FrameGrabber* grabber, orv3d_error* err);
VZ_EXPORT int orv3d_frame_grabber_wait(orv3d::core::FrameGrabber* grabber, uint32_t timeout_ms,
                                       orv3d_error* err);
VZ_EXPORT int orv3d_frame_grabber_get_frame(orv3d::core::FrameGrabber* grabber,
                                            orv3d::core::Frame** out, orv3d_error* err);
VZ_EXPORT int orv3d_frame_grabber_get_lost_frames_counter(orv3d::core::FrameGrabber* grabber,
                                                          orv3d_error* err);
VZ_EXPORT int orv3d_frame_grabber_reconfig(orv3d::core::FrameGrabber* grabber, const char* config,
                                           orv3d_error* err);
VZ_EXPORT int orv3d_frame_grabber_set_size(orv3d::core::FrameGrabber* grabber, int32_t width,
                                           int32_t height, orv3d_error* err);
VZ_EXPORT void* orv3d_frame_grabber_get_driver_data(orv3d::core::FrameGrabber* grabber,
                                                    orv3d_error* err);
VZ_EXPORT void* orv3d_frame_grabber_get_function_pointer(orv3d::core::FrameGrabber* grabber,
                                                         const char* name, orv3d_error* err);

} // extern "C"
