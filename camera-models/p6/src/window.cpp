// Tesk-P6 window, tap switching, row decimation and the eight row regions: start and size
// registers, the tap mode the window width needs, the user's regions the camera keeps and the
// sensor's regions derived from them by decimation while regions are on.
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/k5.h"
#include "k5/shared.h"
#include "models/access.h"
#include "models/exposure.h"
#include "models/generation.h"
#include "models/table_files.h"
#include "p6/files.h"
#include "p6/handlers.h"
#include "p6/p6.h"
#include "p6/tokens.h"

#include <algorithm>
#include <cstdio>

using namespace models;
using namespace p6;
using camera::status::kAffectedOther;

namespace {

// Holds the window height as the user set it, before decimation. The rows really read are in
// g_t_roi_h, derived from this by map_rows.
constexpr uint32_t kWindowHeight = 0x868;
constexpr uint32_t kDecimation = 0xA5;
constexpr uint32_t kDecimationCopy = 0xA3;
constexpr uint32_t kTapMode = 0xC8;
constexpr uint32_t kTapMask = 0xD0;
// Each of these four region blocks holds one 16-bit value per region, so region i is at base + 2 *
// i. The user's heights follow directly on the user's rows (0x848 + 16 = 0x858), and likewise for
// the sensor's.
constexpr uint32_t kUserY = 0x848;
constexpr uint32_t kUserH = 0x858;
constexpr uint32_t kSensorY = 0x83;
constexpr uint32_t kSensorH = 0x93;
// The window as it was before regions were switched on, kept in the camera so that switching them
// off can restore it.
constexpr uint32_t kSavedY = 0x844;
constexpr uint32_t kSavedH = 0x846;
// Indexed by tap mode: mode 0 sets every bit, and modes 1, 2 and 3 every second, fourth and
// eighth.
constexpr uint16_t kTapMasks[4] = {0xFFFF, 0x5555, 0x1111, 0x0101};

int32_t width(int port) {
    return k5::sensor_width(port);
}

int32_t height(int port) {
    return k5::sensor_height(port);
}

StatusCode decimation(int port, int32_t* d) {
    return read_value(port, get_decimationY, d);
}

StatusCode regions_on(int port, int32_t* on) {
    return read_value(port, get_mroiEnable, on);
}

// The user's region i and the sensor's.
StatusCode set_user(int port, int i, int32_t y, int32_t h) {
    VZ_TRY(write_u16(port, kUserY + 2 * i, y));
    return write_u16(port, kUserH + 2 * i, h);
}

StatusCode set_sensor(int port, int i, int32_t y, int32_t h) {
    VZ_TRY(write_u16(port, kSensorY + 2 * i, y));
    return write_u16(port, kSensorH + 2 * i, h);
}

// Region `from` and every later one emptied (the sensor's too while regions are on).
StatusCode clear_from(int port, int from, bool on) {
    // Regions form a list that ends at the first empty one, so emptying a region has to empty its
    // followers too.
    for (int i = from; i < kRegions; ++i) {
        VZ_TRY(set_user(port, i, 0, 0));
        if (on)
            VZ_TRY(set_sensor(port, i, 0, 0));
    }
    return 0;
}

// The read rows of a height as the region switch maps it.
int32_t switch_rows(int32_t h, int32_t d) {
    // Rounds up to whole row pairs: 10 rows at decimation 3 give 14 / 6 * 2 = 4. Unlike map_rows
    // this also applies at decimation 1, where an odd height of 5 becomes 4.
    if (model.colour && model.switch_rows_in_pairs)
        return (h + 2 * d - 2) / (2 * d) * 2;
    return map_rows(h, d);
}

// Every sensor region from the user's: the first row on the sensor, read rows at the decimation
// (`on_switch`: as the region switch maps them).
StatusCode derive_sensor_regions(int port, int32_t d, bool on_switch = false) {
    // The user's registers are the source and stay untouched; only the sensor's are rewritten.
    for (int i = 0; i < kRegions; ++i) {
        int32_t y = 0, h = 0;
        VZ_TRY(read_u16(port, kUserY + 2 * i, &y));
        VZ_TRY(read_u16(port, kUserH + 2 * i, &h));
        VZ_TRY(set_sensor(port, i, y + model.row_offset,
                          on_switch ? switch_rows(h, d) : map_rows(h, d)));
    }
    return 0;
}

// Called for the side effect of get_mroi_htot, which writes the total to the row count register
// while regions are on. The total itself is dropped.
StatusCode refresh_total(int port) {
    VZValue total{};
    return get_mroi_htot(port, &total);
}

} // namespace

