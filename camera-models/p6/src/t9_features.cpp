// Tesk-T9 analog gain codes, the second reset-counter channel and the bad-pixel correction:
// commands polled until the camera's busy bits clear (within a bound), the list entry selected by
// address. The registers come from `t9::model`, so other models bind these handlers at theirs.
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/poll.h"
#include "t9/handlers.h"
#include "t9/t9.h"
#include "t9/tokens.h"

using namespace models;
using namespace t9;
using camera::status::kAffectedOther;

namespace {

constexpr uint32_t kAnalogGain = 0xF6;

// Reads into a local byte and widens it, so the upper bytes of `*out` are defined. `*out` is
// assigned after the read.
StatusCode read_byte(int port, uint32_t address, int32_t* out) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, address, &b, 1));
    *out = b;
    return 0;
}

// Only the low eight bits of `v` reach the register.
StatusCode write_byte(int port, uint32_t address, int32_t v) {
    const auto b = static_cast<uint8_t>(v);
    return vzWrite(port, address, &b, 1);
}

// Writes the command, then polls the same register until its busy bits clear or the time bound is
// reached. This needs fresh reads, which is why t9_resetCachedValues marks the register as never
// cached.
StatusCode bad_pixel_command(int port, uint8_t command) {
    const BadPixelRegisters& b = model.bad_pixel;
    VZ_TRY(write_byte(port, b.command, command));
    VZ_TRY(wait_until_register_clear(port, b.command, b.busy, kCommandBoundMs));
    return kAffectedOther;
}

// Commands have no state to read back, so their getters report 0 without touching the camera.
StatusCode zero(VZValue* value) {
    value->value.i = 0;
    return 0;
}

} // namespace

// ---- Analog gain: register codes 15, 14, 5, 13 for 1x to 4x

StatusCode t9_get_analoggain(int port, VZValue* value) {
    int32_t c = 0;
    VZ_TRY(read_byte(port, kAnalogGain, &c));
    // The code sits in the low four bits; the upper ones must not take part in the comparison.
    c &= 0x0F;
    // Turns the code into an index from 0 to 3: code 5 gives 2, which is 3x. Code 15 and codes
    // outside the table read as 0, or 1x.
    value->value.i = c == 13 ? 3 : c == 14 ? 1 : c == 5 ? 2 : 0;
    return 0;
}

// The inverse of the getter's table. An index outside 1 to 3 selects code 15, the 1x setting.
StatusCode t9_set_analoggain(int port, const VZValue* value) {
    const int32_t g = value->value.i;
    return write_byte(port, kAnalogGain, g == 1 ? 14 : g == 2 ? 5 : g == 3 ? 13 : 15);
}

// ---- The second reset-counter channel

StatusCode t9_get_resetcounterDual(int port, VZValue* value) {
    // Bit 0 holds the flag; the other bits are masked off after the read.
    VZ_TRY(read_byte(port, model.reset_counter.dual, &value->value.i));
    value->value.i &= 1;
    return 0;
}

// The widget update reads this flag back, so the write must come first.
StatusCode t9_set_resetcounterDual(int port, const VZValue* value) {
    VZ_TRY(write_byte(port, model.reset_counter.dual, value->value.i & 1));
    VZ_TRY(update_resetcounter_widgets(port));
    return kAffectedOther;
}

StatusCode t9_get_resetcounterOnNextTriggerRTC(int, VZValue* value) {
    return zero(value);
}

// The value is ignored: setting the property at all writes 1 and arms the reset.
StatusCode t9_set_resetcounterOnNextTriggerRTC(int port, const VZValue*) {
    VZ_TRY(write_byte(port, model.reset_counter.next_trigger_rtc, 1));
    return kAffectedOther;
}

// ---- Bad-pixel correction

StatusCode t9_get_badpixelcorrectionEnable(int port, VZValue* value) {
    VZ_TRY(read_byte(port, model.bad_pixel.enable, &value->value.i));
    value->value.i &= 1;
    return 0;
}

// As with the dual flag, the widgets follow the written state, so they are updated after the
// write.
StatusCode t9_set_badpixelcorrectionEnable(int port, const VZValue* value) {
    VZ_TRY(write_byte(port, model.bad_pixel.enable, value->value.i & 1));
    VZ_TRY(update_correction_widgets(port));
    return kAffectedOther;
}

StatusCode t9_get_badpixelcorrectionCalculate(int, VZValue* value) {
    return zero(value);
}

// The command codes are 1 to calculate, 2 to save and 3 to load; each call waits for the camera to
// finish within the bound.
StatusCode t9_set_badpixelcorrectionCalculate(int port, const VZValue*) {
    return bad_pixel_command(port, 1);
}

StatusCode t9_get_badpixelcorrectionSaveToFlash(int, VZValue* value) {
    return zero(value);
}

StatusCode t9_set_badpixelcorrectionSaveToFlash(int port, const VZValue*) {
    return bad_pixel_command(port, 2);
}

StatusCode t9_set_badpixelcorrectionLoadFromFlash(int port, const VZValue*) {
    return bad_pixel_command(port, 3);
}

StatusCode t9_get_badpixelcorrectionAddress(int port, VZValue* value) {
    uint8_t b[2] = {};
    VZ_TRY(vzRead(port, model.bad_pixel.address, b, 2));
    // The low byte comes first: bytes 0x34, 0x12 read as 0x1234.
    value->value.i = b[0] | b[1] << 8;
    return 0;
}

StatusCode t9_set_badpixelcorrectionAddress(int port, const VZValue* value) {
    const uint8_t b[2] = {static_cast<uint8_t>(value->value.i),
                          static_cast<uint8_t>(value->value.i >> 8)};
    // The address selects the list entry, so properties that show the entry change with it and the
    // status says so.
    VZ_TRY(vzWrite(port, model.bad_pixel.address, b, 2));
    return kAffectedOther;
}

StatusCode t9_get_badpixelcorrectionPosXMax(int port, VZValue* value) {
    // Positions count from 0, so a sensor 2000 columns wide has 1999 as its last one.
    value->value.i = k5::sensor_width(port) - 1;
    return 0;
}

StatusCode t9_get_badpixelcorrectionPosYMax(int port, VZValue* value) {
    value->value.i = k5::sensor_height(port) - 1;
    return 0;
}
