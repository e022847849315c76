// Tesk-P6 multislope response: up to three slopes, the knee voltages as given and the knee times
// as per mille of the exposure, counted in row steps (plus the tap-mode-0 offset the sensor needs),
// with five presets of which the user's is kept in the camera across mode changes.
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/k5.h"
#include "models/access.h"
#include "p6/handlers.h"
#include "p6/p6.h"
#include "p6/tokens.h"

#include <algorithm>

using namespace models;
using namespace p6;
using camera::status::kAffectedOther;

namespace {

// The step of the knee times in tap mode m: the row time.
int32_t knee_step(int32_t m) {
    return row_cycles(m);
}

// Read and write must agree on this: the setters and write_knees add it to the cycle count, and
// get_time takes it off before converting. In the other tap modes it is 0.
int32_t knee_offset(int32_t m) {
    return m == 0 ? model.knee_offset : 0;
}

// Cycles from the knee at `time` per mille to the end of the exposure, in whole steps.
int32_t knee_span(int32_t e, int32_t time, int32_t step) {
    // Rounding the span down moves the knee later, never earlier: with 500 cycles left and a step
    // of 30 the span becomes 480, which is 16 whole steps.
    int32_t k = e - k5::curvix_cycles(e, time);
    return k - k % step;
}

// The result counts back from the end of the exposure, so a larger cycle count gives a smaller
// time: 750 of 1000 cycles give 250. The share is cut to a whole number before the subtraction, so
// a fraction rounds the result up.
int32_t per_mille(int32_t cycles, int32_t e) {
    // Avoids dividing by a zero exposure, which reads as time 0.
    if (e <= 0)
        return 0;
    return 1000 -
           static_cast<int32_t>(
               static_cast<double>(static_cast<float>(cycles) / static_cast<float>(e)) * 1000.0);
}

// What the two time setters need to place a knee: the tap mode `m`, which sets step and offset,
// the exposure `e` in cycles, and the number of slopes, which sets how much room must stay behind
// each knee.
struct Knees {
    int32_t m, e, slopes;
};

StatusCode read_knees(int port, Knees* k) {
    VZ_TRY(read_value(port, get_sensorTaps, &k->m));
    VZ_TRY(read_int(port, g_t_exp_cycles, &k->e));
    return read_int(port, g_t_multislope_nr_slopes_aux, &k->slopes);
}

// Shared by both time getters; `cycles` is the knee register to convert. The tap mode and exposure
// are read afresh, so the same register value reads as another time once the exposure changes.
StatusCode get_time(int port, PropertyToken cycles, VZValue* value) {
    int32_t m = 0, c = 0, e = 0;
    VZ_TRY(read_value(port, get_sensorTaps, &m));
    VZ_TRY(read_int(port, cycles, &c));
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    value->value.i = per_mille(c - knee_offset(m), e);
    return 0;
}

} // namespace

// Recomputes both knee registers from per mille times for exposure `e` and tap mode `m`. The times
// are taken as given and the limits are applied to the resulting spans, so nothing is reported
// back to the caller.
StatusCode p6::write_knees(int port, int32_t e, int32_t m, int32_t slopes, int32_t t1, int32_t t2) {
    const int32_t step = knee_step(m);
    int32_t c1 = e, c2 = e;
    // At two steps or fewer there is no room for two separate knees, so both stay at the end of
    // the exposure.
    if (e > 2 * step) {
        int32_t k = knee_span(e, t1, step);
        // The first knee must leave one step before the end with two slopes, and two with three
        // slopes, where the second knee needs a step of its own. With one slope no limit applies.
        if (slopes == 2)
            k = std::max(k, step);
        else if (slopes == 3)
            k = std::max(k, 2 * step);
        c1 = e - k;
        k = knee_span(e, t2, step);
        // Taking one step off keeps equal times apart: with e 1000, step 100 and both spans 300,
        // the knees land at 700 and 800. The lower bound keeps the second knee one step before the
        // end.
        if (slopes == 3)
            k = std::max(k - step, step);
        c2 = e - k;
    }
    VZ_TRY(write_int(port, g_t_multislope_cycles1, c1 + knee_offset(m)));
    return write_int(port, g_t_multislope_cycles2, c2 + knee_offset(m));
}

