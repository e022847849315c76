// The Norrel-B3 handlers: every register reached through the text link's 16-bit registers or
// the tree's register properties; a failing transfer ends a handler with its status.
#include "textcmd/textcmd.h"
#include "camera/status_codes.h"
#include "camera/textlink.h"
#include "k5/handlers.h"
#include "k5/tokens.h"
#include "models/access.h"
#include "models/text_buffer.h"
#include "platform/serlink.h"

#include <cmath>
#include <cstdio>

// Turns the properties of the plug-in's tree into register reads and writes, and works out the
// camera's timing from what it reads. textcmd_get_pixelClock derives the clock and the USB,
// fixed-clock and colour flags from the type code, and the window handlers keep the window height;
// both live in the port record. jiffy, row_time, readout_time, exposure and frame_time build on
// these values, so a reset fills the record before anything else needs it. Setters that change the
// height, the trigger mode or the clock end by writing the exposure again, because
// textcmd_set_exposureTime picks the free-running mode and the row count.
#define VZ_HANDLER_PREFIX textcmd
#define VZ_HANDLER_LIST "textcmd/handlers.def"
#include "models/declare_handlers.h"
#define VZ_TOKEN_LIST "textcmd/tokens.def"
#include "models/declare_tokens.h"

using namespace models;
namespace st = camera::status;
namespace tl = camera::textlink;

