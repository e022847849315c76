// The image window of the Tesk-K5 family: the user's X, Y, W, H and Max into the first and last
// column and row registers with the width step and the minimum read-out span of the model's
// window rule, the data-path copy of the window, the read-out sizes, row decimation and the line
// pause. Every change of the window re-applies the exposure, as the frame timing follows it.
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/handlers.h"
#include "k5/k5.h"
#include "k5/tokens.h"
#include "models/access.h"
#include "models/generation.h"

using namespace k5;
using namespace models;

namespace {

// Success with side effects: returned by setters that may have moved other properties besides the
// one requested.
constexpr StatusCode kChanged = camera::status::kAffectedOther;

// Reduced models skip the multi-region and decimation branches further down, so their row figures
// come from the plain window registers.
bool reduced_model() {
    return model.variant == reduced;
}

} // namespace

// Keeps the requested height by moving the window up when it would run past the last row. With
// 1000 sensor rows, a start of 800 and a height of 300, the start becomes 700 and the last row
// 999. The helper neither takes the update lock nor refreshes the data-path copy; k5_set_windowH
// does both around it.
StatusCode k5::write_height(int port, PropertyToken first, PropertyToken last, int32_t height) {
    const int32_t sh = sensor_height(port);
    int32_t y0 = 0;
    VZ_TRY(read_int(port, first, &y0));
    int32_t y1 = y0 + height;
    if (y1 > sh) {
        y1 = sh;
        VZ_TRY(write_int(port, first, sh - height));
    }
    return write_int(port, last, y1 - 1);
}

// Here the start wins and the height gives way: with 1000 rows, y 800 and height 300, the last row
// is 999 and 200 rows remain. Only that cut returns kChanged; otherwise the result is 0.
StatusCode k5::move_first_row(int port, PropertyToken first, PropertyToken last, int32_t y,
                              int32_t height) {
    const int32_t sh = sensor_height(port);
    VZ_TRY(write_int(port, first, y));
    int32_t y1 = y + height;
    StatusCode result = 0;
    if (y1 > sh) {
        y1 = sh;
        result = kChanged;
    }
    VZ_TRY(write_int(port, last, y1 - 1));
    return result;
}

// The start register is only read, so an oversized height is shortened and the value is corrected
// in the caller's own structure. With 1000 rows and a start of 800, a request for 300 comes back
// as 200.
StatusCode k5::write_height_from_start(int port, PropertyToken first, PropertyToken last,
                                       const VZValue* height) {
    const int32_t sh = sensor_height(port);
    int32_t y0 = 0;
    VZ_TRY(read_int(port, first, &y0));
    int32_t y1 = y0 + height->value.i - 1;
    if (y1 >= sh) {
        y1 = sh - 1;
        writable(height)->value.i = y1 - y0 + 1;
    }
    return write_int(port, last, y1);
}

// The end registers hold the last column and row inclusively, hence the size minus one.
StatusCode k5::write_whole_sensor(int port, PropertyToken x0, PropertyToken y0, PropertyToken x1,
                                  PropertyToken y1) {
    VZ_TRY(write_int(port, x0, 0));
    VZ_TRY(write_int(port, y0, 0));
    VZ_TRY(write_int(port, x1, sensor_width(port) - 1));
    return write_int(port, y1, sensor_height(port) - 1);
}

// Both ends belong to the window, so registers 0 and 1023 give 1024.
StatusCode k5::read_span(int port, PropertyToken first, PropertyToken last, VZValue* value) {
    int32_t a = 0, b = 0;
    VZ_TRY(read_int(port, first, &a));
    VZ_TRY(read_int(port, last, &b));
    value->value.i = b - a + 1;
    return 0;
}

StatusCode k5_get_windowX(int port, VZValue* value) {
    return read_into(port, g_t_roi_x0, value);
}

StatusCode k5_get_windowY(int port, VZValue* value) {
    return read_into(port, g_t_roi_y0, value);
}

StatusCode k5_get_windowW(int port, VZValue* value) {
    return read_span(port, g_t_roi_x0, g_t_roi_x1, value);
}

StatusCode k5_get_windowH(int port, VZValue* value) {
    return read_span(port, g_t_roi_y0, g_t_roi_y1, value);
}

// Taken from the model record, so it does not depend on the current width or on the port.
StatusCode k5_get_windowX_Max(int, VZValue* value) {
    value->value.i = model.window_x_max;
    return 0;
}

StatusCode k5_get_windowW_Min(int, VZValue* value) {
    value->value.i = model.window_w_min;
    return 0;
}

// Max acts as a command with no state to read back, so it reads as a constant 0.
StatusCode k5_get_windowMax(int, VZValue* value) {
    value->value.i = 0;
    return 0;
}

StatusCode k5_get_windowWSensor(int port, VZValue* value) {
    return get_windowW(port, value);
}

