// Exposure, frame time and frame rate of the Tesk-K5 family: milliseconds and frames per second
// to cycles of the exposure clock and back, the readout length of a frame, interleaved exposure,
// the constant frame rate and the frame-rate text.
#include "internal.h"
#include "k5/handlers.h"
#include "k5/k5.h"
#include "k5/tokens.h"
#include "models/access.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

using namespace k5;
using namespace models;

// Keeps the exposure, clear, reset, interleave, frame and Curvix registers in step with one
// another and derives frame times and rates from them. Durations are held as cycles of the
// exposure clock and become milliseconds or frames per second only towards the caller. Many steps
// read back what an earlier one wrote, so order matters: exposure, clear cycles, interleave
// timing, then the readout length, then the frame length and what hangs on it. A frame lasts
// exposure plus readout, or the readout figure alone with interleave. Where a request does not
// fit, the setters adjust it and store the value really used back in the caller's variable.
StatusCode k5::write_clear_cycles(int port, int32_t exposure) {
    const int32_t cap = model.grade.clear_cap;
    // With a cap of 100, an exposure of 40 gives 39 and one of 99 gives 98, while 100 and anything
    // longer give 100.
    return write_int(port, g_t_clear_rs_cycles, exposure < cap ? exposure - 1 : cap);
}

StatusCode k5::write_exposure_cycles(int port, int32_t exposure, bool interleave) {
    VZ_TRY(write_int(port, g_t_exp_cycles, exposure));
    VZ_TRY(write_clear_cycles(port, exposure));
    // The interleave timing reads both the exposure and the clear cycles from their registers, so
    // it has to come after the two writes above.
    if (interleave)
        VZ_TRY(set_interleaveTiming(port));
    return 0;
}

StatusCode k5::write_curvix_cycles(int port, PropertyToken cycles1, PropertyToken cycles2,
                                   int32_t exposure, int32_t time1, int32_t time2) {
    VZ_TRY(write_int(port, cycles2, curvix_cycles(exposure, time2)));
    return write_int(port, cycles1, curvix_cycles(exposure, time1));
}

// This overload serves the standard register pair; the one above lets the caller name another
// pair.
StatusCode k5::write_curvix_cycles(int port, int32_t exposure, int32_t time1, int32_t time2) {
    return write_curvix_cycles(port, g_t_curvix_cycles1, g_t_curvix_cycles2, exposure, time1,
                               time2);
}

StatusCode k5::refresh_burst_period(int port) {
    // The burst trigger came with FPGA revision 1014.
    if (revision() <= 1013)
        return 0;
    int32_t burst = 0;
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    if (!burst)
        return 0;
    // Writing the period back unchanged is what does the work: the setter raises it to the minimum
    // for the present exposure and frame length, and moves the delays and the strobe width inside
    // it. That minimum comes from the registers, so they must already hold the new values.
    VZValue period{};
    VZ_TRY(get_triggerBurstTriggerPeriodTime(port, &period));
    return set_triggerBurstTriggerPeriodTime(port, &period);
}

// The height geo->h is not filled in. Callers that need it read it themselves, as read_readout and
// write_interleave_timing do.
StatusCode k5::read_line_geometry(int port, Geometry* geo) {
    VZ_TRY(read_int(port, g_t_roi_x0, &geo->x0));
    VZ_TRY(read_int(port, g_t_roi_offset_x, &geo->ox));
    VZ_TRY(read_value(port, get_windowWSensor, &geo->w));
    VZ_TRY(read_int(port, g_t_line_pause_aux, &geo->lp));
    geo->t = taps(port);
    return 0;
}

StatusCode k5::read_readout(int port, Geometry* geo, Readout* r) {
    VZ_TRY(read_line_geometry(port, geo));
    VZ_TRY(read_value(port, get_windowHSensor, &geo->h));
    VZ_TRY(read_int(port, g_t_reset_cycles, &r->rst));
    VZ_TRY(read_int(port, g_t_pre_load_cycles, &r->pl));
    VZ_TRY(read_int(port, g_t_read_delay_cycles, &r->rd));
    VZ_TRY(read_int(port, g_t_clear_rs_cycles, &r->crs));
    VZ_TRY(get_exposureSpan(port, &r->exp));
    return read_int(port, g_t_trigger_interleave_aux, &r->il);
}