StatusCode p6_get_ms_mode(int port, VZValue* value) {
    return read_into(port, g_t_multislope_mode_aux, value);
}

StatusCode p6_get_ms_nrslopes(int port, VZValue* value) {
    return read_into(port, g_t_multislope_nr_slopes_aux, value);
}

StatusCode p6_get_ms_value1(int port, VZValue* value) {
    return read_into(port, g_t_multislope_voltage1, value);
}

StatusCode p6_get_ms_value2(int port, VZValue* value) {
    return read_into(port, g_t_multislope_voltage2, value);
}

StatusCode p6_get_ms_time1(int port, VZValue* value) {
    return get_time(port, g_t_multislope_cycles1, value);
}

StatusCode p6_get_ms_time2(int port, VZValue* value) {
    return get_time(port, g_t_multislope_cycles2, value);
}

// Keeps the second voltage at or above the first by raising the second one. p6_set_ms_value2 keeps
// the same rule the other way, by raising its own request.
StatusCode p6_set_ms_value1(int port, const VZValue* value) {
    const int32_t v = value->value.i;
    StatusCode result = 0;
    VZ_TRY(lock_update_register(port));
    int32_t v2 = 0;
    VZ_TRY(read_value(port, get_ms_value2, &v2));
    // The second voltage is raised before the first is written, so the pair is in order after each
    // write. Setting 60 while the second is 40 makes both 60, and the status then reports the
    // other property as changed.
    if (v2 < v) {
        VZ_TRY(write_int(port, g_t_multislope_voltage2, v));
        result = kAffectedOther;
    }
    VZ_TRY(write_int(port, g_t_multislope_voltage1, v));
    VZ_TRY(update_register(port));
    return result;
}

StatusCode p6_set_ms_value2(int port, const VZValue* value) {
    int32_t v = value->value.i;
    StatusCode result = 0;
    int32_t v1 = 0;
    VZ_TRY(read_value(port, get_ms_value1, &v1));
    // The first voltage wins here: a request of 40 with the first at 60 stores 60 and hands 60
    // back to the caller.
    if (v < v1) {
        v = v1;
        writable(value)->value.i = v;
        result = kAffectedOther;
    }
    VZ_TRY(write_int(port, g_t_multislope_voltage2, v));
    VZ_TRY(update_register(port));
    return result;
}

// The count is written before the widgets and the exposure are refreshed, so both work from the
// new number of slopes.
StatusCode p6_set_ms_nrslopes(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_int(port, g_t_multislope_nr_slopes_aux, value->value.i));
    VZ_TRY(update_ms_widgets(port));
    VZ_TRY(reapply_exposure(port));
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

