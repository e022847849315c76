#pragma once
// Inverse wavelet transforms of the seven kernels, in place on a plane set, and the clamp.
#include <cstdint>

#include "image_memory.h"

namespace Velzora::RVL {

// Lifting passes along one line of n samples that lie `stride` apart. `start` is the first low
// of the lattice and s the distance between a low and its high (1 for level 1, 2 for level 2).
void inverseHaarLattice(std::int16_t* p, long stride, int n, int start, int s);
// The 5/3 steps (all lows updated, then all highs predicted) of a whole line of n adjacent
// samples at distance s: the lattice that starts at 0 and, for s = 2 with bothLattices, the one
// that starts at 1. The lattices do not meet, so their order does not matter.
void inverse53Line(std::int16_t* p, int n, int s, bool bothLattices);

// Runs the inverse of kernel 0 to 6 on every component, without the clamp (sizes that are
// multiples of 4). Throws RvlError for other kernels.
void inverseWavelet(image_memory& planes, int kernel);

// Limits every sample to 0 to M_c (see maximumSample).
void clampPlanes(image_memory& planes, int bitDepth, int colourMode, int kernel);

// The largest sample value of component c after the inverse wavelet.
int maximumSample(int c, int bitDepth, int colourMode, int kernel);

} // namespace Velzora::RVL
