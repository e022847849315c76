// Tesk-N7X read-out and exposure timing: a line is the window width over 4 plus half the line
// pause, the doubled first row adds a row, interleaved exposure uses the grade's clear, transfer
// and reset cycles, a trigger or the constant frame rate adds 10 cycles, a correction mode extends
// the read-out; the exposure setter with the constant frame rate, the interleave switch, the
// frame-rate text and the burst period's minimum.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "n7x/handlers.h"
#include "n7x/n7x.h"
#include "n7x/tokens.h"

#include <algorithm>
#include <cstdio>

using namespace models;
using k5::cycles_to_ms;
using k5::maxLong24BitReg;
using k5::ms_to_cycles;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;

// The rows read out, with the doubled first row (rows2), half the line pause and the line time.
struct Readout {
    int32_t rows = 0, rows2 = 0, w = 0, lp = 0, h = 0, lt = 0, s = 0;
};

StatusCode read_readout(int port, Readout* r) {
    int32_t dbl = 0;
    VZ_TRY(read_out_rows(port, &r->rows));
    VZ_TRY(read_int(port, g_t_dbl_read_first_row, &dbl));
    VZ_TRY(read_int(port, g_t_roi_w, &r->w));
    VZ_TRY(read_int(port, g_t_line_pause, &r->lp));
    r->rows2 = dbl ? r->rows + 1 : r->rows;
    r->h = r->lp / 2;
    r->lt = r->w / 4 + r->h;
    r->s = r->rows2 * r->lt + r->h;
    return 0;
}

StatusCode correction_mode(int port, int32_t* mode) {
    VZValue v{};
    VZ_TRY(get_correctionMode(port, &v));
    *mode = v.value.i;
    return 0;
}

// The clear and transfer cycles follow the exposure.
StatusCode write_clear_and_transfer(int port, int32_t clear, int32_t transfer) {
    VZ_TRY(write_int(port, g_t_clear_rs_cycles, clear));
    return write_int(port, g_t_q_trans_cycles, transfer);
}

} // namespace

StatusCode n7x_calc_ro_cycles(int port, int32_t* cycles) {
    const n7x::Grade& g = n7x::model.grade;
    int32_t regions = 0, cfr = 0, source = 0;
    VZ_TRY(read_value(port, get_mroiEnable, &regions));
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    VZ_TRY(read_value(port, get_triggerSource, &source));
    Readout r;
    VZ_TRY(read_readout(port, &r));
    int32_t rst = 0, il = 0, pl = 0, rd = 0, exp = 0, cm = 0;
    VZ_TRY(read_int(port, g_t_reset_cycles, &rst));
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &il));
    VZ_TRY(read_int(port, g_t_pre_load_cycles, &pl));
    VZ_TRY(read_int(port, g_t_read_delay_cycles, &rd));
    VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
    VZ_TRY(correction_mode(port, &cm));
    const bool triggered = cfr != 0 || source != 0;
    const int32_t lt = r.lt, h = r.h;
    int32_t ro = 0, ilc = 0;
    if (il) {
        VZ_TRY(read_int(port, g_t_interleave_cycles, &ilc));
        int32_t q = cm ? ilc + g.correction_ilc : ilc;
        if (q < pl + r.s) {
            const int32_t e = (q - pl - h + 1) % lt;
            q = e < lt - h - 5 ? q + lt - h - e - 2 : q + 2 * lt - h - e - 2;
            if (triggered)
                q += e;
        } else {
            q += 3;
        }
        ro = exp + q + rd + g.interleave_tail;
    } else {
        ro = rd + pl + r.s + rst + g.plain_tail + (cm ? g.correction_add : 0);
    }
    if (triggered)
        ro += 10;
    if (cm) {
        const int32_t a = r.rows * lt + h + 1;
        const int32_t d = g.divisor;
        int32_t n, z;
        if (il && ilc < pl + r.s) {
            n = ro / g.block + 1;
            z = static_cast<int32_t>(static_cast<double>(ro - a) / d);
        } else {
            n = (ro + exp) / g.block + 1;
            z = static_cast<int32_t>(static_cast<double>(exp) / d);
        }
        ro += k5::correction_extension(n, z, d);
    }
    *cycles = ro;
    return 0;
}

StatusCode n7x_set_exptime(int port, const VZValue* value) {
    const n7x::Grade& g = n7x::model.grade;
    VZ_TRY(lock_update_register(port));
    VZValue time1{}, time2{};
    int32_t fc = 0, cfr = 0, il = 0;
    VZ_TRY(get_curvix_time1(port, &time1));
    VZ_TRY(get_curvix_time2(port, &time2));
    VZ_TRY(read_int(port, g_t_frame_cycles, &fc));
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &il));
    int32_t exp = ms_to_cycles(port, value->value.f);
    VZ_TRY(write_int(port, g_t_exp_cycles, exp));
    if (il) {
        const bool long_exposure = exp > g.long_exposure;
        VZ_TRY(write_clear_and_transfer(port, long_exposure ? g.long_clear : exp,
                                        long_exposure ? g.long_transfer : exp));
        VZ_TRY(write_int(port, g_t_reset_cycles, g.interleave_reset));
        VZ_TRY(set_interleaveTiming(port));
    } else {
        int32_t skim = 0;
        VZ_TRY(read_value(port, get_skim, &skim));
        VZ_TRY(write_clear_and_transfer(port, exp, exp));
        VZ_TRY(write_int(port, g_t_reset_cycles, skim ? 2048 : 16));
    }
    int32_t ro = 0;
    VZ_TRY(calc_ro_cycles(port, &ro));
    const int32_t needed = il ? ro : exp + ro;
    // With the constant frame rate the frame period only grows.
    fc = cfr ? std::max(fc, needed) : needed;
    bool clamped = false;
    if (fc > maxLong24BitReg) {
        exp += maxLong24BitReg - fc;
        fc = maxLong24BitReg;
        clamped = true;
    }
    VZ_TRY(write_int(port, g_t_frame_cycles, fc));
    if (clamped) {
        writable(value)->value.f = cycles_to_ms(port, exp);
        VZ_TRY(write_int(port, g_t_exp_cycles, exp));
        if (il)
            VZ_TRY(set_interleaveTiming(port));
        else
            VZ_TRY(write_clear_and_transfer(port, exp, exp));
    }
    VZ_TRY(k5::write_curvix_cycles(port, exp, time1.value.i, time2.value.i));
    VZ_TRY(k5::refresh_burst_period(port));
    VZ_TRY(update_register(port));
    return kChanged;
}

StatusCode n7x_set_triggerInterleave(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_bool(port, g_t_trigger_interleave_aux, value->value.i));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

// The frame cycles as the camera holds them, whatever the constant frame rate and interleave.
StatusCode n7x_get_framerate(int port, VZValue* value) {
    int32_t source = 0;
    VZ_TRY(read_value(port, get_triggerSource, &source));
    if (source != 0) {
        std::snprintf(k5::g_str, sizeof k5::g_str, "N/A");
        value->value.p = k5::g_str;
        return 7;
    }
    int32_t fc = 0;
    VZ_TRY(read_int(port, g_t_frame_cycles, &fc));
    return k5::give_frame_rate(port, fc, value);
}

// A frame and 100 cycles.
StatusCode n7x_calc_burst_period_cycles(int port, int32_t* cycles) {
    int32_t fc = 0;
    VZ_TRY(read_int(port, g_t_frame_cycles, &fc));
    *cycles = fc + 100;
    return 0;
}