namespace {

// Returned by setters that touch more than their own property, for example a position that clips
// the width or a height that makes the exposure be written again. The tests see it as 6.
constexpr StatusCode kChanged = st::kAffectedOther;
// Columns are registers 2 and 4 with an offset of 16, rows registers 1 and 3 with one of 2.
constexpr int32_t kColumnOffset = 16;
// Register 3 holds Y + 2 + H + 1, so the full window is 2 and 483 and the height is register 3
// minus register 1 minus 1. Columns differ: register 4 is the last column itself, X + 16 + W - 1.
constexpr int32_t kRowOffset = 2;
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
// Three settings share this register: bit 1 the clock, bit 3 the trigger mirror, bits 5 to 7 the
// output mode. Each setter must therefore read it, change its own bits and write it back.
constexpr int kCpldControl = 128;
// Bit 1 selects output mode 4; the handlers carry the other bits over unchanged.
constexpr int kCpldTest = 129;
// These three are indices into model_values, beside the ones textlink.h defines, so a new field
// must not reuse any of them.
constexpr int kWindowHeightField = 3;
constexpr int kFixedClockField = 4;
constexpr int kColourField = 5;

// mhz is the nominal clock before any halving; fixed means that bit 1 of register 128 has no say
// in the pixel time.
struct TypeClock {
    int32_t code;
    float mhz;
    bool fixed, colour, usb;
};
constexpr TypeClock kTypes[] = {{18, 66, false, false, false}, {19, 66, false, true, false},
                                {50, 33, true, false, false},  {51, 33, true, true, false},
                                {55, 48, true, false, true},   {56, 16, true, true, true}};

DeviceRecord& record(int port) {
    return *camera::device_record(port);
}

int32_t& field(int port, int index) {
    return record(port).model_values[index];
}

// read16BitReg returns either the value or a negative status in one number. This splits them, and
// out stays untouched on failure.
StatusCode reg(int port, int r, int32_t* out) {
    const StatusCode v = read16BitReg(port, r);
    if (v < 0)
        return v;
    *out = v;
    return 0;
}

// Positive statuses become 0, so a caller can return the result without reporting a side effect by
// accident.
StatusCode set_reg(int port, int r, int32_t value) {
    const StatusCode s = write16BitReg(port, r, value);
    return s < 0 ? s : 0;
}

// The status starts at 0, which the callers take as slow USB, so a call that stores nothing counts
// as slow.
StatusCode port_status(int port, int* status) {
    *status = 0;
    GetPortStat(port, status);
    return 0;
}

// One pixel time in ms; a type code outside the table gives no clock.
StatusCode jiffy(int port, double* ms) {
    const double mhz = record(port).clocks[0];
    if (mhz <= 0)
        return st::kUnsupportedModel;
    int32_t control = 0;
    VZ_TRY(reg(port, kCpldControl, &control));
    *ms = 0.001 / mhz;
    // With a switchable clock, bit 1 clear means half speed: at 66 MHz a pixel then lasts 1/33 us
    // instead of 1/66 us. A fixed clock ignores the bit.
    if (!field(port, kFixedClockField) && !(control & 0x02))
        *ms *= 2;
    return 0;
}

// A row is the line pause plus 671 pixels: a pause of 3 gives 674 pixels, about 0.0204 ms at 1/33
// us each.
StatusCode row_time(int port, double* ms) {
    double j = 0;
    VZ_TRY(jiffy(port, &j));
    *ms = j * (field(port, tl::kRegister5Field) + 671);
    return 0;
}

// Uses the height kept in the record, not the registers, so that field must be current. The full
// window of 480 takes 482 rows.
StatusCode readout_time(int port, double* ms) {
    double row = 0;
    VZ_TRY(row_time(port, &row));
    *ms = row * (field(port, kWindowHeightField) + 2);
    return 0;
}

// Register 8 counts units of 502 rows and register 9 single rows: 1 and 478 make 980 rows. The
// time depends on the row time, so the same registers mean another exposure once the clock
// changes.
StatusCode exposure(int port, double* ms) {
    double row = 0;
    int32_t coarse = 0, fine = 0;
    VZ_TRY(row_time(port, &row));
    VZ_TRY(reg(port, 8, &coarse));
    VZ_TRY(reg(port, 9, &fine));
    *ms = (coarse * 502 + fine) * row;
    return 0;
}

// Of the modes written here, 2 has bit 1 set, while the free-running modes 4 and 5 have it clear.
StatusCode triggered(int port, bool* on) {
    int32_t mode = 0;
    VZ_TRY(reg(port, 7, &mode));
    *on = (mode & 0x02) != 0;
    return 0;
}

// The frame time before its truncation to whole microseconds.
StatusCode frame_time(int port, double* ms) {
    double e = 0, ro = 0, j = 0;
    bool trigger = false;
    VZ_TRY(exposure(port, &e));
    VZ_TRY(readout_time(port, &ro));
    VZ_TRY(jiffy(port, &j));
    VZ_TRY(triggered(port, &trigger));
    *ms = (e <= ro || trigger ? e + ro : e) + j * (field(port, tl::kRegister5Field) + 677);
    return 0;
}

// On only when free running with an exposure longer than the read-out; equal times do not count. A
// triggered camera gets its answer without the timing being computed.
StatusCode interleaved(int port, bool* on) {
    bool trigger = false;
    VZ_TRY(triggered(port, &trigger));
    *on = false;
    if (trigger)
        return 0;
    double e = 0, ro = 0;
    VZ_TRY(exposure(port, &e));
    VZ_TRY(readout_time(port, &ro));
    *on = ro < e;
    return 0;
}

// A new height changes the read-out time and with it the choice between modes 4 and 5, which the
// exposure setter makes. Call it after the height field is updated, or the old read-out is
// compared.
StatusCode reapply_exposure(int port) {
    VZValue v{};
    VZ_TRY(get_exposureTime(port, &v));
    // The getter fills in only the number, so the type is set here before the value goes to the
    // setter.
    v.type = VZ_FLOAT;
    return set_exposureTime(port, &v);
}

// Reads both row registers back, so the record follows what the camera holds after a write.
StatusCode update_height(int port) {
    int32_t y0 = 0, y1 = 0;
    VZ_TRY(reg(port, 1, &y0));
    VZ_TRY(reg(port, 3, &y1));
    field(port, kWindowHeightField) = y1 - y0 - 1;
    return 0;
}

StatusCode text_result(PropertyToken own, const char* text, VZValue* value) {
    // Informational: the read reports 7 with the text.
    set_inactive(own, true);
    std::snprintf(g_str, sizeof g_str, "%s", text);
    // The value points into the shared buffer and holds only until the next text is written there.
    value->value.p = g_str;
    return 0;
}

bool colour(int port) {
    return field(port, kColourField) != 0;
}

// A colour gain of one channel: its register on a colour camera; 2 and no write on a
// monochrome one.
StatusCode get_gain(int port, PropertyToken aux, VZValue* value) {
    if (!colour(port)) {
        value->value.i = 2;
        return 0;
    }
    return read_into(port, aux, value);
}

StatusCode set_gain(int port, PropertyToken aux, const VZValue* value, StatusCode result) {
    // A monochrome camera skips the write and still returns the caller's result, so the setting is
    // ignored without an error.
    if (colour(port))
        VZ_TRY(write_int(port, aux, value->value.i));
    return result;
}

} // namespace

