// Exposure and frame timing at the master clock: the read-out time by rows, interface and data
// resolution with the fixed extra cycles, the exposure setter that keeps the frame and the
// Curvix switch points, the frame time with its constant-frame-rate cycles, and the skim level
// with its room above Curvix value 1.
#include "camera/status_codes.h"
#include "egen/egen.h"
#include "egen/master_clock_handlers.h"
#include "egen/tokens.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"
#include "n7x/n7x.h"

#include <algorithm>

using namespace models;
using egen::ms_to_cycles;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
// The cycles a frame adds with constant frame rate on.
constexpr int32_t kCfrCycles = 34;
constexpr int32_t kDataResolution8Bit = 2;
constexpr int32_t kSkimTop = 23;

double clock(int port) {
    return static_cast<double>(egen::pixel_clock(port));
}

// The read-out rows: the regions' or the window's (row decimation), twice over a slow USB
// interface and twice again unless the data is 8 bits wide.
StatusCode readout_rows(int port, int32_t* rows) {
    int32_t regions = 0, usb = 0;
    VZ_TRY(read_value(port, get_mroiEnable, &regions));
    if (regions) {
        VZ_TRY(read_value(port, get_mroi_htot, rows));
    } else {
        int32_t on = 0, d = 1;
        VZ_TRY(read_value(port, get_windowH, rows));
        VZ_TRY(read_int(port, g_t_decimation_aux_enable_y, &on));
        if (on) {
            VZ_TRY(read_int(port, g_t_decimation_aux_value, &d));
            *rows = (*rows - 1) / std::max<int32_t>(d, 1) + 1; // a step of 0 reads as none
        }
    }
    VZ_TRY(read_int(port, g_t_usb_is_usb, &usb));
    if (usb) {
        int32_t fast = 0, resolution = 0;
        VZ_TRY(read_int(port, g_t_usb_fast_mode_aux, &fast));
        VZ_TRY(read_int(port, g_t_data_resolution, &resolution));
        if (!fast)
            *rows *= 2;
        if (resolution != kDataResolution8Bit)
            *rows *= 2;
    }
    return 0;
}

StatusCode cfr_on(int port, int32_t* on) {
    return read_value(port, get_triggerCFR, on);
}

} // namespace

// In: the exposure (ms) the read-out goes with, 0 for the current one; out: the read-out (ms).
StatusCode egen_mc_calc_ro_time(int port, float* ms) {
    const double exposure_ms = *ms;
    int32_t rows = 0, w = 0, lp = 0, cfr = 0, skim = 0, mode = 0;
    VZ_TRY(readout_rows(port, &rows));
    VZ_TRY(read_value(port, get_windowW, &w));
    VZ_TRY(read_int(port, g_t_line_pause, &lp));
    const double f = clock(port);
    const double ro = (static_cast<double>(lp + w) * rows + lp) / f;
    VZ_TRY(cfr_on(port, &cfr));
    VZ_TRY(read_value(port, get_skim, &skim));
    VZ_TRY(read_int(port, g_t_correction_mode, &mode));
    const int32_t extra = 79 + (cfr ? kCfrCycles : 0) + (skim ? 2045 : 0) + (mode ? 6 : 0);
    double c = 0.0;
    if (mode != 0) {
        double e = exposure_ms;
        if (e == 0.0) {
            float current = 0.0f;
            VZ_TRY(read_value(port, get_exptime, &current));
            e = current;
        }
        c = std::max((ro + 55.0) / f * 0.0078125 - (extra / f + e / 1000.0), 0.0);
    }
    *ms = static_cast<float>((extra / f + ro + c) * 1000.0);
    return 0;
}

