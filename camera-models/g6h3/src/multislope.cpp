// Multislope exposure: per-mille slope times placed in the slope cycle registers and the sensor
// registers that follow them, levels sent as codes of the camera's DAC, and the preset switch.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "g6h3/tokens.h"
#include "models/access.h"
#include "models/exposure.h"
#include "models/poll.h"
#include "registers.h"

#include <algorithm>

using namespace models;
using namespace g6h3;
using camera::status::kAffectedOther;

namespace {

constexpr int32_t kSlopeOffset = 313; // cycles of the exposure no slope can use
constexpr int32_t kSlopeMin = 62;     // the slope register at time 1000
constexpr int32_t kSlopeMax = 65222;  // 65535 - kSlopeOffset
constexpr uint32_t kDacStatus = 0x290, kDacPort = 0x291;
constexpr int32_t kValueChannel1 = 3, kValueChannel2a = 4, kValueChannel2b = 5;
constexpr int32_t kDacCodeMax = 1023; // ten bits below the channel
constexpr uint32_t kHold91 = 0x91, kHold92 = 0x92;

StatusCode write4(int port, uint32_t address, int32_t v) {
    return write_bytes(port, address, 4, v);
}

StatusCode write2(int port, uint32_t address, int32_t v) {
    return write_bytes(port, address, 2, v);
}

// An exposure of 10313 cycles leaves 10000 for the slopes. At 313 cycles or fewer the result is 0
// or negative, which slope_time answers with 0.
StatusCode usable_exposure(int port, int32_t* u) {
    int32_t e = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    *u = e - kSlopeOffset;
    return 0;
}

// Slope times are not stored: they are worked out from the cycle register and the present
// exposure. The same register therefore reads as another per-mille time once the exposure changes.
StatusCode time_of(int port, PropertyToken cycles_token, int32_t* t) {
    int32_t c = 0, u = 0;
    VZ_TRY(read_int(port, cycles_token, &c));
    VZ_TRY(usable_exposure(port, &u));
    *t = slope_time(c, u);
    return 0;
}

// Waits for bit 0 of the status register before each word. This matters most in set_ms_value2,
// which sends two words in a row through the same port. The status register is in the volatile
// list, so the poll sees the camera's present state.
StatusCode dac_write_handler(int port, int32_t channel, int32_t code) {
    VZ_TRY(poll_until(kStatusBoundMs, 1, [&]() -> StatusCode {
        uint8_t b = 0;
        VZ_TRY(vzRead(port, kDacStatus, &b, 1));
        return b & 1;
    }));
    return write2(port, kDacPort, dac_word(channel, code));
}

} // namespace

// A longer time gives a smaller register value. With u = 10000, time 300 gives 10000 * 700 / 1000
// + 62 = 7062, and time 1000 gives 62. The result is capped at kSlopeMax, so a long exposure
// cannot reach the shortest times.
int32_t g6h3::slope_cycles(int32_t t, int32_t u) {
    const float product = static_cast<float>(u) * static_cast<float>(1000 - t);
    const auto c = static_cast<int32_t>(static_cast<double>(product) / 1000.0 + 0.5) + kSlopeMin;
    return std::min(c, kSlopeMax);
}

// Inverse of slope_cycles: with u = 10000, 7062 cycles give 1000 - 700 = 300. A capped register
// reads back as a longer time than was asked for: u = 100000 and time 100 end at 65222 cycles,
// which is time 348.
int32_t g6h3::slope_time(int32_t c, int32_t u) {
    if (u <= 0)
        return 0;
    const float ratio = static_cast<float>(c - kSlopeMin) / static_cast<float>(u);
    return 1000 - static_cast<int32_t>(static_cast<double>(ratio) * 1000.0 + 0.5);
}

// Value 64 is the zero point and gives code 500; value 0 gives -7936 / 64 + 500 = 376. The cast
// drops the fraction towards zero on both sides of 64.
int32_t g6h3::dac_code1(int32_t v) {
    return static_cast<int32_t>(static_cast<float>(124 * v - 7936) / 64.0) + 500;
}

// Value 64 gives code 820 and value 128 gives 1023, the highest code that set_ms_value2 accepts.
int32_t g6h3::dac_code2(int32_t v) {
    return static_cast<int32_t>(static_cast<float>(203 * v - 12992) / 64.0) + 820;
}

