#include "vz3dsuite/range_map_colors.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "orv3d/client/range_map.h"
#include "plane_access.h"

namespace vz3dsuite {

namespace {

bool HasData(float v) {
    return v != 0.0f && std::isfinite(v);
}

uint8_t ToByte(float channel) {
    return static_cast<uint8_t>(channel * 255.0f);
}

} // namespace

ValueRange GetRangeMapValueRange(const orv3d::RangeMap& map) {
    ValueRange range{std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
    const int32_t rows = map.count_profiles();
    for (int32_t r = 0; r < rows; ++r) {
        const orv3d::Profile row = map.get_profile(r);
        const float* values = row.values();
        for (int32_t c = 0; c < row.length(); ++c) {
            const float v = values[c];
            if (!HasData(v))
                continue;
            if (v < range.lo)
                range.lo = v;
            if (v > range.hi)
                range.hi = v;
        }
    }
    return range;
}

Rgb RangeMapColor(float v, ValueRange range) {
    if (!HasData(v))
        return {};
    v = std::max(std::min(v, range.hi), range.lo);
    int level = 0;
    if (range.hi > range.lo) {
        const float scaled = (v - range.lo) * 255.0f / (range.hi - range.lo);
        // A range wider than a float holds gives an infinite step: such a point is the top.
        level = std::isfinite(scaled) ? static_cast<int>(scaled) & 0xff : 255;
    }
    const float h = static_cast<float>(255 - level) * 226.0f / 255.0f / 60.0f;
    const int s = static_cast<int>(std::floor(h)) % 6;
    const float f = h - static_cast<float>(s);
    switch (s) {
    case 0:
        return {ToByte(1.0f), ToByte(f), 0};
    case 1:
        return {ToByte(1.0f - f), ToByte(1.0f), 0};
    case 2:
        return {0, ToByte(1.0f), ToByte(f)};
    case 3:
        return {0, ToByte(1.0f - f), ToByte(1.0f)};
    case 4:
        return {ToByte(f), 0, ToByte(1.0f)};
    default:
        return {ToByte(1.0f), 0, ToByte(1.0f - f)};
    }
}

orv3d::Frame ColorizeRangeMap(const orv3d::RangeMap& map) {
    const int32_t width = map.get_profiles_length();
    const int32_t height = map.count_profiles();
    orv3d::Frame frame(width, height, 3, ORV3D_DATATYPE_UINT8);
    const ValueRange range = GetRangeMapValueRange(map);
    const PlaneAccess red(frame, 0), green(frame, 1), blue(frame, 2);
    for (int32_t r = 0; r < height; ++r) {
        const orv3d::Profile row = map.get_profile(r);
        if (row.length() < width)
            throw std::out_of_range("profile's index not valid");
        const float* values = row.values();
        for (int32_t c = 0; c < width; ++c) {
            const Rgb rgb = RangeMapColor(values[c], range);
            *const_cast<char*>(red.at(c, r)) = static_cast<char>(rgb.red);
            *const_cast<char*>(green.at(c, r)) = static_cast<char>(rgb.green);
            *const_cast<char*>(blue.at(c, r)) = static_cast<char>(rgb.blue);
        }
    }
    return frame;
}

orv3d::Frame GrayRangeMap(const orv3d::RangeMap& map) {
    const orv3d::Frame values = map.get_frame();
    orv3d::Frame::Handle out = nullptr;
    orv3d::client::Record e;
    // No input range: the library takes the smallest and largest finite value.
    orv3d_frame_new_scale_depth(values.handle(), ORV3D_DATATYPE_UINT8, nullptr, nullptr, nullptr,
                                nullptr, &out, nullptr, nullptr, e.get());
    e.check();
    return orv3d::Frame(out);
}

orv3d::Frame ConvertRangeMap(const orv3d::RangeMap& map, int32_t mode) {
    return mode == 1 ? GrayRangeMap(map) : ColorizeRangeMap(map);
}

} // namespace vz3dsuite
