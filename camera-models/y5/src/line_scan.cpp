// The Tesk-Y5 line-scan rules: the high-speed mode (4 rows, 16 taps, the ready delay of its short
// frames), its tap widths, the window height and the regions under the 4-row limit, and the
// never-cached frame combine command and counter.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"
#include "p6/p6.h"
#include "y5/handlers.h"
#include "y5/tokens.h"
#include "y5/y5.h"

#include <algorithm>

using namespace models;
using namespace y5;
using camera::status::kAffectedOther;
using camera::status::kInvalidRange;

namespace {

// The rules here hang on one mode byte, which high_speed() reads anew whenever a handler needs it.
// The mode's setter writes that byte first and then runs the tap, height and frame-combine
// setters, which follow the new state. A new window height in turn sends the frame count and the
// exposure again, since both depend on it. With the mode off, tap switching, the ready delay and
// the region setters go straight to the p6 handlers.
constexpr uint32_t kHighSpeed = 0x38;
constexpr uint32_t kForceTimeout = 0x226;
constexpr uint32_t kUserH = 0x858;
constexpr uint32_t kSensorH = 0x93;

// The total covers all regions, the second value only the selected one; a setter needs both to see
// what the others leave free.
StatusCode region_rows(int port, int32_t* total, int32_t* current) {
    VZ_TRY(read_value(port, get_mroi_htot, total));
    return read_value(port, get_mroi_h, current);
}

} // namespace

StatusCode y5::high_speed(int port, bool* on) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, kHighSpeed, &b, 1));
    *on = b != 0;
    return 0;
}

StatusCode y5_resetCachedValues(int port) {
    // The p6 rules go first, so that the two registers below end up uncached whatever those rules
    // set.
    VZ_TRY(p6_resetCachedValues(port));
    setRegisterCache(port, kForceTimeout, nullptr, 1, camera::kCacheNever);
    setRegisterCache(port, model.frame_combine.missed, nullptr, 1, camera::kCacheNever);
    return 0;
}

StatusCode y5_update_model_widgets(int port) {
    return update_linescan_widgets(port);
}

StatusCode y5_update_woi_widgets(int port) {
    VZ_TRY(p6_update_woi_widgets(port));
    bool on = false;
    VZ_TRY(high_speed(port, &on));
    // Only sets the flag; with the mode off, the state that the p6 update left stays.
    if (on)
        set_inactive(g_t_window_max, true);
    return 0;
}

StatusCode y5_update_linescan_widgets(int port) {
    bool on = false;
    VZ_TRY(high_speed(port, &on));
    // Frame combining can be switched only in high-speed mode, which matches the mode's setter
    // turning it off on leaving.
    set_inactive(g_t_frame_combine_enable, !on);
    return 0;
}

StatusCode y5_get_enLinscanHighSpeedMode(int port, VZValue* value) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, kHighSpeed, &b, 1));
    value->value.i = b;
    return 0;
}

StatusCode y5_set_enLinscanHighSpeedMode(int port, const VZValue* value) {
    const int32_t on = value->value.i;
    VZ_TRY(lock_update_register(port));
    const auto b = static_cast<uint8_t>(on);
    // The byte must be written before the setters below run, because they read the mode back from
    // it.
    VZ_TRY(vzWrite(port, kHighSpeed, &b, 1));
    int32_t w = 0, h = 0;
    VZ_TRY(read_value(port, get_windowW, &w));
    // The width stays the same, but sending it again makes the tap setting follow the new mode.
    VZ_TRY(call_setter(port, ROI_TapSwitching, VZ_INT, w));
    VZ_TRY(read_value(port, get_windowH, &h));
    // The height has to be cut here: the height setter answers more than 4 rows in this mode by
    // correcting the value and returning without writing the window.
    if (on && h > kHighSpeedRows)
        h = kHighSpeedRows;
    VZ_TRY(call_setter(port, set_windowH, VZ_INT, h));
    if (!on)
        VZ_TRY(call_setter(port, set_frameCombineEnable, VZ_BOOL, 0));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_linescan_widgets(port));
    return kAffectedOther;
}

// The Tesk-P6 tap switching at this model's widths; high-speed mode takes the narrowest setting.
StatusCode y5_ROI_TapSwitching(int port, const VZValue* value) {
    bool on = false;
    VZ_TRY(high_speed(port, &on));
    VZValue w{};
    w.type = VZ_INT;
    // Width 0 selects the narrowest setting. It goes into a local value, so the caller's width is
    // not changed.
    w.value.i = on ? 0 : value->value.i;
    return p6_ROI_TapSwitching(port, &w);
}

