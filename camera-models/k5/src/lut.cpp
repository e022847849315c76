// The two look-up tables (12-bit pixel values to 8-bit output, 4096 entries each) behind the LUT
// data port: filled from a gain or gamma value, read and written entry by entry or as files, and
// each table's rectangle of the image for the region LUT. `LUT.Index` selects the table that the
// access and rectangle registers address; the LUT0 and LUT1 handlers select their own around the
// shared ones and restore the selection.
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/handlers.h"
#include "k5/k5.h"
#include "k5/tokens.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/table_files.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace k5;
using namespace models;

namespace {

// Serves the LUT properties by turning each request into register and data-port accesses on the
// selected table. Gain and gamma tables are computed here in full and sent in one go, while single
// entries go through the address kept in g_lutAddress. Setters that adjust a request, by clamping
// or by fitting a rectangle to the sensor, write the accepted value back into the caller's
// VZValue. The selection register is shared state, so the per-table handlers must change it before
// the shared handler runs and put it back afterwards.
constexpr StatusCode kChanged = camera::status::kAffectedOther;
// Block size for sending computed tables; file transfers take theirs from the model.
constexpr int kValueBlock = 31;

// Runs a handler of the table selection on table `index` and puts the selection back; a failing
// handler leaves `index` selected unless the model restores it then too.
template <class Value, class Handler>
StatusCode on_table(int port, int32_t index, Handler handler, Value* value) {
    int32_t saved = 0;
    VZ_TRY(read_int(port, g_t_lut_index, &saved));
    VZ_TRY(write_mode(port, g_t_lut_index, index));
    const StatusCode s = handler(port, value);
    if (s < 0 && k5::model.lut_select_restored_on_failure)
        write_mode(port, g_t_lut_index, saved); // the handler's failure is the result
    // A failure returns here. Other results, such as kAffectedOther, continue to the restore and
    // are passed on, so the caller still learns that more properties changed.
    VZ_TRY(s);
    VZ_TRY(write_mode(port, g_t_lut_index, saved));
    return s;
}

} // namespace

// ---- Region LUT switch and single entries

StatusCode k5_get_lutEnregionlut(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_lut_en_region_lut_aux, value);
}

StatusCode k5_set_lutEnregionlut(int port, const VZValue* value) {
    VZ_TRY(write_bool(port, g_t_lut_en_region_lut_aux, value->value.i));
    // The switch decides whether the rectangle properties are active, so their flags are refreshed
    // before the change is reported.
    VZ_TRY(update_lut_widgets(port));
    return kChanged;
}

StatusCode k5_get_lutAddress(int, VZValue* value) {
    value->value.i = g_lutAddress;
    return 0;
}

// The address is kept in 16 bits and written to the port at once; the data handlers use the kept
// copy.
StatusCode k5_set_lutAddress(int port, const VZValue* value) {
    g_lutAddress = static_cast<uint16_t>(value->value.i);
    return write_table_address(port, models::model.lut_port, g_lutAddress);
}

StatusCode k5_get_lutData(int port, VZValue* value) {
    uint8_t b = 0;
    // The address is sent before each access because table transfers also move it. g_lutAddress
    // itself does not advance, so reading twice gives the same entry.
    VZ_TRY(write_table_address(port, models::model.lut_port, g_lutAddress));
    VZ_TRY(vzRead(port, models::model.lut_port.data, &b, 1));
    value->value.i = b;
    return 0;
}

StatusCode k5_set_lutData(int port, const VZValue* value) {
    const auto b = static_cast<uint8_t>(value->value.i);
    VZ_TRY(write_table_address(port, models::model.lut_port, g_lutAddress));
    VZ_TRY(vzWrite(port, models::model.lut_port.data, &b, 1));
    return 0;
}

// ---- Gain and gamma tables

StatusCode k5_get_lutValue(int port, VZValue* value) {
    int32_t index = 0, raw = 0;
    VZ_TRY(read_int(port, g_t_lut_index, &index));
    // The register holds the bits of a float, not a number to convert: 1.0 is stored as
    // 0x3F800000. Any index other than 1 is treated as table 0.
    VZ_TRY(read_int(port, index == 1 ? g_t_lut1_value_aux : g_t_lut0_value_aux, &raw));
    value->value.f = std::bit_cast<float>(raw);
    return kChanged;
}

StatusCode k5_set_lutValue(int port, const VZValue* value) {
    // The mode of the selected table decides how the value is read: 0 means gain, anything else
    // gamma.
    int32_t index = 0, mode = 0;
    VZ_TRY(read_int(port, g_t_lut_index, &index));
    VZ_TRY(read_int(port, index == 1 ? g_t_lut1_mode : g_t_lut0_mode, &mode));
    float v = value->value.f;
    uint8_t table[kLutEntries];
    if (mode == 0) {
        v = std::clamp(v, 1.0f, 4.0f);
        // 0.0625 is 256 / 4096, so gain 1 spreads the 12-bit range over 8 bits. At gain 2, entry
        // 1000 becomes 125, while entry 2048 would be 256 and is held at 255.
        const float factor = 0.0625f * v;
        for (int i = 0; i < kLutEntries; ++i) {
            const auto t = static_cast<int32_t>(static_cast<float>(i) * factor);
            table[i] = static_cast<uint8_t>(std::min(t, 255));
        }
    } else {
        v = std::clamp(v, 0.4f, 4.0f);
        const double gamma = v;
        // Scales the curve so that an input of 4096 would give 256, which keeps the last entry,
        // 4095, within 8 bits. For gamma 0.5 the scale is 256 / 64 = 4, and entry 1024 becomes 32
        // * 4 = 128.
        const double scale = 256.0 / std::pow(4096.0, gamma);
        for (int i = 0; i < kLutEntries; ++i) {
            const auto t = static_cast<int32_t>(std::pow(static_cast<double>(i), gamma) * scale);
            table[i] = static_cast<uint8_t>(std::min(t, 255));
        }
    }
    // Stores the clamped value beside the table, since k5_get_lutValue reads this register and
    // cannot derive the value from the entries.
    VZ_TRY(write_int(port, index == 1 ? g_t_lut1_value_aux : g_t_lut0_value_aux,
                     std::bit_cast<int32_t>(v)));
    VZ_TRY(write_table(port, models::model.lut_port, 0, table, kLutEntries, kValueBlock));
    writable(value)->value.f = v;
    return kChanged;
}

