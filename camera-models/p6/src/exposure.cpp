// Tesk-P6 exposure and frame timing: exposure in whole 129-cycle steps with the sensor's own
// share, the exposure-ready delay, the read-out time, constant frame rate, frame time and rate,
// level control, burst period and the multislope knees that follow every exposure change.
#include "models/exposure.h"
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/k5.h"
#include "k5/shared.h"
#include "models/access.h"
#include "p6/handlers.h"
#include "p6/p6.h"
#include "p6/tokens.h"

#include <algorithm>

using namespace models;
using namespace p6;
using camera::status::kAffectedOther;
using k5::cycles_to_ms;
using k5::maxFloat24BitReg;

namespace {

// Whole multiples of 129 cycles, at least 2 (where the model counts in row steps).
int32_t exposure_steps(int port, float ms) {
    // A time below the sensor's own share arrives here as a negative number; where the model
    // counts in row steps it ends at the floor of 2 cycles.
    int32_t e = k5::ms_to_cycles(port, ms);
    if (!model.exposure_in_row_steps)
        return e;
    // Rounds down to whole steps: 1000 cycles become 903 (7 x 129). 100 cycles become 0 and then
    // the floor of 2, the one result that is no multiple of 129.
    e -= e % 129;
    return e < 2 ? 2 : e;
}

StatusCode ready_delay(int port, int32_t exposure, bool level, int32_t rows, int32_t m,
                       bool again) {
    int32_t x = 0;
    VZ_TRY(calc_ready_delay(port, exposure, level, rows, m, again, &x));
    return write_int(port, g_t_exp_ready_delay_cycles, x);
}

} // namespace

// The register holds the programmed cycles alone. The offset added here is the one p6_set_exptime
// subtracts, so a value read and written back gives the same exposure.
StatusCode p6_get_exptime(int port, VZValue* value) {
    int32_t e = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    value->value.f = cycles_to_ms(port, e) + g_expOffset;
    return 0;
}

StatusCode p6_get_exptimeOdd(int port, VZValue* value) {
    int32_t e = 0;
    VZ_TRY(read_int(port, g_t_exposure_cycles_odd, &e));
    value->value.f = cycles_to_ms(port, e) + g_expOffset;
    return 0;
}

StatusCode p6_get_minExpTime(int port, VZValue* value) {
    value->value.f = model.min_exposure_ms > 0
                         ? g_expOffset + model.min_exposure_ms
                         : g_expOffset + 2.0f / k5::exposure_clock(port) * 1000.0f;
    return 0;
}

// Counts from the end of the exposure to the end of the rows' read-out, less 3 cycles, and gives 0
// once the exposure is longer. With R = 129, 1000 rows and e = 49923 the delay is 129000 - 3 -
// 49923 = 79074, or 79203 with the dummy row. Level control depends on neither the exposure nor
// the dummy row: 128999.
StatusCode p6_calc_ready_delay(int, int32_t e, int32_t level, int32_t rows, int32_t m, int32_t,
                               int32_t* x) {
    const int32_t r = row_cycles(m);
    if (level)
        *x = rows * r - 1;
    else if (g_dummyline)
        *x = std::max(0, (rows + 1) * r - 3 - e);
    else
        *x = std::max(0, rows * r - 3 - e);
    return 0;
}

// Gives the exposure that fits a frame of the given cycles. With R = 129, a start delay of 113 and
// an overhead of 1548, a frame of 200000 leaves 198198. The result is neither rounded nor clamped
// and can go negative for a short frame; p6_set_exptime passes it through exposure_steps.
StatusCode p6_calc_exposure_within(int port, int32_t frame, int32_t m, int32_t* e) {
    int32_t start_delay = 0;
    VZ_TRY(read_int(port, g_t_int_start_delay_cycles, &start_delay));
    *e = frame - 12 - row_cycles(m) - start_delay - frame_overhead(m);
    return 0;
}

