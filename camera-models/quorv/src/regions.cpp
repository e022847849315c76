// Multiple ROI: the camera's table of 256 row bands behind 0x300 (its index at 0x304; every
// transfer moves to the next entry; an entry of height 0 ends the list), the band setters with
// their clipping against the neighbours, the totals and the blanking the gaps save, and the
// switch between the bands and the single window.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/poll.h"
#include "quorv/handlers.h"
#include "quorv/quorv.h"
#include "quorv/tokens.h"

#include <algorithm>

using namespace quorv;
using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr int32_t kEntries = 256;
constexpr int32_t kLastCleared = 254; // clearing stops before the last entry

// One row band; a height of 0 marks an unused entry.
struct Band {
    int32_t y = 0, h = 0;
};

StatusCode seek(int port, int32_t index) {
    return put32(port, kRegionIndex, static_cast<uint32_t>(index));
}

// The low half of an entry is the first row, the high half the height: 0x00640010 is row 16,
// height 100. It reads wherever the index stands, so a seek or an earlier transfer must have
// placed it.
StatusCode next_band(int port, Band* band) {
    uint32_t v = 0;
    VZ_TRY(get32(port, kRegionEntry, &v));
    band->y = static_cast<int32_t>(v & 0xFFFF);
    band->h = static_cast<int32_t>(v >> 16);
    return 0;
}

StatusCode put_band(int port, const Band& band) {
    return put32(port, kRegionEntry,
                 (static_cast<uint32_t>(band.h) << 16) | (static_cast<uint32_t>(band.y) & 0xFFFF));
}

StatusCode read_band(int port, int32_t index, Band* band) {
    VZ_TRY(seek(port, index));
    return next_band(port, band);
}

// The band at the current index and its neighbours; a missing neighbour before is empty, a
// missing one after ends at the sensor's last row.
struct Neighbourhood {
    int32_t n = 0;
    Band previous, current, next;
};

// One seek is enough: the entries are read in rising order and each read moves the index on.
// Afterwards the index no longer points at the current band, so the setters must seek again before
// they write.
StatusCode neighbourhood(int port, Neighbourhood* nb) {
    VZ_TRY(read_value(port, get_mroi_index, &nb->n));
    nb->n = std::clamp(nb->n, 0, kEntries - 1);
    if (nb->n > 0) {
        VZ_TRY(read_band(port, nb->n - 1, &nb->previous));
        VZ_TRY(next_band(port, &nb->current));
    } else {
        VZ_TRY(read_band(port, 0, &nb->current));
    }
    // The last entry, 255, has no successor; `next` then stays empty.
    if (nb->n <= kLastCleared)
        VZ_TRY(next_band(port, &nb->next));
    // An unused successor gets the row count as its start, so the setters can clip against
    // `next.y` without a special case.
    if (nb->next.h == 0)
        nb->next.y = resolution_y(port);
    return 0;
}

// A step of one up goes to the next even value, which rounding down alone would undo: from 20, 21
// becomes 22, and 25 becomes 24.
int32_t stepped_even(int32_t v, int32_t current) {
    if (v == current + 1)
        v += 2;
    return v - v % 2;
}

int32_t round_up4(int32_t v) {
    return (v + 3) / 4 * 4;
}

} // namespace

StatusCode quorv::mroi_on(int port, bool* on) {
    int32_t v = 0;
    VZ_TRY(read_value(port, get_mroiEnable, &v));
    *on = v != 0;
    return 0;
}

StatusCode quorv_get_mroi_y(int port, VZValue* value) {
    int32_t n = 0;
    VZ_TRY(read_value(port, get_mroi_index, &n));
    Band b;
    VZ_TRY(read_band(port, std::clamp(n, 0, kEntries - 1), &b));
    // A start row outside the sensor is shown as 0.
    value->value.i = b.y >= resolution_y(port) ? 0 : b.y;
    return 0;
}

