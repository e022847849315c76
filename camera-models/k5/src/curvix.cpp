// Curvix, the linear-logarithmic response: the mode with its presets and the user preset kept in
// camera memory, two values (voltages, value 2 never above value 1) and two times (switch points
// in per-mille of the exposure, time 1 never after time 2).
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/handlers.h"
#include "k5/k5.h"
#include "k5/tokens.h"
#include "models/access.h"

using namespace k5;
using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;

// The time of a Curvix cycle register against the current exposure.
StatusCode read_time(int port, PropertyToken cycles_token, VZValue* value) {
    int32_t cycles = 0, exp = 0;
    VZ_TRY(read_int(port, cycles_token, &cycles));
    VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
    value->value.i = curvix_time(cycles, exp);
    return 0;
}

StatusCode write_time(int port, PropertyToken cycles_token, int32_t time) {
    int32_t exp = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
    return write_int(port, cycles_token, curvix_cycles(exp, time));
}

StatusCode read_int_value(int port, PropertyToken token, VZValue* value) {
    int32_t v = 0;
    VZ_TRY(read_int(port, token, &v));
    value->value.i = v;
    return 0;
}

} // namespace

StatusCode k5_get_curvix_mode(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_curvix_mode_aux, value);
}

StatusCode k5_get_curvix_value1(int port, VZValue* value) {
    return read_int_value(port, g_t_curvix_voltage1, value);
}

StatusCode k5_get_curvix_value2(int port, VZValue* value) {
    return read_int_value(port, g_t_curvix_voltage2, value);
}

StatusCode k5_get_curvix_time1(int port, VZValue* value) {
    return read_time(port, g_t_curvix_cycles1, value);
}

StatusCode k5_get_curvix_time2(int port, VZValue* value) {
    return read_time(port, g_t_curvix_cycles2, value);
}

StatusCode k5_set_curvix_value1(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t value2 = 0;
    VZ_TRY(read_value(port, get_curvix_value2, &value2));
    StatusCode result = 0;
    if (value->value.i < value2) {
        VZ_TRY(call_setter(port, set_curvix_value2, VZ_INT, value->value.i));
        result = kChanged;
    }
    VZ_TRY(write_int(port, g_t_curvix_voltage1, value->value.i));
    VZ_TRY(update_register(port));
    return result;
}

StatusCode k5_set_curvix_value2(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t value1 = 0;
    VZ_TRY(read_value(port, get_curvix_value1, &value1));
    StatusCode result = 0;
    if (value->value.i > value1) {
        writable(value)->value.i = value1;
        result = kChanged;
    }
    VZ_TRY(write_int(port, g_t_curvix_voltage2, value->value.i));
    VZ_TRY(update_register(port));
    return result;
}

StatusCode k5_set_curvix_time1(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t time2 = 0;
    VZ_TRY(read_value(port, get_curvix_time2, &time2));
    StatusCode result = 0;
    if (value->value.i > time2) {
        writable(value)->value.i = time2;
        result = kChanged;
    }
    VZ_TRY(write_time(port, g_t_curvix_cycles1, value->value.i));
    VZ_TRY(update_register(port));
    return result;
}

StatusCode k5_set_curvix_time2(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t time1 = 0;
    VZ_TRY(read_value(port, get_curvix_time1, &time1));
    StatusCode result = 0;
    if (value->value.i < time1) {
        VZ_TRY(call_setter(port, set_curvix_time1, VZ_INT, value->value.i));
        result = kChanged;
    }
    VZ_TRY(write_time(port, g_t_curvix_cycles2, value->value.i));
    VZ_TRY(update_register(port));
    return result;
}

StatusCode k5_set_curvix_mode(int port, const VZValue* value) {
    const int32_t mode = value->value.i;
    // The property's bounds hold 0..4; a direct call is checked here, as it indexes the presets.
    if (mode < 0 || mode > 4)
        return camera::status::kInvalidRange;
    VZ_TRY(lock_update_register(port));
    int32_t current = 0;
    VZ_TRY(read_int(port, g_t_curvix_mode_aux, &current));
    const struct {
        StatusCode (*getter)(int, VZValue*);
        PropertyToken stored;
    } user[] = {{get_curvix_value1, g_t_curvix_msp_user_value1},
                {get_curvix_value2, g_t_curvix_msp_user_value2},
                {get_curvix_time1, g_t_curvix_msp_user_time1},
                {get_curvix_time2, g_t_curvix_msp_user_time2}};
    if (current == 4) {
        // Leaving User_defined keeps its parameters in the camera's memory.
        for (const auto& u : user) {
            int32_t v = 0;
            VZ_TRY(read_value(port, u.getter, &v));
            VZ_TRY(write_int(port, u.stored, v));
        }
    }
    if (mode != 0 && mode != current)
        VZ_TRY(call_setter(port, set_triggerInterleave, VZ_BOOL, 0));
    VZ_TRY(write_int(port, g_t_curvix_mode_aux, mode));
    VZ_TRY(update_curvix_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    int32_t* preset = curvix_values[mode];
    if (mode == 4) {
        for (int i = 0; i < 4; ++i)
            VZ_TRY(read_int(port, user[i].stored, &preset[i]));
    }
    VZ_TRY(call_setter(port, set_curvix_value1, VZ_INT, preset[0]));
    VZ_TRY(call_setter(port, set_curvix_value2, VZ_INT, preset[1]));
    VZ_TRY(call_setter(port, set_curvix_time2, VZ_INT, preset[3]));
    VZ_TRY(call_setter(port, set_curvix_time1, VZ_INT, preset[2]));
    VZ_TRY(write_mode(port, g_t_curvix_sirca_mode, mode != 0 ? 3 : 0));
    VZ_TRY(update_register(port));
    return kChanged;
}
