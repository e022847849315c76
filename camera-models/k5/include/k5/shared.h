#pragma once
// What the handler code of the families built on the Tesk-K5 module (Tesk-P6 and its T9, Wixa-K5,
// Zarn-K5) shares with the module: the read-out geometry of the window in cycles, the re-applied
// exposure and the spin step of the setters, the Curvix handlers on a register set of their own,
// fine gain and digital offset, and the interleave timing.
//
// Threads and sharing: as for the module itself (k5/k5.h); these calls read and write the camera
// through the port and use the module's state, so one port is used from one thread at a time.
#include "camera/device_access.h"
#include "k5/k5.h"
#include "models/data_port.h"
#include "models/exposure.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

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

// The empty text of the file properties, in the module's text buffer.
StatusCode empty_text(VZValue* value);

// What the readout formulas read besides the geometry: reset, preload, read-delay and clear
// cycles, the exposure span (`get_exposureSpan`) and whether exposures interleave.
struct Readout {
    int32_t rst, pl, rd, crs, exp, il;
};
// The geometry with the read-out height, and the readout registers.
StatusCode read_readout(int port, Geometry* geo, Readout* r);

// Reads the first column, column offset, read-out width and line pause and takes the taps.
StatusCode read_line_geometry(int port, Geometry* geo);

// The registers, presets and handlers of one Curvix response: the main one, or a second one that
// a model gives its second exposure. The handlers are the tree names of its value and time
// handlers, through which each parameter limits its partner.
struct CurvixSet {
    PropertyToken mode_aux, sirca_mode, voltage1, voltage2, cycles1, cycles2, exposure_cycles;
    PropertyToken user[4]; // the user preset in camera memory: value 1, value 2, time 1, time 2
    int32_t (*presets)[4]; // per mode: value 1, value 2, time 1, time 2
    StatusCode (*get_value1)(int, VZValue*);
    StatusCode (*get_value2)(int, VZValue*);
    StatusCode (*get_time1)(int, VZValue*);
    StatusCode (*get_time2)(int, VZValue*);
    StatusCode (*set_value1)(int, const VZValue*);
    StatusCode (*set_value2)(int, const VZValue*);
    StatusCode (*set_time1)(int, const VZValue*);
    StatusCode (*set_time2)(int, const VZValue*);
    // The switch points count from the exposure's start instead of back from its end.
    bool from_start = false;
};

StatusCode curvix_get_mode(const CurvixSet& c, int port, VZValue* value);
StatusCode curvix_get_value1(const CurvixSet& c, int port, VZValue* value);
StatusCode curvix_get_value2(const CurvixSet& c, int port, VZValue* value);
StatusCode curvix_get_time1(const CurvixSet& c, int port, VZValue* value);
StatusCode curvix_get_time2(const CurvixSet& c, int port, VZValue* value);
StatusCode curvix_set_value1(const CurvixSet& c, int port, const VZValue* value);
StatusCode curvix_set_value2(const CurvixSet& c, int port, const VZValue* value);
StatusCode curvix_set_time1(const CurvixSet& c, int port, const VZValue* value);
StatusCode curvix_set_time2(const CurvixSet& c, int port, const VZValue* value);
StatusCode curvix_set_mode(const CurvixSet& c, int port, const VZValue* value);

// Fine gain (fixed point 4.12, from FPGA revision 1019 on; 1.0 and -992 before) and digital
// offset (13-bit two's complement) in the given register.
StatusCode get_fine_gain(int port, PropertyToken aux, VZValue* value);
StatusCode set_fine_gain(int port, PropertyToken aux, const VZValue* value);
StatusCode get_digital_offset(int port, PropertyToken aux, VZValue* value);

// The interleave timing from the exposure span's parts: `longest` decides whether the exposure
// is short, and each of `ends` (the cycles from an exposure's start to the end of the span) gives
// one candidate for the interleave cycles.
StatusCode write_interleave_timing(int port, int32_t longest, std::initializer_list<int32_t> ends);

} // namespace k5
