// The window of the Zarn-K5: the Tesk-K5 window with a width step of 32 throughout, a window that
// keeps its start and is shortened at the sensor's end, and the minimum end column that a start
// right of column 352 raises. Every change mirrors the window into the data path and re-applies
// the exposure.
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/k5.h"
#include "models/access.h"
#include "zarn_k5/handlers.h"
#include "zarn_k5/tokens.h"

using namespace k5;
using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr int32_t kStep = 32;

// The last column of a window from `x0` to `end` (exclusive), at least the minimum end column.
int32_t last_column(int32_t x0, int32_t end) {
    const WindowRule& rule = model.window;
    const int32_t x1 = end - 1;
    if (x0 > rule.start_threshold)
        return std::max(x1, rule.min_end_high);
    return std::max(x1, rule.min_end_low);
}

StatusCode finish_columns(int port) {
    VZ_TRY(set_DP_ROI_X(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode finish_rows(int port) {
    VZ_TRY(set_DP_ROI_Y(port));
    return reapply_exposure(port);
}

} // namespace

StatusCode zarn_set_windowW(int port, const VZValue* value) {
    int32_t x0 = 0, current = 0;
    VZ_TRY(read_int(port, g_t_roi_x0, &x0));
    VZ_TRY(read_value(port, get_windowW, &current));
    const int32_t w = spin_step(value->value.i, current, kStep);
    const int32_t x1 = last_column(x0, std::min(x0 + w, sensor_width(port)));
    VZ_TRY(write_int(port, g_t_roi_x1, x1));
    writable(value)->value.i = x1 - x0 + 1;
    return finish_columns(port);
}

StatusCode zarn_set_windowX(int port, const VZValue* value) {
    int32_t w = 0, current = 0;
    VZ_TRY(read_value(port, get_windowW, &w));
    VZ_TRY(read_value(port, get_windowX, &current));
    const int32_t x = spin_step(value->value.i, current, kStep);
    const int32_t x1 = last_column(x, std::min(x + w, sensor_width(port)));
    VZ_TRY(write_int(port, g_t_roi_x0, x));
    VZ_TRY(write_int(port, g_t_roi_x1, x1));
    writable(value)->value.i = x;
    return finish_columns(port);
}

StatusCode zarn_set_windowH(int port, const VZValue* value) {
    VZ_TRY(write_height_from_start(port, g_t_roi_y0, g_t_roi_y1, value));
    VZ_TRY(finish_rows(port));
    return kChanged;
}

StatusCode zarn_set_windowY(int port, const VZValue* value) {
    int32_t h = 0;
    VZ_TRY(read_value(port, get_windowH, &h));
    const StatusCode result = move_first_row(port, g_t_roi_y0, g_t_roi_y1, value->value.i, h);
    VZ_TRY(result);
    VZ_TRY(finish_rows(port));
    return result;
}
