#pragma once
// The line-scan Tesk-Y5 models (Tesk-Y5Q-g8, Tesk-Y5-g8) on the Tesk-P6 module: a high-speed mode
// that limits the window to 4 rows and forces 16 taps, frame combining (consecutive line frames
// joined into one image), their tap widths, the window height and region rules of the high-speed
// mode. The read-out, exposure minimum and odd-row rules are the Tesk-P6 handlers at the
// line-scan constants of `p6::model` (the Tesk-P3 models take them the same way). The frame
// combine registers come from `y5::model`, so other models bind these handlers at theirs.
//
// Threads and sharing: the module keeps no state of its own; it works with the Tesk-P6 and
// Tesk-K5 module state and the inactive flags of the tree's records, which exist once per loaded
// plug-in and are shared by all the ports it serves. One port is used from one thread at a time;
// no locks are taken.
#include "camera/device_access.h"

#include <cstdint>

namespace y5 {

// Enable (1 byte), frames per image (2 bytes), time-out / 10 (3 bytes), missed-combine counter,
// the output pulse's inversion and width, and the microcontroller revision that has the pulse.
struct FrameCombineRegisters {
    uint32_t enable = 0x220;
    uint32_t frames = 0x221;
    uint32_t timeout = 0x223;
    uint32_t missed = 0x227;
    uint32_t pulse_invert = 0x228;
    uint32_t pulse_width = 0x229;
    int32_t pulse_revision = 2;
};

struct ModelConstants {
    FrameCombineRegisters frame_combine{};
};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// The most rows a window or the regions hold in high-speed mode.
constexpr int32_t kHighSpeedRows = 4;

// Whether the high-speed mode is on.
StatusCode high_speed(int port, bool* on);

} // namespace y5
