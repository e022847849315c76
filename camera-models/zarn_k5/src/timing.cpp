// Exposure, frame time and frame rate of the Zarn-K5: the exposure and frame-period registers
// count in units of four cycles, the limits are computed at each call, and the readout and the
// frame period are worked out in milliseconds.
#include "internal.h"
#include "k5/k5.h"
#include "models/access.h"
#include "zarn_k5/handlers.h"
#include "zarn_k5/tokens.h"
#include "zarn_k5/zarn.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace k5;
using namespace models;

namespace {

// Converts exposure, frame time and frame rate between milliseconds and the cycle counts held in
// registers. A new exposure runs in a set order: write_exposure stores the exposure and clear
// cycles and, when interleaved, has the interleave timing worked out from them; zarn_calc_ro_time
// then derives the readout from the registers, and the frame period follows because it depends on
// that readout. The steps pass their results on through the registers, so moving a write changes
// what later steps compute. A setter that must adjust the request writes the applied value into
// the caller's record.
constexpr StatusCode kChanged = 6;
constexpr int32_t kUnit = 4;             // cycles per count of the exposure and frame registers
constexpr int32_t kShortExposure = 4023; // exposures up to this many cycles are short
constexpr int32_t kResetFloor = 3000;
constexpr int32_t kClearCap = 1024;

// trunc(x), kept inside the int range (registers far out of range give far too long times, never
// an undefined conversion).
int32_t truncated(double x) {
    // The comparison is negated so that a NaN, which compares false with everything, also ends
    // here instead of reaching the cast.
    if (!(x > -2147483648.0))
        return INT32_MIN;
    return x < 2147483647.0 ? static_cast<int32_t>(x) : INT32_MAX;
}

// A count register in whole cycles.
StatusCode get_units(int port, PropertyToken aux, VZValue* value) {
    int32_t units = 0;
    VZ_TRY(read_int(port, aux, &units));
    value->value.i = units * kUnit;
    return 0;
}

// The caller's cycles become units of four in the caller's own record, which then reaches the
// register.
StatusCode set_units(int port, PropertyToken aux, const VZValue* value) {
    // The division drops the remainder: 803 cycles become 200 units, which get_units reports as
    // 800 cycles. After the call the record holds units, no longer cycles.
    writable(value)->value.i = value->value.i / kUnit;
    return write_int(port, aux, value->value.i);
}

// The exposure in cycles, its clear cycles and, interleaved, the interleave timing.
StatusCode write_exposure(int port, float ms, bool interleaved) {
    const int32_t cycles = ms_to_cycles(port, ms);
    VZ_TRY(write_int(port, g_t_exp_cycles, cycles));
    const int32_t whole = kUnit * (cycles / kUnit);
    // The clear cycles stay one below the exposure's whole units until those reach 1024, and are
    // then held there: 803 cycles give 799, 1023 give 1019, and 1024 or more give 1024.
    VZ_TRY(write_int(port, g_t_clear_rs_cycles, whole > kClearCap - 1 ? kClearCap : whole - 1));
    if (interleaved)
        VZ_TRY(set_interleaveTiming(port));
    return 0;
}

} // namespace

StatusCode zarn_get_maxTime24BitReg(int port, VZValue* value) {
    const float inverse = 1.0f / exposure_clock(port);
    const double ms = static_cast<double>(inverse) * 16777215.0 * 1000.0;
    // Cut to whole milliseconds, so the limit never exceeds the 24-bit count: at 40 MHz, 419.43 ms
    // becomes 419, and zarn_get_maxExpFrameTime makes 1676 of it. A clock of zero gives an
    // infinite time, which ends at the upper bound instead of in the cast.
    value->value.f = static_cast<float>(
        std::isfinite(ms) && ms < 2147483647.0 ? static_cast<int32_t>(ms) : 2147483647);
    return 0;
}

