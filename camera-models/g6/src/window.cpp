// The Tesk-G6 window in sensor coordinates (column and row 6 are the image's 0) with the even
// rule, its sensor and interface sizes, decimation, cross-hairs, and binning, flip and mirror,
// which the sensor takes only while the camera is disabled.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6/g6.h"
#include "g6/handlers.h"
#include "g6/tokens.h"
#include "internal.h"
#include "k5/k5.h"
#include "models/exposure.h"
#include "models/generation.h"

#include <algorithm>

using namespace models;
using namespace g6;
using camera::status::kAffectedOther;

namespace {

constexpr uint32_t kCrosshairsX = 0x6D;
constexpr uint32_t kCrosshairsY = 0x6B;

int32_t width(int port) {
    return k5::sensor_width(port);
}

int32_t height(int port) {
    return k5::sensor_height(port);
}

// The smallest window: two columns (four binned) and one row (two binned) per decimation step.
StatusCode minimum_width(int port, int32_t* w) {
    int32_t d = 1, bin = 0;
    // The decimation is read here as its factor, not as the register's code. Factor 8 unbinned
    // therefore gives 8 * 2 = 16 columns, and factor 4 binned gives 4 * 4 = 16.
    VZ_TRY(read_value(port, get_decimationX, &d));
    VZ_TRY(binning(port, &bin));
    *w = d * (2 * bin + 2);
    return 0;
}

StatusCode minimum_height(int port, int32_t* h) {
    int32_t d = 1, bin = 0;
    VZ_TRY(read_value(port, get_decimationY, &d));
    // Binning counts as 0 or 1, so factor 2 needs two rows unbinned and four binned; either way
    // one row is left after decimation and binning.
    VZ_TRY(binning(port, &bin));
    *h = d * (bin + 1);
    return 0;
}

// Read before a change of the line length, so that the same time can be set again afterwards.
StatusCode read_exposure(int port, VZValue* t) {
    return get_exptime(port, t);
}

// The columns or rows the sensor reads from a window size and its decimation register.
StatusCode sensor_size(int port, PropertyToken size, PropertyToken decimation, VZValue* value) {
    int32_t n = 0, d = 0, bin = 0;
    VZ_TRY(field(port, size, &n));
    VZ_TRY(field(port, decimation, &d));
    VZ_TRY(binning(port, &bin));
    // The register holds (factor - 1) * 8, so d + 8 is eight times the factor. With 1278 columns
    // and factor 4 (d = 24), the unbinned size is 1278 * 8 / 32 = 319, truncated. Binned, the
    // division counts whole pairs first and doubles them: 1278 * 4 / 32 = 159, then 318, so the
    // result stays even and halves exactly.
    value->value.i = bin ? n * 4 / (d + 8) * 2 : n * 8 / (d + 8);
    return 0;
}

// What the interface carries of a sensor size: less the statistics columns, halved by binning,
// lowered to even where `even`.
StatusCode interface_size(int port, StatusCode (*sensor)(int, VZValue*), bool even,
                          VZValue* value) {
    int32_t n = 0, ddc = 0, bin = 0;
    VZ_TRY(read_value(port, sensor, &n));
    VZ_TRY(field(port, g_t_chain_cfg_roiddc_en, &ddc));
    VZ_TRY(binning(port, &bin));
    // The subtraction comes before the halving: 1280 columns with both switched on give (1280 - 4)
    // / 2 = 638.
    n = (n - 4 * (ddc != 0)) / (bin + 1);
    // Clearing the lowest bit rounds down, so 319 becomes 318 and an even size stays as it is.
    value->value.i = even ? n - (n & 1) : n;
    return 0;
}

StatusCode set_decimation(int port, PropertyToken aux, int32_t d) {
    // Inverse of the decimation getters: factor 1 is stored as 0 and factor 4 as 24.
    return write_int(port, aux, (d - 1) * 8);
}

// One decimation setter: at most the interface size at decimation 1 (halved for columns).
StatusCode decimate(int port, const VZValue* value, PropertyToken aux,
                    StatusCode (*interface)(int, VZValue*), int32_t divisor) {
    VZ_TRY(lock_update_register(port));
    // Code 0 is decimation 1. It must be written before the limit is read, because the interface
    // size depends on this register and would otherwise be measured under the old decimation.
    VZ_TRY(write_int(port, aux, 0));
    int32_t limit = 0;
    VZ_TRY(read_value(port, interface, &limit));
    // The lower bound is applied last, so a limit that divides down to 0 still gives factor 1. For
    // columns, an interface width of 8 and a divisor of 2 cap a request of 32 at 4.
    const int32_t d = std::max(std::min(value->value.i, limit / divisor), 1);
    VZ_TRY(set_decimation(port, aux, d));
    // Cross-hairs are switched off with real decimation and are not switched on again when the
    // factor returns to 1.
    if (d > 1)
        VZ_TRY(write_bool(port, g_t_crosshairs_enable, 0));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_binning_widgets(port));
    // The caller's value is overwritten with the factor in force, which may differ from the one
    // asked for.
    writable(value)->value.i = d;
    return 0;
}

