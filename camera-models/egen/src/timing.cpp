// Exposure and frame timing: the read-out time a frame needs beside the exposure, the exposure
// setter that keeps the clear, transfer, reset, interleave and frame counters consistent, the
// frame time and rate, and the interleaved exposure switch.
#include "camera/status_codes.h"
#include "egen/egen.h"
#include "egen/handlers.h"
#include "egen/tokens.h"
#include "k5/k5.h"
#include "models/access.h"

#include <algorithm>
#include <cstdio>

using namespace models;
using egen::cycles_to_ms;
using egen::ms_to_cycles;

namespace {

// Converts exposure and frame times between milliseconds and the camera's cycle counters. An
// exposure change writes its counters first, because the read-out time is computed from them; the
// frame counter is then fitted to exposure plus read-out. With interleave the read-out time
// already contains the exposure, so it alone gives the frame. For that reason the interleave
// switch applies the exposure again, and the frame rates are taken from these same frame and
// read-out times.
constexpr StatusCode kChanged = camera::status::kAffectedOther;

float max_time() {
    return k5::maxFloat24BitReg;
}

StatusCode write_clear_and_transfer(int port, int32_t clear, int32_t transfer) {
    VZ_TRY(write_int(port, g_t_clear_rs_cycles, clear));
    return write_int(port, g_t_q_trans_cycles, transfer);
}

} // namespace

// The clear and transfer cycles follow the exposure, with interleave up to their fixed values;
// the interleave timing then follows them.
StatusCode egen::write_exposure_counters(int port, int32_t e, bool interleave) {
    const auto& r = egen::readout;
    VZ_TRY(write_int(port, g_t_exp_cycles, e));
    if (interleave) {
        // One comparison decides both counters. With a fixed clear of 500, e = 300 writes 300 to
        // clear and transfer, while e = 800 writes 500 and the fixed transfer.
        const bool short_exposure = static_cast<uint32_t>(e) < r.clear_rs_interleave;
        VZ_TRY(write_clear_and_transfer(
            port, short_exposure ? e : static_cast<int32_t>(r.clear_rs_interleave),
            short_exposure ? e : static_cast<int32_t>(r.q_trans_interleave)));
        VZ_TRY(write_int(port, g_t_reset_cycles, static_cast<int32_t>(r.reset_interleave)));
        return set_interleaveTiming(port);
    }
    return write_clear_and_transfer(port, e, e);
}

// Sums seconds and converts to milliseconds at the end. The reset, interleave and exposure
// counters are read through the port, so they must be written before this runs.
StatusCode egen_calc_ro_time(int port, float* ms) {
    int32_t regions = 0, rows = 0, dbl = 0;
    VZ_TRY(read_value(port, get_mroiEnable, &regions));
    if (regions) {
        VZ_TRY(read_value(port, get_mroi_htot, &rows));
    } else {
        int32_t h = 0, d = 1;
        VZ_TRY(read_value(port, get_windowH, &h));
        VZ_TRY(read_value(port, get_decimationY, &d));
        // The first row always counts: h = 100 with d = 3 gives 99 / 3 + 1 = 34. The region total
        // needs no such step, as egen::region_lines has already divided by the row step.
        rows = (h - 1) / std::max<int32_t>(d, 1) + 1; // a row step of 0 reads as none
    }
    VZ_TRY(read_int(port, g_t_dbl_read_first_row, &dbl));
    if (dbl)
        ++rows;
    int32_t w = 0, lp = 0, reset = 0, interleave = 0, mode = 0;
    VZ_TRY(read_value(port, get_windowW, &w));
    VZ_TRY(read_int(port, g_t_line_pause, &lp));
    VZ_TRY(read_int(port, g_t_reset_cycles, &reset));
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &interleave));
    const int32_t k = std::max<int32_t>(camera::device_record(port)->model_values[0], 1);
    const float clock = egen::exposure_clock(port);
    double ro = 0.0;
    int32_t extra = 0;
    if (interleave) {
        int32_t pl = 0, rd = 0, ilc = 0, exp = 0;
        VZ_TRY(read_int(port, g_t_pre_load_cycles, &pl));
        VZ_TRY(read_int(port, g_t_read_delay_cycles, &rd));
        VZ_TRY(read_int(port, g_t_interleave_cycles, &ilc));
        VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
        const int32_t line = std::max<int32_t>(w / (2 * k) + lp / k, 1);
        const int32_t t = std::max(ilc - pl - 5, 0);
        // The wait t is carried past the next line boundary, and a t already on one still gets a
        // further line: with line = 100, both 250 and 200 give 300. The exposure is part of this
        // sum, so callers must not add it again.
        ro = (static_cast<double>(exp) + (t / line + 1) * line + (pl + rd)) / clock;
        extra = 17 + (ilc == reset ? 11 : 7);
    } else {
        // One line pause leads, then each row costs w / k plus a pause: w = 1000, k = 2, lp = 10
        // and 100 rows give 10 + 100 * 510 = 51010 pixel clock cycles.
        ro = (lp + rows * (w / k + lp)) / static_cast<double>(egen::pixel_clock(port));
        extra = 36 + reset;
    }
    VZ_TRY(read_int(port, g_t_correction_mode, &mode));
    double c = 0.0;
    if (mode != 0) {
        float exposure = 0.0f;
        VZ_TRY(read_value(port, get_exptime, &exposure));
        // Overhead and exposure together must last about 1/128 of the read-out; c is what they
        // lack. A read-out of 12.8 ms asks for 0.1 ms, so 0.04 ms of overhead and exposure gets
        // 0.06 ms added, and a longer exposure gets nothing.
        c = static_cast<float>((ro + 1.375e-6) * 0.0078125) - (extra / clock + exposure / 1000.0);
        c = std::max(c, 0.0);
    }
    *ms = static_cast<float>((extra / clock + ro + c) * 1000.0);
    return 0;
}

