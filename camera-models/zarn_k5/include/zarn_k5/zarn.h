#pragma once
// The handler module of the Zarn-K5 family: a Tesk-K5 sensor with an image sequencer, whose
// handlers are the Tesk-K5 module's (camera-models/k5) but for the ones listed in
// zarn_k5/handlers.def. The model has no update hold (its plug-in sets k5.update_hold=false, so
// the Tesk-K5 handlers neither take nor need one); every change of the sensor timing ends with
// `update_sensor_register`. Exposure and frame period count in units of four cycles, and the
// timing is worked out in milliseconds.
//
// Threads and sharing: the module keeps no state of its own. What it works with is the Tesk-K5
// module's state (k5/k5.h: the FPGA revision, the Curvix presets, the selected region and LUT
// address, the transfer and text buffers) and the inactive flags in the tree's records, which
// exist once per loaded plug-in and are shared by all the ports it serves. One port is used from
// one thread at a time; the module takes no locks. A sequencer load keeps its working tables on
// the stack of the call.
#include "camera/device_access.h"

namespace zarn {

// The family has no per-model constants; the binding defines `model` all the same.
struct ModelConstants {};
extern const ModelConstants model;

// 0 when the port's camera answers the type-code read that every sequencer handler starts with,
// else the read's failure.
StatusCode checkForSequencerCam(int port);

} // namespace zarn