StatusCode k5_get_windowWInterface(int port, VZValue* value) {
    return get_windowW(port, value);
}

StatusCode k5_get_windowHInterface(int port, VZValue* value) {
    return get_windowHSensor(port, value);
}

// No register is touched; the status alone tells the caller that other properties are affected.
StatusCode k5_set_windowInterfaceUpdate(int, const VZValue*) {
    return kChanged;
}

// The rows the camera reads out: the region total with regions on, else the window height after
// decimation.
StatusCode k5_get_windowHSensor(int port, VZValue* value) {
    if (reduced_model())
        return get_windowH(port, value);
    // The same two revision limits recur in k5_set_DP_ROI_Y: the region total counts only above
    // 1013, and the data-path window is written only above 1008. Keep them in step.
    return read_out_rows(port, &value->value.i, revision() > 1013, revision() > 1008);
}

// Reads the columns back from the window registers, so it must run after those have been written.
// Up to revision 1008 it does nothing and reports success.
StatusCode k5_set_DP_ROI_X(int port) {
    if (revision() <= 1008)
        return 0;
    int32_t x0 = 0, x1 = 0;
    VZ_TRY(read_int(port, g_t_roi_x0, &x0));
    VZ_TRY(write_int(port, g_t_dp_roi_x0, x0));
    VZ_TRY(read_int(port, g_t_roi_x1, &x1));
    return write_int(port, g_t_dp_roi_x1, x1);
}

StatusCode k5_set_DP_ROI_Y(int port) {
    if (revision() <= 1008)
        return 0;
    int32_t y0 = 0, y1 = 0;
    if (!reduced_model() && revision() > 1013) {
        int32_t regions = 0;
        VZ_TRY(read_value(port, get_mroiEnable, &regions));
        if (regions) {
            int32_t total = 0;
            VZ_TRY(read_value(port, get_mroi_htot, &total));
            // With regions on, the data path sees one block starting at row 0, whatever the
            // window's own first row is.
            VZ_TRY(write_int(port, g_t_dp_roi_y0, 0));
            return write_int(port, g_t_dp_roi_y1, total - 1);
        }
    }
    VZ_TRY(read_int(port, g_t_roi_y0, &y0));
    VZ_TRY(read_int(port, g_t_roi_y1, &y1));
    if (!reduced_model()) {
        int32_t d = 1;
        VZ_TRY(read_value(port, get_decimationY, &d));
        // Dividing the distance between the ends rounds the row count up. Rows 100 to 299 with a
        // step of 3 give 100 + 199 / 3 = 166, which is 67 rows for 200. A step below 1 counts as 1
        // and so avoids a division by zero.
        y1 = y0 + (y1 - y0) / (d < 1 ? 1 : d);
    }
    VZ_TRY(write_int(port, g_t_dp_roi_y0, y0));
    return write_int(port, g_t_dp_roi_y1, y1);
}

