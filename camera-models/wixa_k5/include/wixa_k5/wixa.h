#pragma once
// The handler module of the Wixa-K5 family: a Tesk-K5 sensor with an odd/even dual exposure. A
// second exposure (`ExposureTimeEven`, served by the `...Odd` handlers) with its own Curvix
// response, fine gain and digital offset, and the delay between the starts of the two exposures,
// which the module can compute so that both end together. Every other handler is the Tesk-K5
// module's (camera-models/k5), with its update hold; the family binds wixa_k5/handlers.def first,
// so these replace their namesakes there. The second response's handlers are the Tesk-K5 Curvix,
// fine-gain and offset handlers on the second register set (k5::CurvixSet).
//
// Threads and sharing: the second response's preset table below, the Tesk-K5 module's state
// (k5/k5.h: the FPGA revision, the update hold, the 24-bit limits, the main presets, the region
// index) and the inactive flags in the tree's records exist once per loaded plug-in and are
// shared by all the ports it serves; the last initialisation wins. One port is used from one
// thread at a time; the module takes no locks.
#include "camera/device_access.h"

#include <cstdint>

namespace wixa {

// The family has no per-model constants; the binding defines `model` all the same.
struct ModelConstants {};
extern const ModelConstants model;

// The second response's Curvix presets: per mode value 1, value 2, time 1, time 2.
extern int32_t curvix_values_even[5][4];

} // namespace wixa
