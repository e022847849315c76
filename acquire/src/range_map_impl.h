#pragma once
// The range map object behind an orv3d::core::RangeMap* handle.
#include <cstdint>

#include "acquire/range_map.h"
#include "acquire/refcount.h"

namespace orv3d::core {

class Frame;
class Profile;

class RangeMap final : public RefCount {
public:
    // An empty map; the rows come from the image allocator (64-byte aligned rows, not cleared).
    // Throws orv3d::Error for sizes the allocator refuses and std::bad_alloc.
    RangeMap(int32_t profile_length, int32_t max_profiles);
    ~RangeMap() override;

    float* row(int64_t index) const { return buffer + index * row_stride; }
    // Row `index` (0 .. count - 1) as a new profile that holds a share of the map.
    Ref<Profile> profile(int32_t index);
    // Counts the next free row as filled and returns it as a profile. Throws -34 when full.
    Ref<Profile> newProfile();

    int32_t count = 0;
    int32_t max_profiles;
    int32_t profile_length;
    int64_t row_stride = 0;
    float* buffer = nullptr;
};

// A new map holding plane `plane` of `frame` as floats (the plane index is already checked).
// Throws orv3d::Error.
Ref<RangeMap> RangeMapFromPlane(const Frame& frame, int plane);

} // namespace orv3d::core
