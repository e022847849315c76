#pragma once
// The own handler set of Norrel-C8X: 16-bit registers at small addresses, the exposure as a step
// in master-clock cycles times a step count, a window whose registers carry offsets, a Curvix
// response of two knees with its skim level, and a USB interface whose speed the port reports.
// Its never-cached registers are egen::ModelConstants'; it has no constants of its own.
#include "egen/egen.h"

namespace egen_c8x {

struct ModelConstants {};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

} // namespace egen_c8x
