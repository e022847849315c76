// Multiple regions: the camera reads out up to 512 row bands from its region table (entries of
// two 16-bit words, first and last row, or first row and height on the later families; an end
// marker ends the list: models::model.mroi), edited one region at a time or from a file, with their
// total height for the frame timing.
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/handlers.h"
#include "k5/k5.h"
#include "k5/tokens.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/poll.h"
#include "models/table_files.h"

#include <algorithm>
#include <vector>

using namespace k5;
using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr int32_t kEntriesPerScan = 7;
constexpr int kMarkedEntries = 16; // an end marker set by hand also ends the entries below 16

uint16_t word_of(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

const MroiFormat& format() {
    return models::model.mroi;
}

// The word at table byte `address`, its row bits; the end marker reads as `marker_value`.
StatusCode read_word(int port, uint16_t address, int32_t marker_value, int32_t* out) {
    uint8_t b[2] = {};
    VZ_TRY(write_table_address(port, models::model.region_port, address));
    VZ_TRY(get_MROI_RegDataValue(port, b, 2));
    const int32_t v = word_of(b) & format().mask;
    *out = v == format().marker ? marker_value : v;
    return 0;
}

// The row word at table byte `address`, the end marker read as the last sensor row.
StatusCode read_row(int port, uint16_t address, int32_t* row) {
    return read_word(port, address, sensor_height(port) - 1, row);
}

// A position or height made even: a spin step up by one from an even value gives the next even
// value.
int32_t even(int32_t value, int32_t current) {
    if (value == current + 1)
        value = current + 3;
    return value - value % 2;
}

} // namespace

StatusCode k5::empty_text(VZValue* value) {
    g_str[0] = '\0';
    value->value.p = g_str;
    return 0;
}

StatusCode k5_get_MROI_RegDataValue(int port, uint8_t* buffer, int length) {
    return read_port(port, models::model.region_port, buffer, length);
}

StatusCode k5_set_MROI_RegDataValue(int port, const uint8_t* buffer, int length) {
    return write_port(port, models::model.region_port, buffer, length);
}

StatusCode k5_get_mroiEnable(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_mroi_enable_aux, value);
}

StatusCode k5_set_mroiEnable(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_bool(port, g_t_mroi_enable_aux, value->value.i));
    VZ_TRY(update_register(port));
    // The camera ends its region mode at the end of the current frame.
    if (value->value.i == 0)
        VZ_TRY(wait_until_clear(port, g_t_mroi_status, 1, kStatusBoundMs));
    VZ_TRY(lock_update_register(port));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(set_DP_ROI_Y(port));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode k5_get_mroi_index(int, VZValue* value) {
    value->value.i = g_mroi_index;
    return 0;
}

StatusCode k5_set_mroi_index(int, const VZValue* value) {
    g_mroi_index = static_cast<uint16_t>(value->value.i);
    return kChanged;
}

StatusCode k5_get_mroi_y(int port, VZValue* value) {
    return read_row(port, static_cast<uint16_t>(4 * g_mroi_index), &value->value.i);
}

StatusCode k5_get_mroi_h(int port, VZValue* value) {
    if (format().heights)
        return read_word(port, static_cast<uint16_t>(4 * g_mroi_index + 2), 1, &value->value.i);
    int32_t first = 0, last = 0;
    VZ_TRY(read_value(port, get_mroi_y, &first));
    VZ_TRY(read_row(port, static_cast<uint16_t>(4 * g_mroi_index + 2), &last));
    value->value.i = last - first + 1;
    return 0;
}

StatusCode k5_set_mroi_y(int port, const VZValue* value) {
    const int32_t sh = sensor_height(port);
    int32_t y = value->value.i;
    if (format().even && y != sh - 1) {
        int32_t current = 0;
        VZ_TRY(read_value(port, get_mroi_y, &current));
        y = even(y, current);
    }
    const uint16_t end_marker = format().marker;
    int32_t previous = 0;
    if (g_mroi_index >= 2) {
        uint8_t b[2] = {};
        VZ_TRY(write_table_address(port, models::model.region_port,
                                   static_cast<uint16_t>(4 * (g_mroi_index - 1))));
        VZ_TRY(get_MROI_RegDataValue(port, b, 2));
        previous = word_of(b) == end_marker ? sh - 1 : word_of(b);
    }
    if (previous == sh - 1) {
        // The previous entry ends the list: this one stays an end marker.
        writable(value)->value.i = sh - 1;
        return kChanged;
    }
    const bool marker = y == sh - 1;
    uint16_t first = end_marker, last = end_marker;
    if (!marker) {
        int32_t h = 0;
        VZ_TRY(read_value(port, get_mroi_h, &h));
        first = static_cast<uint16_t>(y);
        last =
            static_cast<uint16_t>(format().heights ? std::min(h, sh - y) : std::min(y + h, sh) - 1);
    }
    const uint8_t entry[4] = {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
                              static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8)};
    VZ_TRY(write_table_address(port, models::model.region_port,
                               static_cast<uint16_t>(4 * g_mroi_index)));
    VZ_TRY(set_MROI_RegDataValue(port, entry, 4));
    if (marker && format().fill_markers && g_mroi_index + 1 < kMarkedEntries) {
        std::vector<uint8_t> markers;
        for (int i = g_mroi_index + 1; i < kMarkedEntries; ++i)
            markers.insert(markers.end(), entry, entry + 4);
        VZ_TRY(write_table(port, models::model.region_port,
                           static_cast<uint16_t>(4 * (g_mroi_index + 1)), markers.data(),
                           static_cast<int>(markers.size()), 30));
    }
    writable(value)->value.i = y;
    g_mroi_refresh_htot = 1;
    return kChanged;
}

