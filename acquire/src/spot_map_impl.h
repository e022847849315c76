#pragma once
// The spot map object behind an orv3d::core::SpotMap* handle, and its file bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquire/refcount.h"
#include "acquire/spot_map.h"

namespace orv3d::core {

class SpotMap final : public RefCount {
public:
    // All values 0.0. Throws std::invalid_argument for a negative size and std::bad_alloc for a
    // value count past the 32-bit signed range or memory that cannot be had.
    SpotMap(int32_t profile_length, int32_t max_profiles, int32_t num_spots);

    double* row(int32_t index) { return values.data() + int64_t{index} * row_length; }

    int32_t profile_length;
    int32_t max_profiles;
    int32_t count = 0;
    int32_t num_spots;
    int32_t row_length;
    std::vector<double> values;
};

// The file bytes of the filled rows, every 0x0A stored as 0x0D 0x0A.
std::string EncodeSpotMap(const SpotMap& map);
// The map that `stored` (the bytes on disk) holds. Throws std::runtime_error for a short or
// lying file, std::invalid_argument for negative sizes and std::bad_alloc.
Ref<SpotMap> DecodeSpotMap(std::string_view stored);

} // namespace orv3d::core
