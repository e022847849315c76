#pragma once
// The peak finder: turns the combined frames of the 3D laser-triangulation cameras (a 2D image
// and the on-camera peak detector's output packed into extra rows, or extra columns on F2) into
// profiles, laser-line widths, peak qualities, line-scan values and the 2D image part.
//
// Threads: a finder's decoding and query calls (get_*, check_validity) run on several threads at
// once, also on one finder and one frame; share and release too; set_up_from_port and the
// creation from a port follow the camera-access rules (calls on one port one at a time). The
// caller owns each finder (one reference; release frees it), the frames it passes and the output
// arrays; a sub-frame handed out is the caller's, with one reference.
#include <cstdint>

#include "acquire/frame.h"
#include "acquire/orv3d_error.h"
#include "platform/export.h"
#include "vzxpeakfinder/config.h"

namespace orv3d::vzxpeakfinder {
class VzxPeakFinder;
} // namespace orv3d::vzxpeakfinder

extern "C" {

typedef orv3d::vzxpeakfinder::VzxPeakFinder orv3d_vzx_peak_finder;

VZ_EXPORT int32_t orv3d_vzx_peak_finder_new_with_parameters(const VzxPeakFinderConfig* config,
                                                            orv3d_vzx_peak_finder** out,
                                                            orv3d_error* err);
VZ_EXPORT int32_t orv3d_vzx_peak_finder_new_with_port(int32_t port, orv3d_vzx_peak_finder** out,
                                                      orv3d_error* err);
VZ_EXPORT int32_t orv3d_vzx_peak_finder_set_up_from_port(orv3d_vzx_peak_finder* finder,
                                                         int32_t port, orv3d_error* err);
VZ_EXPORT int32_t orv3d_vzx_peak_finder_check_validity(const void* handle, orv3d_error* err);
VZ_EXPORT int32_t orv3d_vzx_peak_finder_share(orv3d_vzx_peak_finder* finder, orv3d_error* err);
// No record: -6 for a handle that is not a finder, else the new count.
VZ_EXPORT int32_t orv3d_vzx_peak_finder_release(orv3d_vzx_peak_finder* finder);
VZ_EXPORT int32_t orv3d_vzx_peak_finder_get_config(orv3d_vzx_peak_finder* finder,
                                                   VzxPeakFinderConfig* out, orv3d_error* err);
VZ_EXPORT int32_t orv3d_vzx_peak_finder_get_profile_length(orv3d_vzx_peak_finder* finder,
                                                           int32_t* length, orv3d_error* err);

// The frame functions: `plane` holds the camera data, `length` is the number of elements `out`
// holds, `peak` picks the first (0) or second (non-zero) peak of the F4/F5 two-peak layout.
VZ_EXPORT int32_t orv3d_vzx_peak_finder_get_profile(orv3d_vzx_peak_finder* finder,
                                                    orv3d::core::Frame* frame, int32_t plane,
                                                    float* out, int32_t length, int32_t peak,
                                                    orv3d_error* err);
VZ_EXPORT int32_t orv3d_vzx_peak_finder_get_quality(orv3d_vzx_peak_finder* finder,
                                                    orv3d::core::Frame* frame, int32_t plane,
                                                    float* out, int32_t length, int32_t peak,
                                                    orv3d_error* err);
VZ_EXPORT int32_t orv3d_vzx_peak_finder_get_width(orv3d_vzx_peak_finder* finder,
                                                  orv3d::core::Frame* frame, int32_t plane,
                                                  float* out, int32_t length, int32_t peak,
                                                  orv3d_error* err);
VZ_EXPORT int32_t orv3d_vzx_peak_finder_get_linescan(orv3d_vzx_peak_finder* finder,
                                                     orv3d::core::Frame* frame, int32_t plane,
                                                     uint16_t* out, int32_t length, int32_t peak,
                                                     orv3d_error* err);
// A view of the 2D image part of a mode-1 frame.
VZ_EXPORT int32_t orv3d_vzx_peak_finder_get_subframe(orv3d_vzx_peak_finder* finder,
                                                     orv3d::core::Frame* frame, int32_t plane,
                                                     orv3d::core::Frame** out, orv3d_error* err);

} // extern "C"