int32_t p6::map_rows(int32_t h, int32_t d) {
    if (d <= 1)
        return h;
    // Colour sensors read whole row pairs: 10 rows at decimation 2 give 12 / 4 * 2 = 6, the rows
    // 0, 1, 4, 5, 8 and 9.
    if (model.colour)
        return (h + 2 * d - 2) / (2 * d) * 2;
    // The first row always counts: 10 rows at decimation 3 give 4, the rows 0, 3, 6 and 9.
    return (h - 1) / d + 1;
}

// Gives the smallest height that map_rows turns into `r` rows. The way back can therefore lose
// rows: 12 rows at decimation 3 are read as 4, which come back as 10.
int32_t p6::unmap_rows(int32_t r, int32_t d) {
    if (model.colour)
        return 2 * d * (r / 2) - 2 * (d - 1);
    return (r - 1) * d + 1;
}

// The low byte is at the lower address, as write_u16 stores it.
StatusCode p6::read_u16(int port, uint32_t address, int32_t* out) {
    uint8_t b[2] = {};
    VZ_TRY(vzRead(port, address, b, 2));
    *out = b[0] | b[1] << 8;
    return 0;
}

// Only the low 16 bits are stored, so the caller must keep the value in that range.
StatusCode p6::write_u16(int port, uint32_t address, int32_t value) {
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return vzWrite(port, address, b, 2);
}

// ---- Width and column

StatusCode p6_ROI_TapSwitching(int port, const VZValue* value) {
    const int32_t w = value->value.i;
    const TapSwitching& t = model.taps;
    // The limits are inclusive: a width equal to `t.a` still uses mode 0.
    const int32_t m = w <= t.a ? 0 : w <= t.b ? 1 : w <= t.c ? 2 : 3;
    const uint8_t mode = static_cast<uint8_t>(m);
    VZ_TRY(vzWrite(port, kTapMode, &mode, 1));
    VZ_TRY(write_u16(port, kTapMask, kTapMasks[m]));
    // Mode, mask and start delay belong together and must all come from the same `m`.
    VZ_TRY(write_int(port, g_t_int_start_delay_cycles, t.start_delay[m]));
    return 0;
}

StatusCode p6_get_sensorTaps(int port, VZValue* value) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, kTapMode, &b, 1));
    value->value.i = b & 3;
    return 0;
}

StatusCode p6_get_taps(int, VZValue* value) {
    value->value.i = 1; // DualTap
    return 0;
}

StatusCode p6_get_windowX_Max(int port, VZValue* value) {
    // The last start column that still leaves room for one width step.
    value->value.i = width(port) - ROI_W_MODULO;
    return 0;
}

