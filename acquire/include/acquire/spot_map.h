#pragma once
// Spot maps: stacks of rows of 64-bit floats with num_spots values at each of profile_length
// positions, handed out row after row as raw pointers, and their files.
//
// Threads: calls on different objects run on several threads at once. One object may be read
// (the get_* and count calls, views, copies and files made from it), shared and released on
// several threads at once; a call that changes it must not overlap any other call on it.
// Ownership: every object a call hands out (new_*, get_new_*, the views) comes with one
// reference, which the caller owns and gives back with the matching release; share adds a
// reference, and the last release frees the object. Texts and values are copied into the
// caller's buffers and records. The row pointers belong to the map
// and stay valid while it lives.
#include <cstdint>

#include "acquire/orv3d_error.h"
#include "platform/export.h"

namespace orv3d::core {
class SpotMap;
} // namespace orv3d::core

extern "C" {

VZ_EXPORT int orv3d_spot_map_new(int32_t profile_length, int32_t max_profiles, int32_t num_spots,
                                 orv3d::core::SpotMap** out, orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_new_from_file(const char* path, orv3d::core::SpotMap** out,
                                           orv3d_error* err);
// An existing file is replaced only once the new one is complete.
VZ_EXPORT int orv3d_spot_map_save_to_file(orv3d::core::SpotMap* map, const char* path,
                                          orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_get_new_profile(orv3d::core::SpotMap* map, double** out,
                                             orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_get_profile(orv3d::core::SpotMap* map, int32_t index, double** out,
                                         orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_count_profiles(orv3d::core::SpotMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_max_profiles(orv3d::core::SpotMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_get_profiles_length(orv3d::core::SpotMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_num_spots(orv3d::core::SpotMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_refcount(orv3d::core::SpotMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_share(orv3d::core::SpotMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_release(orv3d::core::SpotMap* map, orv3d_error* err);
VZ_EXPORT int orv3d_spot_map_check_validity(const void* map, orv3d_error* err);

} // extern "C"