StatusCode quorv_get_mroi_h(int port, VZValue* value) {
    int32_t n = 0;
    VZ_TRY(read_value(port, get_mroi_index, &n));
    Band b;
    VZ_TRY(read_band(port, std::clamp(n, 0, kEntries - 1), &b));
    value->value.i = b.h > resolution_y(port) ? 0 : b.h;
    return 0;
}

StatusCode quorv_set_mroi_y(int port, const VZValue* value) {
    Neighbourhood nb;
    VZ_TRY(neighbourhood(port, &nb));
    int32_t y = stepped_even(value->value.i, nb.current.y);
    // An unused entry stays at row 0; it gets a position only when it is given a height.
    if (nb.current.h == 0) {
        y = 0;
    } else {
        // The band slides between its neighbours without changing its height. With the one before
        // ending at row 100, the next starting at 200 and a height of 50, a request for 60 gives
        // 100 and one for 180 gives 150.
        y = std::max(y, nb.previous.y + nb.previous.h);
        if (y + nb.current.h > nb.next.y)
            y = nb.next.y - nb.current.h;
    }
    VZ_TRY(seek(port, nb.n));
    VZ_TRY(put_band(port, {y, nb.current.h}));
    writable(value)->value.i = y;
    return kChanged;
}

StatusCode quorv_set_mroi_h(int port, const VZValue* value) {
    Neighbourhood nb;
    VZ_TRY(neighbourhood(port, &nb));
    int32_t h = stepped_even(value->value.i, nb.current.h);
    int32_t y = nb.current.y;
    if (nb.previous.h == 0 && nb.n != 0)
        h = 0; // a band cannot follow an unused entry
    else if (nb.current.h == 0)
        y = nb.previous.y + nb.previous.h; // a new band starts right after the one before
    if (h + y > nb.next.y)
        h = nb.next.y - y;
    // Height 0 removes the band, and its entry is written as all zeros.
    if (h == 0) {
        y = 0;
        // The list ends at the first empty entry, so the bands behind a removed one are cleared
        // too; otherwise they would come back once this entry was used again.
        if (nb.next.h != 0 && nb.n < kLastCleared) {
            VZ_TRY(seek(port, nb.n + 1));
            for (int32_t i = nb.n + 1; i <= kLastCleared; ++i)
                VZ_TRY(put_band(port, {}));
        }
    }
    // Reading the neighbours, and clearing if it ran, moved the index.
    VZ_TRY(seek(port, nb.n));
    VZ_TRY(put_band(port, {y, h}));
    // Makes the next read of the total walk the table again.
    g.mroi_refresh_htot = 1;
    writable(value)->value.i = h;
    return kChanged;
}