StatusCode k5_get_exposureSpan(int port, int32_t* cycles) {
    return read_int(port, g_t_exp_cycles, cycles);
}

// The length is first put together from the registers, by a formula chosen by interleave, FPGA
// revision and exposure length, and then extended if a correction mode is on. The result is stored
// only at the end, so a failed read leaves the caller's variable unchanged.
StatusCode k5_calc_ro_cycles(int port, int32_t* cycles) {
    const Grade& g = model.grade;
    Geometry geo{};
    Readout r{};
    VZ_TRY(read_readout(port, &geo, &r));
    const int32_t rst = r.rst, pl = r.pl, rd = r.rd, crs = r.crs, exp = r.exp, il = r.il;
    const bool new_fpga = revision() >= 2000;
    const int32_t lp = geo.lp, lt = geo.lt(), fro = geo.fro(), c = geo.c(), h = geo.h;
    int32_t ro = 0;
    if (!il) {
        // With pl 10, fro 1000, rd 5 and rst 50 this gives 1074 on the new FPGA and 1071 on the
        // earlier one. The exposure is not part of it, so callers add it.
        ro = pl + fro + rd + rst + (new_fpga ? 9 : 6);
    } else {
        int32_t ilc = 0;
        VZ_TRY(read_int(port, g_t_interleave_cycles, &ilc));
        const bool short_exposure = exp <= g.short_limit;
        const int32_t m = geo.m();
        if (new_fpga) {
            // This r is a remainder and hides the Readout of the same name, whose fields were
            // copied to locals above. The division needs lt to be nonzero.
            const int32_t r = (ilc + 1 - lp - pl) % lt;
            if (short_exposure) {
                // Below the threshold ilc drops out and the length stays constant; from the
                // threshold on, it grows cycle by cycle with ilc.
                ro = ilc < fro + pl - c + 38 ? rst + crs + rd + pl + fro - c + 39
                                             : rst + crs + rd + ilc + 10;
            } else {
                int32_t x;
                // ilc + 1 - r equals pl + lp plus a whole multiple of lt, so these terms move x on
                // to a fixed place in the next lt period, or the one after it. The two windows
                // near the end of the frame must be tested first, since the later conditions would
                // also match them. With h 100, lt 10, c 2, and pl and lp 0, an ilc of 992 falls in
                // the first window: r is 3 and x is 993 + 10 - 2 - 3 + 33 = 1031.
                if (pl + lp + (h - 1) * lt <= ilc && ilc < pl + lp + h * lt - c)
                    x = ilc + 1 + lt - c - r + 33;
                else if (r >= m && pl + lp + (h - 2) * lt <= ilc && ilc < pl + lp + (h - 1) * lt)
                    x = ilc + 1 + 2 * lt - c - r + 33;
                else if (ilc >= pl + fro)
                    x = ilc < pl + fro - c + 31 ? pl + fro - c + 33 : ilc + 4;
                else if (r < m)
                    x = ilc + 1 + lt - c - r + 49;
                else
                    x = ilc + 1 + 2 * lt - c - r + 49;
                ro = exp + x + rd + 6;
            }
        } else {
            const int32_t r = (ilc - lp - pl) % lt;
            const int32_t q = (ilc - lp - pl) / lt;
            if (short_exposure) {
                ro = rst + crs + rd + ilc - c + 39;
            } else {
                int32_t y;
                // The addend is 49 as long as enough whole periods remain and 33 at the end of the
                // frame. With h 100, lt 10, c 2, m 6 and r 1, a q of 50 gives y = 56 and a q of 99
                // gives 40.
                if (r + 3 < m)
                    y = q < h - 1 ? lt - c - r + 49 : lt - c - r + 33;
                else if (q < h - 2)
                    y = 2 * lt - c - r + 49;
                else if (q == h - 2)
                    y = 2 * lt - c - r + 33;
                else
                    y = lt - c - r + 33;
                ro = exp + rd + 6 + ilc + y;
            }
        }
    }
    int32_t correction = 0;
    VZ_TRY(read_int(port, g_t_correction_mode, &correction));
    if (correction != 0) {
        ro += new_fpga ? g.correction_add : g.correction_add_1;
        // v is the whole frame, built the same way as in calc_frame_minimum, and it already
        // contains the addition made just above.
        const int32_t v = il ? ro : ro + exp;
        const int32_t d = g.divisor;
        int32_t n, z;
        if (new_fpga) {
            const int32_t s = pl + lt + fro + g.correction_base;
            // The integer division plus one counts a started block in full: with a block of 1000,
            // an s of 2500 gives 3. The earlier FPGA takes its count from v instead of s.
            n = s / g.block + 1;
            // The difference passes through float even when d is 1, so beyond 2^24 it may be
            // rounded. The quotient is cut towards zero: 1003 divided by 4 gives 250.
            if (d == 1)
                z = static_cast<int32_t>(static_cast<float>(v - s));
            else
                z = static_cast<int32_t>(static_cast<double>(static_cast<float>(v - s)) / d);
            // This scales the count that was already cut and cuts it again, so 250 becomes 246.
            // Merging the two steps into one could change the result by a cycle.
            z = static_cast<int32_t>(static_cast<double>(static_cast<float>(z)) *
                                     0.9871794871794872);
        } else {
            const int32_t s = pl + fro + lt + 60;
            n = v / g.block + 1;
            if (d == 1)
                z = static_cast<int32_t>(static_cast<float>(v - s));
            else
                z = static_cast<int32_t>(static_cast<double>(static_cast<float>(v - s)) / d);
        }
        ro += correction_extension(n, z, d);
    }
    *cycles = ro;
    return 0;
}

