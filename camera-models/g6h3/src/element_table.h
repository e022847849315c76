#pragma once
// The camera's ROI-element table: 256 entries of (row Y << 16 | element X), index row × 16 +
// element, reached through a one-byte pointer and a 4-byte data port that moves the pointer on.
// The port needs register auto-increment off; it is switched on again after every transfer, a
// failed one included, and the first failure is returned.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/tokens.h"
#include "models/access.h"
#include "registers.h"

#include <cstdint>

namespace g6h3 {

constexpr uint32_t kElementsMode = 0x3C0, kElementsConfig = 0x3C1, kHeaderLength = 0x3C2;
constexpr uint32_t kEnclosingH = 0x3C4, kEnclosingX = 0x3C6, kEnclosingW = 0x3C8;
constexpr uint32_t kElementsPerRow = 0x3CA, kElementRows = 0x3CB, kElementWidth = 0x3CC,
                   kElementHeight = 0x3CE;
constexpr uint32_t kTablePointer = 0x3D0, kTablePort = 0x3D1;

struct Entry {
    int32_t x = 0, y = 0;
};

// The element geometry registers.
struct Geometry {
    int32_t per_row = 0, rows = 0, width = 0, height = 0;
};

inline StatusCode read_geometry(int port, Geometry* g) {
    VZ_TRY(read_bytes(port, kElementsPerRow, 1, &g->per_row));
    VZ_TRY(read_bytes(port, kElementRows, 1, &g->rows));
    VZ_TRY(read_bytes(port, kElementWidth, 2, &g->width));
    return read_bytes(port, kElementHeight, 2, &g->height);
}

inline int entry_index(int32_t row, int32_t element) {
    return static_cast<int>(row) * static_cast<int>(kElementsPerRowMax) + static_cast<int>(element);
}

// Runs `transfers` with auto-increment off.
template <class Transfers>
StatusCode with_port(int port, Transfers transfers) {
    VZ_TRY(models::write_bool(port, g_t_uc_auto_inc, 0));
    const StatusCode s = transfers();
    const StatusCode on = models::write_bool(port, g_t_uc_auto_inc, 1);
    return s < 0 ? s : on;
}

inline StatusCode point_at(int port, int index) {
    return write_bytes(port, kTablePointer, 1, index & 0xFF);
}

// The next entry from the port.
inline StatusCode next_entry(int port, Entry* e) {
    int32_t raw = 0;
    VZ_TRY(read_bytes(port, kTablePort, 4, &raw));
    e->x = raw & 0xFFFF;
    e->y = static_cast<int32_t>(static_cast<uint32_t>(raw) >> 16);
    return 0;
}

inline StatusCode read_entry(int port, int index, Entry* e) {
    VZ_TRY(point_at(port, index));
    return with_port(port, [&] { return next_entry(port, e); });
}

inline StatusCode put_entry(int port, const Entry& e) {
    return write_bytes(port, kTablePort, 4,
                       static_cast<int32_t>(static_cast<uint32_t>(e.y) << 16 |
                                            static_cast<uint32_t>(e.x & 0xFFFF)));
}

inline StatusCode write_entry(int port, int index, const Entry& e) {
    VZ_TRY(point_at(port, index));
    return with_port(port, [&] { return put_entry(port, e); });
}

// Reads `count` entries of a row from `first` on, one pointer write for all; `check(j, entry)`
// returns true to go on, false when a rule is broken (which ends the scan).
template <class Check>
StatusCode scan_row(int port, int first, int32_t count, bool* broken, Check check) {
    VZ_TRY(point_at(port, first));
    return with_port(port, [&]() -> StatusCode {
        for (int32_t j = 0; j < count && !*broken; ++j) {
            Entry e;
            VZ_TRY(next_entry(port, &e));
            *broken = !check(j, e);
        }
        return 0;
    });
}

} // namespace g6h3
