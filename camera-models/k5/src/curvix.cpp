// Curvix, the linear-logarithmic response: the mode with its presets and the user preset kept in
// camera memory, two values (voltages, value 2 never above value 1) and two times (switch points
// in per-mille of the exposure, time 1 never after time 2). The handlers work on a register set
// (CurvixSet), so that a model's second response runs the same code on its own registers.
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
StatusCode read_time(int port, const CurvixSet& c, PropertyToken cycles_token, VZValue* value) {
    int32_t cycles = 0, exp = 0;
    VZ_TRY(read_int(port, cycles_token, &cycles));
    VZ_TRY(read_int(port, c.exposure_cycles, &exp));
    value->value.i = c.from_start ? curvix_time_from_start(cycles, exp) : curvix_time(cycles, exp);
    return 0;
}

// A parameter that may not exceed its partner (value 2 under value 1, time 1 before time 2): cut
// to the partner's, the caller seeing the value applied. `write` stores the value applied.
template <class Write>
StatusCode set_capped(int port, const VZValue* value, StatusCode (*partner)(int, VZValue*),
                      Write write) {
    VZ_TRY(lock_update_register(port));
    int32_t limit = 0;
    VZ_TRY(read_value(port, partner, &limit));
    StatusCode result = 0;
    if (value->value.i > limit) {
        writable(value)->value.i = limit;
        result = kChanged;
    }
    VZ_TRY(write(value->value.i));
    VZ_TRY(update_register(port));
    return result;
}

// A parameter its partner may not exceed (value 1 over value 2, time 2 after time 1): the
// partner follows it down.
template <class Write>
StatusCode set_lowering(int port, const VZValue* value, StatusCode (*partner)(int, VZValue*),
                        StatusCode (*set_partner)(int, const VZValue*), Write write) {
    VZ_TRY(lock_update_register(port));
    int32_t current = 0;
    VZ_TRY(read_value(port, partner, &current));
    StatusCode result = 0;
    if (value->value.i < current) {
        VZ_TRY(call_setter(port, set_partner, VZ_INT, value->value.i));
        result = kChanged;
    }
    VZ_TRY(write(value->value.i));
    VZ_TRY(update_register(port));
    return result;
}

// Writers of a voltage and of a switch point's cycles.
auto voltage(int port, PropertyToken token) {
    return [port, token](int32_t v) { return write_int(port, token, v); };
}

auto switch_point(int port, const CurvixSet& c, PropertyToken cycles) {
    return [port, cycles, exposure = c.exposure_cycles,
            from_start = c.from_start](int32_t time) -> StatusCode {
        int32_t exp = 0;
        VZ_TRY(read_int(port, exposure, &exp));
        if (from_start)
            return write_int(port, cycles,
                             static_cast<int32_t>(static_cast<int64_t>(exp) * time / 1000));
        return write_int(port, cycles, curvix_cycles(exp, time));
    };
}

} // namespace

CurvixSet k5::main_curvix() {
    return {g_t_curvix_mode_aux,
            g_t_curvix_sirca_mode,
            g_t_curvix_voltage1,
            g_t_curvix_voltage2,
            g_t_curvix_cycles1,
            g_t_curvix_cycles2,
            g_t_exp_cycles,
            {g_t_curvix_msp_user_value1, g_t_curvix_msp_user_value2, g_t_curvix_msp_user_time1,
             g_t_curvix_msp_user_time2},
            curvix_values,
            get_curvix_value1,
            get_curvix_value2,
            get_curvix_time1,
            get_curvix_time2,
            set_curvix_value1,
            set_curvix_value2,
            set_curvix_time1,
            set_curvix_time2};
}

StatusCode k5::read_curvix_presets(int port, const uint32_t (&blocks)[4], int32_t (*table)[4]) {
    for (int preset = 0; preset < 4; ++preset) {
        VZ_TRY(vzRead(port, blocks[preset], g_buf, 10));
        int32_t* p = table[preset + 1];
        p[0] = g_buf[0];
        p[1] = g_buf[2];
        p[2] = g_buf[6] | (g_buf[7] << 8);
        p[3] = g_buf[8] | (g_buf[9] << 8);
    }
    return 0;
}

StatusCode k5::curvix_get_mode(const CurvixSet& c, int port, VZValue* value) {
    return vzDevice_GetProperty(port, c.mode_aux, value);
}

StatusCode k5::curvix_get_value1(const CurvixSet& c, int port, VZValue* value) {
    return read_into(port, c.voltage1, value);
}

StatusCode k5::curvix_get_value2(const CurvixSet& c, int port, VZValue* value) {
    return read_into(port, c.voltage2, value);
}