StatusCode egen_mc_set_exptime(int port, const VZValue* value) {
    float ms = value->value.f;
    const float maximum = k5::maxFloat24BitReg;
    int32_t time1 = 0, time2 = 0, cfr = 0;
    float frame = 0.0f, ro = ms;
    VZ_TRY(read_value(port, get_curvix_time1, &time1));
    VZ_TRY(read_value(port, get_curvix_time2, &time2));
    VZ_TRY(read_value(port, get_frametime, &frame));
    VZ_TRY(cfr_on(port, &cfr));
    VZ_TRY(calc_ro_time(port, &ro));
    // With constant frame rate the frame only grows when the exposure no longer fits.
    if (!cfr || frame - ro < ms) {
        frame = ms + ro;
        if (frame > maximum) {
            frame = maximum;
            if (cfr) {
                ms = maximum - ro;
                writable(value)->value.f = ms;
            }
        }
        VZ_TRY(write_int(port, g_t_frame_cycles, ms_to_cycles(port, frame)));
    }
    VZ_TRY(write_int(port, g_t_exp_cycles, ms_to_cycles(port, ms)));
    VZ_TRY(call_setter(port, set_curvix_time2, VZ_INT, time2));
    VZ_TRY(call_setter(port, set_curvix_time1, VZ_INT, time1));
    return kChanged;
}

// The frame time at the counting clock (the master clock here), with the cycles the camera adds
// with constant frame rate on.
StatusCode egen_mc_get_frametime(int port, VZValue* value) {
    int32_t cycles = 0, cfr = 0;
    VZ_TRY(read_int(port, g_t_frame_cycles, &cycles));
    VZ_TRY(cfr_on(port, &cfr));
    value->value.f = egen::cycles_to_ms(port, cycles + (cfr ? kCfrCycles : 0));
    return 0;
}

// The frame holds at least the exposure and its read-out; the caller sees a raised time.
StatusCode egen_mc_set_frametime(int port, const VZValue* value) {
    float least = 0.0f;
    VZ_TRY(least_frame_ms(port, &least));
    float target = value->value.f - egen::cycles_to_ms(port, kCfrCycles);
    if (target < least) {
        target = least;
        writable(value)->value.f = least;
    }
    VZ_TRY(write_int(port, g_t_frame_cycles, ms_to_cycles(port, target)));
    return kChanged;
}

// ---- Curvix switch points from the exposure's start, and the maxima by firmware

StatusCode egen_mc_get_curvix_time1(int port, VZValue* value) {
    return k5::get_curvix_time_from_start(port, 1, value);
}

StatusCode egen_mc_set_curvix_time1(int port, const VZValue* value) {
    return k5::set_curvix_time_from_start(port, 1, value);
}

StatusCode egen_mc_get_curvix_time2(int port, VZValue* value) {
    return k5::get_curvix_time_from_start(port, 2, value);
}

StatusCode egen_mc_set_curvix_time2(int port, const VZValue* value) {
    return k5::set_curvix_time_from_start(port, 2, value);
}

namespace {

// The second firmware generation offers a wider voltage range.
StatusCode by_firmware(int port, int32_t second, int32_t other, VZValue* value) {
    int32_t major = 0;
    VZ_TRY(read_int(port, g_t_uc_revision_major, &major));
    value->value.i = major == 2 ? second : other;
    return 0;
}

} // namespace

StatusCode egen_mc_get_maxCurvixValue(int port, VZValue* value) {
    return by_firmware(port, 23, 19, value);
}

StatusCode egen_mc_get_maxSkimValue(int port, VZValue* value) {
    return by_firmware(port, 22, 18, value);
}

// The skim level stays two steps above Curvix value 1, or skimming goes off; the caller sees the
// skim value applied.
StatusCode egen_mc_set_skim(int port, const VZValue* value) {
    float exposure = 0.0f;
    VZ_TRY(read_value(port, get_exptime, &exposure));
    const int32_t u = value->value.i;
    if (u != 0) {
        int32_t level = kSkimTop - u, curvix = 0, value1 = 0;
        VZ_TRY(read_int(port, g_t_curvix_enable, &curvix));
        VZ_TRY(read_value(port, get_curvix_value1, &value1));
        if (curvix && value1 + 2 >= level)
            level = value1 + 2 > kSkimTop - 1 ? 0 : value1 + 2;
        VZ_TRY(write_int(port, g_t_skim_aux_gain, n7x::barrier(level, false)));
        VZ_TRY(write_bool(port, g_t_skim_aux_enable, level != 0));
        writable(value)->value.i = level != 0 ? kSkimTop - level : 0;
    } else {
        VZ_TRY(write_bool(port, g_t_skim_aux_enable, 0));
        VZ_TRY(write_int(port, g_t_skim_aux_gain, 0));
    }
    VZ_TRY(call_setter(port, set_exptime, exposure));
    return kChanged;
}
