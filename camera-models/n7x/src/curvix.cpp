// Curvix with three barrier values over 12-bit voltage registers (user numbers 0..30; value 3 never
// above value 2, value 2 never above value 1), presets of five values kept by the module and the
// user preset in camera memory, and the skim value, which keeps the sensor voltage Vsh aside while
// it is on and needs room above Curvix value 1.
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "n7x/handlers.h"
#include "n7x/n7x.h"
#include "n7x/tokens.h"

using namespace models;
using n7x::barrier;
using n7x::user_value;

namespace {

// Converts between user numbers and voltage registers and keeps the barrier values in order by
// letting the setters call each other. Lowering value 1 pulls value 2 down, which in turn pulls
// value 3 down; raising value 2 or 3 is capped by the value above it. The mode setter loads a row
// of presets through these same setters, and value 1 and the skim each read the other to keep two
// steps between them. A setter that changed more than was asked for, or capped the request,
// returns kChanged so that the caller reads the related properties again.
constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr int32_t kSkimTop = 23;

StatusCode give_user_value(int port, PropertyToken voltage, VZValue* value) {
    int32_t raw = 0;
    VZ_TRY(read_int(port, voltage, &raw));
    value->value.i = user_value(raw);
    return 0;
}

} // namespace

StatusCode n7x_get_curvix_value1(int port, VZValue* value) {
    return give_user_value(port, g_t_curvix_voltage1, value);
}

StatusCode n7x_get_curvix_value2(int port, VZValue* value) {
    return give_user_value(port, g_t_curvix_voltage2, value);
}

StatusCode n7x_get_curvix_value3(int port, VZValue* value) {
    return give_user_value(port, g_t_curvix_voltage3, value);
}

// The dependent values are moved first. From 20, 15, 10 a request of 8 sets value 2 to 8, which
// sets value 3 to 8, and then value 1 is written. Value 2's setter still reads 20 as its upper
// limit, so it does not cap anything.
StatusCode n7x_set_curvix_value1(int port, const VZValue* value) {
    const int32_t v = value->value.i;
    VZ_TRY(lock_update_register(port));
    StatusCode result = 0;
    int32_t value2 = 0, skim = 0;
    VZ_TRY(read_value(port, get_curvix_value2, &value2));
    if (v < value2) {
        VZ_TRY(call_setter(port, set_curvix_value2, VZ_INT, v));
        result = kChanged;
    }
    // The skim needs room above value 1; this runs before value 1 is written, so the skim's
    // interlock still sees the old value.
    VZ_TRY(read_value(port, get_skim, &skim));
    // The skim's barrier is 23 - skim and must be at least v + 2. With skim 10 and v = 15 the
    // barrier 13 is too low, so the skim becomes 23 - 17 = 6. From v = 21 on no room is left and
    // it is switched off.
    if (skim != 0 && v >= kSkimTop - 1 - skim) {
        const int32_t f = v + 2;
        VZ_TRY(call_setter(port, set_skim, VZ_INT, f < kSkimTop ? kSkimTop - f : 0));
        result = kChanged;
    }
    // Value 1 is rounded and the others are cut, so equal user numbers keep the registers in
    // order: 1 gives 137 here and 136 for value 2, and both read back as 1.
    VZ_TRY(write_int(port, g_t_curvix_voltage1, barrier(v, true)));
    VZ_TRY(update_register(port));
    return result;
}

StatusCode n7x_set_curvix_value2(int port, const VZValue* value) {
    int32_t v = value->value.i;
    VZ_TRY(lock_update_register(port));
    StatusCode result = 0;
    int32_t value1 = 0, value3 = 0;
    VZ_TRY(read_value(port, get_curvix_value1, &value1));
    if (v > value1) {
        v = value1;
        // The capped number is written back into the caller's value, so the caller learns what was
        // applied.
        writable(value)->value.i = v;
        result = kChanged;
    }
    VZ_TRY(read_value(port, get_curvix_value3, &value3));
    if (value3 > v) {
        VZ_TRY(call_setter(port, set_curvix_value3, VZ_INT, v));
        result = kChanged;
    }
    VZ_TRY(write_int(port, g_t_curvix_voltage2, barrier(v, false)));
    VZ_TRY(update_register(port));
    return result;
}

// Writes a single register and therefore takes no update hold of its own. When value 2 calls it,
// value 2's old register still applies as the limit, and the new number is below it.
StatusCode n7x_set_curvix_value3(int port, const VZValue* value) {
    int32_t v = value->value.i;
    StatusCode result = 0;
    int32_t value2 = 0;
    VZ_TRY(read_value(port, get_curvix_value2, &value2));
    if (v > value2) {
        v = value2;
        writable(value)->value.i = v;
        result = kChanged;
    }
    VZ_TRY(write_int(port, g_t_curvix_voltage3, barrier(v, false)));
    return result;
}