// The longest exposure sets the reset cycles, and the list of exposure ends sets the interleave
// cycles. The clear cycles are read from their register, so they must be written for this exposure
// beforehand.
StatusCode k5::write_interleave_timing(int port, int32_t longest,
                                       std::initializer_list<int32_t> ends) {
    const Grade& g = model.grade;
    Geometry geo{};
    int32_t pl = 0, crs = 0;
    VZ_TRY(read_line_geometry(port, &geo));
    VZ_TRY(read_value(port, get_windowHSensor, &geo.h));
    VZ_TRY(read_int(port, g_t_pre_load_cycles, &pl));
    VZ_TRY(read_int(port, g_t_clear_rs_cycles, &crs));
    // With crs 100, a floor of 50 and an offset of 10, exposures below 150 count as short. One of
    // 149 gives a reset of 59, one of 120 gives 30 and is lifted to 50, and one of 150 uses the
    // floor directly.
    const bool short_exposure = longest < crs + g.reset_floor;
    const int32_t rst =
        short_exposure ? std::max(longest - crs + g.reset_offset, g.reset_floor) : g.reset_floor;
    VZ_TRY(write_int(port, g_t_reset_cycles, rst));
    const int32_t m = geo.m(), lt = geo.lt(), c = geo.c();
    const int32_t tf = geo.h * lt + geo.lp + pl;
    // Starting from rst keeps the maximum below from falling under the reset cycles, even with an
    // empty list.
    int32_t ilc = rst;
    // The end is subtracted, so for long exposures the smallest end decides. With rst 50, tf 1000,
    // c 2, crs 100, m 6 and an end of 600, the candidate is 509 from revision 2000 on and 501
    // before it. For short exposures every end gives tf.
    for (const int32_t end : ends) {
        int32_t candidate;
        if (short_exposure)
            candidate = tf;
        else if (revision() >= 2000)
            candidate = rst + tf + c + crs - end - 49 + m;
        else
            candidate = rst + tf + crs - end - 55 + m;
        ilc = std::max(ilc, candidate);
    }
    // On the earlier FPGA a value that falls at the end of the frame is moved back by one lt. With
    // h 100, lt 10 and 995 cycles left after lp and pl, q is 99 and the result drops by 10. The
    // test of lt also guards the division.
    if (revision() < 2000 && !short_exposure && lt > 0) {
        const int32_t q = (ilc - geo.lp - pl) / lt;
        const int32_t r = (ilc - geo.lp - pl) % lt;
        if (q >= geo.h - 1 || (q == geo.h - 2 && r + 3 > m))
            ilc -= lt;
    }
    return write_int(port, g_t_interleave_cycles, ilc);
}