StatusCode egen_set_exptime(int port, const VZValue* value) {
    float ms = value->value.f;
    const float maximum = max_time();
    int32_t time1 = 0, time2 = 0, cfr = 0, interleave = 0;
    float frame = 0.0f;
    // The switch times and the frame time are read before any counter changes, so they are the
    // values that belong to the old exposure.
    VZ_TRY(read_value(port, get_curvix_time1, &time1));
    VZ_TRY(read_value(port, get_curvix_time2, &time2));
    VZ_TRY(read_value(port, get_frametime, &frame));
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &interleave));
    const auto& r = egen::readout;
    auto write_exposure = [&](int32_t e) {
        return egen::write_exposure_counters(port, e, interleave != 0);
    };
    VZ_TRY(write_exposure(ms_to_cycles(port, ms)));
    // The reset counter has to be in place before calc_ro_time, since outside interleave it is
    // part of the overhead. With interleave, write_exposure has already set it.
    if (!interleave) {
        int32_t skim = 0;
        VZ_TRY(read_value(port, get_skim, &skim));
        VZ_TRY(write_int(port, g_t_reset_cycles,
                         static_cast<int32_t>(skim ? r.reset_skim : r.reset_noninterleave)));
    }
    float ro = 0.0f;
    VZ_TRY(calc_ro_time(port, &ro));
    bool cut = false;
    bool frame_kept = false;
    if (cfr) {
        // The longest exposure the present frame can hold. A 40 ms frame with 15 ms of read-out
        // leaves 25: an exposure of 20 ms keeps the frame, one of 30 ms stretches it to 45.
        const float room = interleave ? frame : frame - ro;
        // A frame that still holds the exposure is left as it is: the frame time read may carry
        // cycles the frame counter does not hold (the master-clock frame time).
        frame_kept = ms <= room;
        if (ms > room) {
            frame = interleave ? ro : ms + ro;
            if (frame > maximum) {
                frame = maximum;
                ms = maximum - ro;
                cut = true;
            }
        }
    } else {
        frame = std::min(interleave ? ro : ms + ro, maximum);
    }
    if (!frame_kept)
        VZ_TRY(write_int(port, g_t_frame_cycles, ms_to_cycles(port, frame)));
    if (cut) {
        writable(value)->value.f = ms;
        const int32_t e = ms_to_cycles(port, ms);
        if (interleave) {
            VZ_TRY(write_int(port, g_t_exp_cycles, e));
            VZ_TRY(set_interleaveTiming(port));
        } else {
            VZ_TRY(write_exposure(e));
        }
    }
    // The Curvix switch points keep their share of the new exposure.
    VZ_TRY(call_setter(port, set_curvix_time2, VZ_INT, time2));
    VZ_TRY(call_setter(port, set_curvix_time1, VZ_INT, time1));
    return kChanged;
}

StatusCode egen_get_frametime(int port, VZValue* value) {
    int32_t cycles = 0;
    VZ_TRY(read_int(port, g_t_frame_cycles, &cycles));
    value->value.f = cycles_to_ms(port, cycles);
    return 0;
}

StatusCode egen_set_frametime(int port, const VZValue* value) {
    float least = 0.0f;
    VZ_TRY(least_frame_ms(port, &least));
    // A time below the least frame is raised to it, also in the caller's value.
    if (value->value.f < least)
        writable(value)->value.f = least;
    VZ_TRY(write_int(port, g_t_frame_cycles, ms_to_cycles(port, value->value.f)));
    return kChanged;
}

// Free running: the frame rate of the constant frame time, or of the least frame.
StatusCode egen_get_framerate(int port, VZValue* value) {
    return k5::frame_rate_text(port, value, [](int p, float* fps) -> StatusCode {
        int32_t cfr = 0;
        float frame = 0.0f;
        VZ_TRY(read_value(p, get_triggerCFR, &cfr));
        if (cfr)
            VZ_TRY(read_value(p, get_frametime, &frame));
        else
            VZ_TRY(least_frame_ms(p, &frame));
        *fps = 1000.0f / frame;
        return 0;
    });
}

StatusCode egen::readout_frame_rate(int port, float* fps) {
    int32_t cfr = 0, interleave = 0;
    float frame = 0.0f;
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    if (cfr) {
        VZ_TRY(read_value(port, get_frametime, &frame));
    } else {
        VZ_TRY(calc_ro_time(port, &frame));
        VZ_TRY(read_value(port, get_triggerInterleave, &interleave));
        // Without interleave the exposure comes on top of the read-out: 15 ms + 10 ms is a 25 ms
        // frame, or 40 frames per second.
        if (!interleave) {
            float e = 0.0f;
            VZ_TRY(read_value(port, get_exptime, &e));
            frame += e;
        }
    }
    // Written as a negation so that a NaN is refused along with zero and negative times.
    if (!(frame > 0.0f))
        return camera::status::kInvalidRange;
    *fps = 1000.0f / frame;
    return 0;
}

StatusCode egen_get_frameratemax(int port, VZValue* value) {
    float least = 0.0f;
    VZ_TRY(least_frame_ms(port, &least));
    value->value.f = 1000.0f / least;
    return camera::status::kInactive;
}

StatusCode egen_set_triggerInterleave(int port, const VZValue* value) {
    float exposure = 0.0f;
    // Read before the switch and applied after it, because the exposure setter chooses the clear,
    // transfer and reset values by the interleave state it finds.
    VZ_TRY(read_value(port, get_exptime, &exposure));
    VZ_TRY(write_bool(port, g_t_trigger_interleave_aux, value->value.i));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(call_setter(port, set_exptime, exposure));
    return kChanged;
}
