#pragma once
// Range maps: the measured surface of one scan, a stack of rows of 32-bit floats of one length,
// filled row after row; rows are reached as profiles and the filled rows as a frame. Range map
// files (".arm") hold the filled rows as a floating-point TIFF image behind a short header.
//
// Threads: calls on different objects run on several threads at once. One object may be read
// (the get_* and count calls, views, copies and files made from it), shared and released on
// several threads at once; a call that changes it must not overlap any other call on it.
// Ownership: every object a call hands out (new_*, get_new_*, the views) comes with one
// reference, which the caller owns and gives back with the matching release; share adds a
// reference, and the last release frees the object. Texts and values are copied into the
// caller's buffers and records. The metric calibration record
// follows the same rules.
#include <cstdint>

#include "acquire/frame.h"
#include "acquire/orv3d_error.h"
#include "acquire/profile.h"
#include "platform/export.h"

namespace orv3d::core {
class RangeMap;
class MetricConfig;
} // namespace orv3d::core

extern "C" {

VZ_EXPORT int orv3d_range_map_new(int32_t profile_length, int32_t max_profiles,
                                  orv3d::core::RangeMap** out, orv3d_error* err);
VZ_EXPORT int orv3d_range_map_duplicate(orv3d::core::RangeMap* map, orv3d::core::RangeMap** out,
                                        orv3d_error* err);
VZ_EXPORT int orv3d_range_map_new_from_frame(orv3d::core::Frame* frame, int32_t plane,
                                             orv3d::core::RangeMap** out, orv3d_error* err);
VZ_EXPORT int orv3d_range_map_get_new_profile(orv3d::core::RangeMap* map,
                                              orv3d::core::Profile** out, orv3d_error* err);
VZ_EXPORT int orv3d_range_map_get_profile(orv3d::core::RangeMap* map, int32_t index,
                                          orv3d::core::Profile** out, orv3d_error* err);
VZ_EXPORT int orv3d_range_map_get_frame(orv3d::core::RangeMap* map, orv3d::core::Frame** out,
                                        orv3d_error* err);
VZ_EXPORT int orv3d_range_map_count_profiles(orv3d::core::RangeMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_range_map_max_profiles(orv3d::core::RangeMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_range_map_get_profiles_length(orv3d::core::RangeMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_range_map_refcount(orv3d::core::RangeMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_range_map_share(orv3d::core::RangeMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_range_map_release(orv3d::core::RangeMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_range_map_check_validity(const void* map, orv3d_error* err);

// Reads a range map file (versions 0 to 4). `metric` may be null; otherwise it receives the
// metric record of a version-2 file (null for the other versions), owned by the caller, who
// gives it back with orv3d_metric_config_release.
VZ_EXPORT int orv3d_range_map_new_from_file(const char* path, orv3d::core::RangeMap** out,
                                            orv3d::core::MetricConfig** metric, orv3d_error* err);
// Writes the filled rows as a version-4 file. An existing file is replaced only once the new
// one is complete.
VZ_EXPORT int orv3d_range_map_save_to_file(orv3d::core::RangeMap* map, const char* path,
                                           orv3d_error* err);

// Drops the caller's reference to a metric record handed over by orv3d_range_map_new_from_file;
// returns the new count (0 when it is gone), or -1 "Not a MetricConfig".
VZ_EXPORT int orv3d_metric_config_release(orv3d::core::MetricConfig* metric, orv3d_error* err);

} // extern "C"
