// Tesk-W5 read-out and exposure timing: every line is read out in full (2176 columns over the
// sensor taps plus the line pause), interleaved exposure with its reset floor of 8000 cycles and
// a long-exposure extension beyond 9023 cycles, the correction mode's extra time, the exposure
// and frame-time setters with the constant frame rate, and the burst period's minimum.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "w5/handlers.h"
#include "w5/tokens.h"
#include "w5/w5.h"

#include <algorithm>

using namespace models;
using k5::cycles_to_ms;
using k5::maxLong24BitReg;
using k5::ms_to_cycles;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
// Exposures up to this are short for the interleaved read-out.
constexpr int32_t kShortExposure = 9023;
constexpr int32_t kResetFloor = 8000;

int32_t taps(int port) {
    return std::max<int32_t>(k5::sensor_taps(port), 1);
}

// The read-out of the window in cycles: rows, line pause and line time, the margin a (the line
// pause, 12 more without test pixels), the window's read-out S and its whole span U.
struct Readout {
    int32_t rows = 0, lp = 0, pl = 0, tp = 0;
    int32_t lt = 0, a = 0, s = 0, u = 0;

    void derive(int port) {
        lt = w5::kLineColumns / taps(port) + lp;
        a = tp ? lp : lp + 12;
        s = rows * lt - lp;
        u = pl + a + s + a;
    }
};

// The frame cycles beyond the read-out that interleave with a long exposure needs: up to one line
// more.
StatusCode long_exposure_extension(int port, int32_t* cycles) {
    Readout r;
    int32_t ilc = 0;
    VZ_TRY(read_int(port, g_t_line_pause_aux, &r.lp));
    VZ_TRY(read_int(port, g_t_interleave_cycles, &ilc));
    VZ_TRY(read_int(port, g_t_pre_load_cycles, &r.pl));
    VZ_TRY(read_value(port, get_windowHSensor, &r.rows));
    VZ_TRY(read_int(port, g_t_roi_en_test_pixel_x_aux, &r.tp));
    r.derive(port);
    if (ilc < r.u + 19) {
        *cycles += r.lt;
        const int32_t g = r.a - r.lp + 3;
        if (ilc > r.pl + r.a + (r.rows - 2) * r.lt + 16 - g)
            *cycles += (g + 1) / 2;
    }
    return 0;
}

} // namespace

StatusCode w5_calc_ro_cycles(int port, int32_t* cycles) {
    Readout r;
    int32_t rst = 0, rd = 0, crs = 0, exp = 0, il = 0, sip = 0;
    VZ_TRY(read_value(port, get_windowHSensor, &r.rows));
    VZ_TRY(read_int(port, g_t_line_pause_aux, &r.lp));
    VZ_TRY(read_int(port, g_t_reset_cycles, &rst));
    VZ_TRY(read_int(port, g_t_pre_load_cycles, &r.pl));
    VZ_TRY(read_int(port, g_t_read_delay_cycles, &rd));
    VZ_TRY(read_int(port, g_t_clear_rs_cycles, &crs));
    VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
    VZ_TRY(read_value(port, get_triggerInterleave, &il));
    VZ_TRY(read_int(port, g_t_roi_en_test_pixel_x_aux, &r.tp));
    VZ_TRY(read_int(port, g_t_start_int_pos, &sip));
    r.derive(port);
    const int32_t pl = r.pl, a = r.a, lt = r.lt, u = r.u, rows = r.rows;
    int32_t ro = 0;
    if (!il) {
        ro = u + rd + rst + 10;
    } else {
        int32_t ilc = 0;
        VZ_TRY(read_int(port, g_t_interleave_cycles, &ilc));
        const int32_t rem = (ilc - pl - a) % lt;
        if (exp <= kShortExposure) {
            ro = u + 20 > rst ? rst + crs + rd + u + 28 : 2 * rst + crs + rd + 9;
        } else {
            int32_t v;
            if (ilc >= u + 19)
                v = ilc + 3;
            else if (ilc >= pl + a + (rows - 1) * lt + 14)
                v = u + 22;
            else if (rem <= 14)
                v = ilc - rem + sip + 18;
            else
                v = ilc + lt - rem + sip + 18;
            ro = exp + v + rd + 6;
        }
    }
    int32_t mode = 0;
    VZ_TRY(read_int(port, g_t_correction_mode, &mode));
    if (mode != 0) {
        ro += 6;
        const int32_t b = u + 590;
        const int32_t n = b / 312 + 1;
        const int32_t span = il ? ro - b : ro + exp - b;
        int32_t z = static_cast<int32_t>(static_cast<double>(static_cast<float>(span)) / 4.0);
        z = static_cast<int32_t>(static_cast<double>(static_cast<float>(z)) * 0.9871794871794872);
        ro += k5::correction_extension(n, z, 4);
    }
    *cycles = ro;
    return 0;
}

