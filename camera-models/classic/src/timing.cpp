// Classic exposure and frame timing against the 24-bit cycle counters, the constant frame rate,
// the read-out time, the trigger source, the window with its line pause and preload, line
// hopping and the 16 line masks of the Norrel-N7 cameras.
#include "camera/status_codes.h"
#include "classic/classic.h"
#include "classic/handlers.h"
#include "classic/tokens.h"
#include "models/access.h"
#include "models/text_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace classic;
using namespace models;
namespace st = camera::status;

namespace {

// Turns milliseconds into counts of the exposure clock and keeps the frame long enough for
// exposure plus read-out. Setters for the window and line hopping write their registers first and
// then re-apply the exposure, which recomputes the read-out time from those registers and adjusts
// the frame counter. When a setter has to change a request, it usually writes the value used back
// into the caller's record. The line masks live in RAM banks with a copy in g_mroi_cache, which is
// what the getters and the read-out time use while the masks are on.
constexpr StatusCode kChanged = st::kAffectedOther;
// The largest 24-bit count. At 20 MHz this is about 838.9 ms and at 28.375 MHz about 591.3 ms.
constexpr int32_t kMaxCycles = 0xFFFFFF;
// The highest line a 10-bit mask entry can hold, used as the mark for a mask that is not in use.
constexpr int32_t kMaskEnd = 1023;

// A camera whose type code gave no clocks has no timing.
StatusCode clock_of(int port, float* hz) {
    *hz = exposure_clock(port);
    // This check also protects the divisions by the clock in read_ms and max_ms.
    return *hz > 0 ? 0 : st::kUnsupportedModel;
}

StatusCode read_ms(int port, PropertyToken cycles, float* ms) {
    float hz = 0;
    VZ_TRY(clock_of(port, &hz));
    int32_t c = 0;
    VZ_TRY(read_int(port, cycles, &c));
    *ms = static_cast<float>(c) / hz * 1000.0f;
    return 0;
}

// Rounds to the nearest cycle: 0.1 ms at 28.375 MHz is 2837.5 cycles and is written as 2838. The
// clamp turns negative times into 0 and long ones into the full counter, and it runs before the
// cast so the value fits the integer.
StatusCode write_ms(int port, PropertyToken cycles, float ms) {
    float hz = 0;
    VZ_TRY(clock_of(port, &hz));
    const double c = std::trunc(static_cast<double>(ms) * hz / 1000.0 + 0.5);
    return write_int(port, cycles, static_cast<int32_t>(std::clamp(c, 0.0, double{kMaxCycles})));
}

StatusCode max_ms(int port, float* ms) {
    float hz = 0;
    VZ_TRY(clock_of(port, &hz));
    *ms = std::trunc((1.0f / hz) * static_cast<float>(kMaxCycles) * 1000.0f);
    return 0;
}

// A float getter: `compute` fills the value, a failure leaves the caller's record as it was.
template <class Compute>
StatusCode float_result(VZValue* value, Compute compute) {
    float v = 0;
    VZ_TRY(compute(&v));
    value->value.f = v;
    return 0;
}

StatusCode exposure_ms(int port, float* ms) {
    return read_ms(port, g_t_exposure_cycles, ms);
}

StatusCode is_on(int port, StatusCode (*getter)(int, VZValue*), bool* on) {
    int32_t v = 0;
    VZ_TRY(read_value(port, getter, &v));
    *on = v == 1;
    return 0;
}

// Line pause and preload by whether the window spans the 128 centre columns.
StatusCode apply_line_pause(int port, int32_t x0, int32_t x1) {
    // For a 1024-column sensor the centre is 512, so the window must start at 448 or before and
    // end at 576 or after. Both ends are inclusive column numbers. The pause enters the read-out
    // time, so call this before the exposure is re-applied.
    const int32_t c = record(port).sensor_width / 2;
    const bool centre = x0 <= c - 64 && x1 >= c + 64;
    VZ_TRY(write_int(port, g_t_linepause, centre ? 8 : 32));
    return write_int(port, g_t_preload, centre ? 1 : 0);
}

// Mask i's start and end lines from the banks (start: banks 1, 2; end: banks 3, 4).
StatusCode read_line(int port, uint32_t low_bank, int i, int32_t* line) {
    uint8_t low = 0, high = 0;
    VZ_TRY(vzRead(port, 0x4030 + 0x1000 * low_bank + static_cast<uint32_t>(i), &low, 1));
    VZ_TRY(vzRead(port, 0x4030 + 0x1000 * (low_bank + 1) + static_cast<uint32_t>(i), &high, 1));
    *line = (high & 3) << 8 | low;
    return 0;
}

// Keeps ten bits of the line; 1023 is stored as 0xFF and 3.
StatusCode write_line(int port, uint32_t low_bank, int i, int32_t line) {
    const uint8_t low = static_cast<uint8_t>(line & 0xFF);
    const uint8_t high = static_cast<uint8_t>((line >> 8) & 3);
    VZ_TRY(vzWrite(port, 0x4030 + 0x1000 * low_bank + static_cast<uint32_t>(i), &low, 1));
    return vzWrite(port, 0x4030 + 0x1000 * (low_bank + 1) + static_cast<uint32_t>(i), &high, 1);
}

constexpr uint32_t kStartBanks = 1;
constexpr uint32_t kEndBanks = 3;

// The clamp keeps the index inside the 16 entries of g_mroi_cache, whatever the property returns.
StatusCode mask_index(int port, int* i) {
    int32_t v = 0;
    VZ_TRY(read_value(port, get_mroi_index, &v));
    *i = std::clamp(v, 0, 15);
    return 0;
}

StatusCode masks_on(int port, bool* on) {
    return is_on(port, get_enMROI, on);
}

template <class Handler>
StatusCode on_mask(int port, int n, Handler handler) {
    // The handlers work on the selected mask, so the selection has to come first. It is not put
    // back: mask n stays selected afterwards.
    VZ_TRY(call_setter(port, set_mroi_index, VZ_MODE, n));
    VZ_TRY(handler());
    return 0;
}

} // namespace

