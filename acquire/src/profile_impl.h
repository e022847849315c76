#pragma once
// The profile object behind an orv3d::core::Profile* handle.
#include <cstdint>

#include "acquire/profile.h"
#include "acquire/refcount.h"

namespace orv3d::core {

class RangeMap;

class Profile final : public RefCount {
public:
    // A view over [begin, end) of memory the caller owns. Throws std::range_error for an empty
    // or reversed range.
    Profile(float* begin, float* end);
    // A view over one row of `owner`, holding one share of it while the profile lives (taken
    // only when the range is valid).
    Profile(float* begin, float* end, RangeMap* owner);
    ~Profile() override;

    // Throws std::out_of_range "Exceeded the profile length" outside 0 .. length - 1.
    float& at(int32_t index);

    float* begin;
    float* end;
    int32_t length;
    RangeMap* owner = nullptr;
};

} // namespace orv3d::core