StatusCode give_position(int port, uint32_t address, VZValue* value) {
    VZ_TRY(read_word(port, address, &value->value.i));
    // Reached only after a successful read; a register of 16 gives position 10.
    value->value.i -= kSensorOffset;
    return 0;
}

StatusCode write_binning(int port, int32_t on) {
    VZ_TRY(write_bool(port, g_t_binning_enable_aux, on));
    // The number of extra lines depends on binning, so it is set after the new state is written.
    // The exposure follows, because the frame timing counts those lines. The setter takes no value
    // here, hence the null pointer.
    VZ_TRY(set_extraLineNb(port, nullptr));
    VZ_TRY(reapply_exposure(port));
    if (on)
        VZ_TRY(write_bool(port, g_t_crosshairs_enable, 0));
    return 0;
}

StatusCode write_flip(int port, int32_t on) {
    return write_bool(port, g_t_flip_image_aux, on);
}

StatusCode write_mirror(int port, int32_t on) {
    return write_bool(port, g_t_mirror_image_aux, on);
}

} // namespace

// ---- Columns

StatusCode g6_get_windowX(int port, VZValue* value) {
    // The register counts from the sensor's own first column, so 106 is reported as 100.
    VZ_TRY(read_into(port, g_t_roi_x0, value));
    value->value.i -= kSensorOffset;
    return 0;
}

// The width has priority over the column: a window that would pass the sensor's right edge is
// moved left, not narrowed. Since the line length can change with the width, the exposure time is
// saved at the start and set again at the end.
StatusCode g6_set_windowW(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZValue t{};
    int32_t current = 0, x = 0, low = 0;
    VZ_TRY(read_exposure(port, &t));
    VZ_TRY(read_value(port, get_windowW, &current));
    // An odd request is rounded away from the current width: from 640, 641 becomes 642 and 301
    // becomes 300.
    int32_t w = even_value(value->value.i, current);
    VZ_TRY(read_value(port, get_windowX, &x));
    // On a 1280 column sensor, a window at 100 widened to 1200 would end at 1300, so it moves to
    // 80, written as 86.
    if (x + w > width(port))
        VZ_TRY(write_int(port, g_t_roi_x0, width(port) - w + kSensorOffset));
    VZ_TRY(minimum_width(port, &low));
    w = std::max(w, low);
    VZ_TRY(write_int(port, g_t_roi_w, w));
    // Has to come after the width is written and before the exposure is set, since the exposure is
    // stored as lines of this length.
    VZ_TRY(set_lineLength(port, nullptr));
    VZ_TRY(update_binning_widgets(port));
    VZ_TRY(set_exptime(port, &t));
    writable(value)->value.i = w;
    return kAffectedOther;
}