StatusCode k5_set_interleaveTiming(int port) {
    int32_t exp = 0;
    // The exposure comes from the register and not from a parameter, so a new one must be written
    // before this call.
    VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
    return write_interleave_timing(port, exp, {exp});
}

StatusCode k5_get_exptime(int port, VZValue* value) {
    int32_t cycles = 0;
    const StatusCode s = read_int(port, g_t_exp_cycles, &cycles);
    if (s >= 0)
        value->value.f = cycles_to_ms(port, cycles);
    return s;
}

StatusCode k5_set_exptime(int port, const VZValue* value) {
    // The reduced models have no Curvix, frame cycles or burst trigger: the exposure, its clear
    // cycles and the interleave timing only.
    const bool reduced_model = model.variant == reduced;
    VZ_TRY(lock_update_register(port));
    VZValue time1{}, time2{};
    if (!reduced_model) {
        // The Curvix registers are computed from the exposure and these times together. The times
        // are therefore fetched while the old exposure still stands, and the registers are
        // recomputed from them further down.
        VZ_TRY(get_curvix_time1(port, &time1));
        VZ_TRY(get_curvix_time2(port, &time2));
    }
    int32_t fc = 0, cfr = 0, il = 0;
    if (revision() > 1008 && !reduced_model) {
        VZ_TRY(read_int(port, g_t_frame_cycles, &fc));
        VZ_TRY(read_int(port, g_t_trigger_cfr_aux, &cfr));
    }
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &il));
    int32_t exp = ms_to_cycles(port, value->value.f);
    VZ_TRY(write_exposure_cycles(port, exp, il));
    int32_t ro = 0;
    // The readout length is worked out from the registers, so it is valid for the new exposure
    // only after the writes above.
    VZ_TRY(calc_ro_cycles(port, &ro));
    if (reduced_model) {
        VZ_TRY(update_register(port));
        return 6;
    }
    if (revision() > 1008) {
        bool clamped = false;
        if (cfr) {
            // With a constant frame rate the frame length is kept while the exposure fits. Without
            // interleave, an fc of 10000 and an ro of 3000 leave room for 7000: an exposure of
            // 6000 changes nothing, and one of 8000 stretches the frame to 11000. If the register
            // limit were 10500, the frame would stop there and the exposure would be cut to 7500.
            const int32_t room = il ? fc : fc - ro;
            if (exp > room) {
                fc = il ? ro : exp + ro;
                if (fc > maxLong24BitReg) {
                    fc = maxLong24BitReg;
                    exp = maxLong24BitReg - ro;
                    clamped = true;
                }
            }
        } else {
            // The frame register follows the minimum even without a constant frame rate, because
            // the burst period is calculated from it.
            fc = std::min(il ? ro : exp + ro, maxLong24BitReg);
        }
        VZ_TRY(write_int(port, g_t_frame_cycles, fc));
        if (clamped) {
            // The caller gets the shortened exposure back, and the registers written earlier still
            // hold the long one, so they are written again.
            writable(value)->value.f = cycles_to_ms(port, exp);
            VZ_TRY(write_exposure_cycles(port, exp, il));
        }
    }
    VZ_TRY(write_curvix_cycles(port, exp, time1.value.i, time2.value.i));
    // The burst minimum reads the exposure and frame registers, so this has to follow their final
    // values.
    VZ_TRY(refresh_burst_period(port));
    VZ_TRY(update_register(port));
    return 6;
}