// ---- Rectangle of the selected table

StatusCode k5_get_lutX(int port, VZValue* value) {
    return read_into(port, g_t_lut_x0, value);
}

StatusCode k5_get_lutY(int port, VZValue* value) {
    return read_into(port, g_t_lut_y0, value);
}

StatusCode k5_get_lutW(int port, VZValue* value) {
    return read_span(port, g_t_lut_x0, g_t_lut_x1, value);
}

StatusCode k5_get_lutH(int port, VZValue* value) {
    return read_span(port, g_t_lut_y0, g_t_lut_y1, value);
}

StatusCode k5_get_lutMax(int, VZValue* value) {
    value->value.i = 0;
    return 0;
}

// x1 is the column after the last one, so the register gets x1 - 1. With a sensor width of 1024,
// x0 = 1000 and w = 100, the end is cut to 1024: models that keep the start report a width of 24,
// the others move x0 to 924 and keep 100.
StatusCode k5_set_lutW(int port, const VZValue* value) {
    const int32_t sw = sensor_width(port);
    int32_t x0 = 0, current = 0;
    VZ_TRY(read_int(port, g_t_lut_x0, &x0));
    VZ_TRY(read_value(port, get_lutW, &current));
    const int32_t w = spin_step(value->value.i, current, 2);
    int32_t x1 = x0 + w;
    if (x1 > sw) {
        x1 = sw;
        if (!k5::model.lut_window_keeps_start) {
            x0 = sw - w;
            VZ_TRY(write_int(port, g_t_lut_x0, x0));
        }
    }
    VZ_TRY(write_int(port, g_t_lut_x1, x1 - 1));
    writable(value)->value.i = x1 - x0;
    return kChanged;
}

StatusCode k5_set_lutX(int port, const VZValue* value) {
    int32_t w = 0, current = 0;
    // The width must be read before x0 is written, because it is derived from both column
    // registers. A rectangle moved past the right edge is cut there and becomes narrower.
    VZ_TRY(read_value(port, get_lutW, &w));
    VZ_TRY(read_value(port, get_lutX, &current));
    const int32_t x = spin_step(value->value.i, current, 2);
    VZ_TRY(write_int(port, g_t_lut_x0, x));
    VZ_TRY(write_int(port, g_t_lut_x1, std::min(x + w, sensor_width(port)) - 1));
    writable(value)->value.i = x;
    return kChanged;
}

StatusCode k5_set_lutH(int port, const VZValue* value) {
    // Models that keep the start leave the first row in place; on the others write_height moves
    // the rectangle up to keep its height.
    if (k5::model.lut_window_keeps_start)
        VZ_TRY(write_height_from_start(port, g_t_lut_y0, g_t_lut_y1, value));
    else
        VZ_TRY(write_height(port, g_t_lut_y0, g_t_lut_y1, value->value.i));
    return kChanged;
}

StatusCode k5_set_lutY(int port, const VZValue* value) {
    int32_t h = 0;
    // Read before the move for the same reason as the width in k5_set_lutX.
    VZ_TRY(read_value(port, get_lutH, &h));
    return move_first_row(port, g_t_lut_y0, g_t_lut_y1, value->value.i, h);
}

StatusCode k5_set_lutMax(int port, const VZValue*) {
    VZ_TRY(write_whole_sensor(port, g_t_lut_x0, g_t_lut_y0, g_t_lut_x1, g_t_lut_y1));
    return kChanged;
}

// ---- LUT0 and LUT1: the handlers above on their own table

#define K5_LUT_TABLE_HANDLERS(F) F(X) F(Y) F(W) F(H) F(Max) F(Value)
// Defines a getter and a setter for one property of table `n`: K5_LUT_TABLE(1, W) gives
// k5_get_lut1W and k5_set_lut1W, which run the shared width handlers with table 1 selected.
#define K5_LUT_TABLE(n, name)                                                                      \
    StatusCode k5_get_lut##n##name(int port, VZValue* value) {                                     \
        return on_table(port, n, get_lut##name, value);                                            \
    }                                                                                              \
    StatusCode k5_set_lut##n##name(int port, const VZValue* value) {                               \
        return on_table(port, n, set_lut##name, value);                                            \
    }
#define K5_LUT0(name) K5_LUT_TABLE(0, name)
#define K5_LUT1(name) K5_LUT_TABLE(1, name)
K5_LUT_TABLE_HANDLERS(K5_LUT0)
K5_LUT_TABLE_HANDLERS(K5_LUT1)
#undef K5_LUT0
#undef K5_LUT1
#undef K5_LUT_TABLE
#undef K5_LUT_TABLE_HANDLERS

// ---- Files of the selected table

StatusCode k5_set_lutFileRead(int port, const VZValue* value) {
    // Reading a file means sending it to the camera's table; the save handler below goes the other
    // way.
    return send_lut_file(port, models::model.lut_port, text_of(value), k5::model.lut_file_block);
}

StatusCode k5_set_lutFileSave(int port, const VZValue* value) {
    return save_lut_file(port, models::model.lut_port, text_of(value), k5::model.lut_file_block);
}
