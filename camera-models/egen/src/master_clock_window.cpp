// The window of the master-clock models, without a column grid (a start that moves keeps the
// width while it fits, the end clipped at the sensor otherwise), decimation in both directions,
// and the regions' total height, which divides by the decimation only while rows are skipped.
#include "camera/status_codes.h"
#include "egen/egen.h"
#include "egen/master_clock_handlers.h"
#include "egen/tokens.h"
#include "k5/k5.h"
#include "models/access.h"

#include <algorithm>

using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;

StatusCode reapply(int port) {
    float exposure = 0.0f;
    VZ_TRY(read_value(port, get_exptime, &exposure));
    return call_setter(port, set_exptime, exposure);
}

// A new start: the end follows at the current size; past the sensor's end it is clipped there,
// and the exposure is applied again for the smaller window once its end is written (before, the
// read-out would be computed from the new start and the old end).
StatusCode move_start(int port, PropertyToken start, PropertyToken end,
                      StatusCode (*size_of)(int, VZValue*), int32_t sensor, int32_t s) {
    int32_t size = 0;
    VZ_TRY(read_value(port, size_of, &size));
    VZ_TRY(write_int(port, start, s));
    const bool clipped = s + size > sensor;
    VZ_TRY(write_int(port, end, std::min(s + size, sensor) - 1));
    if (!clipped)
        return 0;
    VZ_TRY(reapply(port));
    return kChanged;
}

// A register the setter writes as it is, the read-out then following it.
StatusCode set_and_reapply(int port, PropertyToken token, const VZValue* value) {
    float exposure = 0.0f;
    VZ_TRY(read_value(port, get_exptime, &exposure));
    VZ_TRY(write_value(port, token, value->type, value->value.i));
    VZ_TRY(call_setter(port, set_exptime, exposure));
    return kChanged;
}

} // namespace

StatusCode egen_mc_set_windowW(int port, const VZValue* value) {
    float exposure = 0.0f;
    int32_t x0 = 0;
    VZ_TRY(read_value(port, get_exptime, &exposure));
    VZ_TRY(read_int(port, g_t_roi_x0, &x0));
    const int32_t last = egen::sensor_width(port) - 1;
    int32_t x1 = x0 + value->value.i - 1;
    if (x1 > last) {
        x1 = last;
        writable(value)->value.i = x1 - x0 + 1;
    }
    VZ_TRY(write_int(port, g_t_roi_x1, x1));
    VZ_TRY(call_setter(port, set_exptime, exposure));
    return kChanged;
}

StatusCode egen_mc_set_windowX(int port, const VZValue* value) {
    return move_start(port, g_t_roi_x0, g_t_roi_x1, get_windowW, egen::sensor_width(port),
                      value->value.i);
}

StatusCode egen_mc_set_windowY(int port, const VZValue* value) {
    return move_start(port, g_t_roi_y0, g_t_roi_y1, get_windowH, egen::sensor_height(port),
                      value->value.i);
}

StatusCode egen_mc_set_windowMax(int port, const VZValue*) {
    VZ_TRY(k5::write_whole_sensor(port, g_t_roi_x0, g_t_roi_y0, g_t_roi_x1, g_t_roi_y1));
    return kChanged;
}

StatusCode egen_mc_get_decimationEnableX(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_decimation_aux_enable_x, value);
}

StatusCode egen_mc_set_decimationEnableX(int port, const VZValue* value) {
    return set_and_reapply(port, g_t_decimation_aux_enable_x, value);
}

StatusCode egen_mc_get_decimationEnableY(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_decimation_aux_enable_y, value);
}

StatusCode egen_mc_set_decimationEnableY(int port, const VZValue* value) {
    return set_and_reapply(port, g_t_decimation_aux_enable_y, value);
}

StatusCode egen_mc_get_decimationValue(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_decimation_aux_value, value);
}

StatusCode egen_mc_set_decimationValue(int port, const VZValue* value) {
    return set_and_reapply(port, g_t_decimation_aux_value, value);
}

StatusCode egen_mc_get_mroi_htot(int port, VZValue* value) {
    int32_t on = 0, d = 1;
    VZ_TRY(read_int(port, g_t_decimation_aux_enable_y, &on));
    if (on)
        VZ_TRY(read_int(port, g_t_decimation_aux_value, &d));
    VZ_TRY(egen::region_lines(port, d, &value->value.i));
    return camera::status::kInactive;
}