StatusCode k5_set_windowW(int port, const VZValue* value) {
    const WindowRule& rule = model.window;
    // A modulo of 0 means no step; 1 keeps the remainder operations below defined.
    const int32_t step = ROI_W_MODULO ? ROI_W_MODULO : 1;
    const int32_t sw = sensor_width(port);
    VZ_TRY(lock_update_register(port));
    int32_t x0 = 0, current = 0;
    VZ_TRY(read_int(port, g_t_roi_x0, &x0));
    VZ_TRY(read_value(port, get_windowW, &current));
    const int32_t w = spin_step(value->value.i, current, step);
    int32_t x1 = x0 + w;
    // The width has priority over the start. With 1000 columns, a start of 900 and a width of 200,
    // the window becomes 800 to 999.
    if (x1 > sw) {
        x1 = sw;
        x0 = sw - w;
    }
    x1 -= 1;
    // The read-out must reach a minimum end column. A window starting beyond the threshold is
    // widened to the high limit. Otherwise one ending before the low limit slides right at the
    // same width: with a low limit of 255, a start of 0 and a width of 64, it becomes 192 to 255.
    if (x0 > rule.start_threshold && x1 <= rule.min_end_high - 1) {
        x1 = rule.min_end_high;
    } else if (x1 <= rule.min_end_low - 1) {
        x1 = rule.min_end_low;
        x0 = rule.min_end_low - w + 1;
    }
    if (rule.round_up_to_step && (x1 - x0 + 1) % step)
        x1 += step - (x1 - x0 + 1) % step;
    VZ_TRY(write_int(port, g_t_roi_x0, x0));
    VZ_TRY(write_int(port, g_t_roi_x1, x1));
    // The limits and the rounding can alter the width, so the caller gets the one that was really
    // written.
    writable(value)->value.i = x1 - x0 + 1;
    VZ_TRY(set_DP_ROI_X(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode k5_set_windowX(int port, const VZValue* value) {
    const WindowRule& rule = model.window;
    const int32_t step = ROI_W_MODULO ? ROI_W_MODULO : 1;
    const int32_t sw = sensor_width(port);
    VZ_TRY(lock_update_register(port));
    int32_t w = 0, current = 0;
    VZ_TRY(read_value(port, get_windowW, &w));
    VZ_TRY(read_value(port, get_windowX, &current));
    // The start moves in steps of 32 columns, whatever the width step.
    const int32_t x = spin_step(value->value.i, current, 32);
    int32_t x1 = x + w;
    if (x1 > sw) {
        x1 = sw;
        // Shortens the clipped window to whole steps, provided the sensor width is itself a
        // multiple of the step. With 1024 columns, step 64 and x 800, the 224 columns left are no
        // multiple; the end becomes 1024 + 32 - 64 = 992, leaving 192.
        if ((sw - x) % step)
            x1 = sw + x % step - step;
    }
    x1 -= 1;
    // Unlike k5_set_windowW, the requested start stays put here, so meeting the minimum end always
    // widens the window. With a low limit of 255, x 32 and step 64, the span of 224 is rounded up
    // to 256 and the end becomes 287.
    if (x > rule.start_threshold && x1 <= rule.min_end_high - 1) {
        x1 = rule.min_end_high;
    } else if (x1 <= rule.min_end_low - 1) {
        x1 = rule.min_end_low;
        const int32_t span = rule.min_end_low + 1 - x;
        if (rule.round_up_to_step && span % step)
            x1 = rule.min_end_low + step - span % step;
    }
    VZ_TRY(write_int(port, g_t_roi_x1, x1));
    VZ_TRY(write_int(port, g_t_roi_x0, x));
    writable(value)->value.i = x;
    VZ_TRY(set_DP_ROI_X(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode k5_set_windowH(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    // This may also move the first row, so the data-path copy has to follow it and take both ends
    // afresh.
    VZ_TRY(write_height(port, g_t_roi_y0, g_t_roi_y1, value->value.i));
    VZ_TRY(set_DP_ROI_Y(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode k5_set_windowY(int port, const VZValue* value) {
    const int32_t y = value->value.i, sh = sensor_height(port);
    VZ_TRY(lock_update_register(port));
    int32_t h = 0;
    VZ_TRY(read_value(port, get_windowH, &h));
    int32_t y1 = y + h;
    StatusCode result = 0;
    if (y1 > sh) {
        // The window keeps its start and ends at the last sensor row.
        y1 = sh;
        result = kChanged;
    }
    // Same arithmetic as move_first_row, but the last row is written before the first.
    VZ_TRY(write_int(port, g_t_roi_y1, y1 - 1));
    VZ_TRY(write_int(port, g_t_roi_y0, y));
    VZ_TRY(set_DP_ROI_Y(port));
    VZ_TRY(reapply_exposure(port));
    return result;
}

// The passed value is ignored, and the width step and minimum end rules are not applied.
StatusCode k5_set_windowMax(int port, const VZValue*) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_whole_sensor(port, g_t_roi_x0, g_t_roi_y0, g_t_roi_x1, g_t_roi_y1));
    VZ_TRY(set_DP_ROI_X(port));
    VZ_TRY(set_DP_ROI_Y(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

// ---- Decimation and line pause

StatusCode k5_get_decimationY(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_decimation_row_step, value);
}

StatusCode k5_set_decimationY(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_int(port, g_t_decimation_row_step, value->value.i));
    // Has to be set before set_DP_ROI_Y, which may read the region total through get_mroi_htot.
    g_mroi_refresh_htot = 1;
    VZ_TRY(set_DP_ROI_Y(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode k5_get_linepause(int port, VZValue* value) {
    int32_t aux = 0;
    VZ_TRY(read_int(port, g_t_line_pause_aux, &aux));
    value->value.i = model.line_pause_unit * aux;
    return 0;
}

StatusCode k5_set_linepause(int port, const VZValue* value) {
    // The unit is a divisor below, so a model without a positive unit counts in ones.
    const int32_t unit = model.line_pause_unit > 0 ? model.line_pause_unit : 1;
    VZ_TRY(lock_update_register(port));
    int32_t current = 0;
    VZ_TRY(read_value(port, get_linepause, &current));
    const int32_t pause = spin_step(value->value.i, current, unit);
    // The register counts units: with a unit of 4, a pause of 20 is stored as 5, and the getter
    // multiplies it back to 20.
    VZ_TRY(write_int(port, g_t_line_pause_aux, pause / unit));
    writable(value)->value.i = pause;
    // No exposure is re-applied here, so this setter calls update_register itself, where the
    // window setters end in reapply_exposure.
    VZ_TRY(update_register(port));
    return kChanged;
}
