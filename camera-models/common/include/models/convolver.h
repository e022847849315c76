#pragma once
// The fourteen presets of the 3x3 convolver and their transfer: Scale, Offset and the nine
// coefficients (row by row) in one 22-byte block from the tree's Convolver_3x3_0.Scale register on.
#include "camera/device_access.h"

#include <cstdint>

namespace models {

constexpr int kConvolverPresets = 14;

// The 11 values of preset `preset` (0..13): Scale, Offset, Coeff0..Coeff8.
const int16_t* convolver_preset(int preset);

// Writes the preset's block; -994 for a preset outside 0..13, -1000 when the tree has no
// Convolver_3x3_0.Scale register.
StatusCode write_convolver_preset(int port, int preset);

} // namespace models
