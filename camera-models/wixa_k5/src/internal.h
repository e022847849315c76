#pragma once
// What the files of the Wixa-K5 module share: the Tesk-K5 module's helpers and the parts of the
// dual exposure, read together.
#include "k5/shared.h"

#include <cstdint>

namespace wixa {

// The second response's register set and handlers.
k5::CurvixSet even_curvix();

// The dual exposure as the registers hold it: on or off, the automatic delay, the two exposures
// E and E2 and the delay D, all in cycles.
struct DualExposure {
    int32_t on, automatic, e, e2, d;
    // From the first start to the last end: E, or with the dual exposure max(E2, E + D).
    int32_t span() const { return on ? std::max(e2, e + d) : e; }
};
StatusCode read_dual_exposure(int port, DualExposure* dual);

} // namespace wixa
