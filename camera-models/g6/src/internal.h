#pragma once
// What the Tesk-G6 handler sources share: typed reads of the sensor fields they combine, the
// camera-disabled change of binning, flip and mirror, and the read-out time with the longest
// exposure that still fits the 24-bit frame.
#include "camera/device_access.h"
#include "models/access.h"

#include <cstdint>

namespace g6 {

// A field of the tree (Int or Bool) read as an integer; the read's failure, else 0.
inline StatusCode field(int port, PropertyToken token, int32_t* out) {
    return models::read_int(port, token, out);
}

// 1 while binning is on, else 0.
StatusCode binning(int port, int32_t* bin);

// The value the rule of even positions and sizes gives `v` against the current value: a spin step
// (current + 1) becomes current + 2, then an odd value is lowered by 1.
int32_t even_value(int32_t v, int32_t current);

// The read-out time (ms) of the current exposure and window; when it passes the 24-bit frame
// limit, `max_exposure` receives the longest exposure (cycles) that fits.
StatusCode readout(int port, float* ms, int32_t* max_exposure);

// A change the sensor takes only while idle: EnCamera 0, the sensor's main state polled until it
// is idle (-1019 after a bound), `change(port, value)`, then EnCamera 1 in every case; the first
// failure, else the change's result.
StatusCode while_disabled(int port, StatusCode (*change)(int port, int32_t value), int32_t value);

} // namespace g6
