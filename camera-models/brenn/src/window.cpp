// The Brenn-G6 window: columns in steps of 8 or 40 pixels by the tap mode, rows with the row
// count following, regions kept in order; every change re-applies the exposure.
#include "brenn/brenn.h"
#include "brenn/handlers.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"

#include <algorithm>

using namespace models;
using egen::sensor_height;
using egen::sensor_width;

namespace {

// Works out the column and row registers of the window and its regions from requested values.
// Column setters take their step from the tap mode, align the request, limit it to the sensor and
// write the result back into the caller's value. Row setters leave the arithmetic to the k5
// helpers and then call set_roiHM1, which has to follow the row writes. Setters built on
// keeping_exposure run between a read and a rewrite of the exposure time. The region setters work
// on the region chosen by k5::g_mroi_index.
constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr int kRegions = 16;

StatusCode column_step(int port, int32_t* step) {
    int32_t mode = 0;
    VZ_TRY(read_int(port, g_t_camera_link_mode_aux, &mode));
    *step = mode == 1 ? 40 : 8;
    return 0;
}

// One step up from a spin control moves a whole step; then down to the step.
int32_t align(int32_t requested, int32_t current, int32_t step) {
    // With step 40 and current 80, a request of 81 becomes 121 and then 120; without the added
    // step it would round back to 80. A request of 79 needs no such help, as rounding down already
    // gives 40.
    if (requested == current + 1)
        requested += step;
    return requested - requested % step;
}

// The exposure read before a geometry change, applied again after it.
template <class Work>
StatusCode keeping_exposure(int port, Work work) {
    float ms = 0.0f;
    // Must be read before work() runs, because the geometry written there changes the timing the
    // exposure is set against.
    VZ_TRY(read_value(port, get_exptime, &ms));
    const StatusCode result = work();
    // An error from work() ends here; a positive status such as kChanged passes and is returned at
    // the end.
    VZ_TRY(result);
    VZ_TRY(call_setter(port, set_exptime, ms));
    return result;
}

} // namespace

StatusCode brenn_set_windowW(int port, const VZValue* value) {
    return keeping_exposure(port, [&]() -> StatusCode {
        int32_t step = 0, x0 = 0, current = 0;
        VZ_TRY(column_step(port, &step));
        VZ_TRY(read_int(port, g_t_roi_x0, &x0));
        VZ_TRY(read_value(port, get_windowW, &current));
        // A request below one step aligns to 0, so the width is raised to a single step: 8 in
        // steps of 40 gives 40.
        int32_t w = std::max(align(value->value.i, current, step), step);
        int32_t x1 = x0 + w - 1;
        // Past the right edge the window keeps its first column and loses width: x0 1264 and width
        // 24 give x1 1287, cut to 1279 and width 16.
        if (x1 >= sensor_width(port)) {
            x1 = sensor_width(port) - 1;
            w = x1 - x0 + 1;
        }
        writable(value)->value.i = w;
        VZ_TRY(write_int(port, g_t_roi_x1, x1));
        return kChanged;
    });
}

StatusCode brenn_set_windowX(int port, const VZValue* value) {
    return keeping_exposure(port, [&]() -> StatusCode {
        int32_t step = 0, w = 0, current = 0;
        VZ_TRY(column_step(port, &step));
        // The width is taken before x0 moves, since x1 is placed from it afterwards.
        VZ_TRY(read_value(port, get_windowW, &w));
        VZ_TRY(read_int(port, g_t_roi_x0, &current));
        const int32_t x =
            std::clamp(align(value->value.i, current, step), 0, sensor_width(port) - step);
        writable(value)->value.i = x;
        VZ_TRY(write_int(port, g_t_roi_x0, x));
        // The window narrows at the edge instead of refusing the move: a full-width window asked
        // for 1271 lands on 1264 with x1 at 1279.
        VZ_TRY(write_int(port, g_t_roi_x1, std::min(x + w, sensor_width(port)) - 1));
        return kChanged;
    });
}

StatusCode brenn_set_windowH(int port, const VZValue* value) {
    return keeping_exposure(port, [&]() -> StatusCode {
        VZ_TRY(k5::write_height_from_start(port, g_t_roi_y0, g_t_roi_y1, value));
        VZ_TRY(set_roiHM1(port));
        return kChanged;
    });
}

