#pragma once
// A frame's planes as the views read them: through the offset tables, without a call per
// sample.
#include <cstdint>
#include <cstring>

#include "orv3d/client/frame.h"

namespace vz3dsuite {

struct PlaneAccess {
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;

    PlaneAccess(const orv3d::Frame& frame, int32_t plane) { frame.get_vpa(plane, &base, &vpa); }

    const char* at(int64_t x, int64_t y) const { return base + vpa[x].column + vpa[y].row; }
    // The first byte of the sample, as every display sample is read.
    uint8_t byte(int64_t x, int64_t y) const { return static_cast<uint8_t>(*at(x, y)); }
    template <class T>
    T sample(int64_t x, int64_t y) const {
        T value;
        std::memcpy(&value, at(x, y), sizeof value);
        return value;
    }
};

// The colour planes of a display frame: planes 0, 1, 2 of a frame with 3 or 4 planes, else
// plane 0 three times.
struct ColourSource {
    PlaneAccess red, green, blue;
    explicit ColourSource(const orv3d::Frame& frame)
        : ColourSource(frame, frame.get_dimension() == 3 || frame.get_dimension() == 4) {}

private:
    ColourSource(const orv3d::Frame& frame, bool colour)
        : red(frame, 0), green(frame, colour ? 1 : 0), blue(frame, colour ? 2 : 0) {}
};

} // namespace vz3dsuite