StatusCode k5_get_frametime(int port, VZValue* value) {
    int32_t cycles = 0;
    const StatusCode s = read_int(port, g_t_frame_cycles, &cycles);
    if (s >= 0)
        value->value.f = cycles_to_ms(port, cycles);
    return s;
}

// The shortest frame: the read-out, after the exposure unless interleaved.
StatusCode k5_calc_frame_minimum(int port, int32_t* cycles) {
    int32_t ro = 0, exp = 0, il = 0;
    VZ_TRY(calc_ro_cycles(port, &ro));
    VZ_TRY(get_exposureSpan(port, &exp));
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &il));
    *cycles = il ? ro : exp + ro;
    return 0;
}

StatusCode k5_set_frametime(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t minimum = 0;
    VZ_TRY(calc_frame_minimum(port, &minimum));
    int32_t fc = ms_to_cycles(port, value->value.f);
    // The exposure is not touched here; the frame time gives way instead. A request of 4000 cycles
    // against a minimum of 5000 is written as 5000, and the caller's value is changed to match.
    if (fc < minimum) {
        fc = minimum;
        writable(value)->value.f = cycles_to_ms(port, minimum);
    }
    VZ_TRY(write_int(port, g_t_frame_cycles, fc));
    VZ_TRY(update_register(port));
    return 6;
}

StatusCode k5_get_maxTime24BitReg(int, VZValue* value) {
    value->value.f = maxFloat24BitReg;
    return 0;
}

StatusCode k5_get_frameratecfrMin(int, VZValue* value) {
    // The longest frame time gives the lowest rate: 400 ms would give 2.5 frames per second.
    // maxFloat24BitReg starts at 0 and has to be set before this figure means anything.
    value->value.f = 1000.0f / maxFloat24BitReg;
    return 0;
}

StatusCode k5_get_frameratecfr(int port, VZValue* value) {
    const StatusCode s = get_frametime(port, value);
    if (s >= 0)
        value->value.f = 1000.0f / value->value.f;
    return s;
}

StatusCode k5_set_frameratecfr(int port, const VZValue* value) {
    VZValue time{};
    time.type = VZ_FLOAT;
    time.value.f = 1000.0f / value->value.f;
    VZ_TRY(set_frametime(port, &time));
    // The time is read back because set_frametime may have raised it and the register holds whole
    // cycles. A request for 50 frames per second asks for 20 ms; if the minimum is 25 ms, the
    // caller gets 40 back.
    VZ_TRY(get_frametime(port, &time));
    writable(value)->value.f = 1000.0f / time.value.f;
    return 6;
}

namespace {

// "%.2f" of the rate, independent of the locale.
// Two decimals rounded, or (the earlier generation's digit-by-digit text) the whole part, left
// out when 0, and two decimals cut: 12.345 "12.34", 0.5 ".50".
StatusCode give_rate(float fps, VZValue* value) {
    if (model.frame_rate_truncated) {
        const auto whole = static_cast<long long>(fps);
        float rest = fps - static_cast<float>(whole);
        char* at = g_str;
        if (whole != 0)
            at += std::snprintf(g_str, 24, "%lld", whole);
        *at++ = '.';
        // The digits are cut and not rounded, so 29.97, held in a float as slightly less, comes
        // out as "29.96". The clamp keeps a float error from producing a character outside 0 to 9.
        for (int i = 0; i < 2; ++i) {
            rest *= 10.0f;
            const int digit = std::clamp(static_cast<int>(rest), 0, 9);
            *at++ = static_cast<char>('0' + digit);
            rest -= static_cast<float>(digit);
        }
        *at = '\0';
    } else {
        // to_chars writes no terminator, so one byte of the buffer is held back for the one stored
        // below.
        const auto r =
            std::to_chars(g_str, g_str + sizeof g_str - 1, fps, std::chars_format::fixed, 2);
        *r.ptr = '\0';
    }
    value->value.p = g_str;
    return 7;
}

} // namespace