StatusCode brenn_set_windowY(int port, const VZValue* value) {
    return keeping_exposure(port, [&]() -> StatusCode {
        int32_t h = 0;
        VZ_TRY(read_value(port, get_windowH, &h));
        const StatusCode result =
            k5::move_first_row(port, g_t_roi_y0, g_t_roi_y1, value->value.i, h);
        VZ_TRY(result);
        VZ_TRY(set_roiHM1(port));
        // The helper's own status is returned, so a plain move reports 0 and a limited one
        // kChanged. Height 500 at row 600 is limited to rows 600 to 1023.
        return result;
    });
}

StatusCode brenn_set_windowMax(int port, const VZValue*) {
    return keeping_exposure(port, [&]() -> StatusCode {
        VZ_TRY(k5::write_whole_sensor(port, g_t_roi_x0, g_t_roi_y0, g_t_roi_x1, g_t_roi_y1));
        VZ_TRY(set_roiHM1(port));
        return kChanged;
    });
}

StatusCode brenn_set_mroiEnable(int port, const VZValue* value) {
    return keeping_exposure(port, [&]() -> StatusCode {
        VZ_TRY(write_bool(port, g_t_mroi_enable_aux, value->value.i));
        VZ_TRY(set_roiHM1(port));
        VZ_TRY(update_woi_widgets(port));
        return kChanged;
    });
}

StatusCode brenn_set_decimationY(int port, const VZValue* value) {
    VZ_TRY(write_int(port, g_t_decimation_row_step, value->value.i));
    // The row count depends on the step just written, and the frame timing on the row count, hence
    // this order. 1024 rows with step 2 leave 511 in HM1.
    VZ_TRY(set_roiHM1(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

// Regions stay in order: a region starts after the one before it ends and ends before the next
// one starts; the last line ends the list for it and every region after it.
StatusCode brenn_set_mroi_y(int port, const VZValue* value) {
    const int i = k5::g_mroi_index;
    const int32_t lines = sensor_height(port);
    int32_t before = -1, next = 1023, v = value->value.i;
    if (i > 0)
        VZ_TRY(egen::read_region_line(port, i - 1, true, &before));
    if (i < kRegions - 1)
        VZ_TRY(egen::read_region_line(port, i + 1, false, &next));
    if (v <= before)
        v = before + 1;
    if (v == lines - 1) {
        for (int j = i; j < kRegions; ++j) {
            VZ_TRY(egen::write_region_line(port, j, true, v));
            VZ_TRY(egen::write_region_line(port, j, false, v));
        }
    } else {
        int32_t h = 0;
        VZ_TRY(read_value(port, get_mroi_h, &h));
        // One past the last line, limited by the sensor and by the next region's first line. With
        // next 200, a start of 300 gives end 200, and the start is then pulled back to 199.
        const int32_t end = std::min({v + h, lines, next});
        if (end - v <= 1)
            v = end - 1;
        VZ_TRY(egen::write_region_line(port, i, true, end - 1));
        VZ_TRY(egen::write_region_line(port, i, false, v));
    }
    writable(value)->value.i = v;
    return kChanged;
}

StatusCode brenn_set_mroi_h(int port, const VZValue* value) {
    const int i = k5::g_mroi_index;
    const int32_t lines = sensor_height(port);
    int32_t next = 1024, y = 0;
    if (i < kRegions - 1)
        VZ_TRY(egen::read_region_line(port, i + 1, false, &next));
    VZ_TRY(read_value(port, get_mroi_y, &y));
    // Also one past the last line: y 110 with height 1024 gives 1134, cut to 1024, and the caller
    // gets 914 back.
    int32_t end = y + value->value.i;
    if (end >= lines) {
        end = lines;
        writable(value)->value.i = lines - y;
    } else if (end > next) {
        end = next;
        writable(value)->value.i = next - y;
    }
    VZ_TRY(egen::write_region_line(port, i, true, end - 1));
    return kChanged;
}

StatusCode brenn_get_cameraLinkMode(int port, VZValue* value) {
    return read_into(port, g_t_camera_link_mode_aux, value);
}

// The window's column and width snap to the new mode's step.
StatusCode brenn_set_cameraLinkMode(int port, const VZValue* value) {
    // The mode goes first because both window setters read it for their step. The width is read
    // only after the column has moved, as that move rewrites x1. Column 16 becomes 0 in steps of
    // 40.
    VZ_TRY(write_mode(port, g_t_camera_link_mode_aux, value->value.i));
    int32_t x = 0, w = 0;
    VZ_TRY(read_value(port, get_windowX, &x));
    VZ_TRY(call_setter(port, set_windowX, VZ_INT, x));
    VZ_TRY(read_value(port, get_windowW, &w));
    VZ_TRY(call_setter(port, set_windowW, VZ_INT, w));
    return kChanged;
}
