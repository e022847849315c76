// The later generation's window sizes and limits over the position and size registers, the
// read-out rows, the volatile registers of a family and the rules of the generation.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/generation.h"
#include "models/tokens.h"

using namespace models;

namespace {

// Answers the window limits from the sensor size in the device record, less a model offset for the
// positions, and reads the window size itself from the camera's registers. read_out_rows reduces
// the window, or the sum of the regions, to the number of rows the timing calculation needs. The
// two update functions at the end read switches and validation flags and set the dependent
// properties active or inactive to match.
int32_t sensor_width(int port) {
    return camera::device_record(port)->sensor_width;
}

int32_t sensor_height(int port) {
    return camera::device_record(port)->sensor_height;
}

StatusCode give(int32_t v, VZValue* value) {
    value->value.i = v;
    return 0;
}

} // namespace

void models::mark_volatile(int port, const VolatileRegister* registers, int count) {
    // This call covers the whole layout, so it must come before the loop; in the other order it
    // would overwrite the kCacheNever marks of the listed registers.
    setRegisterCache(port, 0, nullptr, camera::cache_layout.entries, camera::kCacheUnknown);
    for (int i = 0; i < count; ++i)
        setRegisterCache(port, registers[i].address, nullptr, registers[i].length,
                         camera::kCacheNever);
}

// A flag passed as false leaves its property unread, so the defaults stand: regions off, or a row
// step of 1.
StatusCode models::read_out_rows(int port, int32_t* rows, bool regions, bool decimation) {
    int32_t on = 0;
    if (regions)
        VZ_TRY(read_value(port, get_mroiEnable, &on));
    // With regions on, their total is the answer as it stands; neither window height nor
    // decimation enters it.
    if (on)
        return read_value(port, get_mroi_htot, rows);
    // The division below rounds up, so a step that has begun counts as a row: h = 10 and d = 4
    // give 9 / 4 + 1 = 3, for rows 0, 4 and 8.
    int32_t h = 0, d = 1;
    VZ_TRY(read_value(port, get_windowH, &h));
    if (decimation)
        VZ_TRY(read_value(port, get_decimationY, &d));
    // A row step of 0 would divide by zero; the camera reads it as no decimation.
    if (d < 1)
        d = 1;
    *rows = (h - 1) / d + 1;
    return 0;
}

StatusCode models_get_windowW(int port, VZValue* value) {
    return read_into(port, g_t_roi_w, value);
}

StatusCode models_get_windowH(int port, VZValue* value) {
    return read_into(port, g_t_roi_h, value);
}

StatusCode models_get_windowW_Max(int port, VZValue* value) {
    return give(sensor_width(port), value);
}

StatusCode models_get_windowH_Max(int port, VZValue* value) {
    return give(sensor_height(port), value);
}

StatusCode models_get_windowX_Max(int port, VZValue* value) {
    return give(sensor_width(port) - model.window_x_max_offset, value);
}

StatusCode models_get_windowY_Max(int port, VZValue* value) {
    return give(sensor_height(port) - model.window_y_max_offset, value);
}

StatusCode models_get_windowHSensor(int port, VZValue* value) {
    return read_out_rows(port, &value->value.i);
}

StatusCode models_get_windowWInterface(int port, VZValue* value) {
    return get_windowW(port, value);
}

// ---- Rules

StatusCode models_update_frame_widgets(int port) {
    int32_t cfr = 0, level = 0;
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    VZ_TRY(read_value(port, get_levelControlled, &level));
    // Both switches are read before either property changes, so a failed read leaves both as they
    // were.
    set_inactive(g_t_frame_time, cfr == 0);
    set_inactive(g_t_exposure_time, level != 0);
    return 0;
}

StatusCode models_update_correction_widgets(int port) {
    // All four commands start inactive, and the loop only activates those whose flag is set. If a
    // read fails part way, the remaining commands stay inactive.
    set_all({g_t_correction_set_black_ref, g_t_correction_set_grey_ref, g_t_correction_calculate,
             g_t_correction_save_to_flash},
            true);
    set_all({g_t_correction_validation_black, g_t_correction_validation_grey}, false);
    const struct {
        PropertyToken validation, command;
    } steps[] = {{g_t_correction_val_black_aux, g_t_correction_set_black_ref},
                 {g_t_correction_val_grey_aux, g_t_correction_set_grey_ref},
                 {g_t_correction_val_calculate, g_t_correction_calculate},
                 {g_t_correction_val_save, g_t_correction_save_to_flash}};
    for (const auto& step : steps) {
        int32_t valid = 0;
        VZ_TRY(read_int(port, step.validation, &valid));
        if (valid)
            set_inactive(step.command, false);
    }
    return 0;
}
