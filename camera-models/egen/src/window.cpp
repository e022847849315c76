// The window on the sensor (horizontal values on the 4-column grid), the 16 regions of full
// window width with their end marker, and the row decimation. Every change re-applies the
// exposure, whose read-out time follows the geometry.
#include "camera/status_codes.h"
#include "egen/egen.h"
#include "egen/handlers.h"
#include "egen/tokens.h"
#include "k5/k5.h"
#include "models/access.h"

#include <algorithm>

using namespace models;
using egen::sensor_height;
using egen::sensor_width;

namespace {

// Places the read-out window and up to 16 row regions on the sensor. Window, decimation and
// region-enable setters read the exposure, write the geometry and then set the exposure again, in
// that order. Regions are pairs of first and last line, both inclusive, and a region starting on
// the sensor's last line ends the list. The plain region handlers work on the selected index; the
// numbered ones select their region first and then call those. The line total of the list feeds
// the read-out time.
constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr int kRegions = 16;

// One step up from a spin control moves a whole grid step; then down to the grid.
int32_t align(int32_t requested, int32_t current) {
    const int32_t step = egen::model.window_column_step;
    if (step <= 1)
        return requested;
    // Without the extra step, one click up would be rounded straight back. With a step of 4 and a
    // current 100, 101 becomes 105 and then 104, while a typed 103 goes down to 100.
    if (requested == current + 1)
        requested += step;
    return requested - requested % step;
}

// A region line: the low byte, then bits 8-9 in the second byte.
StatusCode read_line(int port, uint32_t address, int32_t* line) {
    uint8_t b[2] = {};
    VZ_TRY(vzRead(port, address, b, 2));
    *line = b[0] | (b[1] & 0x03) << 8;
    return 0;
}

StatusCode write_line(int port, uint32_t address, int32_t line) {
    const uint8_t b[2] = {static_cast<uint8_t>(line), static_cast<uint8_t>((line >> 8) & 0x03)};
    return vzWrite(port, address, b, 2);
}

// Each line number takes two bytes, so region 3 lies 6 bytes after region_start.
uint32_t start_of(int i) {
    return egen::model.region_start + 2u * static_cast<uint32_t>(i);
}

uint32_t end_of(int i) {
    return egen::model.region_end + 2u * static_cast<uint32_t>(i);
}

} // namespace

// Reaches a region by its number and leaves the selected index alone, unlike on_region.
StatusCode egen::read_region_line(int port, int i, bool end, int32_t* line) {
    return read_line(port, end ? end_of(i) : start_of(i), line);
}

StatusCode egen::write_region_line(int port, int i, bool end, int32_t line) {
    return write_line(port, end ? end_of(i) : start_of(i), line);
}

namespace {

int selected() {
    return k5::g_mroi_index;
}

// The exposure read before a geometry change, applied again after it.
struct Exposure {
    float ms = 0.0f;
    StatusCode read(int port) { return read_value(port, get_exptime, &ms); }
    // Going through the property's setter rather than the exposure counter lets the frame time be
    // worked out anew for the changed geometry.
    StatusCode apply(int port) const { return call_setter(port, set_exptime, ms); }
};

// Selects region i, then runs the selected region's handler; 0 on success.
template <class Handler, class Value>
StatusCode on_region(int port, int i, Handler handler, Value* value) {
    // Region i stays selected afterwards, even when the handler only reads.
    VZ_TRY(call_setter(port, set_mroi_index, VZ_INT, i));
    VZ_TRY(handler(port, value));
    return 0;
}

} // namespace

StatusCode egen_set_windowW(int port, const VZValue* value) {
    Exposure e;
    int32_t x0 = 0, current = 0;
    VZ_TRY(e.read(port));
    VZ_TRY(read_int(port, g_t_roi_x0, &x0));
    VZ_TRY(read_value(port, get_windowW, &current));
    int32_t w = align(value->value.i, current);
    int32_t x1 = x0 + w - 1;
    // The start column is kept and the width gives way: on a sensor 1280 wide, x0 = 800 with w =
    // 600 would end at 1399, so x1 becomes 1279 and the caller sees 480.
    if (x1 >= sensor_width(port)) {
        x1 = sensor_width(port) - 1;
        w = x1 - x0 + 1;
    }
    writable(value)->value.i = w;
    VZ_TRY(write_int(port, g_t_roi_x1, x1));
    VZ_TRY(e.apply(port));
    return kChanged;
}