StatusCode k5::curvix_get_time1(const CurvixSet& c, int port, VZValue* value) {
    return read_time(port, c, c.cycles1, value);
}

StatusCode k5::curvix_get_time2(const CurvixSet& c, int port, VZValue* value) {
    return read_time(port, c, c.cycles2, value);
}

StatusCode k5::curvix_set_value1(const CurvixSet& c, int port, const VZValue* value) {
    return set_lowering(port, value, c.get_value2, c.set_value2, voltage(port, c.voltage1));
}

StatusCode k5::curvix_set_value2(const CurvixSet& c, int port, const VZValue* value) {
    return set_capped(port, value, c.get_value1, voltage(port, c.voltage2));
}

StatusCode k5::curvix_set_time1(const CurvixSet& c, int port, const VZValue* value) {
    return set_capped(port, value, c.get_time2, switch_point(port, c, c.cycles1));
}

StatusCode k5::curvix_set_time2(const CurvixSet& c, int port, const VZValue* value) {
    return set_lowering(port, value, c.get_time1, c.set_time1, switch_point(port, c, c.cycles2));
}

StatusCode k5::begin_curvix_mode(int port, PropertyToken mode_register, int32_t mode,
                                 const UserCurvixParameter* user, int count, int32_t* current) {
    // The property's bounds (where the tree has them) hold 0..4; a direct call is checked here.
    if (mode < 0 || mode > 4)
        return camera::status::kInvalidRange;
    VZ_TRY(lock_update_register(port));
    VZ_TRY(read_int(port, mode_register, current));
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

StatusCode k5::curvix_set_mode(const CurvixSet& c, int port, const VZValue* value) {
    const int32_t mode = value->value.i;
    const UserCurvixParameter user[] = {{c.get_value1, c.user[0]},
                                        {c.get_value2, c.user[1]},
                                        {c.get_time1, c.user[2]},
                                        {c.get_time2, c.user[3]}};
    int32_t current = 0;
    VZ_TRY(begin_curvix_mode(port, c.mode_aux, mode, user, 4, &current));
    if (mode != 0 && mode != current)
        VZ_TRY(call_setter(port, set_triggerInterleave, VZ_BOOL, 0));
    VZ_TRY(write_int(port, c.mode_aux, mode));
    VZ_TRY(update_curvix_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    int32_t* preset = c.presets[mode];
    if (mode == 4) {
        for (int i = 0; i < 4; ++i)
            VZ_TRY(read_int(port, c.user[i], &preset[i]));
    }
    VZ_TRY(call_setter(port, c.set_value1, VZ_INT, preset[0]));
    VZ_TRY(call_setter(port, c.set_value2, VZ_INT, preset[1]));
    VZ_TRY(call_setter(port, c.set_time2, VZ_INT, preset[3]));
    VZ_TRY(call_setter(port, c.set_time1, VZ_INT, preset[2]));
    VZ_TRY(write_mode(port, c.sirca_mode, mode != 0 ? 3 : 0));
    VZ_TRY(update_register(port));
    return kChanged;
}

// ---- The main response's handlers

#define K5_CURVIX_GETTER(name, part)                                                               \
    StatusCode k5_get_curvix_##name(int port, VZValue* value) {                                    \
        return curvix_get_##part(main_curvix(), port, value);                                      \
    }
#define K5_CURVIX_SETTER(name, part)                                                               \
    StatusCode k5_set_curvix_##name(int port, const VZValue* value) {                              \
        return curvix_set_##part(main_curvix(), port, value);                                      \
    }
K5_CURVIX_GETTER(mode, mode)
K5_CURVIX_GETTER(value1, value1)
K5_CURVIX_GETTER(value2, value2)
K5_CURVIX_GETTER(time1, time1)
K5_CURVIX_GETTER(time2, time2)
K5_CURVIX_SETTER(mode, mode)
K5_CURVIX_SETTER(value1, value1)
K5_CURVIX_SETTER(value2, value2)
K5_CURVIX_SETTER(time1, time1)
K5_CURVIX_SETTER(time2, time2)

// The switch points of the main response counted from the exposure's start.
namespace {
CurvixSet from_start() {
    CurvixSet c = main_curvix();
    c.from_start = true;
    return c;
}
} // namespace

StatusCode k5::get_curvix_time_from_start(int port, int which, VZValue* value) {
    return which == 1 ? curvix_get_time1(from_start(), port, value)
                      : curvix_get_time2(from_start(), port, value);
}

StatusCode k5::set_curvix_time_from_start(int port, int which, const VZValue* value) {
    return which == 1 ? curvix_set_time1(from_start(), port, value)
                      : curvix_set_time2(from_start(), port, value);
}
