#pragma once
// The handler module of the Tesk-W5 family (Tesk-W5-g8, Tesk-W5UX-g8): a 2080 x 2080 sensor read
// out as lines of 2176 columns, with the window as position and size, test pixels that widen the
// sensor to 2176 columns, its own read-out and interleave timing, even window and region rules,
// the trigger source in three enable registers and the normalization gain. Everything else is
// the Tesk-K5 module's (linked with a fixed revision above every threshold, so no rule skips) and
// the later generation's common handlers (models/generation.def); the Tesk-N7X family reuses the
// window setters with its own step.
//
// Threads and sharing: the module keeps no state of its own. It works with the Tesk-K5 module
// state (the update hold, the 24-bit limits, the Curvix presets, the selected region and its
// total, the text buffer) and the inactive flags of the tree's records: all of it exists once per
// loaded plug-in and is shared by all the ports it serves. The sensor width of a port's record
// follows its test pixels. One port is used from one thread at a time; no locks are taken.
#include "k5/k5.h"

#include <cstdint>

namespace w5 {

struct ModelConstants {
    // The step of Window.X and Window.W (the Tesk-N7X family moves in steps of 8).
    int32_t window_step = 2;
};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// Every line of the sensor is read out in full, whatever the window width.
constexpr int32_t kLineColumns = 2176;

// The Tesk-K5 grade constants these models use: the interleave's reset floor and the cap of the
// clear cycles (their own read-out formulas replace the rest).
inline constexpr k5::Grade kGrade{0, 8000, 0, 1024, 0, 0, 0, 0, 1, 1};

} // namespace w5