StatusCode y5_calc_ready_delay(int port, int32_t e, int32_t level, int32_t rows, int32_t m,
                               int32_t again, int32_t* x) {
    bool on = false;
    VZ_TRY(high_speed(port, &on));
    if (!on)
        return p6_calc_ready_delay(port, e, level, rows, m, again, x);
    const int32_t l = p6::row_cycles(m), o = p6::frame_overhead(m);
    // A single row counts once, anything taller twice.
    const int32_t k = rows == 1 ? 1 : 2;
    // The interface's row time in sensor cycles; a header without interface taps counts as one.
    const int32_t taps = std::max(k5::interface_taps(port), 1);
    // The division is in whole numbers: 16 taps give 2052 / 16 = 128 before the clock ratio is
    // applied.
    const float row =
        static_cast<float>(2052 / taps) * k5::exposure_clock(port) / k5::pixel_clock(port);
    // Adding 0.5 before the cut rounds to the nearest cycle.
    const auto p = static_cast<int32_t>(static_cast<double>(row) + 0.5);
    if (level) {
        *x = k * l + rows * p + 30;
        return 0;
    }
    // The dummy line adds one row time to both waits. Each wait is held at 0 or above, and the
    // longer of the two is the delay.
    const int32_t extra = p6::g_dummyline ? 1 : 0;
    *x = std::max(std::max((rows + extra) * l - 3 - e, 0),
                  std::max((k + extra) * l + rows * p - o - e + 30, 0));
    return 0;
}

// ---- Window and regions

StatusCode y5_set_windowH(int port, const VZValue* value) {
    int32_t h = value->value.i;
    bool on = false;
    VZ_TRY(high_speed(port, &on));
    // A height above the limit is only corrected in the caller's value; registers, frame count and
    // exposure stay as they are.
    if (on && h > kHighSpeedRows) {
        writable(value)->value.i = kHighSpeedRows;
        return kAffectedOther;
    }
    VZ_TRY(lock_update_register(port));
    int32_t y = 0;
    VZ_TRY(read_int(port, g_t_roi_y0, &y));
    const int32_t height = k5::sensor_height(port);
    // The window is moved up before the height grows, so it does not reach past the sensor: at
    // 1000 rows, a start of 900 with 200 rows moves to 800.
    if (y + h > height)
        VZ_TRY(write_int(port, g_t_roi_y0, height - h));
    VZ_TRY(call_setter(port, set_windowHValue, VZ_INT, h));
    int32_t frames = 0;
    // The most frames that fit an image depend on the height, so the stored count passes through
    // its limit again. A lower window does not bring back a count that was cut before.
    VZ_TRY(read_value(port, get_frameCombineNrOfFrames, &frames));
    VZ_TRY(call_setter(port, set_frameCombineNrOfFrames, VZ_INT, frames));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode y5_get_windowHInterface(int port, VZValue* value) {
    int32_t rows = 0, combine = 0, frames = 0;
    VZ_TRY(read_int(port, g_t_roi_h, &rows));
    VZ_TRY(read_value(port, get_frameCombineEnable, &combine));
    if (combine) {
        VZ_TRY(read_value(port, get_frameCombineNrOfFrames, &frames));
        // The interface sees the joined image: 4 rows in 100 frames are 400 rows.
        rows *= frames;
    }
    value->value.i = rows;
    return 0;
}

StatusCode y5_set_mroiEnable(int port, const VZValue* value) {
    bool on = false;
    VZ_TRY(high_speed(port, &on));
    // Switching the regions off is not checked. Switching them on with more than 4 rows in total
    // sets the value to 0 and leaves the registers untouched.
    if (value->value.i && on) {
        int32_t total = 0;
        VZ_TRY(read_value(port, get_mroi_htot, &total));
        if (total > kHighSpeedRows) {
            writable(value)->value.i = 0;
            return kInvalidRange;
        }
    }
    return p6_set_mroiEnable(port, value);
}

// In high-speed mode the regions hold at most 4 rows: a list beyond that is first brought back to
// region 0 with 4 rows, and the new height gets what is left.
StatusCode y5_set_mroi_h(int port, const VZValue* value) {
    bool on = false;
    VZ_TRY(high_speed(port, &on));
    // A height of 0 can only free rows, so it needs no limit.
    if (!on || value->value.i == 0)
        return p6_set_mroi_h(port, value);
    int32_t h = value->value.i, total = 0, current = 0, regions = 0;
    VZ_TRY(region_rows(port, &total, &current));
    if (total > kHighSpeedRows) {
        VZ_TRY(read_value(port, get_mroiEnable, &regions));
        // Region 0 is about to take all 4 rows, so nothing is left for another selected region.
        if (k5::g_mroi_index != 0)
            h = 0;
        for (int i = 0; i < 8; ++i) {
            const int32_t rows = i == 0 ? kHighSpeedRows : 0;
            const uint8_t b[2] = {static_cast<uint8_t>(rows), 0};
            // Each region has a two-byte height, low byte first. The user list is always
            // rewritten, the sensor's own list only while the regions are enabled.
            VZ_TRY(vzWrite(port, kUserH + 2 * i, b, 2));
            if (regions)
                VZ_TRY(vzWrite(port, kSensorH + 2 * i, b, 2));
        }
        // The rewrite changed both numbers, and the limit below needs the new ones.
        VZ_TRY(region_rows(port, &total, &current));
    }
    // The selected region's old rows are free again. With 3 rows in total, 1 of them here, asking
    // for 3 would make 5, so the height becomes 1 - 3 + 4 = 2.
    if (total + h - current > kHighSpeedRows)
        h = current - total + kHighSpeedRows;
    writable(value)->value.i = h;
    return p6_set_mroi_h(port, value);
}