// ---- Reset and defaults

StatusCode textcmd_set_reset(int port, const VZValue*) {
    char echo[16];
    const StatusCode sent = sendCommand(port, "R", echo);
    // A negative answer is passed on as it is, while 0 becomes an error of its own.
    if (sent < 0)
        return sent;
    if (sent == 0)
        return st::kBadReturnCode;
    // The camera lists its registers after a reset.
    flushRegisters(port);
    flushLines(port);
    VZ_TRY(resetCachedValues(port, &record(port)));
    VZValue v{};
    // Both reads are made for their side effects: the first fills the clock and the flags, the
    // second the window height. update_widgets below depends on the flags, so it has to come
    // later.
    VZ_TRY(get_pixelClock(port, &v));
    VZ_TRY(get_windowH(port, &v));
    VZ_TRY(write_bool(port, g_t_voltages_enable, 1));
    VZ_TRY(update_widgets(port));
    syncToPrompt(port);
    return st::kAllReset;
}

// Relies on the colour and fixed-clock flags of the record. The four channel gains and the common
// gain exclude each other, so exactly one of the two sets is active; frame time and rate are
// inactive on every camera.
StatusCode textcmd_update_widgets(int port) {
    const bool c = colour(port);
    set_all({g_t_frame_t, g_t_frame_r}, true);
    set_all({g_t_color_gain_red, g_t_color_gain_green1, g_t_color_gain_green2, g_t_color_gain_blue},
            !c);
    set_inactive(g_t_color_gain_common, c);
    set_inactive(g_t_clock, field(port, kFixedClockField) != 0);
    return 0;
}

StatusCode textcmd_set_storeDefaults(int port, const VZValue*) {
    const StatusCode s = vzSaveConfig(port);
    return s < 0 ? s : 0;
}

StatusCode textcmd_set_factoryReset(int port, const VZValue* value) {
    VZ_TRY(vzFactoryReset(port));
    // Cached values are dropped before the reset, so that it does not start from those of the old
    // configuration.
    VZ_TRY(resetCachedValues(port, &record(port)));
    VZ_TRY(set_reset(port, value));
    return st::kAllReset;
}

// ---- Output mode

StatusCode textcmd_get_outputMode(int port, VZValue* value) {
    int32_t control = 0, test = 0;
    VZ_TRY(reg(port, kCpldTest, &test));
    VZ_TRY(reg(port, kCpldControl, &control));
    // The order decides when several bits are set: the test bit wins over the control register,
    // and there the highest bit wins.
    if (test & 0x02)
        value->value.i = 4;
    else if (control & 0x80)
        value->value.i = 3;
    else if (control & 0x40)
        value->value.i = 2;
    else if (control & 0x20)
        value->value.i = 1;
    else
        value->value.i = 0;
    return 0;
}

StatusCode textcmd_set_outputMode(int port, const VZValue* value) {
    int32_t v = value->value.i;
    // The USB interface has no 10-bit output.
    if (field(port, tl::kUsbField) && v == 1) {
        v = 0;
        // Writes the mode really used back into the caller's value, so it sees 0 and not the 1 it
        // asked for.
        writable(value)->value.i = 0;
    }
    int32_t control = 0, test = 0;
    VZ_TRY(reg(port, kCpldControl, &control));
    VZ_TRY(reg(port, kCpldTest, &test));
    static constexpr int32_t kModeBits[] = {0x00, 0x20, 0x40, 0x80, 0x00};
    // Modes 0 to 3 differ in bits 5 to 7 and clear the test bit; mode 4 clears those bits and sets
    // it. A control of 0x2A becomes 0x8A for mode 3. A value outside 0 to 4 writes both registers
    // back unchanged.
    if (v >= 0 && v <= 4) {
        control = (control & ~0xE0) | kModeBits[v];
        test = v == 4 ? (test | 0x02) : (test & ~0x02);
    }
    VZ_TRY(set_reg(port, kCpldControl, control));
    VZ_TRY(set_reg(port, kCpldTest, test));
    return kChanged;
}