// Walks the list once and gathers the total height, the window that encloses all bands, in steps
// of 4 rows, and the blanking saved. `j` counts gaps of one row, `gaps` the wider ones and `gap`
// their rows; the 0 and 1 flags mark gaps at the window's top and bottom edge.
StatusCode quorv::recompute_mroi_htot(int port) {
    uint32_t ws_reg = 0;
    VZ_TRY(get32(port, kSensorW, &ws_reg));
    const auto ws = static_cast<int32_t>(ws_reg);
    VZ_TRY(seek(port, 0));
    int32_t j = 0, j0 = 0, j1 = 0, gaps = 0, g0 = 0, g1 = 0, gap = 0, htot = 0;
    int32_t sens_y = 0, sens_h = 0;
    Band prev;
    for (int32_t i = 0; i < kEntries; ++i) {
        Band b;
        VZ_TRY(next_band(port, &b));
        if (i == 0) {
            // The window starts at a multiple of 4: a first band at row 10 gives 8 and a gap of 2
            // rows above it.
            sens_y = b.y - b.y % 4;
            if (b.y == sens_y + 1) {
                ++j;
                j0 = 1;
            } else if (b.y > sens_y) {
                gap += b.y - sens_y;
                ++gaps;
                g0 = 1;
            }
        } else if (b.h != 0) {
            const int32_t d = b.y - (prev.y + prev.h);
            if (d == 1) {
                ++j;
            } else if (d > 1) {
                gap += d;
                ++gaps;
            }
        } else {
            // The empty entry closes the window. With its top at 0 and the last band ending at
            // 101, the height becomes 104 and 3 rows count as a gap.
            const int32_t end = prev.y + prev.h;
            sens_h = round_up4(end - sens_y);
            if (end == sens_y + sens_h - 1) {
                ++j;
                j1 = 1;
            } else if (end < sens_y + sens_h) {
                gap += sens_y + sens_h - end;
                ++gaps;
                g1 = 1;
            }
        }
        prev = b;
        if (b.h == 0)
            break;
        htot += b.h;
    }
    // Example: sensor width 2048 and bands of 12 rows at 8 and 24. `l` is 144, the one gap has 4
    // rows, and the saving is 16 + 3 * 144 + 2048 / 16 = 576.
    const int32_t l = ws / 16 + 16;
    const int32_t blank1 = (j - j0) * 16 + (j0 + j1) * l + ((j - j1) * ws) / 16;
    const int32_t blank2 =
        (gaps - g0 - g1) * 16 + (gap - gaps + g0 + g1) * l + ((gaps - g1) * ws) / 16;
    g.mroi_htot = static_cast<uint16_t>(htot);
    g.mroi_sens_y = static_cast<uint16_t>(sens_y);
    g.mroi_sens_h = static_cast<uint16_t>(sens_h);
    g.mroi_blanking_reduction = blank1 + blank2;
    g.mroi_refresh_htot = 0;
    return 0;
}

StatusCode quorv_get_mroi_htot(int port, VZValue* value) {
    if (!g.mroi_refresh_htot) {
        value->value.i = g.mroi_htot;
        return 0;
    }
    VZ_TRY(recompute_mroi_htot(port));
    value->value.i = g.mroi_htot;
    return camera::status::kInactive;
}

StatusCode quorv_set_mroiEnable(int port, const VZValue* value) {
    bool on = false;
    VZ_TRY(mroi_on(port, &on));
    const bool want = value->value.i != 0;
    // Without a real change nothing is stopped, and the saved window isn't overwritten by the one
    // spanning the bands.
    if (on == want)
        return 0;
    uint32_t status = 0;
    VZ_TRY(get32(port, kAcquisitionStatus, &status));
    const bool was_active = status & 0x2;
    // Stopped before the hold is taken, so a new hold finds nothing running and records no
    // acquisition to restart; the restart is this method's own, at its end.
    if (was_active) {
        VZ_TRY(put32(port, kAcquisitionCommand, 2));
        VZ_TRY(
            wait_until_clear(port, g_t_acquisition_status_acquisition_active, 1, kStatusBoundMs));
    }
    VZ_TRY(lock_update_register(port));
    if (want) {
        // Must come first: it supplies the enclosing window written below. The single window is
        // kept in the camera's own registers until the bands are switched off.
        VZ_TRY(recompute_mroi_htot(port));
        uint32_t y = 0, h = 0;
        VZ_TRY(get32(port, kRoiY, &y));
        VZ_TRY(get32(port, kRoiH, &h));
        VZ_TRY(put16(port, kSavedRoiY, y));
        VZ_TRY(put16(port, kSavedRoiH, h));
        VZ_TRY(put32(port, kRoiY, g.mroi_sens_y));
        VZ_TRY(put32(port, kRoiH, g.mroi_sens_h));
    } else {
        uint32_t y = 0, h = 0;
        VZ_TRY(get16(port, kSavedRoiY, &y));
        VZ_TRY(get16(port, kSavedRoiH, &h));
        VZ_TRY(put32(port, kRoiY, y));
        VZ_TRY(put32(port, kRoiH, h));
    }
    VZ_TRY(write_bool(port, g_t_mroi_enable_aux, want ? 1 : 0));
    // The rule reads the switch back, so it has to follow the write.
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(updateROI_Y(port));
    VZ_TRY(exposure_again(port));
    if (was_active)
        VZ_TRY(put32(port, kAcquisitionCommand, 1));
    return kChanged;
}