StatusCode p6_set_exptime(int port, const VZValue* value) {
    float t = value->value.f - g_expOffset;
    // The update hold covers the exposure, ready delay, frame and knee writes until
    // update_register below.
    VZ_TRY(lock_update_register(port));
    int32_t n = 0, t1 = 0, t2 = 0, cfr = 0, lc = 0, rows = 0, m = 0;
    VZ_TRY(read_int(port, g_t_multislope_nr_slopes_aux, &n));
    VZ_TRY(read_value(port, get_ms_time1, &t1));
    VZ_TRY(read_value(port, get_ms_time2, &t2));
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    VZ_TRY(read_value(port, get_levelControlled, &lc));
    VZ_TRY(read_value(port, get_windowHSensor, &rows));
    VZ_TRY(read_value(port, get_sensorTaps, &m));
    int32_t e = exposure_steps(port, t);
    if (model.exposure_in_row_steps)
        t = cycles_to_ms(port, e);
    // Exposure and ready delay must be written in this order and before calc_ro_time, which takes
    // both from their registers and not from arguments.
    VZ_TRY(write_int(port, g_t_exp_cycles, e));
    VZ_TRY(ready_delay(port, e, lc == 1, rows, m, false));
    float ro = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    bool shortened = false;
    // With a constant frame rate the frame time is only ever lengthened: a read-out of 25 ms
    // raises a 20 ms frame to 25, one of 15 ms leaves it alone. Otherwise the frame register
    // follows the read-out time up to the 24-bit limit.
    if (cfr) {
        VZValue ft{};
        VZ_TRY(get_frametime(port, &ft));
        if (ro > ft.value.f) {
            if (ro > maxFloat24BitReg) {
                // The frame cannot be longer than a 24-bit count: the exposure gives way.
                ro = maxFloat24BitReg;
                int32_t shorter = 0;
                VZ_TRY(calc_exposure_within(port, period_cycles(port, ro), m, &shorter));
                t = cycles_to_ms(port, shorter);
                shortened = true;
            }
            VZ_TRY(write_int(port, g_t_frame_cycles, period_cycles(port, ro)));
        }
    } else {
        ro = std::min(ro, maxFloat24BitReg);
        VZ_TRY(write_int(port, g_t_frame_cycles, period_cycles(port, ro)));
    }
    // A shortened exposure also changes the ready delay, so both are written a second time; the
    // frame register keeps the limit set above.
    if (shortened) {
        e = exposure_steps(port, t);
        if (model.exposure_in_row_steps)
            t = cycles_to_ms(port, e);
        VZ_TRY(write_int(port, g_t_exp_cycles, e));
        VZ_TRY(ready_delay(port, e, lc == 1, rows, m, true));
        float unused = 0;
        VZ_TRY(calc_ro_time(port, &unused));
    }
    // The knee times are per mille of the exposure, so this must wait until e has its final value.
    VZ_TRY(write_knees(port, e, m, n, t1, t2));
    int32_t burst = 0;
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    if (burst) {
        // Writing the burst period back unchanged runs its setter again under the new exposure.
        VZValue period{};
        VZ_TRY(get_triggerBurstTriggerPeriodTime(port, &period));
        VZ_TRY(set_triggerBurstTriggerPeriodTime(port, &period));
    }
    // The caller gets back the exposure really set, after rounding and shortening, with the
    // sensor's share added again.
    writable(value)->value.f = t + g_expOffset;
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

StatusCode p6_set_enOddEven(int port, const VZValue* value) {
    // The exposure registers stay as they are; the three rules run again because each of them
    // looks at this switch.
    VZ_TRY(write_bool(port, g_t_en_odd_even_aux, value->value.i));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_ms_widgets(port));
    return kAffectedOther;
}