// Here the column has priority and the width gives way, the reverse of the width setter. Only if
// less than the minimum width would be left does the column move back too.
StatusCode g6_set_windowX(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZValue t{};
    int32_t current = 0, w = 0;
    VZ_TRY(read_exposure(port, &t));
    VZ_TRY(read_value(port, get_windowX, &current));
    int32_t x = even_value(value->value.i, current);
    VZ_TRY(read_value(port, get_windowW, &w));
    if (x + w > width(port)) {
        int32_t low = 0;
        VZ_TRY(minimum_width(port, &low));
        // With decimation 8 the minimum is 16. Asking for column 1270 of 1280 leaves 10, so the
        // width becomes 16 and the column 1264.
        w = width(port) - x;
        w -= w & 1;
        if (w < low) {
            w = low;
            x = width(port) - w;
        }
        VZ_TRY(write_int(port, g_t_roi_w, w));
        // Needed only in this branch, because moving a window of unchanged width leaves the line
        // length as it was.
        VZ_TRY(set_lineLength(port, nullptr));
    }
    VZ_TRY(write_int(port, g_t_roi_x0, x + kSensorOffset));
    VZ_TRY(update_binning_widgets(port));
    VZ_TRY(set_exptime(port, &t));
    writable(value)->value.i = x;
    return kAffectedOther;
}

// ---- Rows

StatusCode g6_set_windowH(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t h = value->value.i, y = 0, low = 0;
    // Monochrome models accept odd heights; on colour models the height is made even in the
    // direction of the change.
    if (model.colour) {
        int32_t current = 0;
        VZ_TRY(read_value(port, get_windowH, &current));
        h = even_value(h, current);
    }
    VZ_TRY(read_value(port, get_windowY, &y));
    // A window at row 800 of 1024 that grows to 300 rows moves up to row 724.
    if (y + h > height(port))
        VZ_TRY(write_int(port, g_t_roi_y0, height(port) - h + kSensorOffset));
    VZ_TRY(minimum_height(port, &low));
    h = std::max(h, low);
    VZ_TRY(write_int(port, g_t_roi_h, h));
    VZ_TRY(update_binning_widgets(port));
    // The height does not enter the line length, so the exposure is applied again without saving
    // the time first, unlike in the width setter.
    VZ_TRY(reapply_exposure(port));
    writable(value)->value.i = h;
    return kAffectedOther;
}

StatusCode g6_set_windowY(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t y = value->value.i, h = 0;
    if (model.colour) {
        int32_t current = 0;
        VZ_TRY(read_value(port, get_windowY, &current));
        y = even_value(y, current);
    }
    VZ_TRY(read_value(port, get_windowH, &h));
    // Kept for the return status as well: a cut means that the height changed along with the row.
    const bool cut = y + h > height(port);
    if (cut) {
        int32_t low = 0;
        VZ_TRY(minimum_height(port, &low));
        // Row 800 of 1024 leaves 224 rows. If the rest is below the decimation's minimum, the row
        // moves back instead.
        h = height(port) - y;
        if (h < low) {
            h = low;
            y = height(port) - h;
        }
        VZ_TRY(write_int(port, g_t_roi_h, h));
    }
    VZ_TRY(write_int(port, g_t_roi_y0, y + kSensorOffset));
    VZ_TRY(update_binning_widgets(port));
    VZ_TRY(reapply_exposure(port));
    writable(value)->value.i = y;
    // The condition groups as (colour || cut), so a monochrome window that still fits answers 0.
    return model.colour || cut ? kAffectedOther : 0;
}