// ---- Window

StatusCode textcmd_get_windowX(int port, VZValue* value) {
    int32_t x0 = 0;
    VZ_TRY(reg(port, 2, &x0));
    value->value.i = x0 - kColumnOffset;
    return 0;
}

StatusCode textcmd_get_windowW(int port, VZValue* value) {
    int32_t x0 = 0, x1 = 0;
    VZ_TRY(reg(port, 2, &x0));
    VZ_TRY(reg(port, 4, &x1));
    // Both columns are inclusive: 16 and 655 give 640. Window.Max writes 656, which would give
    // 641, and the cap keeps that at 640.
    value->value.i = std::min(x1 - x0 + 1, kWidth);
    return 0;
}

StatusCode textcmd_get_windowY(int port, VZValue* value) {
    int32_t y0 = 0;
    VZ_TRY(reg(port, 1, &y0));
    value->value.i = y0 - kRowOffset;
    return 0;
}

StatusCode textcmd_get_windowH(int port, VZValue* value) {
    int32_t y0 = 0, y1 = 0;
    VZ_TRY(reg(port, 1, &y0));
    VZ_TRY(reg(port, 3, &y1));
    int32_t h = y1 - y0 - 1;
    // This read may write: a height above 480 is corrected in the camera by moving the last row,
    // so the record and the returned value agree with it.
    if (h > kHeight) {
        y1 = y0 + kHeight + 1;
        VZ_TRY(set_reg(port, 3, y1));
        h = kHeight;
    }
    field(port, kWindowHeightField) = y1 - y0 - 1;
    value->value.i = h;
    return 0;
}

StatusCode textcmd_set_windowX(int port, const VZValue* value) {
    const int32_t v = value->value.i;
    VZValue w{};
    // The width must be read before register 2 changes, because it is computed from that register.
    VZ_TRY(get_windowW(port, &w));
    VZ_TRY(set_reg(port, 2, v + kColumnOffset));
    // A window past the right edge loses width instead of being moved: X 600 with W 100 writes 616
    // and 655, which leaves 40 columns. The lost width does not come back with a later, smaller X.
    if (v + w.value.i > kWidth) {
        VZ_TRY(set_reg(port, 4, kWidth - 1 + kColumnOffset));
        return kChanged;
    }
    VZ_TRY(set_reg(port, 4, v + kColumnOffset + w.value.i - 1));
    return 0;
}

StatusCode textcmd_set_windowW(int port, const VZValue* value) {
    int32_t x0 = 0;
    VZ_TRY(reg(port, 2, &x0));
    VZ_TRY(set_reg(port, 2, x0));
    // Clips at the right edge: from X 0 a width of 100 ends at 115, and no width ends beyond 655.
    VZ_TRY(set_reg(port, 4, std::min(x0 + value->value.i - 1, kWidth - 1 + kColumnOffset)));
    return kChanged;
}

StatusCode textcmd_set_windowY(int port, const VZValue* value) {
    const int32_t v = value->value.i;
    int32_t y0 = 0, y1 = 0;
    VZ_TRY(reg(port, 1, &y0));
    VZ_TRY(reg(port, 3, &y1));
    // The height is taken before register 1 moves, so that the move can keep it.
    const int32_t h = y1 - y0 - 1;
    VZ_TRY(set_reg(port, 1, v + kRowOffset));
    StatusCode result = 0;
    // Compared unsigned, so a negative sum turns into a huge number and takes the clipping branch.
    // Y 400 with H 100 writes 402 and 483, leaving 80 rows.
    if (static_cast<uint32_t>(v + h) > static_cast<uint32_t>(kHeight)) {
        VZ_TRY(set_reg(port, 3, kHeight + 3));
        result = kChanged;
    } else {
        VZ_TRY(set_reg(port, 3, v + kRowOffset + h + 1));
    }
    VZ_TRY(update_height(port));
    // Without clipping the height and the read-out time stay the same, so the exposure needs no
    // second look.
    if (result == kChanged)
        VZ_TRY(reapply_exposure(port));
    return result;
}

