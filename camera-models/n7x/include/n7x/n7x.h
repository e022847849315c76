#pragma once
// The handler module of the Tesk-N7X family (Tesk-N7X-g8, Tesk-N7X-g5): a 1024 x 1024 sensor
// with a Curvix response of three barrier values and five-word presets, a skim value that keeps
// the sensor voltage aside while it is on, a doubled first row, its own read-out and interleave
// timing by grade, the correction mode and save, the ADC FPGA's revision and the register dump.
// It links the Tesk-W5 module's window setters and software init (with a width step of 8 and no
// data-path height), the later generation's common handlers and the Tesk-K5 module at a fixed
// revision above every threshold.
//
// Threads and sharing: the Curvix presets below, the Tesk-K5 module state it works with (the update
// hold, the 24-bit limits, the selected region and its total, the text buffer) and the inactive
// flags of the tree's records exist once per loaded plug-in and are shared by all the ports it
// serves; the last initialisation wins. One port is used from one thread at a time; no locks are
// taken.
#include "camera/device_access.h"

#include <array>
#include <cstdint>

namespace n7x {

// The grade constants of the exposure setter and the read-out.
struct Grade {
    int32_t long_exposure;    // L: with interleave, exposures above it are long
    int32_t long_clear;       // ClearRSCycles above L
    int32_t long_transfer;    // QTransCycles above L
    int32_t interleave_reset; // ResetCycles with interleave
    int32_t correction_ilc;   // k1: added to the interleave cycles with a correction mode
    int32_t interleave_tail;  // k2
    int32_t plain_tail;       // k3: without interleave
    int32_t correction_add;   // k4: added to the read-out with a correction mode
    int32_t block;            // B of the correction extension
    int32_t divisor;          // d of the correction extension
};

inline constexpr Grade g8{15999, 16000, 15990, 3000, 6, 13, 17, 6, 312, 4};
inline constexpr Grade g5{7999, 8000, 7990, 1500, 4, 10, 14, 4, 156, 2};

struct ModelConstants {
    Grade grade = g8;
    // The four Curvix preset blocks of modes 1 to 4 (five 16-bit words each); the E-generation
    // models keep theirs higher up.
    std::array<uint32_t, 4> curvix_presets{0x808, 0x812, 0x81C, 0x826};
};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// ---- Module state: once per loaded plug-in, shared by all its ports.
// Per Curvix mode 0..4: value 1, value 2, value 3, time 1, time 2.
extern int32_t curvix_values[5][5];

// A barrier register (12 bits) as a user number 0..30, rounded.
inline int32_t user_value(int32_t raw) {
    return static_cast<int32_t>(static_cast<double>(static_cast<float>(raw)) * 30.0 / 4095.0 + 0.5);
}

// A user number as a barrier register: value 1 rounded, the others truncated.
inline int32_t barrier(int32_t v, bool rounded) {
    return static_cast<int32_t>(static_cast<double>(static_cast<float>(v)) * 4095.0 / 30.0 +
                                (rounded ? 0.5 : 0.0));
}

} // namespace n7x
