#pragma once
// What the files of the Tesk-K5 module share: the read-out geometry of the window in cycles, the
// Curvix switch points in per-mille of the exposure, the re-applied exposure and the spin step of
// the setters.
#include "camera/device_access.h"
#include "k5/k5.h"
#include "models/data_port.h"
#include "models/exposure.h"

#include <algorithm>
#include <cstdint>

namespace k5 {

// The window geometry and line timing of the read-out formulas: first column, column offset,
// read-out width and height, line pause (all in cycles or columns) and sensor taps.
struct Geometry {
    int32_t x0, ox, w, h, lp, t;
    int32_t lt() const { return w / t + lp; }     // one line
    int32_t fro() const { return lt() * h + lp; } // the window
    int32_t c() const { return lp - (w % 64) / t; }
    int32_t m() const { return std::min(w + (w % 64), 704 - x0 - ox) / t; }
};

using models::reapply_exposure;

// A spin control's step up: the current value plus 1 becomes the current value plus `step`;
// then the value is rounded down to a multiple of `step`.
inline int32_t spin_step(int32_t value, int32_t current, int32_t step) {
    if (value == current + 1)
        value = current + step;
    return value - value % step;
}

// The width or height between a first and a last column or row register (inclusive).
StatusCode read_span(int port, PropertyToken first, PropertyToken last, VZValue* value);

// A rectangle's first and last row for a height from its first row: a rectangle past the last
// sensor row moves up (its first row written then), keeping the height.
StatusCode write_height(int port, PropertyToken first, PropertyToken last, int32_t height);
// The whole sensor: first column and row 0, the last ones at the sensor's end, in this order.
StatusCode write_whole_sensor(int port, PropertyToken x0, PropertyToken y0, PropertyToken x1,
                              PropertyToken y1);

// The empty text of the file properties, in the module's text buffer.
StatusCode empty_text(VZValue* value);

// Reads the first column, column offset, read-out width and line pause and takes the taps.
StatusCode read_line_geometry(int port, Geometry* geo);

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

} // namespace k5