StatusCode textcmd_set_windowH(int port, const VZValue* value) {
    int32_t y0 = 0;
    VZ_TRY(reg(port, 1, &y0));
    VZ_TRY(set_reg(port, 1, y0));
    // As an unsigned number a negative end becomes very large, and the minimum below brings it to
    // 483, the end of the sensor.
    const uint32_t end = static_cast<uint32_t>(y0 + value->value.i + 1);
    VZ_TRY(set_reg(port, 3, static_cast<int32_t>(std::min(end, uint32_t{kHeight + 3}))));
    VZ_TRY(update_height(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode textcmd_get_windowMax(int, VZValue* value) {
    value->value.i = 0;
    return 0;
}

StatusCode textcmd_set_windowMax(int port, const VZValue*) {
    VZ_TRY(set_reg(port, 2, kColumnOffset));
    VZ_TRY(set_reg(port, 1, kRowOffset));
    VZ_TRY(set_reg(port, 4, kWidth + kColumnOffset));
    VZ_TRY(set_reg(port, 3, kHeight + 3));
    // Matches the registers just written, 483 - 2 - 1, and must be set before the exposure is
    // applied again with the longer read-out.
    field(port, kWindowHeightField) = kHeight;
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

// ---- Timing

StatusCode textcmd_get_exposureTime(int port, VZValue* value) {
    double e = 0;
    VZ_TRY(exposure(port, &e));
    value->value.f = static_cast<float>(e);
    return 0;
}

StatusCode textcmd_set_exposureTime(int port, const VZValue* value) {
    const double t = value->value.f;
    double ro = 0, row = 0;
    int32_t mode = 0;
    VZ_TRY(readout_time(port, &ro));
    VZ_TRY(row_time(port, &row));
    VZ_TRY(reg(port, 7, &mode));
    // Free running switches between exposure within and longer than the read-out.
    if (mode == 5 && ro > t)
        VZ_TRY(set_reg(port, 7, 4));
    else if (mode == 4 && ro <= t)
        VZ_TRY(set_reg(port, 7, 5));
    const double c = 502 * row;
    const int32_t coarse = static_cast<int32_t>(std::trunc(t / c));
    // Rounds up to the next row, with 2 rows as the least. At a row of 674/33000 ms, 20 ms is
    // 979.2 rows: coarse is 1, fine is 477 + 1, together 980 rows or 20.016 ms.
    const int32_t fine = std::max(static_cast<int32_t>(std::trunc((t - c * coarse) / row)) + 1, 2);
    VZ_TRY(set_reg(port, 8, coarse));
    VZ_TRY(set_reg(port, 9, fine));
    return kChanged;
}

StatusCode textcmd_get_frameTime(int port, VZValue* value) {
    double f = 0;
    VZ_TRY(frame_time(port, &f));
    // Cuts to whole microseconds; the frame rate uses the uncut time.
    value->value.f = static_cast<float>(std::trunc(f * 1000.0) / 1000.0);
    return 0;
}

StatusCode textcmd_get_framerate(int port, VZValue* value) {
    double f = 0;
    bool trigger = false;
    VZ_TRY(frame_time(port, &f));
    VZ_TRY(triggered(port, &trigger));
    // Every digit truncated: the rate's hundredths as a whole number.
    const long long hundredths = static_cast<long long>(100000.0 / f);
    std::snprintf(g_str, sizeof g_str, "%s%lld.%02lld", trigger ? "max. " : "", hundredths / 100,
                  hundredths % 100);
    value->value.p = g_str;
    return 0;
}

StatusCode textcmd_get_interleaved(int port, VZValue* value) {
    bool on = false;
    VZ_TRY(interleaved(port, &on));
    value->value.i = on ? 1 : 0;
    return 0;
}

// ---- Trigger and clock

StatusCode textcmd_get_triggerMode(int port, VZValue* value) {
    bool trigger = false;
    int32_t control = 0;
    VZ_TRY(triggered(port, &trigger));
    VZ_TRY(reg(port, kCpldControl, &control));
    // The CPLD mirrors the trigger mode.
    VZ_TRY(set_reg(port, kCpldControl, trigger ? control | 0x08 : control & ~0x08));
    value->value.i = trigger ? 1 : 0;
    return 0;
}

StatusCode textcmd_set_triggerMode(int port, const VZValue* value) {
    VZValue e{};
    VZ_TRY(get_exposureTime(port, &e));
    int32_t mode = 0, control = 0;
    VZ_TRY(reg(port, 7, &mode));
    VZ_TRY(reg(port, kCpldControl, &control));
    if (value->value.i == 0) {
        // 5 is provisional: the exposure setter at the end turns it into 4 when the exposure is
        // shorter than the read-out. A value other than 0 or 1 leaves mode and mirror as they
        // were.
        mode = 5;
        control &= ~0x08;
    } else if (value->value.i == 1) {
        mode = 2;
        control |= 0x08;
    }
    VZ_TRY(set_reg(port, 7, mode));
    VZ_TRY(set_reg(port, kCpldControl, control));
    e.type = VZ_FLOAT;
    VZ_TRY(set_exposureTime(port, &e));
    return kChanged;
}

StatusCode textcmd_get_clock(int port, VZValue* value) {
    int32_t control = 0;
    value->value.i = 0;
    if (field(port, kFixedClockField))
        return 0;
    VZ_TRY(reg(port, kCpldControl, &control));
    value->value.i = (control & 0x02) ? 1 : 0;
    return 0;
}

StatusCode textcmd_set_clock(int port, const VZValue* value) {
    if (field(port, kFixedClockField)) {
        writable(value)->value.i = 0;
        return kChanged;
    }
    VZValue e{};
    // The exposure has to be read before the bit changes, since afterwards the same row count
    // stands for a different time. Writing it back at full clock takes about twice the rows.
    VZ_TRY(get_exposureTime(port, &e));
    int32_t control = 0;
    VZ_TRY(reg(port, kCpldControl, &control));
    VZ_TRY(set_reg(port, kCpldControl, value->value.i ? control | 0x02 : control & ~0x02));
    e.type = VZ_FLOAT;
    VZ_TRY(set_exposureTime(port, &e));
    return kChanged;
}

// More than a read: it sets the clock and the three flags that timing, gains and widgets rely on.
// The flags are cleared first, so an unknown code leaves none from an earlier camera.
StatusCode textcmd_get_pixelClock(int port, VZValue* value) {
    int32_t code = 0;
    VZ_TRY(read_int(port, g_t_h_typecode, &code));
    DeviceRecord& d = record(port);
    field(port, tl::kUsbField) = field(port, kFixedClockField) = field(port, kColourField) = 0;
    // A code outside the table leaves no clock: the timing handlers then report -900.
    float mhz = 0;
    for (const TypeClock& t : kTypes) {
        if (t.code != code)
            continue;
        mhz = t.mhz;
        field(port, kFixedClockField) = t.fixed;
        field(port, kColourField) = t.colour;
        field(port, tl::kUsbField) = t.usb;
    }
    if (field(port, tl::kUsbField)) {
        int status = 0;
        VZ_TRY(port_status(port, &status));
        // A USB camera on a slow port runs at half its table clock: 48 becomes 24 and 16 becomes
        // 8.
        if (status == 0)
            mhz = static_cast<float>(static_cast<int>(mhz) / 2);
    }
    d.clocks[0] = mhz;
    value->value.i = static_cast<int32_t>(mhz) * 1000000;
    return 0;
}

// ---- Colour gains

StatusCode textcmd_get_colorGainBlue(int port, VZValue* value) {
    return get_gain(port, g_t_color_gain_aux_blue, value);
}

StatusCode textcmd_set_colorGainBlue(int port, const VZValue* value) {
    return set_gain(port, g_t_color_gain_aux_blue, value, kChanged);
}

StatusCode textcmd_get_colorGainGreen1(int port, VZValue* value) {
    return get_gain(port, g_t_color_gain_aux_green1, value);
}

StatusCode textcmd_set_colorGainGreen1(int port, const VZValue* value) {
    return set_gain(port, g_t_color_gain_aux_green1, value, 0);
}

StatusCode textcmd_get_colorGainGreen2(int port, VZValue* value) {
    return get_gain(port, g_t_color_gain_aux_green2, value);
}

StatusCode textcmd_set_colorGainGreen2(int port, const VZValue* value) {
    return set_gain(port, g_t_color_gain_aux_green2, value, 0);
}

StatusCode textcmd_get_colorGainRed(int port, VZValue* value) {
    return get_gain(port, g_t_color_gain_aux_red, value);
}

StatusCode textcmd_set_colorGainRed(int port, const VZValue* value) {
    return set_gain(port, g_t_color_gain_aux_red, value, 0);
}

// Blue stands for all four channels, because the common setter writes the same number to each. A
// colour camera gets the placeholder 2, as its channels may differ.
StatusCode textcmd_get_colorGainCommon(int port, VZValue* value) {
    if (colour(port)) {
        value->value.i = 2;
        return 0;
    }
    return read_into(port, g_t_color_gain_aux_blue, value);
}

StatusCode textcmd_set_colorGainCommon(int port, const VZValue* value) {
    if (colour(port))
        return 0;
    // Stops at the first failing write, so the channels written before it keep the new gain.
    for (PropertyToken t : {g_t_color_gain_aux_blue, g_t_color_gain_aux_green1,
                            g_t_color_gain_aux_green2, g_t_color_gain_aux_red})
        VZ_TRY(write_int(port, t, value->value.i));
    return 0;
}

// ---- Integration bias, USB, information

StatusCode textcmd_get_intBias(int port, VZValue* value) {
    int32_t r = 0;
    VZ_TRY(reg(port, 18, &r));
    // The property is the inverse of the register: 0 means on and 128 off. Any other content is
    // reported as an error, not guessed at.
    if (r != 0 && r != 128)
        return st::kInvalidRange;
    value->value.i = r == 0 ? 1 : 0;
    return 0;
}

StatusCode textcmd_set_intBias(int port, const VZValue* value) {
    VZ_TRY(set_reg(port, 18, value->value.i == 0 ? 128 : 0));
    return 0;
}

StatusCode textcmd_get_usbIsUSB(int port, VZValue* value) {
    value->value.i = field(port, tl::kUsbField) ? 1 : 0;
    return 0;
}

StatusCode textcmd_get_usbFastMode(int port, VZValue* value) {
    int status = 0;
    // Only a USB camera asks for the port status; for others the answer is 0 without a call.
    if (field(port, tl::kUsbField))
        VZ_TRY(port_status(port, &status));
    value->value.i = field(port, tl::kUsbField) && status == 1 ? 1 : 0;
    return 0;
}

StatusCode textcmd_get_infoCamera(int port, VZValue* value) {
    int32_t b = 0;
    VZ_TRY(read_int(port, g_t_header_firmware, &b));
    char text[24];
    // The revision is one byte with a digit in each half: 0x12 gives "Rev: 1.2".
    std::snprintf(text, sizeof text, "Rev: %d.%d", static_cast<int>((b >> 4) & 0xF),
                  static_cast<int>(b & 0xF));
    return text_result(g_t_info_camera, text, value);
}

StatusCode textcmd_get_infoInterface(int port, VZValue* value) {
    const char* text = "CameraLink Base Camera";
    if (field(port, tl::kUsbField)) {
        int status = 0;
        VZ_TRY(port_status(port, &status));
        text = status == 1 ? "Fast USB2 (48 MBytes/s)" : "Slow USB2 (24 MBytes/s)";
    }
    return text_result(g_t_info_interface, text, value);
}

StatusCode textcmd_get_infoInterleaved(int port, VZValue* value) {
    bool on = false;
    VZ_TRY(interleaved(port, &on));
    return text_result(g_t_info_interleave, on ? "Interleaved Mode" : "Non-Interleaved Mode",
                       value);
}
