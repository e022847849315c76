#pragma once
// The two pictures of a range map the 2D map view shows: grey (the whole map scaled linearly to
// 0..255) and colour (a hue from blue for the lowest value to red for the highest, points
// without data black). A value of 0, and any value that is not finite, is a point without data.
//
// Any thread; the functions only read the map.
#include <cstdint>

namespace orv3d {
class Frame;
class RangeMap;
} // namespace orv3d

namespace vz3dsuite {

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// The smallest and largest value of the filled rows, points without data skipped. A map
// without any data gives lo = the largest float and hi = the lowest.
struct ValueRange {
    float lo, hi;
};
ValueRange GetRangeMapValueRange(const orv3d::RangeMap& map);

// The colour of value `v` of a map of `range`: black for no data, else the hue of its level.
Rgb RangeMapColor(float v, ValueRange range);

// The colour picture: 3 unsigned 8-bit planes (red, green, blue), profile length x filled rows.
// Throws std::out_of_range "profile's index not valid" for a row shorter than the map's length.
orv3d::Frame ColorizeRangeMap(const orv3d::RangeMap& map);
// The grey picture: 1 unsigned 8-bit plane, smallest to largest finite value onto 0..255.
orv3d::Frame GrayRangeMap(const orv3d::RangeMap& map);
// Mode 1 grey, any other colour.
orv3d::Frame ConvertRangeMap(const orv3d::RangeMap& map, int32_t mode);

} // namespace vz3dsuite
