// The Brenn-G6 open and rules, and its timing in rows: exposure as rows of (line pause + 128)
// exposure-clock cycles, the 26-bit frame counter, the read-out time and the row count ROI.HM1.
#include "brenn/brenn.h"
#include "brenn/handlers.h"
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"
#include "models/generation.h"

#include <algorithm>

using namespace models;

namespace {

// Converts between milliseconds and the camera's counters, and keeps exposure, frame time and
// sensor row count consistent with each other. Exposure is stored as a number of rows and frame
// time as clock cycles, both based on the exposure clock that brenn_board_init() stores first. The
// setters for exposure and frame time use the read-out time from brenn_calc_ro_time() and end in
// write_frame(), which also renews the row count. The widget handlers switch properties on and off
// to suit trigger, interleave and regions.
constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr double kFrameCounterMax = 67108863.0; // 26 bits
constexpr int32_t kRowCycles = 128;

double clock_of(int port) {
    return egen::exposure_clock(port);
}

// Cycles of one row: the line pause and 128.
StatusCode row_cycles(int port, int32_t* cycles) {
    int32_t lp = 0;
    VZ_TRY(read_int(port, g_t_line_pause_aux, &lp));
    *cycles = lp + kRowCycles;
    return 0;
}

StatusCode interleave_on(int port, int32_t* on) {
    return read_int(port, g_t_trigger_interleave_aux, on);
}

StatusCode cfr_on(int port, int32_t* on) {
    return read_value(port, get_triggerCFR, on);
}

// Cut to whole milliseconds, which keeps the limit within the counter: at 80 MHz 67108863 cycles
// last 838.86 ms, and 838 is given.
float max_frame_ms(int port) {
    return static_cast<float>(static_cast<int64_t>(kFrameCounterMax / clock_of(port) * 1000.0));
}

// Rounds to the nearest cycle: 10 ms at 80 MHz are 800000. The row count comes second because
// brenn_set_roiHM1() reads the frame cycles back from the camera.
StatusCode write_frame(int port, double ms) {
    const auto cycles = static_cast<int32_t>(ms * clock_of(port) / 1000.0 + 0.5);
    VZ_TRY(write_int(port, g_t_frame_cycles, cycles));
    return set_roiHM1(port);
}

// The register counts rows, not cycles. At 80 MHz with rows of 160 cycles, 1 ms gives 500; a part
// of a row is dropped, so 1.001 ms gives 500 too.
StatusCode write_exposure_rows(int port, double ms, int32_t row) {
    const auto e = static_cast<int32_t>(clock_of(port) * ms / row / 1000.0);
    return write_int(port, g_t_exp_cycles, e);
}

} // namespace

egen::ImageOffsets brenn::test_image;

// ---- Open and rules

StatusCode brenn_board_init(int port) {
    VZ_TRY(resetCachedValues(port));
    VZValue clock{};
    VZ_TRY(get_pixelclock(port, &clock));
    const int32_t pixel = clock.value.i;
    // The exposure clock is four fifths of the pixel clock: 100000000 gives 80000000. LL makes the
    // product 64 bits wide, as 32 bits overflow above 536870911. It has to be stored before
    // init(), whose exposure step computes with it.
    VZ_TRY(egen::store_clocks(port, pixel, static_cast<float>(pixel * 4LL / 5), 1));
    return init(port);
}

StatusCode brenn_init(int port) {
    VZ_TRY(egen::clear_correction_progress(port));
    // These are measured results, so they are marked inactive for setting.
    set_all({g_t_average_value, g_t_frame_rate, g_t_temperature_local, g_t_temperature_remote},
            true);
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_correction_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return 0;
}

// The E-generation rule with the decimation among the properties that regions switch off.
StatusCode brenn_update_woi_widgets(int port) {
    VZ_TRY(egen_update_woi_widgets(port));
    int32_t on = 0;
    VZ_TRY(read_int(port, g_t_mroi_enable_aux, &on));
    set_inactive(g_t_decimation_y, on != 0);
    return 0;
}

