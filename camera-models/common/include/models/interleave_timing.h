#pragma once
// The shared interleave timing (interleave_timing.def). The pixels read per clock come from the
// port record's first model value (the interface taps of the Tesk-K5 layout).
#include "camera/device_access.h"

#define VZ_HANDLER_PREFIX models
#define VZ_HANDLER_LIST "models/interleave_timing.def"
#include "models/declare_handlers.h"
