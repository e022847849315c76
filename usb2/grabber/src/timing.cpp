// Trigger-register groups that grabber creation, the parameters and the acquisition start share.
#include "board_state.h"

#include <cmath>

namespace usb2grabber {

// Derives four registers from the stored frame rate, exposure and time base, so it must run after
// a change to any of them. The first two count in time base steps and divide by it, so rate and
// time base must be above 0. With 25 pictures per second, exposure 5000 and time base 2, registers
// 0, 1, 4 and 10 get 20000, 2500, 95 and 48.
void write_timing(FgBoardState& s) {
    const double tb = s.timeBase;
    FpgaRegisters& r = *s.registers;
    r.writeTriggerReg(0, static_cast<uint32_t>(1000000.0 / s.framesPerSec / tb));
    r.writeTriggerReg(1, static_cast<uint32_t>(s.exposure / tb));
    r.writeTriggerReg(4, static_cast<uint32_t>(tb * 48 - 1));
    r.writeTriggerReg(10, static_cast<uint32_t>(tb * 24));
}

void write_trigger_mode_bits(FgBoardState& s, int32_t mode) {
    uint32_t bits[3];
    switch (mode) {
    case 0:
        bits[0] = 0, bits[1] = 0, bits[2] = 0;
        break;
    case 1:
        bits[0] = 1, bits[1] = 0, bits[2] = 0;
        break;
    case 2:
        bits[0] = 1, bits[1] = 1, bits[2] = 0;
        break;
    case 4:
        bits[0] = 1, bits[1] = 1, bits[2] = 1;
        break;
    default:
        // Returns before any write, so an unlisted mode such as 3 keeps the previous bits.
        return;
    }
    s.registers->writeTriggerReg(5, bits[0]);
    s.registers->writeTriggerReg(7, bits[1]);
    s.registers->writeTriggerReg(11, bits[2]);
}

// Packs four bits per selection, the first one lowest: {0, 1, 5, 4} gives codes 0, 1, 12, 4 and
// the word 0x4C10.
uint32_t signal_select_word(const int32_t ccSel[4]) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        // Values above 5 select nothing (code 0), as an unknown selection should.
        const int32_t v = ccSel[i];
        const uint32_t code = v >= 0 && v <= 4 ? static_cast<uint32_t>(v) : v == 5 ? 12u : 0u;
        word |= code << (4 * i);
    }
    return word;
}

void apply_signal_select(FgBoardState& s, const int32_t ccSel[4]) {
    s.registers->writeTriggerReg(19, signal_select_word(ccSel));
}

void write_scaling_lut(FgBoardState& s, int colour, double factor) {
    auto round = [](double x) { return static_cast<uint32_t>(std::floor(x + 0.5)); };
    // Rounds the factor to the nearest 1/512 before the entries are computed.
    const double q = round(512.0 * factor) / 512.0;
    // Value and index go out before the 1 that is written to register 36 for colour 0, or 37
    // otherwise.
    auto entry = [&](uint8_t index, uint32_t value) {
        Usb2WriteRegister24(s.device, 32, value);
        Usb2WriteRegister(s.device, 31, index);
        Usb2WriteRegister(s.device, colour == 0 ? 36 : 37, 1);
    };
    // Fills 48 entries in three groups of 16, each weighted 16 times the one before. At factor 1
    // and i = 1, entries 33, 17 and 1 get 512, 8192 and 131072.
    for (uint32_t i = 0; i < 16; ++i) {
        entry(static_cast<uint8_t>(32 + i), round(i * 512 * q));
        entry(static_cast<uint8_t>(16 + i), round(16.0 * i * 512 * q));
        entry(static_cast<uint8_t>(i), round(256.0 * i * 512 * q));
    }
}

} // namespace usb2grabber
