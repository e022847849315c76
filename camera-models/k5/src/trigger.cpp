// Trigger, burst trigger, strobe and counters: the trigger source and level control, the times
// of the trigger delay, burst period and delay, strobe delay and width in milliseconds over their
// cycle registers, the burst period kept at or above the camera's time per image, the delays kept
// inside the burst period, and the counter commands.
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

// Margins below the burst period, in cycles.
constexpr int32_t kTriggerDelayMargin = 9;
constexpr int32_t kStrobeDelayMargin = 5;
constexpr int32_t kStrobeWidthMargin = 1;

StatusCode read_time(int port, PropertyToken cycles_token, VZValue* value) {
    int32_t cycles = 0;
    const StatusCode s = read_int(port, cycles_token, &cycles);
    if (s >= 0)
        value->value.f = time_count_to_ms(port, cycles);
    return s;
}

// k cycles in ms, in double precision; so is the limit below the period they leave.
double margin_ms(int port, int32_t cycles) {
    return static_cast<double>(cycles) * 1000.0 / exposure_clock(port);
}

StatusCode burst_enabled(int port, bool* on) {
    int32_t burst = 0;
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    *on = burst != 0;
    return 0;
}

// A time inside the burst period (when the burst trigger is on), in its cycle register.
StatusCode set_time_in_burst(int port, const VZValue* value, PropertyToken cycles_token,
                             int32_t margin) {
    float ms = value->value.f;
    bool burst = false;
    if (revision() > 1013 && model.variant != reduced)
        VZ_TRY(burst_enabled(port, &burst));
    if (burst) {
        float period = 0;
        VZ_TRY(read_value(port, get_triggerBurstTriggerPeriodTime, &period));
        const double limit = static_cast<double>(period) - margin_ms(port, margin);
        if (ms > limit) {
            ms = static_cast<float>(limit);
            writable(value)->value.f = ms;
        }
    }
    VZ_TRY(write_int(port, cycles_token, ms_to_time_count(port, ms)));
    return kChanged;
}

// The trigger delay, strobe delay and strobe width cut to the period minus their margins.
StatusCode fit_into_period(int port, float period) {
    const struct {
        StatusCode (*getter)(int, VZValue*);
        StatusCode (*setter)(int, const VZValue*);
        int32_t margin;
    } times[] = {{get_triggerDelay, set_triggerDelay, kTriggerDelayMargin},
                 {get_strobeDelay, set_strobeDelay, kStrobeDelayMargin},
                 {get_strobePulseWidth, set_strobePulseWidth, kStrobeWidthMargin}};
    for (const auto& t : times) {
        float current = 0;
        VZ_TRY(read_value(port, t.getter, &current));
        const double limit = static_cast<double>(period) - margin_ms(port, t.margin);
        if (current > limit)
            VZ_TRY(call_setter(port, t.setter, static_cast<float>(limit)));
    }
    return 0;
}

StatusCode reset_counter(int port, PropertyToken counter) {
    VZ_TRY(write_int(port, counter, 0));
    return kChanged;
}

} // namespace

// ---- Source and level control

StatusCode k5_get_triggerSource(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_trigger_source_aux, value);
}

StatusCode k5_set_triggerSource(int port, const VZValue* value) {
    VZ_TRY(write_mode(port, g_t_trigger_source_aux, value->value.i));
    if (revision() > 1013 && model.variant != reduced) {
        // A trigger ends the constant frame rate; free running ends the level control.
        if (value->value.i != 0)
            VZ_TRY(call_setter(port, set_triggerCFR, VZ_BOOL, 0));
        else
            VZ_TRY(call_setter(port, set_levelControlled, VZ_MODE, 0));
    }
    VZ_TRY(update_trigger_widgets(port));
    return kChanged;
}

StatusCode k5_get_levelControlled(int port, VZValue* value) {
    if (revision() < 1014) {
        value->value.i = 0;
        return 0;
    }
    return vzDevice_GetProperty(port, g_t_trigger_level_controlled_aux, value);
}

StatusCode k5_set_levelControlled(int port, const VZValue* value) {
    if (revision() < 1014)
        return kChanged;
    VZ_TRY(write_bool(port, g_t_trigger_level_controlled_aux, value->value.i));
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_curvix_widgets(port));
    return kChanged;
}

// ---- Times

StatusCode k5_get_triggerDelay(int port, VZValue* value) {
    return read_time(port, g_t_trigger_delay_cycles, value);
}

StatusCode k5_set_triggerDelay(int port, const VZValue* value) {
    return set_time_in_burst(port, value, g_t_trigger_delay_cycles, kTriggerDelayMargin);
}

StatusCode k5_get_strobeDelay(int port, VZValue* value) {
    return read_time(port, g_t_strobe_delay_cycles, value);
}

StatusCode k5_set_strobeDelay(int port, const VZValue* value) {
    return set_time_in_burst(port, value, g_t_strobe_delay_cycles, kStrobeDelayMargin);
}