// The channel takes bits 12 to 15 and the code bits 2 to 11: channel 3 with code 500 gives 0x37D0.
// A code outside 0 to 1023 would spill into the channel bits, so the setters check the range
// first.
int32_t g6h3::dac_word(int32_t channel, int32_t code) {
    return ((channel & 0xF) << 12 | code << 2) & 0xFFFF;
}

// Takes the wanted time through the pointer and puts back the time the registers really hold after
// rounding and limiting. The slope count must already be written, since it decides which register
// layout is used.
StatusCode g6h3_calc_ms_time1(int port, int32_t* time1) {
    VZ_TRY(lock_update_register(port));
    int32_t n = 0, c2 = 0, u = 0;
    VZ_TRY(read_int(port, g_t_multislope_nr_slopes_aux, &n));
    VZ_TRY(read_int(port, g_t_multislope_cycles2, &c2));
    VZ_TRY(usable_exposure(port, &u));
    int32_t c1 = slope_cycles(*time1, u);
    // With three slopes, cycles1 must stay at least 62 above cycles2. If cycles2 is already at its
    // minimum, cycles1 is raised instead; otherwise cycles2 is pulled down to follow.
    if (n == 3 && c1 < c2 + kSlopeMin) {
        if (c2 <= kSlopeMin) {
            c1 = c2 + kSlopeMin;
        } else {
            c1 = std::max(c1, 2 * kSlopeMin);
            // This early write is needed because calc_ms_time2 reads cycles1 from its register and
            // limits cycles2 to 62 below it. For example, a new cycles1 of 500 against a cycles2
            // of 1000 brings cycles2 down to 438.
            VZ_TRY(write_int(port, g_t_multislope_cycles1, c1));
            int32_t t2 = 0;
            VZ_TRY(time_of(port, g_t_multislope_cycles1, &t2));
            VZ_TRY(calc_ms_time2(port, &t2));
            VZ_TRY(read_int(port, g_t_multislope_cycles2, &c2));
        }
    }
    VZ_TRY(write4(port, 0x50, c1 + 40));
    VZ_TRY(write_int(port, g_t_multislope_cycles1, c1));
    VZ_TRY(write4(port, 0x5C, c1 + 51));
    VZ_TRY(write4(port, 0x79, c1 + 91));
    VZ_TRY(write4(port, 0x75, c1 + 251));
    VZ_TRY(write4(port, 0x54, c1 - 60));
    // With two slopes, 0x60 and 0x1D2 follow cycles1. The other branch writes the same values to
    // 0x60, 0x1D2 and 0x1D4 as calc_ms_time2 does, so a change to one place must be made in both.
    if (n == 2) {
        VZ_TRY(write4(port, 0x60, c1 - 59));
        VZ_TRY(write2(port, 0x1D2, c1 + 51));
        VZ_TRY(write2(port, 0x1D4, 0));
    } else {
        VZ_TRY(write4(port, 0x60, c2 - 59));
        VZ_TRY(write2(port, 0x1D2, 113));
        VZ_TRY(write2(port, 0x1D4, c1 - 62));
    }
    VZ_TRY(write2(port, 0x1D6, 0));
    *time1 = slope_time(c1, u);
    return 0;
}

// Only cycles2 moves here: a time that would bring it closer than 62 cycles to cycles1 is limited,
// and the time reached is handed back. Cycles1 must be up to date in its register before the call.
StatusCode g6h3_calc_ms_time2(int port, int32_t* time2) {
    VZ_TRY(lock_update_register(port));
    int32_t c1 = 0, u = 0;
    VZ_TRY(read_int(port, g_t_multislope_cycles1, &c1));
    VZ_TRY(usable_exposure(port, &u));
    const int32_t c2 = std::min(slope_cycles(*time2, u), c1 - kSlopeMin);
    VZ_TRY(write4(port, 0x60, c2 - 59));
    VZ_TRY(write4(port, 0x58, c2 - 60));
    VZ_TRY(write2(port, 0x1D2, 113));
    VZ_TRY(write2(port, 0x1D4, c1 - 62));
    VZ_TRY(write2(port, 0x1D6, 0));
    VZ_TRY(write_int(port, g_t_multislope_cycles2, c2));
    *time2 = slope_time(c2, u);
    return 0;
}

StatusCode g6h3_get_ms_time1(int port, VZValue* value) {
    return time_of(port, g_t_multislope_cycles1, &value->value.i);
}

StatusCode g6h3_get_ms_time2(int port, VZValue* value) {
    return time_of(port, g_t_multislope_cycles2, &value->value.i);
}

