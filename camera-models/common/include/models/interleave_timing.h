#pragma once
// The shared interleave timing (interleave_timing.def). The pixels read per clock come from the
// port record's first model value (the interface taps of the Tesk-K5 layout).
#include "camera/device_access.h"

#define VZ_HANDLER_PREFIX models
#define VZ_HANDLER_LIST "models/interleave_timing.def"
#include "models/declare_handlers.h"

namespace models {

// InterleaveCycles for `rows` read-out rows (the doubled first row adds one) of `width` pixels.
StatusCode write_interleave_cycles(int port, int32_t rows, int32_t width);

} // namespace models
