#pragma once
// What only the files of the Tesk-K5 module share: the width and height spans of the window
// registers, the Curvix switch points in per-mille of the exposure and the main Curvix response.
// What the families built on the module use as well is in k5/shared.h.
#include "camera/device_access.h"
#include "k5/shared.h"

#include <algorithm>
#include <cstdint>

namespace k5 {

// The main response.
CurvixSet main_curvix();

// The width or height between a first and a last column or row register (inclusive).
StatusCode read_span(int port, PropertyToken first, PropertyToken last, VZValue* value);

// A rectangle's first and last row for a height from its first row: a rectangle past the last
// sensor row moves up (its first row written then), keeping the height.
StatusCode write_height(int port, PropertyToken first, PropertyToken last, int32_t height);

// A header that reports no sensor taps would divide by zero; such a camera is read as one tap.
inline int32_t taps(int port) {
    return std::max<int32_t>(sensor_taps(port), 1);
}

// The switch point of `cycles` before the end of `exposure` cycles; no exposure reads as 0.
inline int32_t curvix_time(int32_t cycles, int32_t exposure) {
    if (exposure == 0)
        return 0;
    const float ratio = static_cast<float>(cycles) / static_cast<float>(exposure);
    return 1000 - static_cast<int32_t>(static_cast<double>(ratio) * 1000.0 + 0.5);
}

// The switch point of `cycles` after the start of `exposure` cycles; no exposure reads as 0.
inline int32_t curvix_time_from_start(int32_t cycles, int32_t exposure) {
    if (exposure == 0)
        return 0;
    const float ratio = static_cast<float>(cycles) / static_cast<float>(exposure);
    return static_cast<int32_t>(static_cast<double>(ratio) * 1000.0 + 0.5);
}

} // namespace k5