namespace classic {

// Computes the read-out time in pixel clocks from the number of lines, the clocks per line and
// fixed overhead. For a group 'C' camera with a full 1024 by 1024 window, a line pause of 8 and no
// skim, this is (1024 + 8) * 1024 + 8 + 42 + 4 = 1056822 clocks, or about 37.24 ms at 28.375 MHz.
StatusCode readout_ms(int port, bool masks, float* ms) {
    const float clock = pixel_clock(port);
    const float ppc = pixels_per_clock(port);
    if (clock <= 0 || ppc <= 0)
        return st::kUnsupportedModel;
    // With masks false the window height is used even if the masks are switched on.
    bool mroi = false;
    if (masks)
        VZ_TRY(masks_on(port, &mroi));
    int32_t lines = 0;
    if (mroi) {
        VZ_TRY(read_value(port, get_mroi_htot, &lines));
    } else {
        VZ_TRY(read_value(port, get_windowH, &lines));
        bool hopping = false;
        VZ_TRY(is_on(port, get_lineHoppingEnable, &hopping));
        // Hopping applies only to the plain window, not to a masked read-out. The division drops
        // the remainder, so 1024 lines at step 3 count as 341, and the lower limit of 1 avoids
        // dividing by zero.
        if (hopping) {
            int32_t step = 1;
            VZ_TRY(read_value(port, get_lineHoppingValue, &step));
            lines /= std::max(step, 1);
        }
    }
    int32_t w = 0, lp = 0;
    bool skim = false;
    VZ_TRY(read_value(port, get_windowW, &w));
    VZ_TRY(read_int(port, g_t_linepause, &lp));
    VZ_TRY(is_on(port, get_skimEnable, &skim));
    // In groups 'A' and 'C' the pause in a cancels the single pause in the formula, leaving a
    // fixed 42 + 66 = 108 or 42 + 12 = 54 clocks; group 'B' keeps it. Skim adds 62 clocks for 'A'
    // and 'B', and one less than the pause for the rest, which includes unknown types.
    int32_t a = 0, b = 0;
    switch (type_info(type_code(port)).group) {
    case 'A':
        a = 66 - lp;
        b = skim ? 62 : 0;
        break;
    case 'B':
        a = 34;
        b = skim ? 62 : 0;
        break;
    default:
        a = 12 - lp;
        b = skim ? lp - 1 : 0;
        break;
    }
    const double clocks = (std::trunc(static_cast<float>(w) / ppc) + lp) * lines + lp + 42 + a + b;
    *ms = static_cast<float>(clocks * 1000.0 / clock);
    return 0;
}

// Reads the exposure back and sends it through the full setter, so the frame counter is
// recalculated for a changed read-out time. Call it after the new registers are written, since the
// setter reads them.
StatusCode reapply_exposure(int port) {
    VZValue v{};
    VZ_TRY(get_exposureTime(port, &v));
    v.type = VZ_FLOAT;
    return set_exposureTime(port, &v);
}

} // namespace classic