StatusCode egen_set_windowX(int port, const VZValue* value) {
    Exposure e;
    int32_t w = 0, current = 0;
    VZ_TRY(e.read(port));
    // The width is read before x0 moves, because it depends on both columns.
    VZ_TRY(read_value(port, get_windowW, &w));
    VZ_TRY(read_int(port, g_t_roi_x0, &current));
    const int32_t x = align(value->value.i, current);
    writable(value)->value.i = x;
    VZ_TRY(write_int(port, g_t_roi_x0, x));
    // Near the right edge the window shrinks instead of being pushed back: 640 columns moved to
    // 800 on a sensor 1280 wide end at 1279, leaving 480.
    VZ_TRY(write_int(port, g_t_roi_x1, std::min(x + w, sensor_width(port)) - 1));
    VZ_TRY(e.apply(port));
    return kChanged;
}

StatusCode egen_set_windowH(int port, const VZValue* value) {
    Exposure e;
    VZ_TRY(e.read(port));
    VZ_TRY(k5::write_height_from_start(port, g_t_roi_y0, g_t_roi_y1, value));
    VZ_TRY(e.apply(port));
    return kChanged;
}

StatusCode egen_set_windowY(int port, const VZValue* value) {
    Exposure e;
    int32_t h = 0;
    VZ_TRY(e.read(port));
    VZ_TRY(read_value(port, get_windowH, &h));
    // The helper's own status is kept and returned, so the caller learns what the move did to the
    // value; a failure ends the call before the exposure is applied.
    const StatusCode result = k5::move_first_row(port, g_t_roi_y0, g_t_roi_y1, value->value.i, h);
    VZ_TRY(result);
    VZ_TRY(e.apply(port));
    return result;
}

StatusCode egen_set_windowMax(int port, const VZValue*) {
    Exposure e;
    VZ_TRY(e.read(port));
    VZ_TRY(k5::write_whole_sensor(port, g_t_roi_x0, g_t_roi_y0, g_t_roi_x1, g_t_roi_y1));
    VZ_TRY(e.apply(port));
    return kChanged;
}

StatusCode egen_set_mroiEnable(int port, const VZValue* value) {
    Exposure e;
    VZ_TRY(e.read(port));
    VZ_TRY(write_bool(port, g_t_mroi_enable_aux, value->value.i));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(e.apply(port));
    return kChanged;
}

StatusCode egen_get_mroi_y(int port, VZValue* value) {
    return read_line(port, start_of(selected()), &value->value.i);
}

StatusCode egen_get_mroi_h(int port, VZValue* value) {
    int32_t start = 0, end = 0;
    VZ_TRY(read_line(port, start_of(selected()), &start));
    VZ_TRY(read_line(port, end_of(selected()), &end));
    value->value.i = end - start + 1;
    return 0;
}

StatusCode egen_set_mroi_y(int port, const VZValue* value) {
    const int i = selected();
    // The last line of the sensor doubles as the end marker, so it cannot be the first line of a
    // real region.
    const int32_t marker = sensor_height(port) - 1;
    const int32_t y = value->value.i;
    if (i >= 2) {
        // Behind the end marker a region cannot be set.
        int32_t previous = 0;
        VZ_TRY(read_line(port, start_of(i - 1), &previous));
        if (previous == marker) {
            writable(value)->value.i = marker;
            return kChanged;
        }
    }
    int32_t start = y, end = marker;
    if (y != marker) {
        int32_t h = 0;
        // The height has to be read while both old lines are still in place. A region that held
        // the marker has start and end on the same line, so it begins its new life one line high:
        // y = 100 gives end = 100.
        VZ_TRY(read_value(port, get_mroi_h, &h));
        // The end is cut at the sensor: y = 900 and h = 200 on 1024 lines end at 1023.
        end = std::min(y + h, sensor_height(port)) - 1;
    }
    VZ_TRY(write_line(port, end_of(i), end));
    VZ_TRY(write_line(port, start_of(i), start));
    if (y == marker) {
        // Ending the list at region i also ends every region behind it, so no stale entry is left
        // after the marker.
        for (int j = i; j < kRegions; ++j) {
            VZ_TRY(write_line(port, end_of(j), marker));
            VZ_TRY(write_line(port, start_of(j), marker));
        }
    }
    return kChanged;
}

