// The odd/even dual exposure: the main and the second exposure, the delay between their starts
// (computed so that both end together while the automatic delay is on), the exposure span that
// the frame timing follows, and the interleave timing of the two.
#include "internal.h"
#include "k5/k5.h"
#include "models/access.h"
#include "wixa_k5/handlers.h"
#include "wixa_k5/tokens.h"
#include "wixa_k5/wixa.h"

#include <algorithm>

using namespace k5;
using namespace models;

namespace {

constexpr StatusCode kChanged = 6;

// What the frame count depends on besides the exposures.
struct FrameTiming {
    int32_t frame_cycles = 0, cfr = 0, interleaved = 0;
};

StatusCode read_frame_timing(int port, FrameTiming* t) {
    if (fpgaRev > 1008) {
        VZ_TRY(read_int(port, g_t_frame_cycles, &t->frame_cycles));
        VZ_TRY(read_int(port, g_t_trigger_cfr_aux, &t->cfr));
    }
    return read_int(port, g_t_trigger_interleave_aux, &t->interleaved);
}

// The clear cycles follow the shorter of the exposures in force.
StatusCode write_clear_cycles(int port, const wixa::DualExposure& x) {
    return k5::write_clear_cycles(port, x.on ? std::min(x.e, x.e2) : x.e);
}

// One exposure's register, then the clear cycles and, interleaved, the interleave timing.
StatusCode write_exposure(int port, PropertyToken cycles, int32_t value,
                          const wixa::DualExposure& x, const FrameTiming& t) {
    VZ_TRY(write_int(port, cycles, value));
    VZ_TRY(write_clear_cycles(port, x));
    if (t.interleaved)
        VZ_TRY(set_interleaveTiming(port));
    return 0;
}

// The frame count above FPGA revision 1008 follows the span; at a constant frame rate a span too
// long for the 24-bit count sets `limited`, and the caller shortens its exposure by what is over.
StatusCode write_frame_count(int port, const FrameTiming& t, int32_t ro, int32_t span,
                             bool* limited) {
    *limited = false;
    if (fpgaRev <= 1008)
        return 0;
    int32_t fc = t.frame_cycles;
    const int32_t needed = t.interleaved ? ro : ro + span;
    if (t.cfr) {
        const int32_t room = t.interleaved ? fc : fc - ro;
        if (room < span) {
            fc = needed;
            if (fc > maxLong24BitReg) {
                fc = maxLong24BitReg;
                *limited = true;
            }
        }
    } else {
        fc = std::min(needed, maxLong24BitReg);
    }
    return write_int(port, g_t_frame_cycles, fc);
}

StatusCode reapply(int port, StatusCode (*getter)(int, VZValue*),
                   StatusCode (*setter)(int, const VZValue*)) {
    VZValue v{};
    VZ_TRY(getter(port, &v));
    return setter(port, &v);
}

} // namespace

StatusCode wixa::read_dual_exposure(int port, DualExposure* x) {
    VZ_TRY(read_int(port, g_t_en_odd_even_aux, &x->on));
    VZ_TRY(read_int(port, g_t_en_auto_odd_even_delay_aux, &x->automatic));
    VZ_TRY(read_int(port, g_t_exp_cycles, &x->e));
    VZ_TRY(read_int(port, g_t_exp_cycles_odd, &x->e2));
    return read_int(port, g_t_odd_even_delay_cycles, &x->d);
}

StatusCode wixa_get_exposureSpan(int port, int32_t* cycles) {
    wixa::DualExposure x{};
    VZ_TRY(wixa::read_dual_exposure(port, &x));
    *cycles = x.span();
    return 0;
}

StatusCode wixa_set_interleaveTiming(int port) {
    wixa::DualExposure x{};
    VZ_TRY(wixa::read_dual_exposure(port, &x));
    if (!x.on)
        return write_interleave_timing(port, x.e, {x.e});
    return write_interleave_timing(port, std::max(x.e - x.d, x.e2), {x.e2, x.e + x.d});
}

StatusCode wixa_set_triggerInterleave(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t on = 0;
    VZ_TRY(read_int(port, g_t_en_odd_even_aux, &on));
    // Interleaved, both exposures must end together: the delay follows interleave.
    if (on)
        VZ_TRY(write_bool(port, g_t_en_auto_odd_even_delay_aux, value->value.i));
    VZ_TRY(k5_set_triggerInterleave(port, value));
    VZ_TRY(update_frame_widgets(port));
    return kChanged;
}