// The word the height setter writes: the last row, or the height itself (the end marker in the
// end-marker entry).
StatusCode mroi_height_word(int port, const VZValue* value, uint16_t* word) {
    const int32_t sh = sensor_height(port);
    int32_t y = 0, h = value->value.i;
    if (!format().heights) {
        VZ_TRY(read_value(port, get_mroi_y, &y));
        int32_t end = y + h;
        if (end > sh) {
            end = sh;
            writable(value)->value.i = sh - y;
        }
        *word = static_cast<uint16_t>(end - 1);
        return 0;
    }
    if (format().even) {
        int32_t current = 0;
        VZ_TRY(read_value(port, get_mroi_h, &current));
        h = std::max(even(h, current), 2);
    }
    VZ_TRY(read_value(port, get_mroi_y, &y));
    if (y == sh - 1) {
        *word = format().marker;
        return 0;
    }
    h = std::min(h, sh - y);
    writable(value)->value.i = h;
    *word = static_cast<uint16_t>(h);
    return 0;
}

StatusCode k5_set_mroi_h(int port, const VZValue* value) {
    uint16_t stored = 0;
    VZ_TRY(mroi_height_word(port, value, &stored));
    const uint8_t word[2] = {static_cast<uint8_t>(stored), static_cast<uint8_t>(stored >> 8)};
    VZ_TRY(write_table_address(port, models::model.region_port,
                               static_cast<uint16_t>(4 * g_mroi_index + 2)));
    VZ_TRY(set_MROI_RegDataValue(port, word, 2));
    g_mroi_refresh_htot = 1;
    return kChanged;
}

// The total height of the regions, recounted after any change (result 7), else from the count
// kept (result 0).
StatusCode k5_get_mroi_htot(int port, VZValue* value) {
    if (!g_mroi_refresh_htot) {
        value->value.i = g_mroi_htot;
        return 0;
    }
    const int32_t sh = sensor_height(port);
    int32_t d = 1;
    VZ_TRY(read_value(port, get_decimationY, &d));
    if (d < 1)
        d = 1;
    int32_t total = 0;
    AutoIncrementOff off(port);
    uint8_t block[4 * kEntriesPerScan];
    bool end = off.status() < 0;
    for (int base = 0; base < kMroiEntries && !end; base += kEntriesPerScan) {
        const int n = std::min(kEntriesPerScan, kMroiEntries - base);
        if (off.record(write_table_address_bytes(port, models::model.region_port,
                                                 static_cast<uint16_t>(4 * base))) < 0 ||
            off.record(vzRead(port, models::model.region_port.data, block, 4 * n)) < 0)
            break;
        for (int i = 0; i < n; ++i) {
            const MroiFormat& f = format();
            const int32_t first = word_of(block + 4 * i) & f.mask;
            const int32_t second = word_of(block + 4 * i + 2) & f.mask;
            if (first == f.marker || second == f.marker || first == sh - 1) {
                end = true;
                break;
            }
            total += (f.heights ? second - 1 : second - first) / d + 1;
        }
    }
    VZ_TRY(off.finish());
    g_mroi_htot = static_cast<uint16_t>(total);
    g_mroi_refresh_htot = 0;
    value->value.i = total;
    return camera::status::kInactive;
}

// ---- The region file

StatusCode k5_get_mroiFileRead1(int, VZValue* value) {
    return empty_text(value);
}

StatusCode k5_get_mroiFileSave1(int, VZValue* value) {
    return empty_text(value);
}

StatusCode k5_set_mroiFileRead1(int port, const VZValue* value) {
    VZ_TRY(send_mroi_file(port, models::model.region_port, text_of(value), sensor_height(port),
                          format()));
    g_mroi_refresh_htot = 1;
    return kChanged;
}

StatusCode k5_set_mroiFileSave1(int port, const VZValue* value) {
    return save_mroi_file(port, models::model.region_port, text_of(value), sensor_height(port),
                          format());
}