StatusCode egen_set_mroi_h(int port, const VZValue* value) {
    int32_t y = 0;
    VZ_TRY(read_value(port, get_mroi_y, &y));
    int32_t end = y + value->value.i;
    // Here end is one past the last line. With 1024 lines and y = 1000, a height of 100 is cut to
    // 24, and the line written is 1023.
    if (end > sensor_height(port)) {
        end = sensor_height(port);
        writable(value)->value.i = end - y;
    }
    VZ_TRY(write_line(port, end_of(selected()), end - 1));
    return kChanged;
}

StatusCode egen::region_lines(int port, int32_t d, int32_t* lines) {
    const int32_t marker = sensor_height(port) - 1;
    *lines = 0;
    for (int i = 0; i < kRegions; ++i) {
        int32_t s = 0, e = 0;
        VZ_TRY(read_line(port, start_of(i), &s));
        // The marker region itself adds no lines, and nothing behind it is read.
        if (s == marker)
            break;
        // Each region is rounded up on its own: two regions of 10 lines with d = 4 give 3 + 3 = 6,
        // where a single one of 20 lines would give 5. A step of 0 or 1 counts every line.
        VZ_TRY(read_line(port, end_of(i), &e));
        *lines += d > 1 ? (e - s) / d + 1 : e - s + 1;
    }
    return 0;
}

StatusCode egen_get_mroi_htot(int port, VZValue* value) {
    int32_t d = 1;
    VZ_TRY(read_value(port, get_decimationY, &d));
    VZ_TRY(egen::region_lines(port, d, &value->value.i));
    // The total is delivered together with this status; it is derived from the regions and the row
    // step.
    return camera::status::kInactive;
}

// Four handlers for each fixed region number, all passing through the selected index.
#define VZ_EGEN_REGION(i)                                                                          \
    StatusCode egen_get_mroi##i##_y(int port, VZValue* value) {                                    \
        return on_region(port, i, get_mroi_y, value);                                              \
    }                                                                                              \
    StatusCode egen_set_mroi##i##_y(int port, const VZValue* value) {                              \
        return on_region(port, i, set_mroi_y, value);                                              \
    }                                                                                              \
    StatusCode egen_get_mroi##i##_h(int port, VZValue* value) {                                    \
        return on_region(port, i, get_mroi_h, value);                                              \
    }                                                                                              \
    StatusCode egen_set_mroi##i##_h(int port, const VZValue* value) {                              \
        return on_region(port, i, set_mroi_h, value);                                              \
    }
// The numbers run from 0 to kRegions - 1 and have to stay in step with that constant.
VZ_EGEN_REGION(0)
VZ_EGEN_REGION(1)
VZ_EGEN_REGION(2)
VZ_EGEN_REGION(3)
VZ_EGEN_REGION(4)
VZ_EGEN_REGION(5)
VZ_EGEN_REGION(6)
VZ_EGEN_REGION(7)
VZ_EGEN_REGION(8)
VZ_EGEN_REGION(9)
VZ_EGEN_REGION(10)
VZ_EGEN_REGION(11)
VZ_EGEN_REGION(12)
VZ_EGEN_REGION(13)
VZ_EGEN_REGION(14)
VZ_EGEN_REGION(15)
#undef VZ_EGEN_REGION

StatusCode egen_get_decimationY(int port, VZValue* value) {
    return read_into(port, g_t_decimation_row_step, value);
}

StatusCode egen_set_decimationY(int port, const VZValue* value) {
    Exposure e;
    // Taken before the row step changes, since the step decides how many rows the read-out time
    // counts.
    VZ_TRY(e.read(port));
    VZ_TRY(write_int(port, g_t_decimation_row_step, value->value.i));
    VZ_TRY(e.apply(port));
    return kChanged;
}