StatusCode g6_set_windowMax(int port, const VZValue*) {
    VZ_TRY(lock_update_register(port));
    // The position goes back to the origin before the size grows, so the full size is not combined
    // with the old offset.
    VZ_TRY(write_int(port, g_t_roi_x0, kSensorOffset));
    VZ_TRY(write_int(port, g_t_roi_y0, kSensorOffset));
    VZ_TRY(write_int(port, g_t_roi_w, width(port)));
    VZ_TRY(write_int(port, g_t_roi_h, height(port)));
    VZ_TRY(set_lineLength(port, nullptr));
    VZ_TRY(update_binning_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

// ---- Sensor and interface sizes

StatusCode g6_get_windowWSensor(int port, VZValue* value) {
    return sensor_size(port, g_t_roi_w, g_t_decimation_x_aux, value);
}

StatusCode g6_get_windowHSensor(int port, VZValue* value) {
    return sensor_size(port, g_t_roi_h, g_t_decimation_y_aux, value);
}

StatusCode g6_get_windowWInterface(int port, VZValue* value) {
    return interface_size(port, get_windowWSensor, true, value);
}

StatusCode g6_get_windowHInterface(int port, VZValue* value) {
    // Colour models carry an even number of rows: 302 rows at decimation 2 are 151, sent as 150,
    // while a monochrome model sends 151.
    return interface_size(port, get_windowHSensor, model.colour, value);
}

// ---- Decimation

StatusCode g6_get_decimationX(int port, VZValue* value) {
    VZ_TRY(read_into(port, g_t_decimation_x_aux, value));
    // Code 24 is 24 / 8 + 1 = factor 4.
    value->value.i = (value->value.i >> 3) + 1;
    return 0;
}

StatusCode g6_get_decimationY(int port, VZValue* value) {
    VZ_TRY(read_into(port, g_t_decimation_y_aux, value));
    value->value.i = (value->value.i >> 3) + 1;
    return 0;
}

StatusCode g6_set_decimationX(int port, const VZValue* value) {
    // The divisor 2 keeps at least two columns after decimation, where the row setter keeps at
    // least one row.
    VZ_TRY(decimate(port, value, g_t_decimation_x_aux, get_windowWInterface, 2));
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

StatusCode g6_set_decimationY(int port, const VZValue* value) {
    VZ_TRY(decimate(port, value, g_t_decimation_y_aux, get_windowHInterface, 1));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

// ---- Cross-hairs

StatusCode g6_get_crosshairsX(int port, VZValue* value) {
    return give_position(port, kCrosshairsX, value);
}

StatusCode g6_set_crosshairsX(int port, const VZValue* value) {
    return write_word(port, kCrosshairsX, value->value.i + kSensorOffset);
}

StatusCode g6_get_crosshairsY(int port, VZValue* value) {
    return give_position(port, kCrosshairsY, value);
}

StatusCode g6_set_crosshairsY(int port, const VZValue* value) {
    return write_word(port, kCrosshairsY, value->value.i + kSensorOffset);
}

// ---- Binning, flip and mirror

StatusCode g6_get_binningEnable(int port, VZValue* value) {
    return read_into(port, g_t_binning_enable_aux, value);
}

StatusCode g6_set_binningEnable(int port, const VZValue* value) {
    const int32_t on = value->value.i != 0;
    int32_t bin = 0;
    VZ_TRY(binning(port, &bin));
    // Only the step from off to on can be refused; switching off, or writing on again, goes
    // straight to the change.
    if (!bin && on) {
        // A window of two interface columns or one row cannot be binned.
        int32_t w = 0, h = 0;
        VZ_TRY(read_value(port, get_windowWInterface, &w));
        VZ_TRY(read_value(port, get_windowHInterface, &h));
        if (w == 2 || h == 1) {
            // The refusal is told through the value, set back to 0, and a status that makes other
            // nodes be read again. It is not an error code, and the camera has not been written.
            writable(value)->value.i = 0;
            return kAffectedOther;
        }
    }
    VZ_TRY(while_disabled(port, write_binning, on));
    // Comes after the change, since the interface sizes are halved or restored by it.
    VZ_TRY(update_woi_widgets(port));
    return kAffectedOther;
}

StatusCode g6_get_flipImage(int port, VZValue* value) {
    return read_into(port, g_t_flip_image_aux, value);
}

StatusCode g6_set_flipImage(int port, const VZValue* value) {
    VZ_TRY(while_disabled(port, write_flip, value->value.i));
    return 0;
}

StatusCode g6_get_mirrorImage(int port, VZValue* value) {
    return read_into(port, g_t_mirror_image_aux, value);
}

StatusCode g6_set_mirrorImage(int port, const VZValue* value) {
    VZ_TRY(while_disabled(port, write_mirror, value->value.i));
    return 0;
}
