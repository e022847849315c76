// The two look-up tables (4096 one-byte entries each, 12-bit pixel values to 8-bit output): single
// entries through the LUT word address (0x508) and data word (0x504), the gain and gamma tables
// computed here and streamed to the camera, each table's region rectangle, and the LUT files.
// The per-table handlers switch `LUT.Select` to their table and back, also when a step fails.
#include "camera/framework.h"
#include "camera/mlink.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/data_port.h"
#include "models/table_files.h"
#include "quorv/handlers.h"
#include "quorv/quorv.h"
#include "quorv/tokens.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quorv;
using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr int kLutBytes = 4096;
// Bytes per transfer when a table is streamed; a full table takes 128 transfers.
constexpr int kBlock = 32;
// Both arrays are indexed by table number. The mode registers are 16 bits wide and lie two bytes
// apart, so they need the 16-bit transfers: a 32-bit write to the first would also overwrite the
// second.
constexpr uint32_t kAutoMode[2] = {0x20000034, 0x20000036};
constexpr uint32_t kAutoValue[2] = {0x20000038, 0x2000003C};

// Runs `step` on table `table` and selects the table named before again, also after a failing
// step (whose status is then the result).
template <class Step>
StatusCode on_table(int port, int32_t table, Step step) {
    // The selection is read first because the client may be working with the other table; if this
    // read or the switch fails, `step` does not run.
    int32_t saved = 0;
    VZ_TRY(read_int(port, g_t_lut_index, &saved));
    VZ_TRY(write_mode(port, g_t_lut_index, table));
    const StatusCode s = step();
    // Runs before the step's status is looked at, so no outcome of the step can skip it.
    const StatusCode back = write_mode(port, g_t_lut_index, saved);
    // The step's failure takes precedence over one from switching back. When both succeed, the
    // step's own status is returned instead of 0, so that a result such as kChanged gets through
    // to the client.
    if (s < 0)
        return s;
    VZ_TRY(back);
    return s;
}

// The data word carries four entries, the lowest index in the lowest byte. Entry 4094 is in word
// 1023 (4094 >> 2) at byte 2, so the word is shifted right by 16.
StatusCode lut_value(int port, uint32_t index, int32_t* value) {
    VZ_TRY(put32(port, kLutAddress, index >> 2));
    uint32_t word = 0;
    VZ_TRY(get32(port, kLutData, &word));
    *value = static_cast<int32_t>((word >> (8 * (index & 3))) & 0xFF);
    return 0;
}

// One entry can't be written alone: its word is read, one byte replaced and the word written back,
// which keeps the three neighbouring entries.
StatusCode set_lut_value(int port, uint32_t index, int32_t value) {
    VZ_TRY(put32(port, kLutAddress, index >> 2));
    uint32_t word = 0;
    VZ_TRY(get32(port, kLutData, &word));
    // The address is set a second time because an access to the data word moves it on, which the
    // streaming functions below rely on. Without this the changed word would land on the next four
    // entries.
    VZ_TRY(put32(port, kLutAddress, index >> 2));
    const uint32_t shift = 8 * (index & 3);
    // With word 0x44332211, index 5 and value 0xAB the shift is 8 and the result 0x4433AB11.
    // Values above 255 lose their upper bits.
    word = (word & ~(0xFFu << shift)) | ((static_cast<uint32_t>(value) & 0xFF) << shift);
    return put32(port, kLutData, word);
}

// Bytes into the selected table from entry `first` on (a multiple of 4), with the register
// auto-increment off so that every byte of a transfer reaches the data word; the auto-increment
// is switched on again also after a failed transfer.
StatusCode write_entries(int port, uint32_t first, const uint8_t* bytes, int length) {
    // From here on errors are recorded in `off` and the function leaves through `finish`; the loop
    // breaks instead of returning, so that one place ends the transfer and gives the status.
    AutoIncrementOff off(port);
    if (off.status() >= 0 && off.record(put32(port, kLutAddress, first / 4)) >= 0)
        for (int at = 0; at < length; at += kBlock)
            if (off.record(vzWrite2(port, kLutData, bytes + at, std::min(kBlock, length - at))) < 0)
                break;
    return off.finish();
}

