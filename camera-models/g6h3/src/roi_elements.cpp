// The ROI-elements mode: switching it on makes the window the rectangle enclosing the elements
// (saving the window's row and height first) with the row timing of the packed width; off, the
// full sensor. The configuration mode (the camera sends the window) and the frame header exclude
// each other; the header fills whole output lines.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "element_table.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"
#include "models/poll.h"

#include <algorithm>

using namespace models;
using namespace g6h3;
using camera::status::kAffectedOther;

namespace {

// set_roiY and set_roiH in window.cpp write these same window registers, so the addresses must
// agree in both files.
constexpr uint32_t kWindowY = 0x844, kWindowH = 0x846, kSavedY = 0x878, kSavedH = 0x87A;
constexpr int32_t kConfigBit = 1, kHeaderBit = 2;

// Exposure and frame timing are computed from the interface's frame size, which the elements
// change, so the exposure is applied again at the end.
StatusCode finish(int port) {
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode copy(int port, uint32_t from, uint32_t to) {
    int32_t v = 0;
    VZ_TRY(read_bytes(port, from, 2, &v));
    return write_bytes(port, to, 2, v);
}

// Sets or clears `bit` of the configuration register; refused (0, nothing written) while
// `blocking` is set.
StatusCode set_config_bit(int port, int32_t bit, int32_t blocking, int32_t on) {
    // The result has three meanings: negative is a transfer error, 0 a refusal, 1 a completed
    // write. Callers pass on anything not above 0. The block also holds for clearing a bit.
    int32_t r = 0;
    VZ_TRY(read_bytes(port, kElementsConfig, 1, &r));
    if (r & blocking)
        return 0;
    // Read, change, write back: the other bits of the register keep their values.
    VZ_TRY(write_bytes(port, kElementsConfig, 1, on ? r | bit : r & ~bit));
    return 1;
}

// The selected indices stay as they were across a scan of the table.
struct KeepSelection {
    // The initialisers take the copy when the object is created, so it must be a named local
    // placed before the first table read.
    uint16_t ver = g_roiElements_indexVer, hor = g_roiElements_indexHor;
    // Runs on every way out of the function, including the early returns inside VZ_TRY.
    ~KeepSelection() {
        g_roiElements_indexVer = ver;
        g_roiElements_indexHor = hor;
    }
};

// The X of `element` in every row in use: the least and the greatest.
StatusCode column_span(int port, int32_t rows, int32_t element, int32_t* least, int32_t* most) {
    // Widens the caller's range and does not reset it, so `least` must start high and `most` low.
    // With no rows both keep their starting values.
    for (int32_t r = 0; r < rows; ++r) {
        Entry e;
        VZ_TRY(read_entry(port, entry_index(r, element), &e));
        *least = std::min(*least, e.x);
        *most = std::max(*most, e.x);
    }
    return 0;
}

// Entry 0 stands for the whole row, since set_roiElementsY writes one Y to all of its entries.
StatusCode row_y(int port, int32_t row, int32_t* y) {
    Entry e;
    VZ_TRY(read_entry(port, entry_index(row, 0), &e));
    *y = e.y;
    return 0;
}

} // namespace

StatusCode g6h3_get_roiElementsEnable(int port, VZValue* value) {
    int32_t b = 0;
    VZ_TRY(read_bytes(port, kElementsMode, 1, &b));
    value->value.i = b & 1;
    return 0;
}

StatusCode g6h3_get_roiElementsEnCFGMode(int port, VZValue* value) {
    int32_t b = 0;
    VZ_TRY(read_bytes(port, kElementsConfig, 1, &b));
    value->value.i = b & kConfigBit;
    return 0;
}

StatusCode g6h3_get_roiElementsEnFrameHeader(int port, VZValue* value) {
    int32_t b = 0;
    VZ_TRY(read_bytes(port, kElementsConfig, 1, &b));
    // The header flag is bit 1, so the shift turns 2 into 1; the configuration flag is bit 0 and
    // needs none.
    value->value.i = (b & kHeaderBit) >> 1;
    return 0;
}

StatusCode g6h3_get_roiElementsWtot(int port, VZValue* value) {
    int32_t config = 0;
    VZ_TRY(read_value(port, get_roiElementsEnCFGMode, &config));
    // In configuration mode the window's own width counts; otherwise the elements are packed side
    // by side, so 4 elements of 160 give 640.
    if (config)
        return get_roiW(port, value);
    int32_t n = 0, w = 0;
    VZ_TRY(read_bytes(port, kElementsPerRow, 1, &n));
    VZ_TRY(read_bytes(port, kElementWidth, 2, &w));
    value->value.i = n * w;
    return 0;
}

// Height of the output: window height or stacked rows, plus the lines the frame header takes. Four
// rows of 100 with a 1280 byte header at width 640 give 400 + 2 = 402.
StatusCode g6h3_get_roiElementsHtot(int port, VZValue* value) {
    int32_t config = 0, header = 0, h = 0;
    VZ_TRY(read_value(port, get_roiElementsEnCFGMode, &config));
    if (config) {
        VZ_TRY(read_value(port, get_roiH, &h));
    } else {
        int32_t rows = 0, eh = 0;
        VZ_TRY(read_bytes(port, kElementRows, 1, &rows));
        VZ_TRY(read_bytes(port, kElementHeight, 2, &eh));
        h = rows * eh;
    }
    // The stored length is used only while the header flag is set, so an old length does no harm
    // when the header is off.
    VZ_TRY(read_value(port, get_roiElementsEnFrameHeader, &header));
    if (header) {
        int32_t length = 0, wtot = 0;
        VZ_TRY(read_bytes(port, kHeaderLength, 2, &length));
        VZ_TRY(read_value(port, get_roiElementsWtot, &wtot));
        if (wtot > 0)
            h += (length / wtot) & 0xFFFF;
    }
    value->value.i = h;
    return 0;
}

// A header of 9 + V + H × V 16-bit words, rounded up to whole output lines.
StatusCode g6h3_roiElementsUpdateFrameHeaderLenght(int port) {
    int32_t per_row = 0, rows = 0, wtot = 0;
    VZ_TRY(read_bytes(port, kElementsPerRow, 1, &per_row));
    VZ_TRY(read_bytes(port, kElementRows, 1, &rows));
    VZ_TRY(read_value(port, get_roiElementsWtot, &wtot));
    // For H = 4 and V = 3 this is 2 × (12 + 3 + 9) = 48 bytes.
    const int32_t bytes = 2 * (per_row * rows + rows + 9);
    // Subtracting 1 before dividing keeps an exact fit from gaining a line: at width 32, 48 bytes
    // become 64 and 64 stay 64. A width of 0 gives length 0 instead of a division by zero.
    const int32_t length = wtot > 0 ? wtot * ((bytes - 1) / wtot + 1) : 0;
    VZ_TRY(write_bytes(port, kHeaderLength, 2, length & 0xFFFF));
    return kAffectedOther;
}

StatusCode g6h3_set_roiElementsEnFrameHeader(int port, const VZValue* value) {
    const StatusCode s = set_config_bit(port, kHeaderBit, kConfigBit, value->value.i);
    if (s <= 0)
        return s;
    // Setting the bit succeeded, so configuration mode is off and the length is built on the
    // packed width.
    if (value->value.i)
        VZ_TRY(roiElementsUpdateFrameHeaderLenght(port));
    return finish(port);
}

StatusCode g6h3_set_roiElementsEnCFGMode(int port, const VZValue* value) {
    const StatusCode s = set_config_bit(port, kConfigBit, kHeaderBit, value->value.i);
    return s <= 0 ? s : kAffectedOther;
}

StatusCode g6h3_updateRoiElementsRoiW(int port) {
    const KeepSelection keep;
    Geometry g;
    VZ_TRY(read_geometry(port, &g));
    // `left` starts at the sensor width so that any element's X can lower it; the spare variables
    // take the half of each span that is not needed.
    int32_t left = k5::sensor_width(port), unused = 0, right = 0, none = 0;
    VZ_TRY(column_span(port, g.rows, 0, &left, &unused));
    // Left is rounded down and the right end up, so no element is cut off. With a step of 16,
    // width 100 and columns from 37 to 200, left becomes 32, right 204 and the window 272.
    left -= left % ROI_W_MODULO;
    VZ_TRY(column_span(port, g.rows, std::max(g.per_row - 1, 0), &none, &right));
    if ((g.width + right) % ROI_W_MODULO != 0)
        right += ROI_W_MODULO - (g.width + right) % ROI_W_MODULO;
    const int32_t w = g.width + right - left;
    VZ_TRY(write_bytes(port, kEnclosingW, 2, w));
    VZ_TRY(call_setter(port, set_windowW, VZ_INT, w));
    return 0;
}

StatusCode g6h3_updateRoiElementsRoiX(int port) {
    const KeepSelection keep;
    int32_t rows = 0, left = k5::sensor_width(port), unused = 0;
    VZ_TRY(read_bytes(port, kElementRows, 1, &rows));
    VZ_TRY(column_span(port, rows, 0, &left, &unused));
    VZValue x{};
    x.type = VZ_INT;
    x.value.i = left;
    VZ_TRY(set_windowX(port, &x));
    // Setters may write an adjusted value back through their argument, so the register gets x as
    // set_windowX left it, not the raw minimum.
    return write_bytes(port, kEnclosingX, 2, x.value.i);
}

StatusCode g6h3_updateRoiElementsRoiH(int port) {
    const KeepSelection keep;
    Geometry g;
    VZ_TRY(read_geometry(port, &g));
    int32_t top = 0, last = 0;
    VZ_TRY(row_y(port, 0, &top));
    VZ_TRY(row_y(port, std::max(g.rows - 1, 0), &last));
    // Relies on rows standing in ascending order: from the first row's top to the last row's
    // bottom. With tops at 100 and 700 and height 50 the result is 650.
    const int32_t h = last + g.height - top;
    VZ_TRY(write_bytes(port, kEnclosingH, 2, h));
    VZ_TRY(call_setter(port, set_windowH, VZ_INT, h));
    return 0;
}

StatusCode g6h3_updateRoiElementsRoiY(int port) {
    const KeepSelection keep;
    int32_t top = 0;
    VZ_TRY(row_y(port, 0, &top));
    VZ_TRY(call_setter(port, set_windowY, VZ_INT, top));
    return 0;
}

// Each step reads the table for itself. The first failure ends the sequence, with the earlier
// steps already written.
StatusCode g6h3::enclose_roi_elements(int port) {
    VZ_TRY(updateRoiElementsRoiW(port));
    VZ_TRY(updateRoiElementsRoiX(port));
    VZ_TRY(updateRoiElementsRoiH(port));
    return updateRoiElementsRoiY(port);
}

// Packed width and window width differ here, because the sensor reads the enclosing window while
// the elements alone are sent.
StatusCode g6h3_roiElements_updateTiming(int port) {
    int32_t window = 0, per_row = 0, w = 0;
    VZ_TRY(read_value(port, get_windowW, &window));
    VZ_TRY(read_bytes(port, kElementsPerRow, 1, &per_row));
    VZ_TRY(read_bytes(port, kElementWidth, 2, &w));
    return apply_row_timing(port, w * per_row, window, false);
}

StatusCode g6h3_set_roiElementsEnable(int port, const VZValue* value) {
    const int32_t on = value->value.i & 1;
    VZ_TRY(lock_update_register(port));
    int32_t config = 0;
    VZ_TRY(read_value(port, get_roiElementsEnCFGMode, &config));
    // Switching on in configuration mode takes the other branch: the window goes to the full
    // sensor, yet the mode bit is still set below.
    if (on && !config) {
        // Row and height must be saved before enclose_roi_elements, which replaces the window.
        VZ_TRY(copy(port, kWindowY, kSavedY));
        VZ_TRY(copy(port, kWindowH, kSavedH));
        VZ_TRY(enclose_roi_elements(port));
        VZValue header{};
        VZ_TRY(get_roiElementsEnFrameHeader(port, &header));
        // Writing the flag back unchanged looks idle, but if it is set the setter recomputes the
        // header length for the present elements.
        VZ_TRY(set_roiElementsEnFrameHeader(port, &header));
        VZ_TRY(call_setter(port, set_decimationY, VZ_INT, 1));
        int32_t burst = 0;
        VZ_TRY(read_value(port, get_imageburstEnable, &burst));
        if (!burst)
            VZ_TRY(roiElements_updateTiming(port));
    } else {
        VZ_TRY(set_windowMax(port, value));
        // The enclosing rectangle goes back to its resting state: no height, column 0 and the full
        // sensor width.
        VZ_TRY(write_bytes(port, kEnclosingH, 2, 0));
        VZ_TRY(write_bytes(port, kEnclosingX, 2, 0));
        VZ_TRY(write_bytes(port, kEnclosingW, 2, k5::sensor_width(port)));
        VZ_TRY(call_setter(port, set_frameCombineEnable, VZ_BOOL, 0));
    }
    int32_t mode = 0;
    VZ_TRY(read_bytes(port, kElementsMode, 1, &mode));
    // Only bit 0 is replaced: a register of 6 becomes 7 when switching on.
    VZ_TRY(write_bytes(port, kElementsMode, 1, (mode & ~1) | on));
    // The loop reads the mode back until bit 0 matches the request, bounded by kStatusBoundMs.
    VZ_TRY(poll_until(kStatusBoundMs, 1, [&]() -> StatusCode {
        int32_t b = 0;
        VZ_TRY(read_bytes(port, kElementsMode, 1, &b));
        return (b & 1) == on ? 1 : 0;
    }));
    VZ_TRY(update_woi_widgets(port));
    // This has to follow the mode bit: the interface sizes read roiElementsEnable to choose
    // between the window and the packed elements.
    VZ_TRY(update_x(port));
    VZ_TRY(update_y(port));
    return finish(port);
}

// The client reads the pixel FIFO flag again (the command's event child).
StatusCode g6h3_set_roiElementsUpdate(int, const VZValue*) {
    return kAffectedOther;
}