namespace {

// One of the two exposures in ms: the other one stays, and with the automatic delay the main
// exposure is never longer than the second one (setting the main one limits it, setting the
// second one raises it) and the delay is their difference, so that both end together. The main
// exposure takes the hold; the second one's callers take it, and both release it at the end.
StatusCode set_exposure(int port, const VZValue* value, bool second) {
    if (!second)
        VZ_TRY(lock_update_register(port));
    VZValue time1{}, time2{};
    VZ_TRY((second ? get_curvix_time1Odd : get_curvix_time1)(port, &time1));
    VZ_TRY((second ? get_curvix_time2Odd : get_curvix_time2)(port, &time2));
    FrameTiming t;
    VZ_TRY(read_frame_timing(port, &t));
    wixa::DualExposure x{};
    VZ_TRY(wixa::read_dual_exposure(port, &x));
    float ms = value->value.f;
    if (x.automatic && (second || x.on)) {
        const float other = cycles_to_ms(port, second ? x.e : x.e2);
        ms = second ? std::max(ms, other) : std::min(ms, other);
        x.d = ms_to_cycles(port, second ? ms - other : other - ms);
        VZ_TRY(write_int(port, g_t_odd_even_delay_cycles, x.d));
    } else if (!second && !x.on) {
        x.d = 0;
        x.e2 = 0;
    }
    writable(value)->value.f = ms;
    int32_t& cycles = second ? x.e2 : x.e;
    const PropertyToken token = second ? g_t_exp_cycles_odd : g_t_exp_cycles;
    cycles = ms_to_cycles(port, ms);
    VZ_TRY(write_exposure(port, token, cycles, x, t));
    int32_t ro = 0;
    bool limited = false;
    VZ_TRY(calc_ro_cycles(port, &ro));
    const int32_t span = second ? std::max(x.e2, x.e + x.d) : x.span();
    VZ_TRY(write_frame_count(port, t, ro, span, &limited));
    if (limited) {
        cycles = maxLong24BitReg - ro - (second ? 0 : x.d);
        writable(value)->value.f = cycles_to_ms(port, cycles);
        VZ_TRY(write_exposure(port, token, cycles, x, t));
    }
    if (second)
        VZ_TRY(write_curvix_cycles(port, g_t_curvix_even_cycles1, g_t_curvix_even_cycles2, cycles,
                                   time1.value.i, time2.value.i));
    else
        VZ_TRY(write_curvix_cycles(port, cycles, time1.value.i, time2.value.i));
    VZ_TRY(refresh_burst_period(port));
    VZ_TRY(update_register(port));
    return kChanged;
}

} // namespace

StatusCode wixa_set_exptime(int port, const VZValue* value) {
    return set_exposure(port, value, false);
}

StatusCode wixa_get_exptimeOdd(int port, VZValue* value) {
    int32_t e2 = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles_odd, &e2));
    value->value.f = cycles_to_ms(port, e2);
    return 0;
}

StatusCode wixa_set_exptimeOdd(int port, const VZValue* value) {
    return set_exposure(port, value, true);
}

StatusCode wixa_set_enOddEven(int port, const VZValue* value) {
    VZ_TRY(write_bool(port, g_t_en_odd_even_aux, value->value.i));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_curvix_widgets(port));
    if (value->value.i)
        VZ_TRY(reapply(port, get_exptimeOdd, set_exptimeOdd));
    else
        VZ_TRY(reapply(port, get_exptime, set_exptime));
    return kChanged;
}

StatusCode wixa_get_enAutoOddEvenDelay(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_en_auto_odd_even_delay_aux, value);
}

StatusCode wixa_set_enAutoOddEvenDelay(int port, const VZValue* value) {
    VZ_TRY(write_bool(port, g_t_en_auto_odd_even_delay_aux, value->value.i));
    VZ_TRY(update_frame_widgets(port));
    if (value->value.i)
        VZ_TRY(reapply(port, get_exptimeOdd, set_exptimeOdd));
    return kChanged;
}

StatusCode wixa_get_oddEvenDelay(int port, VZValue* value) {
    int32_t d = 0;
    VZ_TRY(read_int(port, g_t_odd_even_delay_cycles, &d));
    value->value.f = cycles_to_ms(port, d);
    return 0;
}

StatusCode wixa_set_oddEvenDelay(int port, const VZValue* value) {
    VZ_TRY(write_int(port, g_t_odd_even_delay_cycles, ms_to_cycles(port, value->value.f)));
    VZ_TRY(reapply(port, get_exptime, set_exptime));
    return kChanged;
}