StatusCode g6h3_set_ms_time1(int port, const VZValue* value) {
    // Writes the time reached back into the caller's value, so the client sees the rounded or
    // limited figure and not its request.
    VZ_TRY(calc_ms_time1(port, &writable(value)->value.i));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode g6h3_set_ms_time2(int port, const VZValue* value) {
    VZ_TRY(calc_ms_time2(port, &writable(value)->value.i));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode g6h3_get_ms_value1(int port, VZValue* value) {
    return read_into(port, g_t_multislope_value_vdr1, value);
}

StatusCode g6h3_get_ms_value2(int port, VZValue* value) {
    return read_into(port, g_t_multislope_value_vdr2, value);
}

StatusCode g6h3_set_ms_value1(int port, const VZValue* value) {
    const int32_t v = value->value.i;
    const int32_t code = dac_code1(v);
    // The range is checked before the first write, so a refused value leaves the camera as it was.
    if (code < 0 || code > kDacCodeMax)
        return camera::status::kInvalidRange;
    VZ_TRY(lock_update_register(port));
    StatusCode result = 0;
    int32_t v2 = 0;
    VZ_TRY(read_int(port, g_t_multislope_value_vdr2, &v2));
    // Value 2 may not exceed value 1. It is lowered before value 1 is written, so the pair keeps
    // that order at each step.
    if (v < v2) {
        VZ_TRY(write_int(port, g_t_multislope_value2, v));
        result = kAffectedOther;
    }
    VZ_TRY(write_int(port, g_t_multislope_value_vdr1, v));
    VZ_TRY(dac_write_handler(port, kValueChannel1, code));
    VZ_TRY(update_register(port));
    return result;
}

StatusCode g6h3_set_ms_value2(int port, const VZValue* value) {
    int32_t v = value->value.i, v1 = 0;
    VZ_TRY(read_int(port, g_t_multislope_value_vdr1, &v1));
    StatusCode result = 0;
    // Too high a value is lowered to value 1 and not refused; kAffectedOther tells the client that
    // the result differs. The range check comes after this step and so judges the lowered value.
    if (v > v1) {
        v = v1;
        result = kAffectedOther;
    }
    const int32_t code = dac_code2(v);
    if (code < 0 || code > kDacCodeMax)
        return camera::status::kInvalidRange;
    writable(value)->value.i = v;
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_int(port, g_t_multislope_value_vdr2, v));
    // Channels 4 and 5 both take the code of value 2.
    VZ_TRY(dac_write_handler(port, kValueChannel2a, code));
    VZ_TRY(dac_write_handler(port, kValueChannel2b, code));
    VZ_TRY(update_register(port));
    return result;
}

StatusCode g6h3_set_ms_nrslopes(int port, const VZValue* value) {
    const int32_t n = value->value.i;
    VZ_TRY(lock_update_register(port));
    // The count goes first because calc_ms_time1 reads it back to choose between the two-slope and
    // three-slope registers. The values and times are then read and applied again under the new
    // count.
    VZ_TRY(write_int(port, g_t_multislope_nr_slopes_aux, n));
    VZ_TRY(write2(port, 0x162, n));
    if (n != 0) {
        int32_t v1 = 0, v2 = 0, t1 = 0, t2 = 0;
        VZ_TRY(read_value(port, get_ms_value1, &v1));
        VZ_TRY(read_value(port, get_ms_value2, &v2));
        VZ_TRY(call_setter(port, set_ms_value1, VZ_INT, v1));
        VZ_TRY(call_setter(port, set_ms_value2, VZ_INT, v2));
        VZ_TRY(read_value(port, get_ms_time1, &t1));
        VZ_TRY(calc_ms_time1(port, &t1));
        if (n == 3) {
            VZ_TRY(read_value(port, get_ms_time2, &t2));
            VZ_TRY(calc_ms_time2(port, &t2));
        }
        VZ_TRY(reapply_exposure(port));
    }
    VZ_TRY(update_ms_widgets(port));
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

StatusCode g6h3_set_ms_mode(int port, const VZValue* value) {
    const int32_t m = value->value.i;
    if (m < 0 || m > 4)
        return camera::status::kInvalidRange;
    VZ_TRY(lock_update_register(port));
    int32_t held91 = 0, held92 = 0;
    // Registers 0x91 and 0x92 are held at 1 and 0 during the switch. Their earlier contents are
    // kept here and put back, in reverse order, at the end.
    VZ_TRY(read_bytes(port, kHold91, 1, &held91));
    if (held91 == 0)
        VZ_TRY(write_bytes(port, kHold91, 1, 1));
    VZ_TRY(read_bytes(port, kHold92, 1, &held92));
    if (held92 == 1)
        VZ_TRY(write_bytes(port, kHold92, 1, 0));
    int32_t current = 0;
    VZ_TRY(read_int(port, g_t_multislope_mode_aux, &current));
    const PropertyToken user[5] = {g_t_curvix_msp_nr_slopes, g_t_curvix_msp_user_value1,
                                   g_t_curvix_msp_user_value2, g_t_curvix_msp_user_time1,
                                   g_t_curvix_msp_user_time2};
    // In mode 4 the live settings belong to the user, so they are stored in the user properties
    // before another row overwrites them. This must happen while the old mode is still in force.
    if (current == 4) {
        StatusCode (*const getters[5])(int, VZValue*) = {get_ms_nrslopes, get_ms_value1,
                                                         get_ms_value2, get_ms_time1, get_ms_time2};
        for (int i = 0; i < 5; ++i) {
            int32_t v = 0;
            VZ_TRY(read_value(port, getters[i], &v));
            VZ_TRY(write_int(port, user[i], v));
        }
    }
    VZ_TRY(write_int(port, g_t_multislope_mode_aux, m));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_frame_widgets(port));
    // Row 4 is filled from the stored user properties, so going from mode 4 to a preset and back
    // brings the user's settings back.
    if (m == 4)
        for (int i = 0; i < 5; ++i)
            VZ_TRY(read_int(port, user[i], &multislope_values[4][i]));
    // The order of the setters matters: the count selects the register layout, value 2 is limited
    // by value 1, and cycles2 is limited by cycles1.
    const int32_t* row = multislope_values[m];
    VZ_TRY(call_setter(port, set_ms_nrslopes, VZ_INT, row[0]));
    VZ_TRY(call_setter(port, set_ms_value1, VZ_INT, row[1]));
    VZ_TRY(call_setter(port, set_ms_value2, VZ_INT, row[2]));
    VZ_TRY(call_setter(port, set_ms_time1, VZ_INT, row[3]));
    VZ_TRY(call_setter(port, set_ms_time2, VZ_INT, row[4]));
    VZ_TRY(write_bool(port, g_t_write_to_sensor, 1));
    if (m != 0) {
        VZ_TRY(write2(port, 0x1D0, 2));
        VZ_TRY(write2(port, 0x1CE, 1));
    } else {
        // Mode 0 writes fixed values over what the setters above have just put in some of these
        // registers, so this block must stay after them.
        VZ_TRY(write4(port, 0x5C, 240));
        VZ_TRY(write4(port, 0x60, 80));
        VZ_TRY(write4(port, 0x50, 40));
        VZ_TRY(write2(port, 0x1D2, 64));
        VZ_TRY(write2(port, 0x1D4, 10000));
        VZ_TRY(write2(port, 0x1D6, 1000));
        VZ_TRY(write2(port, 0x1D0, 1));
        VZ_TRY(write2(port, 0x1CE, 0));
    }
    VZ_TRY(write_bool(port, g_t_write_to_sensor, 0));
    VZ_TRY(update_ms_widgets(port));
    VZ_TRY(reapply_exposure(port));
    VZ_TRY(write_bytes(port, kHold92, 1, held92));
    VZ_TRY(write_bytes(port, kHold91, 1, held91));
    return kAffectedOther;
}

// Level control locks all the multislope properties, the mode included. Otherwise the slope
// settings open up in mode 4 alone, and those of the second time and value also need three slopes.
StatusCode g6h3_update_ms_widgets(int port) {
    int32_t level = 0, mode = 0, n = 0;
    VZ_TRY(read_value(port, get_levelControlled, &level));
    const std::initializer_list<PropertyToken> all = {
        g_t_multislope_mode,  g_t_multislope_nr_slopes, g_t_multislope_time1,
        g_t_multislope_time2, g_t_multislope_value1,    g_t_multislope_value2};
    if (level) {
        set_all(all, true);
        return 0;
    }
    VZ_TRY(read_int(port, g_t_multislope_mode_aux, &mode));
    VZ_TRY(read_int(port, g_t_multislope_nr_slopes_aux, &n));
    set_inactive(g_t_multislope_mode, false);
    const bool user = mode > 3;
    set_all({g_t_multislope_nr_slopes, g_t_multislope_time1, g_t_multislope_value1}, !user);
    set_all({g_t_multislope_time2, g_t_multislope_value2}, !(user && n == 3));
    return 0;
}