StatusCode zarn_get_maxExpFrameTime(int port, VZValue* value) {
    VZ_TRY(get_maxTime24BitReg(port, value));
    value->value.f *= static_cast<float>(kUnit);
    return 0;
}

StatusCode zarn_get_expCycles(int port, VZValue* value) {
    return get_units(port, g_t_exp_cycles_aux, value);
}

StatusCode zarn_set_expCycles(int port, const VZValue* value) {
    return set_units(port, g_t_exp_cycles_aux, value);
}

StatusCode zarn_get_frameCycles(int port, VZValue* value) {
    return get_units(port, g_t_frame_cycles_aux, value);
}

StatusCode zarn_set_frameCycles(int port, const VZValue* value) {
    return set_units(port, g_t_frame_cycles_aux, value);
}

StatusCode zarn_calc_ro_time(int port, float* ms) {
    Geometry geo{};
    Readout r{};
    int32_t correction = 0;
    VZ_TRY(read_readout(port, &geo, &r));
    const int32_t rst = r.rst, pre = r.pl, rd = r.rd, crs = r.crs, e = r.exp, il = r.il;
    const int32_t rows = geo.h, cw = column_words(geo), line = geo.fro(), q = geo.c();
    int32_t t = 0;
    // Without interleave t leaves the exposure out and the user of the result adds it.
    // Interleaved, t stands for the whole frame period, so span below and zarn_set_exptime add no
    // exposure to it.
    if (!il) {
        t = pre + line + rd + rst + 7;
    } else {
        int32_t ic = 0;
        VZ_TRY(read_int(port, g_t_interleave_cycles, &ic));
        const int32_t a = geo.m();
        // A window narrower than its line pause would divide by zero; it reads as one column.
        const int32_t period = std::max(q + cw, 1);
        // The whole line periods that fit into the interleave cycles after geo.lp and the preload;
        // f is what remains of the last, unfinished one.
        const int32_t lines = (ic - geo.lp - pre) / period;
        const int32_t f = (ic - geo.lp - pre) % period;
        if (e <= kShortExposure) {
            t = (33 - q) + rst + crs + rd + ic + 6;
        } else {
            int32_t k = cw - f + 33;
            if (f + 3 >= a) {
                // Equals cw - f plus one further line period of q + cw.
                const int32_t c2 = 2 * cw + q - f;
                if (lines < rows - 2)
                    k = c2 + 49;
                else if (lines < rows - 1)
                    k = c2 + 33;
            } else if (lines < rows - 1) {
                k = cw - f + 49;
            }
            t = k + e + rd + ic + 6;
        }
    }
    VZ_TRY(read_int(port, g_t_correction_mode, &correction));
    if (correction != 0) {
        t += 6;
        const int32_t m = q + cw + 57 + pre + line + 3;
        const int32_t span = il ? t : e + t;
        const int32_t n = span / 312 + 1;
        const int32_t f = static_cast<int32_t>((span - m) / 4.0);
        // Adds cycles only while n outweighs f, since a negative x is dropped below. With span and
        // m both 312, n is 2, f is 0 and x is 12.
        const int32_t x = truncated(((static_cast<double>(n) - f) * 1.0128205129876733 + 1) * 4);
        t += std::max(x, 0);
    }
    *ms = cycles_to_ms(port, t);
    return 0;
}

