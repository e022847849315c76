// The Tesk-W5 window as position and size (ROI.X, ROI.W, ROI.Y, ROI.H) with even X and W (the
// family's step), the test pixels that widen the sensor to 2176 columns, the data-path height,
// odd row decimations and the even line pause. Every change of the window re-applies the
// exposure, as the frame timing follows it.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "w5/handlers.h"
#include "w5/tokens.h"
#include "w5/w5.h"

using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;

int32_t sensor_width(int port) {
    return camera::device_record(port)->sensor_width;
}

int32_t sensor_height(int port) {
    return camera::device_record(port)->sensor_height;
}

} // namespace

// ---- Test pixels

StatusCode w5_get_roiEnTestPixelX(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_roi_en_test_pixel_x_aux, value);
}

StatusCode w5_set_roiEnTestPixelX(int port, const VZValue* value) {
    VZ_TRY(write_bool(port, g_t_roi_en_test_pixel_x_aux, value->value.i));
    int32_t width = w5::kLineColumns;
    if (!value->value.i)
        VZ_TRY(read_int(port, g_t_h_resolutionX, &width));
    camera::device_record(port)->sensor_width = static_cast<int16_t>(width);
    // The line pause gets the test pixels' minimum.
    VZValue pause{};
    VZ_TRY(get_linepause(port, &pause));
    pause.type = VZ_INT;
    VZ_TRY(set_linepause(port, &pause));
    VZ_TRY(reapply_exposure(port));
    return 0;
}

// ---- Window

namespace {

// The registers of the window's position and size.
uint32_t roi(PropertyToken token) {
    return register_of(token);
}

} // namespace

StatusCode w5_set_windowW(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t current = 0;
    VZ_TRY(read_value(port, get_windowW, &current));
    const int32_t w = step_value(value->value.i, current, w5::model.window_step);
    // A window past the sensor's right edge moves left.
    VZ_TRY(fit_within(port, roi(g_t_roi_w), roi(g_t_roi_x0), w, sensor_width(port)));
    writable(value)->value.i = w;
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode w5_set_windowX(int port, const VZValue* value) {
    const int32_t step = w5::model.window_step;
    VZ_TRY(lock_update_register(port));
    int32_t current = 0;
    VZ_TRY(read_value(port, get_windowX, &current));
    const int32_t x = step_value(value->value.i, current, step);
    // A window past the sensor's right edge is cut, to a whole step.
    VZ_TRY(fit_within(port, roi(g_t_roi_x0), roi(g_t_roi_w), x, sensor_width(port), step));
    writable(value)->value.i = x;
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

namespace {

// Height or first row, the other giving way at the sensor's last row; the data path follows.
StatusCode set_rows(int port, PropertyToken own, PropertyToken partner, int32_t v,
                    StatusCode* result) {
    VZ_TRY(lock_update_register(port));
    *result = fit_within(port, roi(own), roi(partner), v, sensor_height(port));
    VZ_TRY(*result);
    VZ_TRY(set_DP_ROI_Y(port));
    VZ_TRY(reapply_exposure(port));
    return 0;
}

} // namespace

StatusCode w5_set_windowH(int port, const VZValue* value) {
    StatusCode cut = 0;
    VZ_TRY(set_rows(port, g_t_roi_h, g_t_roi_y0, value->value.i, &cut));
    return kChanged;
}

// 6 when the height was cut, else 0.
StatusCode w5_set_windowY(int port, const VZValue* value) {
    StatusCode cut = 0;
    VZ_TRY(set_rows(port, g_t_roi_y0, g_t_roi_h, value->value.i, &cut));
    return cut;
}

StatusCode w5_set_windowMax(int port, const VZValue*) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_int(port, g_t_roi_x0, 0));
    VZ_TRY(write_int(port, g_t_roi_y0, 0));
    VZ_TRY(write_int(port, g_t_roi_w, sensor_width(port)));
    VZ_TRY(write_int(port, g_t_roi_h, sensor_height(port)));
    VZ_TRY(set_DP_ROI_Y(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode w5_set_DP_ROI_Y(int port) {
    int32_t rows = 0;
    VZ_TRY(read_out_rows(port, &rows));
    return write_int(port, g_t_dp_roi_h, rows);
}

StatusCode w5_get_crosshairsX_Max(int port, VZValue* value) {
    value->value.i = sensor_width(port) - 1;
    return 0;
}

// ---- Decimation and line pause

// Only odd row steps: a spin step up by one goes to the next odd value, an even value is lowered.
StatusCode w5_set_decimationY(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t current = 0, d = value->value.i;
    VZ_TRY(read_value(port, get_decimationY, &current));
    if (d == current + 1)
        d = current + 2;
    if (d % 2 == 0)
        d -= 1;
    VZ_TRY(write_int(port, g_t_decimation_row_step, d));
    writable(value)->value.i = d;
    k5::g_mroi_refresh_htot = 1;
    VZ_TRY(set_DP_ROI_Y(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

// An even pause of at least 4 cycles with the test pixels on; it takes effect on the frame timing
// at the next exposure or frame-time change.
StatusCode w5_set_linepause(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t current = 0, tp = 0;
    VZ_TRY(read_value(port, get_linepause, &current));
    int32_t pause = step_value(value->value.i, current, 2);
    VZ_TRY(read_int(port, g_t_roi_en_test_pixel_x_aux, &tp));
    if (tp && pause <= 3)
        pause = 4;
    VZ_TRY(write_int(port, g_t_line_pause_aux, pause / 2));
    writable(value)->value.i = pause;
    VZ_TRY(update_register(port));
    return kChanged;
}