// Places the first knee and, if that reaches the second, moves the second as well. p6_set_ms_time2
// in contrast leaves the first knee alone.
StatusCode p6_set_ms_time1(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    Knees k{};
    VZ_TRY(read_knees(port, &k));
    int32_t c2old = 0;
    VZ_TRY(read_int(port, g_t_multislope_cycles2, &c2old));
    const int32_t step = knee_step(k.m);
    int32_t c1 = k.e;
    const bool knees = k.e > 2 * step;
    if (knees) {
        const int32_t span = knee_span(k.e, value->value.i, step);
        // Same room as in write_knees: with e 1000, step 100 and three slopes, a span of 100 is
        // widened to 200 and the knee lands at 800.
        c1 = k.e - std::max(span, k.slopes == 2 ? step : 2 * step);
    }
    c1 += knee_offset(k.m);
    VZ_TRY(write_int(port, g_t_multislope_cycles1, c1));
    // Both sides are register values with the offset included. In an exposure too short for knees
    // the second register is left as it was.
    if (knees && c1 >= c2old) {
        // The second knee moves behind the first.
        int32_t c = k.e - c1;
        // With three slopes the second knee goes one step behind the first. With fewer slopes it
        // takes the same place as the first.
        if (k.slopes == 3)
            c = std::max(c - step, step);
        VZ_TRY(write_int(port, g_t_multislope_cycles2, k.e - c + knee_offset(k.m)));
    }
    writable(value)->value.i = per_mille(c1, k.e);
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

StatusCode p6_set_ms_time2(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    Knees k{};
    VZ_TRY(read_knees(port, &k));
    int32_t c1 = 0;
    VZ_TRY(read_int(port, g_t_multislope_cycles1, &c1));
    const int32_t step = knee_step(k.m);
    int32_t c2 = k.e;
    if (k.e > 2 * step) {
        int32_t a = k5::curvix_cycles(k.e, value->value.i);
        int32_t extra = 0;
        // A time at or before the first knee starts from that knee instead, and `extra` then
        // pushes the result one step later.
        if (a <= c1) {
            a = c1;
            extra = step;
        }
        int32_t b = k.e - a;
        // Removes both the remainder and `extra`: with e 1000, step 100 and the first knee at 700,
        // b goes from 300 to 200 and the second knee lands at 800.
        b -= b % step + extra;
        c2 = k.e - std::max(b, step);
    }
    c2 += knee_offset(k.m);
    VZ_TRY(write_int(port, g_t_multislope_cycles2, c2));
    writable(value)->value.i = per_mille(c2, k.e);
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

StatusCode p6_set_ms_mode(int port, const VZValue* value) {
    const int32_t mode = value->value.i;
    // The mode indexes the presets.
    if (mode < 0 || mode > 4)
        return camera::status::kInvalidRange;
    VZ_TRY(lock_update_register(port));
    int32_t old = 0;
    VZ_TRY(read_int(port, g_t_multislope_mode_aux, &old));
    // Saving has to come before the mode and preset writes below, which overwrite these registers.
    // Choosing mode 4 again saves the settings first and then loads them back.
    if (old == 4) {
        // The user's settings stay in the camera while another mode is on.
        const struct {
            // The getters are used instead of the raw registers so that the times are stored per
            // mille and keep their meaning when the exposure changes.
            StatusCode (*getter)(int, VZValue*);
            PropertyToken stored;
        } user[] = {{get_ms_nrslopes, g_t_curvix_msp_nr_slopes},
                    {get_ms_value1, g_t_curvix_msp_user_value1},
                    {get_ms_value2, g_t_curvix_msp_user_value2},
                    {get_ms_time1, g_t_curvix_msp_user_time1},
                    {get_ms_time2, g_t_curvix_msp_user_time2}};
        for (const auto& u : user) {
            int32_t v = 0;
            VZ_TRY(read_value(port, u.getter, &v));
            VZ_TRY(write_int(port, u.stored, v));
        }
    }
    VZ_TRY(write_int(port, g_t_multislope_mode_aux, mode));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_frame_widgets(port));
    // Row 4 of the table is only a buffer, refilled from this camera's stored settings on each
    // switch to mode 4. The order of `stored` must match the columns: slopes, voltage 1, voltage
    // 2, time 1, time 2.
    if (mode == 4) {
        const PropertyToken stored[] = {g_t_curvix_msp_nr_slopes, g_t_curvix_msp_user_value1,
                                        g_t_curvix_msp_user_value2, g_t_curvix_msp_user_time1,
                                        g_t_curvix_msp_user_time2};
        for (int i = 0; i < 5; ++i)
            VZ_TRY(read_int(port, stored[i], &multislope_values[4][i]));
    }
    const int32_t* row = multislope_values[mode];
    // The order matters. The time setters read the slope count for their limits, so it goes first.
    // Voltage 1 may raise voltage 2 and time 1 may move the second knee, so the second of each
    // pair follows and has the last word.
    VZ_TRY(write_int(port, g_t_multislope_nr_slopes_aux, row[0]));
    VZ_TRY(call_setter(port, set_ms_value1, VZ_INT, row[1]));
    VZ_TRY(call_setter(port, set_ms_value2, VZ_INT, row[2]));
    VZ_TRY(call_setter(port, set_ms_time1, VZ_INT, row[3]));
    VZ_TRY(call_setter(port, set_ms_time2, VZ_INT, row[4]));
    VZ_TRY(update_ms_widgets(port));
    VZ_TRY(update_register(port));
    return kAffectedOther;
}