StatusCode classic_calc_ro_time(int port, float* ms) {
    return readout_ms(port, true, ms);
}

StatusCode classic_get_maxExptimeFrametime(int port, VZValue* value) {
    return float_result(value, [&](float* ms) { return max_ms(port, ms); });
}

StatusCode classic_get_exposureTime(int port, VZValue* value) {
    return float_result(value, [&](float* ms) { return exposure_ms(port, ms); });
}

// Writes the frame counter first and the exposure counter second, after fitting the two together.
// With a constant frame rate the frame grows only when it must; without one it follows each new
// exposure.
StatusCode classic_set_exposureTime(int port, const VZValue* value) {
    float ms = value->value.f, max = 0, frame = 0, ro = 0;
    VZ_TRY(max_ms(port, &max));
    bool curvix = false;
    float ll1 = 0, ll2 = 0, comp = 0;
    VZ_TRY(is_on(port, get_llMode, &curvix));
    // The levels and compensation are read under the old exposure and set again once the new one
    // is written.
    if (curvix) {
        VZ_TRY(read_value(port, get_ll1, &ll1));
        VZ_TRY(read_value(port, get_ll2, &ll2));
        VZ_TRY(read_value(port, get_comp, &comp));
    }
    VZ_TRY(read_ms(port, g_t_frame_cycles, &frame));
    VZ_TRY(calc_ro_time(port, &ro));
    bool cfr = false;
    VZ_TRY(is_on(port, get_cfr, &cfr));
    // With a 100 ms frame and 30 ms read-out, an exposure of 50 ms leaves the frame alone and 80
    // ms stretches it to 110 ms. If the frame would pass the counter's limit, the exposure gives
    // way: with a limit of 838 ms, a request for 900 ms becomes 808 ms and the caller sees that
    // value.
    if (cfr) {
        if (ms > frame - ro) {
            frame = ms + ro;
            if (frame > max) {
                frame = max;
                ms = frame - ro;
                writable(value)->value.f = ms;
            }
            VZ_TRY(write_ms(port, g_t_frame_cycles, frame));
        }
    } else {
        // The frame is exactly exposure plus read-out, up to the counter's limit.
        VZ_TRY(write_ms(port, g_t_frame_cycles, std::min(ms + ro, max)));
    }
    VZ_TRY(write_ms(port, g_t_exposure_cycles, ms));
    if (curvix) {
        VZ_TRY(call_setter(port, set_ll1, ll1));
        VZ_TRY(call_setter(port, set_ll2, ll2));
        VZ_TRY(call_setter(port, set_comp, comp));
    }
    return kChanged;
}

StatusCode classic_get_frameTime(int port, VZValue* value) {
    return float_result(value, [&](float* ms) { return read_ms(port, g_t_frame_cycles, ms); });
}

