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

using Write = StatusCode (*)(int port, PropertyToken token, int32_t value);

StatusCode write_voltage(int port, PropertyToken token, int32_t value) {
    return write_int(port, token, value);
}

// A parameter that may not exceed its partner (value 2 under value 1, time 1 before time 2): cut
// to the partner's, the caller seeing the value applied.
StatusCode set_capped(int port, const VZValue* value, StatusCode (*partner)(int, VZValue*),
                      Write write, PropertyToken target) {
    VZ_TRY(lock_update_register(port));
    int32_t limit = 0;
    VZ_TRY(read_value(port, partner, &limit));
    StatusCode result = 0;
    if (value->value.i > limit) {
        writable(value)->value.i = limit;
        result = kChanged;
    }
    VZ_TRY(write(port, target, value->value.i));
    VZ_TRY(update_register(port));
    return result;
}

// A parameter its partner may not exceed (value 1 over value 2, time 2 after time 1): the
// partner follows it down.
StatusCode set_lowering(int port, const VZValue* value, StatusCode (*partner)(int, VZValue*),
                        StatusCode (*set_partner)(int, const VZValue*), Write write,
                        PropertyToken target) {
    VZ_TRY(lock_update_register(port));
    int32_t current = 0;
    VZ_TRY(read_value(port, partner, &current));
    StatusCode result = 0;
    if (value->value.i < current) {
        VZ_TRY(call_setter(port, set_partner, VZ_INT, value->value.i));
        result = kChanged;
    }
    VZ_TRY(write(port, target, value->value.i));
    VZ_TRY(update_register(port));
    return result;
}

} // namespace

StatusCode k5_get_curvix_mode(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_curvix_mode_aux, value);
}

StatusCode k5_get_curvix_value1(int port, VZValue* value) {
    return read_into(port, g_t_curvix_voltage1, value);
}

StatusCode k5_get_curvix_value2(int port, VZValue* value) {
    return read_into(port, g_t_curvix_voltage2, value);
}

StatusCode k5_get_curvix_time1(int port, VZValue* value) {
    return read_time(port, g_t_curvix_cycles1, value);
}

StatusCode k5_get_curvix_time2(int port, VZValue* value) {
    return read_time(port, g_t_curvix_cycles2, value);
}

StatusCode k5_set_curvix_value1(int port, const VZValue* value) {
    return set_lowering(port, value, get_curvix_value2, set_curvix_value2, write_voltage,
                        g_t_curvix_voltage1);
}

StatusCode k5_set_curvix_value2(int port, const VZValue* value) {
    return set_capped(port, value, get_curvix_value1, write_voltage, g_t_curvix_voltage2);
}

StatusCode k5_set_curvix_time1(int port, const VZValue* value) {
    return set_capped(port, value, get_curvix_time2, write_time, g_t_curvix_cycles1);
}

StatusCode k5_set_curvix_time2(int port, const VZValue* value) {
    return set_lowering(port, value, get_curvix_time1, set_curvix_time1, write_time,
                        g_t_curvix_cycles2);
}

StatusCode k5::begin_curvix_mode(int port, int32_t mode, const UserCurvixParameter* user, int count,
                                 int32_t* current) {
    // The property's bounds (where the tree has them) hold 0..4; a direct call is checked here.
    if (mode < 0 || mode > 4)
        return camera::status::kInvalidRange;
    VZ_TRY(lock_update_register(port));
    VZ_TRY(read_int(port, g_t_curvix_mode_aux, current));
    if (*current == 4) {
        // Leaving User_defined keeps its parameters in the camera's memory.
        for (int i = 0; i < count; ++i) {
            int32_t v = 0;
            VZ_TRY(read_value(port, user[i].getter, &v));
            VZ_TRY(write_int(port, user[i].stored, v));
        }
    }
    return 0;
}

StatusCode k5_set_curvix_mode(int port, const VZValue* value) {
    const int32_t mode = value->value.i;
    const UserCurvixParameter user[] = {{get_curvix_value1, g_t_curvix_msp_user_value1},
                                        {get_curvix_value2, g_t_curvix_msp_user_value2},
                                        {get_curvix_time1, g_t_curvix_msp_user_time1},
                                        {get_curvix_time2, g_t_curvix_msp_user_time2}};
    int32_t current = 0;
    VZ_TRY(begin_curvix_mode(port, mode, user, 4, &current));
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
