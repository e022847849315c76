#pragma once
// Profiles: one line of 3D measurement values (32-bit floats), a reference-counted view over
// memory the caller owns or over one row of a range map. Values are never copied.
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
