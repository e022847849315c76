// Multiple regions: the camera reads out up to 512 row bands from its region table (entries of
// two 16-bit words, first and last row; a first row of 2047 ends the list), edited one region at a
// time or from a file, with their total height for the frame timing.
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/handlers.h"
#include "k5/k5.h"
#include "k5/tokens.h"
#include "models/access.h"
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

// The row word at table byte `address`: 11 bits, the end marker read as the last sensor row.
StatusCode read_row(int port, uint16_t address, int32_t* row) {
    uint8_t b[2] = {};
    VZ_TRY(write_table_address(port, kRegionPort, address));
    VZ_TRY(get_MROI_RegDataValue(port, b, 2));
    const int32_t v = word_of(b) & 0x7FF;
    *row = v == kMroiEndMarker ? sensor_height(port) - 1 : v;
    return 0;
}

} // namespace

StatusCode k5::empty_text(VZValue* value) {
    g_str[0] = '\0';
    value->value.p = g_str;
    return 0;
}

StatusCode k5_get_MROI_RegDataValue(int port, uint8_t* buffer, int length) {
    return read_port(port, kRegionPort, buffer, length);
}

StatusCode k5_set_MROI_RegDataValue(int port, const uint8_t* buffer, int length) {
    return write_port(port, kRegionPort, buffer, length);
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
    int32_t first = 0, last = 0;
    VZ_TRY(read_value(port, get_mroi_y, &first));
    VZ_TRY(read_row(port, static_cast<uint16_t>(4 * g_mroi_index + 2), &last));
    value->value.i = last - first + 1;
    return 0;
}

StatusCode k5_set_mroi_y(int port, const VZValue* value) {
    const int32_t sh = sensor_height(port), y = value->value.i;
    int32_t previous = 0;
    if (g_mroi_index >= 2) {
        uint8_t b[2] = {};
        VZ_TRY(
            write_table_address(port, kRegionPort, static_cast<uint16_t>(4 * (g_mroi_index - 1))));
        VZ_TRY(get_MROI_RegDataValue(port, b, 2));
        previous = word_of(b) == kMroiEndMarker ? sh - 1 : word_of(b);
    }
    if (previous == sh - 1) {
        // The previous entry ends the list: this one stays an end marker.
        writable(value)->value.i = sh - 1;
        return kChanged;
    }
    const bool marker = y == sh - 1;
    uint16_t first = kMroiEndMarker, last = kMroiEndMarker;
    if (!marker) {
        int32_t h = 0;
        VZ_TRY(read_value(port, get_mroi_h, &h));
        first = static_cast<uint16_t>(y);
        last = static_cast<uint16_t>(std::min(y + h, sh) - 1);
    }
    const uint8_t entry[4] = {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
                              static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8)};
    VZ_TRY(write_table_address(port, kRegionPort, static_cast<uint16_t>(4 * g_mroi_index)));
    VZ_TRY(set_MROI_RegDataValue(port, entry, 4));
    if (marker && model.mroi_end_mark_fills && g_mroi_index + 1 < kMarkedEntries) {
        std::vector<uint8_t> markers;
        for (int i = g_mroi_index + 1; i < kMarkedEntries; ++i)
            markers.insert(markers.end(), entry, entry + 4);
        VZ_TRY(write_table(port, kRegionPort, static_cast<uint16_t>(4 * (g_mroi_index + 1)),
                           markers.data(), static_cast<int>(markers.size()), 30));
    }
    g_mroi_refresh_htot = 1;
    return kChanged;
}

StatusCode k5_set_mroi_h(int port, const VZValue* value) {
    const int32_t sh = sensor_height(port);
    int32_t y = 0;
    VZ_TRY(read_value(port, get_mroi_y, &y));
    int32_t end = y + value->value.i;
    if (end > sh) {
        end = sh;
        writable(value)->value.i = sh - y;
    }
    const uint8_t word[2] = {static_cast<uint8_t>(end - 1), static_cast<uint8_t>((end - 1) >> 8)};
    VZ_TRY(write_table_address(port, kRegionPort, static_cast<uint16_t>(4 * g_mroi_index + 2)));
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
        if (off.record(write_table_address_bytes(port, kRegionPort,
                                                 static_cast<uint16_t>(4 * base))) < 0 ||
            off.record(vzRead(port, kRegionPort.data, block, 4 * n)) < 0)
            break;
        for (int i = 0; i < n; ++i) {
            const int32_t first = word_of(block + 4 * i) & 0x7FF;
            const int32_t last = word_of(block + 4 * i + 2) & 0x7FF;
            if (first == kMroiEndMarker || last == kMroiEndMarker || first == sh - 1) {
                end = true;
                break;
            }
            total += (last - first) / d + 1;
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
    VZ_TRY(send_mroi_file(port, kRegionPort, text_of(value), sensor_height(port)));
    g_mroi_refresh_htot = 1;
    return kChanged;
}

StatusCode k5_set_mroiFileSave1(int port, const VZValue* value) {
    return save_mroi_file(port, kRegionPort, text_of(value), sensor_height(port));
}