// The frame cannot be shorter than exposure plus read-out. With 20 ms and 30 ms, a request for 40
// ms is raised to 50 ms and handed back to the caller.
StatusCode classic_set_frameTime(int port, const VZValue* value) {
    float ro = 0, e = 0, ms = value->value.f;
    VZ_TRY(calc_ro_time(port, &ro));
    VZ_TRY(exposure_ms(port, &e));
    if (e + ro > ms) {
        ms = e + ro;
        writable(value)->value.f = ms;
    }
    VZ_TRY(write_ms(port, g_t_frame_cycles, ms));
    return kChanged;
}

StatusCode classic_get_cfr(int port, VZValue* value) {
    // The constant frame rate is the switch the Tesk-K5 module reads.
    return get_triggerCFR(port, value);
}

// The exposure is saved before the switch and set again after it, because the exposure setter
// chooses its frame rule by this switch. Turning it off shrinks the frame to exposure plus
// read-out; turning it on keeps the frame if the exposure fits.
StatusCode classic_set_cfr(int port, const VZValue* value) {
    VZValue e{};
    VZ_TRY(get_exposureTime(port, &e));
    e.type = VZ_FLOAT;
    VZ_TRY(write_bool(port, g_t_trigger_cfr_aux, value->value.i));
    VZ_TRY(set_exposureTime(port, &e));
    VZ_TRY(update_frame_widgets(port));
    return kChanged;
}

// The same lower limit that classic_set_frameTime enforces.
StatusCode classic_get_minFrameTimeCFR(int port, VZValue* value) {
    float ro = 0, e = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    VZ_TRY(exposure_ms(port, &e));
    value->value.f = ro + e;
    return 0;
}

// Gives text, not a number: a 40 ms frame yields "25.00". Any source other than 0 has no rate of
// its own to show, and a zero frame counter also gives "N/A" instead of a division by zero.
// Success is reported as kInactive.
StatusCode classic_get_frameRate(int port, VZValue* value) {
    int32_t source = 0;
    VZ_TRY(read_value(port, get_triggerSource, &source));
    if (source != 0) {
        std::snprintf(g_str, sizeof g_str, "N/A");
    } else {
        float frame = 0;
        VZ_TRY(read_ms(port, g_t_frame_cycles, &frame));
        if (frame > 0)
            std::snprintf(g_str, sizeof g_str, "%.2f", 1000.0 / frame);
        else
            std::snprintf(g_str, sizeof g_str, "N/A");
    }
    value->value.p = g_str;
    return st::kInactive;
}

// Decodes three switches into one number. If the external sync is off, the other two are not read.
// If both are set, level control wins over the frame transfer bit and gives 3.
StatusCode classic_get_triggerSource(int port, VZValue* value) {
    int32_t ex = 0, ft = 0, level = 0;
    VZ_TRY(read_int(port, g_t_trigger_ex_sync, &ex));
    value->value.i = 0;
    if (ex == 0)
        return 0;
    VZ_TRY(read_int(port, g_t_trigger_ex_sync_ft, &ft));
    VZ_TRY(read_int(port, g_t_trigger_level_controlled, &level));
    value->value.i = level == 1 ? 3 : ft == 1 ? 2 : 1;
    return 0;
}

StatusCode classic_set_triggerSource(int port, const VZValue* value) {
    int32_t s = value->value.i;
    // On type code 60, source 2 is replaced by source 1, and the caller sees the change.
    if (type_code(port) == 60 && s == 2) {
        s = 1;
        writable(value)->value.i = s;
    }
    // Writes all three switches each time, so none remains from the previous source: 1 sets only
    // the first, 2 adds the second and 3 adds the third. Sources 2 and 3 also set llMode to 0. A
    // number outside 0 to 3 leaves the switches alone.
    if (s >= 0 && s <= 3) {
        VZ_TRY(write_bool(port, g_t_trigger_ex_sync, s != 0));
        VZ_TRY(write_bool(port, g_t_trigger_ex_sync_ft, s == 2));
        VZ_TRY(write_bool(port, g_t_trigger_level_controlled, s == 3));
        if (s >= 2)
            VZ_TRY(call_setter(port, set_llMode, VZ_MODE, 0));
    }
    if (s != 0)
        VZ_TRY(reapply_exposure(port));
    VZ_TRY(update_trigger_widgets(port));
    return kChanged;
}

