#pragma once
// The Tesk-T9 series (3360 x 2496 sensor whose image starts at sensor row 32) on the Tesk-P6
// module: its own open with the sensor timing value, row and frame timing, tap switching by
// channel mask, analog gain codes, the second reset-counter channel and the bad-pixel correction.
// Everything else is the Tesk-P6 module's, bound after this list, with `p6::model` giving the row
// length, row offset and exposure rules.
//
// Threads and sharing: `g_reg77` below and the Tesk-P6 state it sets (`g_dummyline`,
// `g_expOffset`, the window steps, the multislope presets) exist once per loaded plug-in and are
// shared by all the ports it serves: the camera opened last sets them. One port is used from one
// thread at a time; no locks are taken.
#include "camera/device_access.h"

#include <cstdint>

namespace t9 {

// The second reset-counter channel: its enable and the reset on the next trigger.
struct ResetCounterRegisters {
    uint32_t dual = 0x10B;
    uint32_t next_trigger_rtc = 0x10C;
};

// The bad-pixel correction: enable (bit 0), command with its busy bits, list address.
struct BadPixelRegisters {
    uint32_t enable = 0x1C0;
    uint32_t command = 0x1C1;
    uint8_t busy = 0x03;
    uint32_t address = 0x1C6;
};

struct ModelConstants {
    ResetCounterRegisters reset_counter{};
    BadPixelRegisters bad_pixel{};
};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// The sensor timing value read at open.
extern uint8_t g_reg77;

// The rows the image starts below the sensor's first.
constexpr int32_t kRowOffset = 32;
// The frame overhead in cycles.
constexpr int32_t kFrameOverhead = 11201;

// The tap extra X_t at tap mode m and integration start delay i.
inline int32_t tap_extra(int32_t m, int32_t i) {
    if ((m & 3) == 0)
        return 240;
    return i <= 93 ? 110 : 123;
}

} // namespace t9