StatusCode brenn_update_trigger_widgets(int port) {
    int32_t s = 0, level = 0, interleave = 0;
    VZ_TRY(read_int(port, g_t_trigger_source_aux, &s));
    if (s == 0) {
        set_all({g_t_exposure_time, g_t_trigger_cfr}, false);
        set_all({g_t_trigger_invert, g_t_trigger_level_controlled, g_t_trigger_delay}, true);
    } else if (s == 1 || s == 2) {
        set_all({g_t_trigger_cfr, g_t_frame_time}, true);
        set_all({g_t_trigger_invert, g_t_trigger_level_controlled, g_t_trigger_delay}, false);
    }
    VZ_TRY(read_int(port, g_t_trigger_level_controlled_aux, &level));
    VZ_TRY(read_value(port, get_triggerInterleave, &interleave));
    // Under an external trigger with level control both become inactive. This comes after the
    // branches above because it overrides what they set for the exposure time.
    set_all({g_t_exposure_time, g_t_trigger_interleave}, s != 0 && level != 0);
    // Interleave and level control exclude each other. This has to follow the branch for sources 1
    // and 2, which has just made level control active.
    if (interleave)
        set_inactive(g_t_trigger_level_controlled, true);
    return 0;
}

// The E-generation board reset, here without its pause (the model's constant).
StatusCode brenn_set_board_reset(int port, const VZValue* value) {
    return set_boardReset(port, value);
}

// ---- Timing

StatusCode brenn_calc_ro_time(int port, float* ms) {
    // With 1024 rows of 160 cycles at 80 MHz a row takes 2 us. Without interleave the result is
    // 1025 * 2 us + 18 cycles, about 2.0502 ms. With interleave, exposure and read-out overlap and
    // the longer one counts: 500 exposure rows still give 1025 row times, 2000 give 2001, plus two
    // line pauses.
    int32_t rows = 0, row = 0, interleave = 0;
    VZ_TRY(read_out_rows(port, &rows));
    VZ_TRY(row_cycles(port, &row));
    VZ_TRY(interleave_on(port, &interleave));
    const double clk = clock_of(port), row_time = row / clk;
    double ro = 0.0;
    if (interleave) {
        int32_t e = 0;
        VZ_TRY(read_int(port, g_t_exp_cycles, &e));
        if (e < rows)
            ++rows;
        ro = 2.0 * (row - kRowCycles) / clk + std::max(rows, e + 1) * row_time;
    } else {
        ro = (rows + 1) * row_time + 18.0 / clk;
    }
    *ms = static_cast<float>(ro * 1000.0);
    return 0;
}

StatusCode brenn_get_exptime(int port, VZValue* value) {
    int32_t e = 0, row = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    VZ_TRY(row_cycles(port, &row));
    // The reverse of write_exposure_rows(): 500 rows of 160 cycles at 80 MHz are 1 ms. The product
    // is formed in double, as it can exceed 32 bits.
    value->value.f = static_cast<float>(static_cast<double>(e) * row * 1000.0 / clock_of(port));
    return 0;
}

StatusCode brenn_set_exptime(int port, const VZValue* value) {
    double t = value->value.f;
    const float longest = max_frame_ms(port);
    float frame_now = 0.0f, ro = 0.0f;
    int32_t cfr = 0, interleave = 0, row = 0;
    VZ_TRY(read_value(port, get_frametime, &frame_now));
    VZ_TRY(cfr_on(port, &cfr));
    VZ_TRY(interleave_on(port, &interleave));
    VZ_TRY(row_cycles(port, &row));
    // Written before the read-out time is asked for, because with interleave that time depends on
    // the exposure rows in the camera.
    VZ_TRY(write_exposure_rows(port, t, row));
    VZ_TRY(calc_ro_time(port, &ro));
    double frame = frame_now;
    bool cut = false;
    // With a constant frame rate the frame time stays as long as the exposure fits. For a frame of
    // 10 ms and a read-out of 2 ms without interleave, 5 ms changes nothing, while 9 ms stretches
    // the frame to 11 ms. If that passes the counter's limit of, say, 838 ms, the frame becomes
    // 838 ms and the exposure 836 ms.
    if (cfr) {
        const double room = interleave ? frame_now : frame_now - ro;
        if (t > room) {
            frame = interleave ? ro : t + ro;
            if (frame > longest) {
                frame = longest;
                t = longest - ro;
                cut = true;
            }
        }
    } else {
        // Without a constant frame rate the frame follows the exposure in both directions, up to
        // the counter's limit.
        frame = std::min<double>(interleave ? ro : t + ro, longest);
    }
    VZ_TRY(write_frame(port, frame));
    if (cut)
        VZ_TRY(write_exposure_rows(port, t, row));
    // Gives the caller the exposure as stored, rounded down to whole rows. The status returned
    // next says that other properties have changed as well.
    VZ_TRY(read_value(port, get_exptime, &writable(value)->value.f));
    return kChanged;
}

