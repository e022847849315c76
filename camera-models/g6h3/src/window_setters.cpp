// The Window properties on the sensor's column and row registers: X and W step by 16, a size that
// does not fit moves the position (or a position cuts the size), the sensor outputs and the
// window's activity rules.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "g6h3/tokens.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"
#include "models/generation.h"
#include "registers.h"

using namespace models;
using namespace g6h3;
using camera::status::kAffectedOther;

namespace {

// Each setter takes the update hold, reads the counterpart of the value being set (the width for
// X, the row for H), fits the pair to the sensor and writes position and size through the ROI
// setters. The property being set wins: a new position shortens the window, a new size shifts it.
// After the registers come the updates derived from them and last the exposure, which has to see
// the final window. The rest decodes bit fields of the tap and resolution registers and decides
// which window and ROI element settings are inactive.
constexpr uint32_t kHeight = 0x846, kRegionHeights = 0x858, kTapCode = 0x806, kMuxMode = 0x1B0;
constexpr uint32_t kDataResolution = 0x230;

// Sets ROI.X then ROI.W (the last column follows the width, not the first column).
StatusCode place_columns(int port, int32_t x, int32_t w) {
    VZ_TRY(call_setter(port, set_roiX, VZ_INT, x));
    return call_setter(port, set_roiW, VZ_INT, w);
}

StatusCode place_rows(int port, int32_t y, int32_t h) {
    VZ_TRY(call_setter(port, set_roiY, VZ_INT, y));
    return call_setter(port, set_roiH, VZ_INT, h);
}

// Common end of the window setters. It runs after the registers are written, since the exposure is
// reapplied for the new window, and its status tells the caller that other properties may have
// changed too.
StatusCode finish(int port) {
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

} // namespace

StatusCode g6h3_get_windowX(int port, VZValue* value) {
    return get_roiX(port, value);
}

StatusCode g6h3_get_windowW(int port, VZValue* value) {
    return get_roiW(port, value);
}

StatusCode g6h3_get_windowY(int port, VZValue* value) {
    return get_roiY(port, value);
}

StatusCode g6h3_get_windowH(int port, VZValue* value) {
    int32_t regions = 0;
    VZ_TRY(read_value(port, get_mroiEnable, &regions));
    if (!regions)
        return read_bytes(port, kHeight, 2, &value->value.i);
    int32_t total = 0;
    // With several regions on, the height is the sum of all kRegions 16-bit registers, 2 bytes
    // apart: region 3 is read at 0x858 + 6 = 0x85E. The result is stored only once every read has
    // succeeded.
    for (uint32_t i = 0; i < kRegions; ++i) {
        int32_t h = 0;
        VZ_TRY(read_bytes(port, kRegionHeights + 2 * i, 2, &h));
        total += h;
    }
    value->value.i = total;
    return 0;
}

StatusCode g6h3_set_windowX(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t w = 0, current = 0;
    VZ_TRY(read_value(port, get_windowW, &w));
    VZ_TRY(read_value(port, get_windowX, &current));
    const int32_t x = step_value(value->value.i, current, ROI_X_MODULO);
    const int32_t width = k5::sensor_width(port);
    // The position wins and the width is cut to what is left on its right. With 1280 columns, x =
    // 1008 and w = 640, 272 columns remain. The remainder is then dropped so that the width stays
    // on its step.
    if (x + w > width) {
        w = width - x;
        w -= w % ROI_W_MODULO;
    }
    VZ_TRY(place_columns(port, x, w));
    // The caller gets the stepped position back, which can differ from the one requested.
    writable(value)->value.i = x;
    return finish(port);
}

// While the ROI elements run outside their configuration mode the window is theirs.
StatusCode g6h3_set_windowW(int port, const VZValue* value) {
    // This check comes before the update hold, so a request made while the elements own the window
    // returns 0 without touching a register.
    int32_t elements = 0, config = 0;
    VZ_TRY(read_value(port, get_roiElementsEnable, &elements));
    VZ_TRY(read_value(port, get_roiElementsEnCFGMode, &config));
    if (elements && !config)
        return 0;
    VZ_TRY(lock_update_register(port));
    int32_t x = 0, current = 0;
    VZ_TRY(read_value(port, get_roiX, &x));
    VZ_TRY(read_value(port, get_windowW, &current));
    const int32_t w = step_value(value->value.i, current, ROI_W_MODULO);
    const int32_t width = k5::sensor_width(port);
    // Here the width wins and the window moves left: with 1280 columns, x = 960 and w = 640 give x
    // = 640.
    if (x + w > width)
        x = width - w;
    VZ_TRY(place_columns(port, x, w));
    // Runs once both column registers are placed and before the exposure is reapplied.
    VZ_TRY(update_x(port));
    return finish(port);
}

StatusCode g6h3_set_windowY(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    const int32_t y = value->value.i, height = k5::sensor_height(port);
    int32_t h = 0;
    VZ_TRY(read_value(port, get_windowH, &h));
    // The row wins and the height is cut: on 1024 rows, y = 800 with h = 1024 leaves 224. Unlike
    // columns, rows are not stepped here.
    if (y + h > height)
        h = height - y;
    VZ_TRY(place_rows(port, y, h));
    VZ_TRY(update_y(port));
    return finish(port);
}

StatusCode g6h3_set_windowH(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    const int32_t h = value->value.i, height = k5::sensor_height(port);
    int32_t y = 0;
    VZ_TRY(read_value(port, get_roiY, &y));
    // The height wins and the window moves up: on 1024 rows, y = 600 with h = 600 becomes y = 424.
    if (y + h > height)
        y = height - h;
    VZ_TRY(place_rows(port, y, h));
    VZ_TRY(update_y(port));
    return finish(port);
}

// Ignores its value. Both axes start at 0, so the full size fits without any correction, and the
// exposure is reapplied once after both axes instead of once for each.
StatusCode g6h3_set_windowMax(int port, const VZValue*) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(place_columns(port, 0, k5::sensor_width(port)));
    VZ_TRY(place_rows(port, 0, k5::sensor_height(port)));
    VZ_TRY(update_x(port));
    VZ_TRY(update_y(port));
    return finish(port);
}