StatusCode w5_set_interleaveTiming(int port) {
    Readout r;
    int32_t exp = 0, crs = 0;
    VZ_TRY(read_value(port, get_windowHSensor, &r.rows));
    VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
    VZ_TRY(read_int(port, g_t_line_pause_aux, &r.lp));
    VZ_TRY(read_int(port, g_t_pre_load_cycles, &r.pl));
    VZ_TRY(read_int(port, g_t_clear_rs_cycles, &crs));
    VZ_TRY(read_int(port, g_t_roi_en_test_pixel_x_aux, &r.tp));
    r.derive(port);
    int32_t rst, j;
    if (exp < crs + kResetFloor) {
        rst = std::max(exp - crs + 256, kResetFloor);
        j = r.u;
    } else {
        rst = kResetFloor;
        j = kResetFloor + r.u + crs - exp;
    }
    VZ_TRY(write_int(port, g_t_reset_cycles, rst));
    VZ_TRY(write_int(port, g_t_interleave_cycles, std::max(rst, j)));
    return 0;
}

StatusCode w5_set_exptime(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZValue time1{}, time2{};
    int32_t cfr = 0, il = 0;
    VZ_TRY(get_curvix_time1(port, &time1));
    VZ_TRY(get_curvix_time2(port, &time2));
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &il));
    int32_t exp = ms_to_cycles(port, value->value.f);
    VZ_TRY(k5::write_exposure_cycles(port, exp, il));
    int32_t ro = 0;
    VZ_TRY(calc_ro_cycles(port, &ro));
    bool clamped = false;
    if (cfr) {
        int32_t f = il ? ro : exp + ro;
        if (il && exp > kShortExposure)
            VZ_TRY(long_exposure_extension(port, &f));
        int32_t fc = 0;
        VZ_TRY(read_int(port, g_t_frame_cycles, &fc));
        // With the constant frame rate the frame period only grows.
        if (f > fc) {
            if (f > maxLong24BitReg) {
                f = maxLong24BitReg;
                exp = f - ro;
                clamped = true;
            }
            VZ_TRY(write_int(port, g_t_frame_cycles, f));
        }
    } else {
        VZ_TRY(write_int(port, g_t_frame_cycles, std::min(il ? ro : exp + ro, maxLong24BitReg)));
    }
    if (clamped) {
        writable(value)->value.f = cycles_to_ms(port, exp);
        VZ_TRY(k5::write_exposure_cycles(port, exp, il));
    }
    VZ_TRY(k5::write_curvix_cycles(port, exp, time1.value.i, time2.value.i));
    VZ_TRY(k5::refresh_burst_period(port));
    VZ_TRY(update_register(port));
    return kChanged;
}

// The shortest frame: the read-out after the exposure; interleaved, the read-out alone, and one
// line and 8 cycles more with a long exposure.
StatusCode w5_calc_frame_minimum(int port, int32_t* cycles) {
    int32_t ro = 0, exp = 0, il = 0, lp = 0;
    VZ_TRY(calc_ro_cycles(port, &ro));
    VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &il));
    VZ_TRY(read_int(port, g_t_line_pause_aux, &lp));
    const int32_t lt = w5::kLineColumns / taps(port) + lp;
    *cycles = !il ? exp + ro : exp <= kShortExposure ? ro : ro + lt + 8;
    return 0;
}

// A frame and one cycle; with interleave and a long exposure the extension above.
StatusCode w5_calc_burst_period_cycles(int port, int32_t* cycles) {
    int32_t fc = 0, il = 0, exp = 0;
    VZ_TRY(read_int(port, g_t_frame_cycles, &fc));
    VZ_TRY(read_value(port, get_triggerInterleave, &il));
    VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
    int32_t n = fc + 1;
    if (il && exp > kShortExposure)
        VZ_TRY(long_exposure_extension(port, &n));
    *cycles = n;
    return 0;
}