StatusCode k5_get_strobePulseWidth(int port, VZValue* value) {
    return read_time(port, g_t_strobe_pulse_width_cycles, value);
}

StatusCode k5_set_strobePulseWidth(int port, const VZValue* value) {
    return set_time_in_burst(port, value, g_t_strobe_pulse_width_cycles, kStrobeWidthMargin);
}

StatusCode k5_get_triggerBurstTriggerDelay(int port, VZValue* value) {
    return read_time(port, g_t_trigger_burst_trigger_delay_cycles, value);
}

StatusCode k5_set_triggerBurstTriggerDelay(int port, const VZValue* value) {
    VZ_TRY(write_int(port, g_t_trigger_burst_trigger_delay_cycles,
                     ms_to_time_count(port, value->value.f)));
    return kChanged;
}

// ---- Burst trigger

StatusCode k5_get_triggerEnBurstTrigger(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_trigger_en_burst_trigger_aux, value);
}

StatusCode k5_set_triggerEnBurstTrigger(int port, const VZValue* value) {
    if (value->value.i) {
        // The period is raised to what the current exposure and frame need, and the delays and
        // the strobe width moved inside it.
        float period = 0;
        VZ_TRY(read_value(port, get_triggerBurstTriggerPeriodTime, &period));
        VZ_TRY(call_setter(port, set_triggerBurstTriggerPeriodTime, period));
        VZ_TRY(read_value(port, get_triggerBurstTriggerPeriodTime, &period));
        VZ_TRY(fit_into_period(port, period));
    }
    VZ_TRY(write_bool(port, g_t_trigger_en_burst_trigger_aux, value->value.i));
    VZ_TRY(update_trigger_widgets(port));
    return kChanged;
}

StatusCode k5_get_triggerBurstTriggerPeriodTime(int port, VZValue* value) {
    return read_time(port, g_t_trigger_burst_trigger_period_cycles, value);
}

// The fewest cycles between two burst triggers: a frame and one cycle, and with interleave the
// part of the read-out the next exposure overlaps.
StatusCode k5_calc_burst_period_cycles(int port, int32_t* cycles) {
    int32_t n = 0, il = 0, exp = 0;
    VZ_TRY(read_int(port, g_t_frame_cycles, &n));
    n += 1;
    VZ_TRY(read_value(port, get_triggerInterleave, &il));
    VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
    if (il && exp > model.grade.short_limit) {
        // With interleave the next exposure overlaps the read-out, which adds to the period.
        Geometry geo{};
        int32_t pl = 0, ic = 0;
        VZ_TRY(read_line_geometry(port, &geo));
        VZ_TRY(read_int(port, g_t_pre_load_cycles, &pl));
        VZ_TRY(read_int(port, g_t_interleave_cycles, &ic));
        const int32_t a = geo.c(), b = geo.m(), c = geo.lt();
        if (model.burst_period_revision_2000 && revision() > 1999) {
            n += c - b + (ic + 1 - geo.lp - pl) % c;
        } else {
            const int32_t r = (ic - geo.lp - pl) % c;
            n += r + 3 < b ? b - r + 1 : b - r + 1 + c - a;
        }
    }
    *cycles = n;
    return 0;
}

StatusCode k5_set_triggerBurstTriggerPeriodTime(int port, const VZValue* value) {
    int32_t n = 0;
    VZ_TRY(calc_burst_period_cycles(port, &n));
    const float minimum = static_cast<float>(n) / exposure_clock(port) * 1000.0f;
    float period = value->value.f;
    if (minimum > period)
        period = minimum;
    bool burst = false;
    VZ_TRY(burst_enabled(port, &burst));
    if (burst)
        VZ_TRY(fit_into_period(port, period));
    VZ_TRY(
        write_int(port, g_t_trigger_burst_trigger_period_cycles, ms_to_time_count(port, period)));
    writable(value)->value.f = period;
    return kChanged;
}

// ---- Counters and the average value

StatusCode k5_set_counterImageReset(int port, const VZValue*) {
    return reset_counter(port, g_t_counter_image);
}

StatusCode k5_set_counterMissedTriggerReset(int port, const VZValue*) {
    return reset_counter(port, g_t_counter_missed_trigger);
}

StatusCode k5_set_counterMissedBurstTriggerReset(int port, const VZValue*) {
    return reset_counter(port, g_t_counter_missed_burst_trigger);
}

// The update commands only name what the client reads again.
StatusCode k5_set_counterImageUpdate(int, const VZValue*) {
    return kChanged;
}

StatusCode k5_set_counterMissedTriggerUpdate(int, const VZValue*) {
    return kChanged;
}

StatusCode k5_set_counterMissedBurstTriggerUpdate(int, const VZValue*) {
    return kChanged;
}

StatusCode k5_set_averageUpdate(int, const VZValue*) {
    return kChanged;
}