StatusCode n7x_set_curvix_mode(int port, const VZValue* value) {
    const int32_t mode = value->value.i;
    // The tree gives the mode no bounds and the presets stop at 4: anything else is refused
    // before a write.
    const k5::UserCurvixParameter user[] = {{get_curvix_value1, g_t_curvix_msp_user_value1},
                                            {get_curvix_value2, g_t_curvix_msp_user_value2},
                                            {get_curvix_value3, g_t_curvix_msp_user_value3},
                                            {get_curvix_time1, g_t_curvix_msp_user_time1},
                                            {get_curvix_time2, g_t_curvix_msp_user_time2}};
    int32_t current = 0;
    VZ_TRY(k5::begin_curvix_mode(port, g_t_curvix_mode_aux, mode, user, 5, &current));
    VZ_TRY(write_int(port, g_t_curvix_mode_aux, mode));
    VZ_TRY(update_curvix_widgets(port));
    // The mode is the row index, so it must be 0 to 4 by this point. The columns have the same
    // order as the user table above.
    int32_t* preset = n7x::curvix_values[mode];
    if (mode == 4) {
        // Mode 4 is the user preset: its row is filled from camera memory each time, so the copy
        // in the module cannot be out of date.
        for (int i = 0; i < 5; ++i)
            VZ_TRY(read_int(port, user[i].stored, &preset[i]));
    }
    // Value 1 goes first because it limits value 2, which limits value 3. Going from 12, 8, 4 to
    // 25, 20, 10 in another order would cap value 2 at 12.
    VZ_TRY(call_setter(port, set_curvix_value1, VZ_INT, preset[0]));
    VZ_TRY(call_setter(port, set_curvix_value2, VZ_INT, preset[1]));
    VZ_TRY(call_setter(port, set_curvix_value3, VZ_INT, preset[2]));
    VZ_TRY(call_setter(port, set_curvix_time2, VZ_INT, preset[4]));
    VZ_TRY(call_setter(port, set_curvix_time1, VZ_INT, preset[3]));
    VZ_TRY(write_bool(port, g_t_curvix_enable, mode != 0));
    VZ_TRY(update_register(port));
    return kChanged;
}

// ---- Skim

StatusCode n7x_get_skim(int port, VZValue* value) {
    int32_t enabled = 0, gain = 0;
    VZ_TRY(read_int(port, g_t_skim_aux_enable, &enabled));
    // While the skim is off its gain register is 0, which the formula below would report as 23.
    if (!enabled) {
        value->value.i = 0;
        return 0;
    }
    VZ_TRY(read_int(port, g_t_skim_aux_gain, &gain));
    value->value.i = kSkimTop - user_value(gain);
    return 0;
}

StatusCode n7x_set_skim(int port, const VZValue* value) {
    const int32_t s = value->value.i;
    int32_t enabled = 0;
    VZ_TRY(read_int(port, g_t_skim_aux_enable, &enabled));
    // The voltage is kept only when the skim was off. While it is on, Vsh holds the skim's own
    // gain, and a second call would overwrite the saved voltage with it.
    if (!enabled) {
        int32_t vsh = 0;
        VZ_TRY(read_int(port, g_t_voltages_vsh, &vsh));
        VZ_TRY(write_int(port, g_t_voltages_vsh_backup, vsh));
    }
    int32_t g = s != 0 ? kSkimTop - s : 0;
    int32_t mode = 0;
    VZ_TRY(read_int(port, g_t_curvix_mode_aux, &mode));
    if (s != 0 && mode != 0) {
        // The skim barrier stays above Curvix value 1; without room the skim goes off.
        int32_t value1 = 0;
        VZ_TRY(read_value(port, get_curvix_value1, &value1));
        // With value 1 at 15 a request of 10 gives g = 13, which is raised to 17, so 6 is applied
        // and reported. With value 1 at 21, c is 23 and the skim goes off.
        const int32_t c = value1 + 2;
        if (c >= g)
            g = c > kSkimTop - 1 ? 0 : c;
    }
    if (g != 0) {
        const int32_t gain = barrier(g, false);
        VZ_TRY(write_bool(port, g_t_reset_over_ti, 0));
        VZ_TRY(write_int(port, g_t_skim_aux_gain, gain));
        VZ_TRY(write_int(port, g_t_voltages_vsh, gain));
        VZ_TRY(write_int(port, g_t_reset_cycles, 2048));
        // The enable comes after the gain, voltage and reset cycles are in place; when switching
        // off it is cleared before they change.
        VZ_TRY(write_bool(port, g_t_skim_aux_enable, 1));
        writable(value)->value.i = kSkimTop - g;
    } else {
        int32_t saved = 0;
        VZ_TRY(write_bool(port, g_t_skim_aux_enable, 0));
        VZ_TRY(write_bool(port, g_t_reset_over_ti, 1));
        VZ_TRY(write_int(port, g_t_skim_aux_gain, 0));
        VZ_TRY(write_int(port, g_t_reset_cycles, 16));
        VZ_TRY(read_int(port, g_t_voltages_vsh_backup, &saved));
        VZ_TRY(write_int(port, g_t_voltages_vsh, saved));
        writable(value)->value.i = 0;
    }
    VZ_TRY(update_trigger_widgets(port));
    // The reset cycles differ between on and off, so the exposure is applied again after either
    // branch.
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}