StatusCode brenn_get_frametime(int port, VZValue* value) {
    int32_t f = 0;
    VZ_TRY(read_int(port, g_t_frame_cycles, &f));
    value->value.f = static_cast<float>(f / clock_of(port) * 1000.0);
    return 0;
}

StatusCode brenn_set_frametime(int port, const VZValue* value) {
    float ro = 0.0f, e = 0.0f;
    int32_t interleave = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    VZ_TRY(read_value(port, get_exptime, &e));
    VZ_TRY(read_value(port, get_triggerInterleave, &interleave));
    // The shortest possible frame: without interleave the exposure and read-out follow each other,
    // so 5 ms and 2 ms need 7 ms, and a request for 6 is raised to 7 in the caller's value too.
    const float least = interleave ? ro : e + ro;
    if (value->value.f < least)
        writable(value)->value.f = least;
    VZ_TRY(write_frame(port, value->value.f));
    return kChanged;
}

StatusCode brenn_get_maxTime26BitReg(int port, VZValue* value) {
    value->value.f = max_frame_ms(port);
    return 0;
}

// The rows the sensor reads a frame: by the frame counter with constant frame rate and
// interleave, else by the regions or the window (one more while an interleaved exposure is
// shorter).
StatusCode brenn_set_roiHM1(int port) {
    int32_t cfr = 0, interleave = 0, row = 0, hm1 = 0;
    VZ_TRY(cfr_on(port, &cfr));
    VZ_TRY(interleave_on(port, &interleave));
    VZ_TRY(row_cycles(port, &row));
    if (cfr && interleave) {
        int32_t f = 0;
        VZ_TRY(read_int(port, g_t_frame_cycles, &f));
        // One less than the rows that fit the frame: 800000 cycles at 160 a row give 4999.
        hm1 = f / row - 1;
    } else {
        int32_t regions = 0;
        VZ_TRY(read_value(port, get_mroiEnable, &regions));
        if (regions) {
            VZ_TRY(read_value(port, get_mroi_htot, &hm1));
            --hm1;
        } else {
            int32_t y0 = 0, y1 = 0, d = 1;
            VZ_TRY(read_int(port, g_t_roi_y0, &y0));
            VZ_TRY(read_int(port, g_t_roi_y1, &y1));
            VZ_TRY(read_value(port, get_decimationY, &d));
            // Also a count less one: rows 0 to 1023 give 1023, and 511 with a decimation of 2. The
            // max() avoids a division by zero.
            hm1 = (y1 - y0) / std::max(d, 1);
        }
        int32_t e = 0;
        VZ_TRY(read_int(port, g_t_exp_cycles, &e));
        if (interleave && e < hm1)
            ++hm1;
    }
    // A frame shorter than one row would come out as -1, so the count is held at 0 or above.
    return write_int(port, g_t_roi_hm1, std::max(hm1, 0));
}

StatusCode brenn_get_framerate(int port, VZValue* value) {
    return k5::frame_rate_text(port, value, egen::readout_frame_rate);
}

StatusCode brenn_get_linepause(int port, VZValue* value) {
    return read_into(port, g_t_line_pause_aux, value);
}

// A spin control's step up moves 4 more; the line pause counts in fours.
StatusCode brenn_set_linepause(int port, const VZValue* value) {
    int32_t current = 0;
    VZ_TRY(read_int(port, g_t_line_pause_aux, &current));
    int32_t v = value->value.i;
    // From 8, a step up asks for 9, becomes 13 and is rounded down to 12; a step down asks for 7
    // and gives 4. A typed 10 goes back to 8.
    if (v == current + 1)
        v += 4;
    v -= v % 4;
    writable(value)->value.i = v;
    VZ_TRY(write_int(port, g_t_line_pause_aux, v));
    return kChanged;
}

StatusCode brenn_set_levelControlled(int port, const VZValue* value) {
    // Written first, because the widget update reads the setting back from the camera.
    VZ_TRY(write_bool(port, g_t_trigger_level_controlled_aux, value->value.i));
    VZ_TRY(update_trigger_widgets(port));
    return kChanged;
}