// The width wins over the position: a window that would pass the right edge is moved left.
// p6_set_windowX decides the opposite way and cuts the width.
StatusCode p6_set_windowW(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t x = 0, old = 0;
    VZ_TRY(read_int(port, g_t_roi_x0, &x));
    VZ_TRY(read_value(port, get_windowW, &old));
    const auto w =
        static_cast<int32_t>(static_cast<uint32_t>(step_value(value->value.i, old, ROI_W_MODULO)));
    // On a sensor 2000 columns wide, x 1500 with a width of 800 moves x to 1200.
    if (x + w > width(port))
        VZ_TRY(write_int(port, g_t_roi_x0, width(port) - w));
    VZ_TRY(write_int(port, g_t_roi_w, w));
    // The row time depends on the tap mode, so the taps are switched before the exposure is
    // applied again below.
    VZ_TRY(call_setter(port, ROI_TapSwitching, VZ_INT, w));
    writable(value)->value.i = w;
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode p6_set_windowX(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t w = 0, old = 0;
    VZ_TRY(read_int(port, g_t_roi_w, &w));
    VZ_TRY(read_int(port, g_t_roi_x0, &old));
    const int32_t x = step_value(value->value.i, old, ROI_X_MODULO);
    if (x + w > width(port)) {
        w = width(port) - x;
        // Cutting at the edge may leave an odd remainder. Rounding down keeps the width a multiple
        // of its step and inside the sensor.
        w -= w % ROI_W_MODULO;
        VZ_TRY(write_int(port, g_t_roi_w, w));
        // A narrower window may need another tap mode, so a cut has to switch the taps as a width
        // change does.
        VZ_TRY(call_setter(port, ROI_TapSwitching, VZ_INT, w));
    }
    VZ_TRY(write_int(port, g_t_roi_x0, x));
    writable(value)->value.i = x;
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode p6_set_windowMax(int port, const VZValue*) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_int(port, g_t_roi_x0, 0));
    // The register counts sensor rows, so the offset makes this row 0 for the user.
    VZ_TRY(write_int(port, g_t_roi_y0, model.row_offset));
    VZ_TRY(write_int(port, g_t_roi_w, width(port)));
    VZ_TRY(call_setter(port, ROI_TapSwitching, VZ_INT, width(port)));
    VZ_TRY(call_setter(port, set_windowHValue, VZ_INT, height(port)));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

// ---- Height and row

StatusCode p6_get_windowY(int port, VZValue* value) {
    VZ_TRY(read_into(port, g_t_roi_y0, value));
    // The register holds the sensor row; the user's rows start at 0 behind the offset. Every write
    // of g_t_roi_y0 adds it again.
    value->value.i -= model.row_offset;
    return 0;
}

StatusCode p6_get_windowH(int port, VZValue* value) {
    return read_u16(port, kWindowHeight, &value->value.i);
}

StatusCode p6_get_windowHSensor(int port, VZValue* value) {
    return read_into(port, g_t_roi_h, value);
}

StatusCode p6_get_windowHInterface(int port, VZValue* value) {
    return read_into(port, g_t_roi_h, value);
}

// Stores the user's height and the sensor rows derived from it. It neither checks the range nor
// applies the exposure again; its callers do both.
StatusCode p6_set_windowHValue(int port, const VZValue* value) {
    const int32_t h = value->value.i;
    int32_t d = 1;
    VZ_TRY(write_u16(port, kWindowHeight, h));
    VZ_TRY(decimation(port, &d));
    VZ_TRY(write_int(port, g_t_roi_h, map_rows(h, d)));
    return 0;
}

// The height wins over the position: if it does not fit below the start row, the window moves up.
// p6_set_windowY keeps the row and cuts the height.
StatusCode p6_set_windowH(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t h = value->value.i, old = 0, y = 0;
    VZ_TRY(read_value(port, get_windowH, &old));
    if (model.colour) {
        // Whole row pairs of the colour filter.
        if (h < model.colour_height_min)
            h = model.colour_height_min;
        // Lets a step of one row upwards take effect: from 100, a request of 101 becomes 103 and
        // then 102. Without it the rounding below would return to 100 each time.
        if (h == old + 1)
            h += 2;
        h -= h % 2;
    }
    VZ_TRY(read_int(port, g_t_roi_y0, &y));
    // The comparison is made in user rows, without the offset. With 1000 rows, a start of 800 and
    // a height of 400 move the start to 600.
    if (y - model.row_offset + h > height(port))
        VZ_TRY(write_int(port, g_t_roi_y0, height(port) - h + model.row_offset));
    VZ_TRY(call_setter(port, set_windowHValue, VZ_INT, h));
    writable(value)->value.i = h;
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode p6_set_windowY(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t y = value->value.i, h = 0, old = 0;
    VZ_TRY(read_value(port, get_windowH, &h));
    VZ_TRY(read_value(port, get_windowY, &old));
    // Colour models start on even rows so that the filter pattern keeps its phase, except those
    // that allow single rows.
    const bool pairs = model.colour && !model.window_y_single_rows;
    if (pairs) {
        // Same step rule as for the height: one row up from 100 ends at 102 instead of falling
        // back to 100.
        if (y == old + 1)
            y += 2;
        y -= y % 2;
    }
    const bool cut = y + h > height(port);
    // Goes through set_windowHValue so that the stored height and the sensor rows are cut
    // together.
    if (cut)
        VZ_TRY(call_setter(port, set_windowHValue, VZ_INT, height(port) - y));
    VZ_TRY(write_int(port, g_t_roi_y0, y + model.row_offset));
    writable(value)->value.i = y;
    VZ_TRY(reapply_exposure(port));
    // Other properties or the requested value can differ only when the row was rounded or the
    // height cut; otherwise the plain status is enough.
    return pairs || cut ? kAffectedOther : 0;
}

// ---- Decimation

StatusCode p6_get_decimationY(int port, VZValue* value) {
    int32_t v = 0;
    VZ_TRY(read_u16(port, kDecimation, &v));
    // Inverse of the setter: decimation 3 is stored as 4 on colour sensors and as 2 on the others.
    value->value.i = model.colour ? v / 2 + 1 : v + 1;
    return 0;
}

StatusCode p6_set_decimationY(int port, const VZValue* value) {
    const int32_t d = value->value.i;
    VZ_TRY(lock_update_register(port));
    int32_t on = 0;
    // Read before the decimation is written, since it decides whether the regions or the window
    // must be mapped again.
    VZ_TRY(regions_on(port, &on));
    if (model.colour) {
        VZ_TRY(write_u16(port, kDecimation, 2 * d - 2));
    } else {
        VZ_TRY(write_u16(port, kDecimation, d - 1));
        VZ_TRY(write_u16(port, kDecimationCopy, d - 1));
    }
    if (on) {
        for (int i = 0; i < kRegions; ++i) {
            int32_t h = 0;
            // Only the row counts depend on the decimation; the regions' first rows stay where
            // they are.
            VZ_TRY(read_u16(port, kUserH + 2 * i, &h));
            VZ_TRY(write_u16(port, kSensorH + 2 * i, map_rows(h, d)));
        }
        VZ_TRY(refresh_total(port));
        VZ_TRY(reapply_exposure(port));
    } else {
        VZValue h{};
        // This is the undecimated height, so repeated changes of decimation start from the user's
        // value and do not add up rounding.
        VZ_TRY(get_windowH(port, &h));
        // The getter fills in the value but not the type, which has to be set before it is passed
        // to a setter.
        h.type = VZ_INT;
        VZ_TRY(set_windowH(port, &h));
    }
    return kAffectedOther;
}

// ---- Regions

StatusCode p6_get_mroi_y(int port, VZValue* value) {
    // k5::g_mroi_index selects the region for all the single-region handlers, so it must be set
    // before any of them is used.
    return read_u16(port, kUserY + 2 * k5::g_mroi_index, &value->value.i);
}

StatusCode p6_get_mroi_h(int port, VZValue* value) {
    return read_u16(port, kUserH + 2 * k5::g_mroi_index, &value->value.i);
}

// Writes only the sensor's height of the selected region. The total is counted from the user's
// heights, so callers store the user's height first.
StatusCode p6_set_mroi_Value(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t d = 1;
    VZ_TRY(decimation(port, &d));
    VZ_TRY(write_u16(port, kSensorH + 2 * k5::g_mroi_index, map_rows(value->value.i, d)));
    VZ_TRY(refresh_total(port));
    return 0;
}

StatusCode p6_get_mroi_htot(int port, VZValue* value) {
    int32_t d = 1, on = 0, total = 0;
    VZ_TRY(decimation(port, &d));
    for (int i = 0; i < kRegions; ++i) {
        int32_t h = 0;
        VZ_TRY(read_u16(port, kUserH + 2 * i, &h));
        // The first empty region ends the list, so the heights of later ones are not counted.
        if (h == 0)
            break;
        total += map_rows(h, d);
    }
    VZ_TRY(regions_on(port, &on));
    // This getter also writes: while regions are on, the sensor's row count must equal the sum of
    // the regions.
    if (on)
        VZ_TRY(write_int(port, g_t_roi_h, total));
    value->value.i = total;
    return camera::status::kInactive;
}

StatusCode p6_set_mroi_y(int port, const VZValue* value) {
    const int index = k5::g_mroi_index;
    int32_t y = value->value.i, on = 0, h = 0;
    VZ_TRY(regions_on(port, &on));
    VZ_TRY(read_u16(port, kUserH + 2 * index, &h));
    // The last row works as an end marker and not as an ordinary start, because a region starting
    // there closes the list.
    const bool end = y == height(port) - 1;
    if (end && index == 0 && model.end_marker_keeps_first_region) {
        // Region 0 stays, one row high at the marker's row; every later one is emptied.
        VZ_TRY(write_u16(port, kUserY, y));
        // The row is written just before because p6_set_mroi_h reads it back to check the fit. One
        // row at the last position just fits.
        VZ_TRY(call_setter(port, set_mroi_h, VZ_INT, 1));
        VZ_TRY(clear_from(port, 1, on != 0));
        // Makes the sensor's start below count as a used region, so it gets the row offset.
        h = 1;
    } else if (end) {
        // The user's height must be 0 before set_mroi_Value runs, since the total it refreshes
        // stops at the first empty region.
        VZ_TRY(write_u16(port, kUserH + 2 * index, 0));
        if (on)
            VZ_TRY(call_setter(port, set_mroi_Value, VZ_INT, 0));
        // The end marker empties this region and every later one.
        y = 0;
        VZ_TRY(clear_from(port, index + 1, on != 0));
    } else if (y + h > height(port)) {
        // The start row wins: with 1000 rows, row 900 and a height of 200, the height is cut to
        // 100.
        h = height(port) - y;
        VZ_TRY(write_u16(port, kUserH + 2 * index, h));
        if (on)
            VZ_TRY(call_setter(port, set_mroi_Value, VZ_INT, h));
    }
    VZ_TRY(write_u16(port, kUserY + 2 * index, y));
    writable(value)->value.i = y;
    if (on) {
        // The offset is added for a region with rows. An emptied one gets plain 0, in keeping with
        // p6_set_mroi_h.
        VZ_TRY(write_u16(port, kSensorY + 2 * index, h > 0 ? y + model.row_offset : y));
        VZ_TRY(reapply_exposure(port));
    }
    return kAffectedOther;
}

StatusCode p6_set_mroi_h(int port, const VZValue* value) {
    const int index = k5::g_mroi_index;
    int32_t h = value->value.i, on = 0, y = 0, old_y = 0, old_h = 0;
    // Read before anything is cleared, since the old values tell further down whether this region
    // was empty and is being started now.
    VZ_TRY(read_u16(port, kUserY + 2 * index, &old_y));
    VZ_TRY(read_u16(port, kUserH + 2 * index, &old_h));
    VZ_TRY(regions_on(port, &on));
    if (h == 0)
        VZ_TRY(clear_from(port, index, on != 0));
    // Read again because clear_from may just have set the row to 0.
    VZ_TRY(read_u16(port, kUserY + 2 * index, &y));
    if (y + h > height(port))
        h = height(port) - y;
    VZ_TRY(write_u16(port, kUserH + 2 * index, h));
    writable(value)->value.i = h;
    if (on) {
        if (model.row_offset != 0) {
            // An emptied region reads no sensor row; a new one at row 0 starts on the image.
            if (h == 0)
                VZ_TRY(write_u16(port, kSensorY + 2 * index, 0));
            else if (old_y == 0 && old_h == 0)
                VZ_TRY(write_u16(port, kSensorY + 2 * index, model.row_offset));
        }
        // The user's height is already stored here, so the refreshed total includes the change
        // before the exposure is applied again.
        VZ_TRY(call_setter(port, set_mroi_Value, VZ_INT, h));
        VZ_TRY(reapply_exposure(port));
    }
    return kAffectedOther;
}

// Switches between one window and the regions. Both use the same start and row count registers, so
// the window is saved on the way in and restored on the way out.
StatusCode p6_set_mroiEnable(int port, const VZValue* value) {
    const int32_t v = value->value.i;
    if (v) {
        VZValue total{};
        const StatusCode s = get_mroi_htot(port, &total);
        if (s < 0)
            return s;
        // An empty list would leave the sensor no rows to read. The request is set back to 0 and
        // refused before the enable flag is written.
        if (total.value.i <= 0) {
            // No region is defined.
            writable(value)->value.i = 0;
            return camera::status::kInvalidRange;
        }
    }
    VZ_TRY(lock_update_register(port));
    int32_t old = 0, d = 1;
    VZ_TRY(regions_on(port, &old));
    VZ_TRY(decimation(port, &d));
    VZ_TRY(write_bool(port, g_t_mroi_enable_aux, v));
    // Only a real change from off to on saves the window. Enabling twice would otherwise overwrite
    // it with the region total.
    if (v && !old) {
        int32_t y = 0, rows = 0;
        VZ_TRY(read_int(port, g_t_roi_y0, &y));
        VZ_TRY(read_int(port, g_t_roi_h, &rows));
        VZ_TRY(write_u16(port, kSavedY, y - model.row_offset));
        // The height is saved undecimated, so it can be restored at another decimation: 4 rows at
        // decimation 3 are saved as 10.
        VZ_TRY(write_u16(port, kSavedH, unmap_rows(rows, d)));
        VZ_TRY(derive_sensor_regions(port, d, true));
    } else if (!v && old) {
        // Only the sensor's copies are cleared. The user's regions stay in the camera and are
        // derived again at the next switch on.
        for (int i = 0; i < kRegions; ++i)
            VZ_TRY(set_sensor(port, i, 0, 0));
        int32_t y = 0, h = 0;
        VZ_TRY(read_u16(port, kSavedY, &y));
        VZ_TRY(read_u16(port, kSavedH, &h));
        VZ_TRY(write_int(port, g_t_roi_y0, y + model.row_offset));
        // Uses the decimation in force now, which may have changed while regions were on.
        VZ_TRY(write_int(port, g_t_roi_h, switch_rows(h, d)));
    }
    VZ_TRY(update_woi_widgets(port));
    // The enable flag is already written, so this sets the region total when switching on and
    // leaves the restored row count alone when switching off.
    VZ_TRY(refresh_total(port));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

// ---- The region file

StatusCode p6_set_mroiFileRead1(int port, const VZValue* value) {
    std::FILE* file = nullptr;
    VZ_TRY(open_table_file(text_of(value), &file));
    Regions regions;
    const StatusCode parsed = parse_region_file(file, height(port), &regions);
    // Closed before the parse status is checked, so a bad file does not leave the handle open.
    // Nothing has been written to the camera yet at that point.
    std::fclose(file);
    VZ_TRY(parsed);
    uint8_t block[2 * kRegions];
    for (int i = 0; i < kRegions; ++i) {
        // Low byte first, matching read_u16, so all regions can go out in one block write instead
        // of one write each.
        block[2 * i] = static_cast<uint8_t>(regions.y[i]);
        block[2 * i + 1] = static_cast<uint8_t>(regions.y[i] >> 8);
    }
    VZ_TRY(vzWrite(port, kUserY, block, sizeof block));
    for (int i = 0; i < kRegions; ++i) {
        block[2 * i] = static_cast<uint8_t>(regions.h[i]);
        block[2 * i + 1] = static_cast<uint8_t>(regions.h[i] >> 8);
    }
    VZ_TRY(vzWrite(port, kUserH, block, sizeof block));
    int32_t on = 0;
    VZ_TRY(regions_on(port, &on));
    // With regions off the user's registers are enough, because p6_set_mroiEnable derives the
    // sensor's when they are switched on.
    if (on) {
        int32_t d = 1;
        VZ_TRY(lock_update_register(port));
        VZ_TRY(decimation(port, &d));
        VZ_TRY(derive_sensor_regions(port, d));
        VZ_TRY(refresh_total(port));
        VZ_TRY(reapply_exposure(port));
    }
    return kAffectedOther;
}

StatusCode p6_set_mroiFileSave1(int port, const VZValue* value) {
    uint8_t y[2 * kRegions] = {}, h[2 * kRegions] = {};
    // Saves the user's regions and not the sensor's, so the file does not depend on the decimation
    // or the row offset.
    VZ_TRY(vzRead(port, kUserY, y, sizeof y));
    VZ_TRY(vzRead(port, kUserH, h, sizeof h));
    Regions regions;
    for (int i = 0; i < kRegions; ++i) {
        regions.y[i] = static_cast<uint16_t>(y[2 * i] | y[2 * i + 1] << 8);
        regions.h[i] = static_cast<uint16_t>(h[2 * i] | h[2 * i + 1] << 8);
    }
    return save_table_file(text_of(value), format_region_file(regions, height(port)));
}