// Fills exactly kLutBytes bytes, which the caller must provide. 4096 is a multiple of the block
// size, so no short block arises. After a failure the buffer may be only partly filled.
StatusCode read_table(int port, uint8_t* table) {
    AutoIncrementOff off(port);
    if (off.status() >= 0 && off.record(put32(port, kLutAddress, 0)) >= 0)
        for (int at = 0; at < kLutBytes; at += kBlock)
            if (off.record(vzRead2(port, kLutData, table + at, kBlock)) < 0)
                break;
    return off.finish();
}

StatusCode give_reg(int port, uint32_t address, VZValue* value) {
    uint32_t v = 0;
    VZ_TRY(get32(port, address, &v));
    value->value.i = static_cast<int32_t>(v);
    return 0;
}

// Computes the curve of one table and streams it. The table must already be selected, which the
// AutoValue handlers do through on_table; `table` itself only picks the mode and value registers.
// The value is clamped to 0.4 to 4.0 and handed back through the pointer, so the client sees what
// was applied.
StatusCode set_auto_value(int port, int table, float* value) {
    uint32_t mode = 0;
    // The curve's kind comes from the camera, so a new mode has to be in its register before this
    // runs; the AutoMode setters write it first and then send the stored value through here.
    VZ_TRY(get16(port, kAutoMode[table], &mode));
    const float v = std::clamp(*value, 0.4f, 4.0f);
    *value = v;
    auto entries = std::make_unique<std::array<uint8_t, kLutBytes>>();
    const double dv = v;
    for (int i = 0; i < kLutBytes; ++i) {
        double e = 0;
        // Mode 0 is a straight line of slope value / 16: at 1.0 entry 4095 gives 255.94, cut to
        // 255, and at 2.0 entry 2048 gives 256, held at 255. Any other mode is a power curve
        // scaled to 256 at 4096: at 2.0 entry 2048 gives 64, at 1.0 entry 2048 gives 128.
        if (mode == 0)
            e = std::min(255.0, std::trunc(i * (0.0625 * dv)));
        else
            e = std::trunc(std::pow(i, dv) * (256.0 / std::pow(4096.0, dv)));
        (*entries)[static_cast<size_t>(i)] = static_cast<uint8_t>(std::min(255.0, e));
    }
    // The register keeps the parameter for the getter and for a later change of mode; the curve
    // itself is in the table that follows.
    VZ_TRY(put_float(port, kAutoValue[table], v));
    VZ_TRY(write_entries(port, 0, entries->data(), kLutBytes));
    return kChanged;
}

} // namespace

// ---- The selected table's rectangle and region switch

StatusCode quorv_get_lutX(int port, VZValue* value) {
    return give_reg(port, kLutRegionX, value);
}
StatusCode quorv_get_lutY(int port, VZValue* value) {
    return give_reg(port, kLutRegionY, value);
}
StatusCode quorv_get_lutW(int port, VZValue* value) {
    return give_reg(port, kLutRegionW, value);
}
StatusCode quorv_get_lutH(int port, VZValue* value) {
    return give_reg(port, kLutRegionH, value);
}

// The width is made even and wins over the position: if the rectangle would pass the right edge, X
// moves left.
StatusCode quorv_set_lutW(int port, const VZValue* value) {
    uint32_t x = 0, current = 0;
    VZ_TRY(get32(port, kLutRegionX, &x));
    VZ_TRY(get32(port, kLutRegionW, &current));
    int32_t w = value->value.i;
    // A request of exactly one above the current width is a single step up. Rounding down alone
    // would bring it back to where it was, so it goes to the next even value: from 100, 101
    // becomes 103 and then 102, while 105 simply becomes 104.
    if (w == static_cast<int32_t>(current) + 1)
        w += 2;
    w -= w % 2;
    const int32_t res = resolution_x(port);
    // With 2048 columns, X at 1500 and a width of 600, X becomes 1448. X is written before the
    // larger width, so the rectangle doesn't overhang the sensor between the two writes.
    if (res < w + static_cast<int32_t>(x))
        VZ_TRY(put32(port, kLutRegionX, static_cast<uint32_t>(res - w)));
    VZ_TRY(put32(port, kLutRegionW, static_cast<uint32_t>(w)));
    // The client's value is replaced by the width that was really set.
    writable(value)->value.i = w;
    return kChanged;
}