// No odd-row register is written: the value is only brought to what the exposure allows (and to
// whole row steps where the model counts in them).
StatusCode p6_set_exptimeOdd(int port, const VZValue* value) {
    float t = value->value.f - g_expOffset;
    VZ_TRY(lock_update_register(port));
    VZValue e{};
    VZ_TRY(get_exptime(port, &e));
    // The odd-row exposure may not exceed the normal one; the comparison is made with the offset
    // included on both sides.
    if (t + g_expOffset > e.value.f)
        t = e.value.f - g_expOffset;
    if (!model.exposure_in_row_steps) {
        writable(value)->value.f = t + g_expOffset;
        VZ_TRY(update_register(port));
        return kAffectedOther;
    }
    int32_t cycles = period_cycles(port, t);
    cycles -= cycles % 129;
    cycles = std::max(cycles, 2);
    writable(value)->value.f = cycles_to_ms(port, cycles) + g_expOffset;
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

StatusCode p6_calc_ro_time(int port, float* ms) {
    int32_t m = 0, cfr = 0, src = 0, h = 0, e = 0, i = 0, d = 0;
    VZ_TRY(read_value(port, get_sensorTaps, &m));
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    VZ_TRY(read_value(port, get_triggerSource, &src));
    VZ_TRY(read_int(port, g_t_roi_h, &h));
    // These come from the registers, so a caller that changes exposure or delay has to write them
    // first.
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    VZ_TRY(read_int(port, g_t_int_start_delay_cycles, &i));
    VZ_TRY(read_int(port, g_t_exp_ready_delay_cycles, &d));
    const int64_t r = row_cycles(m), f = frame_overhead(m);
    // p is how far the delay reaches into a row and q what is left of that row. With R = 129 and d
    // = 1000, p = 100 and q = 29; if p is 0, q is a whole row.
    const int64_t p = (d + 3) % r, q = r - p;
    int64_t t = 0;
    if (cfr || src != 0) {
        // The extra wait stays between 0 and one row: with 1000 rows of 129 cycles, d = 128990
        // gives 6 and d = 79074 gives the full 129.
        const int64_t x = std::min<int64_t>(std::max<int64_t>(h * r - d - 4, 0), r);
        t = d + f + e + x + 17;
    } else if (p < i) {
        // A start delay i beyond p adds only the difference: i = 113 and p = 100 add 13 cycles.
        // Otherwise the wait runs to the next row and i is added in full.
        t = d > (h - 1) * r ? d + f + e + 17 : d + f + e + i - p + 17;
    } else if (d > (h - 1) * r) {
        t = d + f + e + (d > h * r ? 0 : q) + 12;
    } else {
        t = d + f + e + i + q + 17;
    }
    t += model.readout_tail;
    *ms = static_cast<float>(t) / k5::exposure_clock(port) * 1000.0f;
    return 0;
}

// The free-running register's bit 0 is always the inverse of the constant frame rate (the whole
// byte is written with the complement of the Bool, as the camera firmware has it).
StatusCode p6_set_triggerCFR(int port, const VZValue* value) {
    const int32_t on = value->value.i;
    // The order keeps free running and constant frame rate from being on together between the two
    // writes. The complement of 1 has bit 0 clear, that of 0 has it set.
    if (on) {
        VZ_TRY(write_bool(port, g_t_trigger_en_free_running, ~on));
        VZ_TRY(write_bool(port, g_t_trigger_cfr_aux, 1));
    } else {
        VZ_TRY(write_bool(port, g_t_trigger_cfr_aux, 0));
        VZ_TRY(write_bool(port, g_t_trigger_en_free_running, ~on));
    }
    VZ_TRY(update_frame_widgets(port));
    // Both the frame register rule in p6_set_exptime and the read-out formula depend on this
    // switch.
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

namespace {

// Without a constant frame rate the period is the computed read-out time; 5 ms give 200 frames per
// second.
StatusCode frame_rate(int port, float* fps) {
    int32_t cfr = 0;
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    float ms = 0;
    if (cfr) {
        VZValue ft{};
        VZ_TRY(get_frametime(port, &ft));
        ms = ft.value.f;
    } else {
        VZ_TRY(calc_ro_time(port, &ms));
    }
    *fps = 1000.0f / ms;
    return 0;
}

} // namespace

StatusCode p6_get_framerate(int port, VZValue* value) {
    return k5::frame_rate_text(port, value, frame_rate);
}

StatusCode p6_set_levelControlled(int port, const VZValue* value) {
    VZ_TRY(write_bool(port, g_t_trigger_level_controlled_aux, value->value.i));
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_ms_widgets(port));
    // Level control changes the ready-delay formula, so the delay and all that follows from it are
    // computed again.
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}