StatusCode zarn_set_interleaveTiming(int port) {
    Geometry geo{};
    int32_t e = 0, pre = 0, crs = 0;
    VZ_TRY(read_line_geometry(port, &geo));
    VZ_TRY(read_value(port, get_windowHSensor, &geo.h));
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    VZ_TRY(read_int(port, g_t_pre_load_cycles, &pre));
    // The exposure and clear cycles are read back from the registers, so both must be written
    // before this call, as write_exposure does.
    VZ_TRY(read_int(port, g_t_clear_rs_cycles, &crs));
    const bool short_exposure = e <= kShortExposure;
    // With 1024 clear cycles, an exposure of 4023 gives 3255 reset cycles, while one of 3000 gives
    // 2232 and is raised to 3000.
    const int32_t rst = short_exposure ? std::max(e - crs + 256, kResetFloor) : kResetFloor;
    VZ_TRY(write_int(port, g_t_reset_cycles, rst));
    const int32_t a = geo.m(), l = std::max(geo.lt(), 1), rows = geo.h;
    int32_t v = pre + rows * l + geo.lp;
    if (!short_exposure)
        v += a + rst + crs - e - 55;
    int32_t ic = std::max(rst, v);
    const int32_t t = ic - geo.lp - pre;
    // With 100 rows, l = 10 and a = 6, a t of 985 holds 98 whole lines and 5 cycles; 6 is below 5
    // + 3, so one line period is taken off.
    if (!short_exposure && (t / l >= rows - 1 || (rows == t / l + 2 && a < t % l + 3)))
        ic -= l;
    return write_int(port, g_t_interleave_cycles, ic);
}

StatusCode zarn_set_exptime(int port, const VZValue* value) {
    float maximum = 0, frame = 0, ms = value->value.f;
    VZValue time1{}, time2{};
    int32_t cfr = 0, il = 0;
    VZ_TRY(read_value(port, get_maxExpFrameTime, &maximum));
    // Both times are read before the exposure and frame registers change and are set again once
    // these hold their new values.
    VZ_TRY(get_curvix_time1(port, &time1));
    VZ_TRY(get_curvix_time2(port, &time2));
    if (fpgaRev > 1008) {
        VZ_TRY(read_value(port, get_frametime, &frame));
        VZ_TRY(read_int(port, g_t_trigger_cfr_aux, &cfr));
    }
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &il));
    VZ_TRY(write_exposure(port, ms, il != 0));
    float ro = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    if (fpgaRev > 1008) {
        if (cfr) {
            const float available = il ? frame : frame - ro;
            if (available < ms) {
                // The frame grows just enough. Without interleave, a readout of 10 ms, a frame of
                // 30 and an exposure of 25 leave 20 available, so the frame becomes 35.
                frame = il ? ro : ro + ms;
                if (frame > maximum) {
                    frame = maximum;
                    ms = maximum - ro;
                    writable(value)->value.f = ms;
                    VZ_TRY(write_exposure(port, ms, il != 0));
                }
            }
        } else {
            frame = std::min(il ? ro : ro + ms, maximum);
        }
        VZ_TRY(write_int(port, g_t_frame_cycles, ms_to_cycles(port, frame)));
    }
    VZ_TRY(set_curvix_time2(port, &time2));
    VZ_TRY(set_curvix_time1(port, &time1));
    VZ_TRY(refresh_burst_period(port));
    VZ_TRY(update_sensor_register(port));
    return kChanged;
}

StatusCode zarn_set_frametime(int port, const VZValue* value) {
    float minimum = 0;
    // The lower bound follows the current exposure and readout settings, so it is fetched at each
    // call.
    VZ_TRY(least_frame_ms(port, &minimum));
    if (value->value.f < minimum)
        writable(value)->value.f = minimum;
    VZ_TRY(write_int(port, g_t_frame_cycles, ms_to_cycles(port, value->value.f)));
    VZ_TRY(update_sensor_register(port));
    return kChanged;
}

StatusCode zarn_get_framerate(int port, VZValue* value) {
    return frame_rate_text(port, value, [](int port, float* fps) -> StatusCode {
        int32_t cfr = 0;
        float ms = 0;
        // On revisions up to 1008 cfr stays 0, so the rate comes from the shortest possible frame
        // and not from the frame time setting.
        if (fpgaRev > 1008)
            VZ_TRY(read_int(port, g_t_trigger_cfr_aux, &cfr));
        if (cfr)
            VZ_TRY(read_value(port, get_frametime, &ms));
        else
            VZ_TRY(least_frame_ms(port, &ms));
        *fps = 1000.0f / ms;
        return 0;
    });
}
