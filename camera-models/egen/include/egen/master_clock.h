#pragma once
// The handler set of the E-generation models that count their camera's master clock
// (Norrel-N7X-g3, Norrel-C9X-g3; Kestov-N7-g3 takes part of it): no interleaved exposure, a
// read-out time that follows the USB interface and the data resolution, Curvix switch points
// counted from the exposure's start, a window without a column grid, decimation in both
// directions, and resets that wait for the link handshake. Its registers and never-cached list
// are egen::ModelConstants' and the tree's; it has no constants of its own.
#include "egen/egen.h"

namespace egen_mc {

struct ModelConstants {};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

} // namespace egen_mc