// Any column but the last may be chosen (the crosshairs', say); the window itself keeps 1248.
StatusCode g6h3_get_windowX_Max(int port, VZValue* value) {
    value->value.i = k5::sensor_width(port) - 1;
    return 0;
}

StatusCode g6h3_get_sensorTaps(int port, VZValue* value) {
    int32_t r = 0;
    VZ_TRY(read_bytes(port, kTapCode, 2, &r));
    // The code sits in bits 3 and 4, so a register value of 0x18 reads as 3.
    value->value.i = (r >> 3) & 3;
    return 0;
}

// No update hold and no exposure step: the callers time the change themselves.
StatusCode g6h3_set_sensorTaps(int port, const VZValue* value) {
    int32_t r = 0;
    VZ_TRY(read_bytes(port, kTapCode, 2, &r));
    // Only bits 3 and 4 change. With 0x07 in the register, a value of 2 gives 0x07 | 0x10 = 0x17.
    // The mask keeps larger values out of the neighbouring bits, so 4 is stored as 0.
    return write_bytes(port, kTapCode, 2, (r & ~0x18) | (value->value.i & 3) << 3);
}

StatusCode g6h3_get_sensorTaps2(int port, int32_t* value) {
    VZ_TRY(read_bytes(port, kMuxMode, 1, value));
    *value &= 3;
    return 0;
}

// Reports 1 only when both low bits are set: 0x87 gives 1, 0x86 gives 0. The upper bits play no
// part.
StatusCode g6h3_get_binningEnTapReductionMode(int port, int32_t* value) {
    int32_t r = 0;
    VZ_TRY(read_bytes(port, kDataResolution, 1, &r));
    *value = (r & 3) == 3 ? 1 : 0;
    return 0;
}

StatusCode g6h3_get_taps(int port, VZValue* value) {
    int32_t reduced = 0;
    VZ_TRY(get_binningEnTapReductionMode(port, &reduced));
    // Inverts the flag: 0 while tap reduction is on, 1 otherwise.
    value->value.i = 1 - reduced;
    return 0;
}

StatusCode g6h3_update_woi_widgets(int port) {
    int32_t elements = 0, regions = 0;
    VZ_TRY(read_value(port, get_roiElementsEnable, &elements));
    VZ_TRY(read_value(port, get_mroiEnable, &regions));
    const bool off = elements == 0;
    // The flag passed to set_all means inactive. Both modes are read before the first call, so a
    // failed read leaves every widget as it was.
    set_all({g_t_window_x, g_t_window_w, g_t_decimation_y}, !off);
    // Several regions also take over the rows, so Y, H and the maximum command go inactive even
    // with the ROI elements off, while X and W stay usable.
    set_all({g_t_window_y, g_t_window_h, g_t_window_max}, !off || regions != 0);
    // The element settings, the configuration mode and the frame header included, can be changed
    // only while the elements are off, so they have to be prepared before the mode is switched on.
    set_all({g_t_roi_elements_x0,
             g_t_roi_elements_x1,
             g_t_roi_elements_x2,
             g_t_roi_elements_x3,
             g_t_roi_elements_x4,
             g_t_roi_elements_x5,
             g_t_roi_elements_x6,
             g_t_roi_elements_x7,
             g_t_roi_elements_x8,
             g_t_roi_elements_x9,
             g_t_roi_elements_x10,
             g_t_roi_elements_x11,
             g_t_roi_elements_x12,
             g_t_roi_elements_x13,
             g_t_roi_elements_x14,
             g_t_roi_elements_x15,
             g_t_roi_elements_y,
             g_t_roi_elements_nbr_elements_hor,
             g_t_roi_elements_nbr_elements_ver,
             g_t_roi_elements_index_hor,
             g_t_roi_elements_index_ver,
             g_t_roi_elements_element_width,
             g_t_roi_elements_element_height,
             g_t_roi_elements_en_cfg_mode,
             g_t_roi_elements_en_frame_header},
            !off);
    return 0;
}