// ---- Window

StatusCode classic_get_windowX(int port, VZValue* value) {
    return read_into(port, g_t_roi_x0, value);
}

StatusCode classic_get_windowY(int port, VZValue* value) {
    return read_into(port, g_t_roi_y0, value);
}

// Moves the window and keeps its width, unless the right edge would leave the sensor: x = 900 with
// a width of 200 on 1024 columns ends at 1023. The line pause is chosen from the new edges before
// the exposure is re-applied.
StatusCode classic_set_windowX(int port, const VZValue* value) {
    int32_t x = value->value.i, w = 0, current = 0;
    VZ_TRY(read_value(port, get_windowW, &w));
    VZ_TRY(read_int(port, g_t_roi_x0, &current));
    if (fast_camera(port)) {
        // The start must be a multiple of 4 and at most 1008, which leaves 16 columns on a
        // 1024-column sensor. From 100, a request for 101 becomes 105 and is rounded down to 104;
        // without the extra step it would fall back to 100.
        x = std::min(x, 1008);
        // A one-step increase moves on to the next multiple of 4.
        if (x == current + 1)
            x += 4;
        x &= ~3;
    }
    writable(value)->value.i = x;
    const int32_t x1 = std::min(x + w, record(port).sensor_width) - 1;
    VZ_TRY(apply_line_pause(port, x, x1));
    VZ_TRY(write_int(port, g_t_roi_x0, x));
    VZ_TRY(write_int(port, g_t_roi_x1, x1));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode classic_set_windowW(int port, const VZValue* value) {
    int32_t w = value->value.i, x0 = 0, current = 0;
    VZ_TRY(read_int(port, g_t_roi_x0, &x0));
    VZ_TRY(read_value(port, get_windowW, &current));
    if (fast_camera(port)) {
        // The width is at least 16 and a multiple of 8. A one-step increase from 64 to 65 becomes
        // 73 and is rounded down to 72, so stepping up by one does not get stuck.
        if (w <= 15)
            w = 16;
        if (w == current + 1)
            w += 8;
        w &= ~7;
    }
    const int32_t sw = record(port).sensor_width;
    int32_t x1 = x0 + w - 1;
    // The right edge is cut at the sensor after the rounding: x0 = 1000 with a width of 64 on 1024
    // columns becomes 24, and the caller gets that width.
    if (x1 >= sw) {
        x1 = sw - 1;
        w = x1 - x0 + 1;
    }
    writable(value)->value.i = w;
    VZ_TRY(apply_line_pause(port, x0, x1));
    VZ_TRY(write_int(port, g_t_roi_x1, x1));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

// Moves both edges, so the height is kept while it fits. With y = 500 and a height of 600 on 1024
// lines, the window ends at 1023 and its height drops to 524.
StatusCode classic_set_windowY(int port, const VZValue* value) {
    const int32_t y = value->value.i;
    int32_t h = 0;
    VZ_TRY(read_value(port, get_windowH, &h));
    VZ_TRY(write_int(port, g_t_roi_y0, y));
    VZ_TRY(write_int(port, g_t_roi_y1, std::min(y + h, record(port).sensor_height) - 1));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

// The top edge stays and the bottom is cut at the sensor: y0 = 100 with a height of 1000 on 1024
// lines becomes 924, which is written back.
StatusCode classic_set_windowH(int port, const VZValue* value) {
    int32_t y0 = 0;
    VZ_TRY(read_int(port, g_t_roi_y0, &y0));
    const int32_t sh = record(port).sensor_height;
    int32_t y1 = y0 + value->value.i - 1;
    if (y1 >= sh) {
        y1 = sh - 1;
        writable(value)->value.i = y1 - y0 + 1;
    }
    VZ_TRY(write_int(port, g_t_roi_y1, y1));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

// Uses the sensor size in the device record, so classic_board_init must have filled it.
StatusCode classic_set_windowMax(int port, const VZValue*) {
    const DeviceRecord& d = record(port);
    VZ_TRY(write_int(port, g_t_roi_x0, 0));
    VZ_TRY(write_int(port, g_t_roi_y0, 0));
    VZ_TRY(write_int(port, g_t_roi_x1, d.sensor_width - 1));
    VZ_TRY(write_int(port, g_t_roi_y1, d.sensor_height - 1));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

// ---- Line hopping

StatusCode classic_get_lineHoppingEnable(int port, VZValue* value) {
    return read_into(port, g_t_line_hopping_enable_aux, value);
}

// Hopping changes the number of lines read, so the frame has to be fitted again.
StatusCode classic_set_lineHoppingEnable(int port, const VZValue* value) {
    VZ_TRY(write_bool(port, g_t_line_hopping_enable_aux, value->value.i));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode classic_get_lineHoppingValue(int port, VZValue* value) {
    return read_into(port, g_t_line_hopping_value_aux, value);
}

StatusCode classic_set_lineHoppingValue(int port, const VZValue* value) {
    VZ_TRY(write_int(port, g_t_line_hopping_value_aux, value->value.i));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

// ---- Line masks

StatusCode classic_get_enMROI(int port, VZValue* value) {
    return read_into(port, g_t_mroi_enable_aux, value);
}

// The switch is written first because update_woi_widgets reads it back to lock or unlock the
// settings.
StatusCode classic_set_enMROI(int port, const VZValue* value) {
    VZ_TRY(write_bool(port, g_t_mroi_enable_aux, value->value.i));
    VZ_TRY(update_woi_widgets(port));
    return kChanged;
}

// With the masks off, this refreshes the cache entry from the banks before returning it.
StatusCode classic_get_mroi_y(int port, VZValue* value) {
    int i = 0;
    bool on = false;
    VZ_TRY(mask_index(port, &i));
    VZ_TRY(masks_on(port, &on));
    // While the masks are on the cache is their only copy.
    if (!on)
        VZ_TRY(read_line(port, kStartBanks, i, &g_mroi_cache[i].start));
    value->value.i = g_mroi_cache[i].start;
    return 0;
}

StatusCode classic_get_mroi_h(int port, VZValue* value) {
    int i = 0;
    bool on = false;
    VZ_TRY(mask_index(port, &i));
    VZ_TRY(masks_on(port, &on));
    if (!on) {
        VZValue start{};
        // Called to refresh the start in the cache; the local value is not used. The height below
        // is then taken from two fresh entries.
        VZ_TRY(get_mroi_y(port, &start));
        VZ_TRY(read_line(port, kEndBanks, i, &g_mroi_cache[i].end));
    }
    value->value.i = g_mroi_cache[i].end - g_mroi_cache[i].start + 1;
    return 0;
}

// Moves the selected mask and keeps its height. The start may not lie above the window's top for
// mask 0, or above the previous mask's end for the others, which keeps the masks in order. If the
// previous mask is unused, its end is 1023, so this one becomes unused as well.
StatusCode classic_set_mroi_y(int port, const VZValue* value) {
    int i = 0;
    VZ_TRY(mask_index(port, &i));
    int32_t h = 0, y1 = 0, bound = 0, y = value->value.i;
    VZ_TRY(read_value(port, get_mroi_h, &h));
    VZ_TRY(read_int(port, g_t_roi_y1, &y1));
    if (i == 0)
        VZ_TRY(read_int(port, g_t_roi_y0, &bound));
    else
        VZ_TRY(read_line(port, kEndBanks, i - 1, &bound));
    if (y < bound) {
        y = bound;
        writable(value)->value.i = y;
    }
    int32_t end = y + h - 1;
    // Start and end are cut at the window's last line. With that line at 499, a start of 480 and a
    // height of 50 give 480 to 499. The end mark 1023 must skip this, or it would turn into an
    // ordinary line.
    if (y != kMaskEnd) {
        y = std::min(y, y1);
        end = std::min(end, y1);
    }
    VZ_TRY(write_line(port, kEndBanks, i, end));
    VZ_TRY(write_line(port, kStartBanks, i, y));
    g_mroi_cache[i] = {y, end};
    // A start of 1023 marks this mask and all after it as not in use.
    if (y == kMaskEnd) {
        // The loop begins at i, so it also replaces this mask's end, which was computed from its
        // old height.
        for (int j = i; j < 16; ++j) {
            VZ_TRY(write_line(port, kEndBanks, j, kMaskEnd));
            VZ_TRY(write_line(port, kStartBanks, j, kMaskEnd));
            g_mroi_cache[j] = {kMaskEnd, kMaskEnd};
        }
    }
    return kChanged;
}

// Reading the start through get_mroi_y also refreshes it in the cache, so only the end needs
// storing here. With a start of 480 and a window that ends at 499, a height of 50 becomes 20 and
// is written back.
StatusCode classic_set_mroi_h(int port, const VZValue* value) {
    int i = 0;
    VZ_TRY(mask_index(port, &i));
    int32_t y = 0, y1 = 0;
    VZ_TRY(read_value(port, get_mroi_y, &y));
    VZ_TRY(read_int(port, g_t_roi_y1, &y1));
    int32_t end = y + value->value.i - 1;
    if (end > y1) {
        end = y1;
        writable(value)->value.i = end - y + 1;
    }
    VZ_TRY(write_line(port, kEndBanks, i, end));
    g_mroi_cache[i].end = end;
    return kChanged;
}

// Works from the cache, not the banks. For a window of 0 to 1023 and one mask from 100 to 199, the
// sum is 101 + 825 = 926: 924 lines outside the mask and its two edge lines.
StatusCode classic_get_mroi_htot(int port, VZValue* value) {
    int32_t y0 = 0, y1 = 0;
    VZ_TRY(read_int(port, g_t_roi_y0, &y0));
    VZ_TRY(read_int(port, g_t_roi_y1, &y1));
    // The window's lines outside the masks, and the first and last line of each mask.
    int32_t total = g_mroi_cache[0].start - y0 + 1;
    int k = 0;
    // Stops at the first unused mask, leaving k at the last one in use. The limit of 15 keeps k +
    // 1 inside the array.
    while (k < 15 && g_mroi_cache[k + 1].start != kMaskEnd) {
        total += g_mroi_cache[k + 1].start - g_mroi_cache[k].end + 1;
        ++k;
    }
    total += y1 - g_mroi_cache[k].end + 1;
    value->value.i = total;
    return st::kInactive;
}

// Generates four handlers per mask that select mask n and forward to the shared handlers, so the
// limits and cache updates stay in one place.
#define CLASSIC_MASK(n)                                                                            \
    StatusCode classic_get_mask##n##_y(int port, VZValue* value) {                                 \
        return on_mask(port, n, [&] { return get_mroi_y(port, value); });                          \
    }                                                                                              \
    StatusCode classic_set_mask##n##_y(int port, const VZValue* value) {                           \
        return on_mask(port, n, [&] { return set_mroi_y(port, value); });                          \
    }                                                                                              \
    StatusCode classic_get_mask##n##_h(int port, VZValue* value) {                                 \
        return on_mask(port, n, [&] { return get_mroi_h(port, value); });                          \
    }                                                                                              \
    StatusCode classic_set_mask##n##_h(int port, const VZValue* value) {                           \
        return on_mask(port, n, [&] { return set_mroi_h(port, value); });                          \
    }
CLASSIC_MASK(0)
CLASSIC_MASK(1)
CLASSIC_MASK(2)
CLASSIC_MASK(3)
CLASSIC_MASK(4)
CLASSIC_MASK(5)
CLASSIC_MASK(6)
CLASSIC_MASK(7)
CLASSIC_MASK(8)
CLASSIC_MASK(9)
CLASSIC_MASK(10)
CLASSIC_MASK(11)
CLASSIC_MASK(12)
CLASSIC_MASK(13)
CLASSIC_MASK(14)
CLASSIC_MASK(15)
#undef CLASSIC_MASK