// The counterpart of the width setter: here the position wins and the width shrinks to fit.
StatusCode quorv_set_lutX(int port, const VZValue* value) {
    uint32_t w = 0, current = 0;
    VZ_TRY(get32(port, kLutRegionW, &w));
    VZ_TRY(get32(port, kLutRegionX, &current));
    int32_t x = value->value.i;
    // The same single step up as for the width: from 10, a request of 11 becomes 13 and then 12.
    if (x == static_cast<int32_t>(current) + 1)
        x += 2;
    x &= ~1;
    const int32_t res = resolution_x(port);
    if (res < x + static_cast<int32_t>(w))
        VZ_TRY(put32(port, kLutRegionW, static_cast<uint32_t>(res - x)));
    VZ_TRY(put32(port, kLutRegionX, static_cast<uint32_t>(x)));
    writable(value)->value.i = x;
    return kChanged;
}

// Rows need no even value, so the height is taken as given; Y moves up when the rectangle would
// pass the last row.
StatusCode quorv_set_lutH(int port, const VZValue* value) {
    uint32_t y = 0;
    VZ_TRY(get32(port, kLutRegionY, &y));
    const int32_t h = value->value.i;
    const int32_t res = resolution_y(port);
    if (res < h + static_cast<int32_t>(y))
        VZ_TRY(put32(port, kLutRegionY, static_cast<uint32_t>(res - h)));
    VZ_TRY(put32(port, kLutRegionH, static_cast<uint32_t>(h)));
    return kChanged;
}

StatusCode quorv_set_lutY(int port, const VZValue* value) {
    uint32_t h = 0;
    VZ_TRY(get32(port, kLutRegionH, &h));
    const int32_t y = value->value.i;
    const int32_t res = resolution_y(port);
    // Reports a change of other properties only when the height had to give way: with 2048 rows
    // and a height of 1024, Y at 1500 cuts the height to 548, while Y at 1000 leaves it alone and
    // returns 0.
    StatusCode result = 0;
    if (res < y + static_cast<int32_t>(h)) {
        VZ_TRY(put32(port, kLutRegionH, static_cast<uint32_t>(res - y)));
        result = kChanged;
    }
    VZ_TRY(put32(port, kLutRegionY, static_cast<uint32_t>(y)));
    return result;
}

// The origin goes to 0 before the sizes grow, so the rectangle stays on the sensor after every
// write.
StatusCode quorv_set_lutMax(int port, const VZValue*) {
    VZ_TRY(put32(port, kLutRegionX, 0));
    VZ_TRY(put32(port, kLutRegionY, 0));
    VZ_TRY(put32(port, kLutRegionW, static_cast<uint32_t>(resolution_x(port))));
    VZ_TRY(put32(port, kLutRegionH, static_cast<uint32_t>(resolution_y(port))));
    return kChanged;
}

StatusCode quorv_get_lutEnregionlut(int port, VZValue* value) {
    return give_reg(port, kLutRegionEnable, value);
}

StatusCode quorv_set_lutEnregionlut(int port, const VZValue* value) {
    // The switch is written first because the rule update that follows is to see the new state.
    VZ_TRY(put32(port, kLutRegionEnable, static_cast<uint32_t>(value->value.i)));
    VZ_TRY(update_lut_widgets(port));
    return kChanged;
}

// ---- Files of the selected table

StatusCode quorv_set_lutFileSave(int port, const VZValue* value) {
    // The table is read in full before the file is written, so a failed read leaves an existing
    // file as it was.
    std::vector<uint8_t> table(kLutBytes);
    VZ_TRY(read_table(port, table.data()));
    return save_table_file(text_of(value), format_lut_file(table.data(), kLutFileK5));
}