StatusCode k5::frame_rate_text(int port, VZValue* value, StatusCode (*rate)(int, float*)) {
    if (model.frame_rate_goes_inactive)
        set_inactive(g_t_frame_rate, true);
    int32_t source = 0;
    VZ_TRY(read_value(port, get_triggerSource, &source));
    // A rate is given only for trigger source 0. For any other source the text is "N/A", and the
    // rate function is not called.
    if (source != 0) {
        std::snprintf(g_str, sizeof g_str, "N/A");
        value->value.p = g_str;
        return 7;
    }
    float fps = 0;
    VZ_TRY(rate(port, &fps));
    return give_rate(fps, value);
}

StatusCode k5::give_frame_rate(int port, int32_t cycles, VZValue* value) {
    // The clock counts cycles per second, so 50,000,000 over a frame of 1,000,000 cycles gives 50
    // frames per second. cycles must not be 0.
    return give_rate(exposure_clock(port) / static_cast<float>(cycles), value);
}

namespace {

StatusCode free_running_rate(int port, float* fps) {
    int32_t cfr = 0, cycles = 0;
    // The reduced models have no constant frame rate.
    if (revision() > 1008 && model.variant != reduced)
        VZ_TRY(read_int(port, g_t_trigger_cfr_aux, &cfr));
    // cfr stays 0 where the register was not read, so those cameras take the calculated length.
    // With a constant frame rate the frame register holds the length that applies.
    if (cfr) {
        VZ_TRY(read_int(port, g_t_frame_cycles, &cycles));
    } else {
        int32_t exp = 0, il = 0, ro = 0;
        VZ_TRY(get_exposureSpan(port, &exp));
        VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &il));
        VZ_TRY(calc_ro_cycles(port, &ro));
        cycles = il ? ro : exp + ro;
    }
    *fps = exposure_clock(port) / static_cast<float>(cycles);
    return 0;
}

} // namespace

StatusCode k5_get_framerate(int port, VZValue* value) {
    return frame_rate_text(port, value, free_running_rate);
}

// The constant frame rate is left out on purpose of the sum: the figure is what exposure and
// readout alone allow, and it is given as a number where k5_get_framerate gives a text.
StatusCode k5_get_frameratemax(int port, VZValue* value) {
    int32_t exp = 0, ro = 0, il = 0;
    VZ_TRY(get_exposureSpan(port, &exp));
    VZ_TRY(calc_ro_cycles(port, &ro));
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &il));
    const int32_t cycles = il ? ro : exp + ro;
    value->value.f = exposure_clock(port) / static_cast<float>(cycles);
    return 7;
}

StatusCode k5_set_updateFrameRate(int port, const VZValue*) {
    VZValue exposure{};
    // The exposure read here is dropped; it matters only in that a failed read is returned in
    // place of 6.
    VZ_TRY(get_exptime(port, &exposure));
    return 6;
}

StatusCode k5_get_triggerCFR(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_trigger_cfr_aux, value);
}

StatusCode k5_set_triggerCFR(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    // The switch is written before the exposure is applied again, because the exposure setter
    // reads this register to choose between keeping and recomputing the frame length.
    VZ_TRY(write_bool(port, g_t_trigger_cfr_aux, value->value.i));
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return 6;
}

StatusCode k5_get_triggerInterleave(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_trigger_interleave_aux, value);
}

StatusCode k5_set_triggerInterleave(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    // A short exposure may have raised the reset cycles above the floor. With interleave off,
    // write_exposure_cycles skips the interleave timing, so nothing later would bring them back.
    if (value->value.i == 0)
        VZ_TRY(write_int(port, g_t_reset_cycles, model.grade.reset_floor));
    VZValue black{};
    // The user's offset has to be read under the old interleave state and written under the new
    // one. With a correction of 20, switching on turns a register of 100 into 120 while the user
    // still sees 100; reading after the switch would give 80.
    VZ_TRY(get_voltagesBlackleveloffset(port, &black));
    VZ_TRY(write_bool(port, g_t_trigger_interleave_aux, value->value.i));
    black.type = VZ_INT;
    VZ_TRY(set_voltagesBlackleveloffset(port, &black));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_curvix_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return 6;
}
