#pragma once
// Profiles: one line of 3D measurement values (32-bit floats), a reference-counted view over
// memory the caller owns or over one row of a range map. Values are never copied.
//
// Threads: calls on different objects run on several threads at once. One object may be read
// (the get_* and count calls, views, copies and files made from it), shared and released on
// several threads at once; a call that changes it must not overlap any other call on it.
// Ownership: every object a call hands out (new_*, get_new_*, the views) comes with one
// reference, which the caller owns and gives back with the matching release; share adds a
// reference, and the last release frees the object. Texts and values are copied into the
// caller's buffers and records.
// A profile over caller memory never frees that memory; the caller keeps it alive while the
// profile lives.
#include <cstdint>

#include "acquire/orv3d_error.h"
#include "platform/export.h"

namespace orv3d::core {
class Profile;
} // namespace orv3d::core

extern "C" {

VZ_EXPORT int orv3d_profile_new_from_memory(float* values, int32_t length,
                                            orv3d::core::Profile** out, orv3d_error* err);
VZ_EXPORT int orv3d_profile_check_validity(const void* profile, orv3d_error* err);
VZ_EXPORT int orv3d_profile_get_length(orv3d::core::Profile* profile, orv3d_error* err);
VZ_EXPORT int orv3d_profile_get_values(orv3d::core::Profile* profile, float** out,
                                       orv3d_error* err);
VZ_EXPORT int orv3d_profile_get_value(orv3d::core::Profile* profile, int32_t index, float* out,
                                      orv3d_error* err);
VZ_EXPORT int orv3d_profile_set_value(orv3d::core::Profile* profile, int32_t index, float value,
                                      orv3d_error* err);
VZ_EXPORT int orv3d_profile_share(orv3d::core::Profile* profile, orv3d_error* err);
VZ_EXPORT int orv3d_profile_release(orv3d::core::Profile* profile, orv3d_error* err);
VZ_EXPORT int orv3d_profile_refcount(orv3d::core::Profile* profile, orv3d_error* err);

} // extern "C"
