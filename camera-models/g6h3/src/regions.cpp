// The vertical read-out: the camera's table of vertical region entries (one entry for a decimated
// window, one per region while the regions are on), vertical decimation and this model's
// multiple-region handlers, which share the saved window row and height with the ROI elements.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "g6h3/tokens.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"
#include "registers.h"

using namespace models;
using namespace g6h3;
using camera::status::kAffectedOther;

namespace {

constexpr StatusCode kNotAvailable = -992;
constexpr uint32_t kWindowY = 0x844, kWindowH = 0x846, kSavedY = 0x878, kSavedH = 0x87A;
// Region i keeps its first row at kRegionY + 2 * i and its height at kRegionH + 2 * i.
constexpr uint32_t kRegionY = 0x848, kRegionH = 0x858;
constexpr uint32_t kLastRow = 0x110, kEntryLastRow = 0x288, kEntryY = 0x282, kEntryH = 0x284;
constexpr uint32_t kEntry = 0x3A0, kEntryStart = 0x286, kEntryStartCopy = 0x3A4;
constexpr uint32_t kEntriesOn = 0x280, kInterfaceHeight = 0x307;
constexpr uint32_t kDecimation = 0x287, kDecimationCopy = 0x3A5;

StatusCode reg(int port, uint32_t a, int32_t* v) {
    return read_bytes(port, a, 2, v);
}

StatusCode put(int port, uint32_t a, int32_t v) {
    return write_bytes(port, a, 2, v);
}

// One vertical region entry; a non-empty one ends the sensor window on its last row, aligned to
// the decimation step.
StatusCode put_entry(int port, int32_t y, int32_t h, int32_t d) {
    // The entry is sent as two 16-bit values and once more as one word, height in the upper half:
    // row 20 and height 100 give 0x00640014.
    VZ_TRY(put(port, kEntryY, y));
    VZ_TRY(put(port, kEntryH, h));
    VZ_TRY(write_bytes(
        port, kEntry, 4,
        static_cast<int32_t>(static_cast<uint32_t>(h) << 16 | static_cast<uint32_t>(y & 0xFFFF))));
    if (h == 0)
        return 0;
    // The last row really read: row 20, height 100 and step 4 give 99 / 4 * 4 + 20 = 116. The step
    // must be at least 1. Empty entries return before this, so the last non-empty entry sent
    // decides where the sensor window ends.
    const int32_t e = (h - 1) / d * d + y;
    VZ_TRY(put(port, kEntryLastRow, e));
    return put(port, kLastRow, e);
}

// Sets the entry start back to 0 in both registers. put_entry passes no index, so this must run
// before the first entry, and the entries depend on being sent in order.
StatusCode start_entries(int port) {
    VZ_TRY(write_bytes(port, kEntryStart, 1, 0));
    return write_bytes(port, kEntryStartCopy, 1, 0);
}

StatusCode copy(int port, uint32_t from, uint32_t to) {
    int32_t v = 0;
    VZ_TRY(reg(port, from, &v));
    return put(port, to, v);
}

// Starting at kRegions does nothing, so set_mroi_y can pass i + 1 even for the last region.
StatusCode clear_regions(int port, uint32_t from) {
    for (uint32_t i = from; i < kRegions; ++i) {
        VZ_TRY(put(port, kRegionY + 2 * i, 0));
        VZ_TRY(put(port, kRegionH + 2 * i, 0));
    }
    return 0;
}

StatusCode finish(int port) {
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

} // namespace

// Builds the entry table from one of three sources: the window when decimation is on, the region
// list when regions are on, or no table for a plain window. Regions take precedence, and their
// entries use the decimation step too. Callers must write the step and the region registers first,
// as both are read back here.
StatusCode g6h3_update_y(int port) {
    int32_t d = 1, regions = 0, elements = 0, hif = 0, combine = 0, by = 0;
    VZ_TRY(read_value(port, get_decimationY, &d));
    VZ_TRY(read_value(port, get_mroiEnable, &regions));
    VZ_TRY(read_value(port, get_roiElementsEnable, &elements));
    VZ_TRY(read_value(port, get_windowHInterface, &hif));
    VZ_TRY(read_value(port, get_frameCombineEnable, &combine));
    VZ_TRY(read_value(port, get_binningY, &by));
    d = d < 1 ? 1 : d;
    int32_t entries = 1;
    if (!regions && d >= 2) {
        int32_t y = 0, h = 0;
        VZ_TRY(start_entries(port));
        VZ_TRY(reg(port, kWindowY, &y));
        VZ_TRY(reg(port, kWindowH, &h));
        VZ_TRY(put_entry(port, y, h, d));
        // The remaining entries are sent empty, so that none left from an earlier region list
        // stays in the table.
        for (uint32_t i = 1; i < kRegions; ++i)
            VZ_TRY(put_entry(port, 0, 0, d));
    } else if (regions) {
        VZ_TRY(start_entries(port));
        for (uint32_t i = 0; i < kRegions; ++i) {
            int32_t y = 0, h = 0;
            VZ_TRY(reg(port, kRegionY + 2 * i, &y));
            VZ_TRY(reg(port, kRegionH + 2 * i, &h));
            VZ_TRY(put_entry(port, y, h, d));
        }
    } else {
        // Without a table the window height is set again through its own setter. The interface
        // height is then the binned window, for example 1000 >> 1 = 500, unless the ROI elements
        // are on, in which case the height read at the start stands.
        int32_t h = 0;
        VZ_TRY(reg(port, kWindowH, &h));
        VZ_TRY(call_setter(port, set_roiH, VZ_INT, h));
        if (!elements)
            hif = h >> by;
        entries = 0;
    }
    // The frame count is set again so that it keeps within the new height.
    VZValue frames{};
    VZ_TRY(get_frameCombineNrOfFrames(port, &frames));
    VZ_TRY(set_frameCombineNrOfFrames(port, &frames));
    // With 4 combined frames, 1000 rows become 250. A count of 0 or less skips the division.
    if (combine && frames.value.i > 0)
        hif /= frames.value.i;
    VZ_TRY(put(port, kInterfaceHeight, hif));
    return write_bytes(port, kEntriesOn, 1, entries);
}

StatusCode g6h3_get_decimationY(int port, VZValue* value) {
    VZ_TRY(read_bytes(port, kDecimation, 1, &value->value.i));
    value->value.i += 1;
    return 0;
}

StatusCode g6h3_set_decimationY(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    // The register holds the step less one, so step 4 is stored as 3 and get_decimationY adds the
    // one back. Both copies are written before update_y, which reads the step again.
    VZ_TRY(write_bytes(port, kDecimation, 1, value->value.i - 1));
    VZ_TRY(write_bytes(port, kDecimationCopy, 1, value->value.i - 1));
    VZ_TRY(update_y(port));
    return finish(port);
}

StatusCode g6h3_set_mroiEnable(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    const int32_t on = value->value.i;
    int32_t elements = 0, was = 0;
    VZ_TRY(read_value(port, get_roiElementsEnable, &elements));
    // The earlier state must be read before the flag is written, because saving and restoring
    // happen only on a real change.
    VZ_TRY(read_value(port, get_mroiEnable, &was));
    VZ_TRY(write_bool(port, g_t_mroi_enable_aux, on));
    // Switching on again while already on does not overwrite the saved window. Nor is it saved
    // while the ROI elements are on, since they share the same two registers.
    if (on && !was && !elements) {
        VZ_TRY(copy(port, kWindowY, kSavedY));
        VZ_TRY(copy(port, kWindowH, kSavedH));
    } else if (!on && was) {
        // With the ROI elements still on, the window is worked out from them again; otherwise the
        // saved row and height go back through the normal setters.
        if (elements) {
            VZ_TRY(enclose_roi_elements(port));
            VZ_TRY(roiElements_updateTiming(port));
        } else {
            int32_t y = 0, h = 0;
            VZ_TRY(reg(port, kSavedY, &y));
            VZ_TRY(reg(port, kSavedH, &h));
            VZ_TRY(call_setter(port, set_roiY, VZ_INT, y));
            VZ_TRY(call_setter(port, set_roiH, VZ_INT, h));
        }
    }
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_x(port));
    VZ_TRY(update_y(port));
    return finish(port);
}