StatusCode quorv_set_lutFileRead(int port, const VZValue* value) {
    std::FILE* file = nullptr;
    VZ_TRY(open_table_file(text_of(value), &file));
    std::vector<std::pair<uint16_t, uint8_t>> pairs;
    // The status is held back until the file is closed; returning at once would leak the handle.
    const StatusCode parsed = parse_lut_file(file, &pairs, kLutFileK5);
    std::fclose(file);
    VZ_TRY(parsed);
    // A file without entries leaves the camera's table alone and counts as success.
    if (pairs.empty())
        return 0;
    // A file can be streamed directly only if it fills whole words without gaps: entries 8 to 15
    // qualify and start at word 2, entries 8 to 13 don't. Repeated or unsorted indexes fail the
    // test as well, since each must be one above the last.
    bool run = pairs.front().first % 4 == 0 && pairs.size() % 4 == 0;
    for (size_t i = 1; run && i < pairs.size(); ++i)
        run = pairs[i].first == pairs[i - 1].first + 1;
    if (run) {
        std::vector<uint8_t> bytes;
        for (const auto& [index, v] : pairs)
            bytes.push_back(v);
        return write_entries(port, pairs.front().first, bytes.data(),
                             static_cast<int>(bytes.size()));
    }
    // Otherwise the entries are laid over the camera's current table and all of it is written
    // back, so entries the file doesn't name keep their values. If an index occurs twice, the
    // later one counts.
    std::vector<uint8_t> table(kLutBytes);
    VZ_TRY(read_table(port, table.data()));
    for (const auto& [index, v] : pairs)
        table[index] = v;
    return write_entries(port, 0, table.data(), kLutBytes);
}

// ---- Per-table handlers

#define VZ_LUT_TABLE(n)                                                                            \
    StatusCode quorv_get_lut##n##Index(int, VZValue* value) {                                      \
        value->value.i = static_cast<int32_t>(g.lut_address[n]);                                   \
        return 0;                                                                                  \
    }                                                                                              \
    StatusCode quorv_set_lut##n##Index(int, const VZValue* value) {                                \
        g.lut_address[n] = static_cast<uint32_t>(value->value.i) & (kLutBytes - 1);                \
        return kChanged;                                                                           \
    }                                                                                              \
    StatusCode quorv_get_lut##n##Value(int port, VZValue* value) {                                 \
        return on_table(port, n,                                                                   \
                        [&] { return lut_value(port, g.lut_address[n], &value->value.i); });       \
    }                                                                                              \
    StatusCode quorv_set_lut##n##Value(int port, const VZValue* value) {                           \
        return on_table(port, n,                                                                   \
                        [&] { return set_lut_value(port, g.lut_address[n], value->value.i); });    \
    }                                                                                              \
    StatusCode quorv_get_lut##n##AutoMode(int port, VZValue* value) {                              \
        uint32_t mode = 0;                                                                         \
        VZ_TRY(get16(port, kAutoMode[n], &mode));                                                  \
        value->value.i = static_cast<int32_t>(mode);                                               \
        return 0;                                                                                  \
    }                                                                                              \
    StatusCode quorv_set_lut##n##AutoMode(int port, const VZValue* value) {                        \
        VZ_TRY(put16(port, kAutoMode[n], static_cast<uint32_t>(value->value.i)));                  \
        float v = 0;                                                                               \
        VZ_TRY(get_float(port, kAutoValue[n], &v));                                                \
        VZ_TRY(call_setter(port, set_lut##n##AutoValue, v));                                       \
        return kChanged;                                                                           \
    }                                                                                              \
    StatusCode quorv_get_lut##n##AutoValue(int port, VZValue* value) {                             \
        return get_float(port, kAutoValue[n], &value->value.f);                                    \
    }                                                                                              \
    StatusCode quorv_set_lut##n##AutoValue(int port, const VZValue* value) {                       \
        return on_table(port, n,                                                                   \
                        [&] { return set_auto_value(port, n, &writable(value)->value.f); });       \
    }                                                                                              \
    StatusCode quorv_set_lut##n##Y(int port, const VZValue* value) {                               \
        return on_table(port, n, [&] { return set_lutY(port, value); });                           \
    }                                                                                              \
    StatusCode quorv_set_lut##n##H(int port, const VZValue* value) {                               \
        return on_table(port, n, [&] { return set_lutH(port, value); });                           \
    }                                                                                              \
    StatusCode quorv_set_lut##n##Max(int port, const VZValue* value) {                             \
        return on_table(port, n, [&] { return set_lutMax(port, value); });                         \
    }
// The index handlers touch only the plug-in's own state, so they need no table switch; the index
// wraps at 4096, so 4097 becomes 1 and -1 becomes 4095. Mode and value have registers per table
// and are read directly, whereas entries, rectangle and curve go through the selected table and so
// through on_table.
VZ_LUT_TABLE(0)
VZ_LUT_TABLE(1)
#undef VZ_LUT_TABLE