// The sensor's last row ends the list: this region and every later one are emptied.
StatusCode g6h3_set_mroi_y(int port, const VZValue* value) {
    // Works on the region chosen beforehand through the shared index. A region that would pass the
    // bottom is shortened, not moved: with 1000 rows, row 900 and height 200 leave a height of
    // 100.
    const uint32_t i = k5::g_mroi_index;
    const int32_t rows = k5::sensor_height(port);
    VZ_TRY(lock_update_register(port));
    int32_t on = 0, h = 0, y = value->value.i;
    VZ_TRY(read_value(port, get_mroiEnable, &on));
    VZ_TRY(read_value(port, get_mroi_h, &h));
    if (y == rows - 1) {
        VZ_TRY(put(port, kRegionH + 2 * i, 0));
        writable(value)->value.i = y = 0;
        VZ_TRY(clear_regions(port, i + 1));
    } else if (y + h > rows) {
        VZ_TRY(put(port, kRegionH + 2 * i, rows - y));
    }
    VZ_TRY(put(port, kRegionY + 2 * i, y));
    if (on)
        VZ_TRY(update_y(port));
    return finish(port);
}

// A height of 0 ends the list (region 0 keeps one row).
StatusCode g6h3_set_mroi_h(int port, const VZValue* value) {
    // Height 0 on a later region clears its row as well. The row is read after that step, so the
    // limit below works with the cleared row. The height finally used is written back to the
    // caller's value.
    const uint32_t i = k5::g_mroi_index;
    const int32_t rows = k5::sensor_height(port);
    VZ_TRY(lock_update_register(port));
    int32_t on = 0, y = 0, h = value->value.i;
    VZ_TRY(read_value(port, get_mroiEnable, &on));
    if (h == 0 && i == 0)
        h = 1;
    else if (h == 0)
        VZ_TRY(clear_regions(port, i));
    VZ_TRY(read_value(port, get_mroi_y, &y));
    if (y + h > rows)
        h = rows - y;
    writable(value)->value.i = h;
    VZ_TRY(put(port, kRegionH + 2 * i, h));
    if (on)
        VZ_TRY(update_y(port));
    return finish(port);
}

// Rows the regions read at the decimation step; status 7 as a read-only total.
StatusCode g6h3_get_mroi_htot(int port, VZValue* value) {
    // Each region counts its first row and then one per full step: height 10 at step 4 reads rows
    // 0, 4 and 8, so 9 / 4 + 1 = 3. Empty regions are skipped, as the formula would count a row
    // for them.
    int32_t d = 1, total = 0;
    VZ_TRY(read_value(port, get_decimationY, &d));
    d = d < 1 ? 1 : d;
    for (uint32_t i = 0; i < kRegions; ++i) {
        int32_t h = 0;
        VZ_TRY(reg(port, kRegionH + 2 * i, &h));
        if (h != 0)
            total += (h - 1) / d + 1;
    }
    value->value.i = total;
    return camera::status::kInactive;
}

// This model reads no region file: reported, not passed off as done.
StatusCode g6h3_set_mroiFileRead1(int, const VZValue*) {
    return kNotAvailable;
}
