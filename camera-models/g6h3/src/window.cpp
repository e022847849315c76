// The sensor window in the camera's column and row registers with the row timing of its width, and
// the sizes the sensor reads and the interface sends (ROI elements, binning and frame combine
// applied).
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "g6h3/tokens.h"
#include "models/access.h"
#include "registers.h"

#include <algorithm>

using namespace models;
using namespace g6h3;

namespace {

// Column 0 of the window is column 32 in the registers; the X getter and setter apply the shift in
// opposite directions.
constexpr int32_t kColumnOffset = 32;
// First and last are both inside the window, hence the + 1 and - 1 in the size calculations.
constexpr uint32_t kFirstColumn = 0x10A, kLastColumn = 0x10C, kFirstRow = 0x10E, kLastRow = 0x110;
constexpr uint32_t kHblank = 0x106, kRowTime = 0x71, kHblankCopy = 0x3D3;
constexpr uint32_t kXCopies[] = {0x258, 0x301, 0x2BC};
constexpr uint32_t kWCopy = 0x25A, kYCopies[] = {0x844, 0x305}, kHeight = 0x846;
constexpr uint32_t kTapCode = 0x806, kMuxMode = 0x1B0, kInterfaceWidth = 0x303;

StatusCode reg(int port, uint32_t a, int32_t* v) {
    return read_bytes(port, a, 2, v);
}

// Only the low 16 bits reach the camera; write_bytes drops the rest without an error.
StatusCode put(int port, uint32_t a, int32_t v) {
    return write_bytes(port, a, 2, v);
}

} // namespace

namespace {

int32_t blanking(int32_t packed, int32_t window, int32_t tap_code, int32_t mux, bool burst) {
    if (burst)
        return 2;
    // Blanking makes up the time by which sending the packed row exceeds reading the window, with
    // a minimum for narrow windows. For 640 columns, 16 outputs and tap code 0 it is max(2, 42) =
    // 42, so the row lasts 40 + 42 = 82.
    return std::max(packed / (16 >> tap_code) - window / (16 >> mux) + 2, 82 - window / 16);
}

} // namespace

int32_t g6h3::row_blanking(int32_t w, int32_t tap_code, int32_t mux, bool burst) {
    return blanking(w, w, tap_code, mux, burst);
}

StatusCode g6h3::apply_row_timing(int port, int32_t packed, int32_t window, bool burst) {
    int32_t taps = 0, mux = 0;
    VZ_TRY(reg(port, kTapCode, &taps));
    VZ_TRY(reg(port, kMuxMode, &mux));
    // The tap code sits in bits 3 and 4 of its register, the mux in the lowest two.
    const int32_t hb = blanking(packed, window, (taps >> 3) & 3, mux & 3, burst);
    VZ_TRY(put(port, kHblank, hb));
    VZ_TRY(put(port, kHblankCopy, hb));
    const auto row = static_cast<uint16_t>(window / 16 + hb);
    // The minimum of 82 matters in burst, where blanking is fixed at 2: a 640 column window would
    // otherwise get 42.
    return put(port, kRowTime, std::max<int32_t>(row, 82));
}

StatusCode g6h3_get_roiX(int port, VZValue* value) {
    VZ_TRY(reg(port, kFirstColumn, &value->value.i));
    value->value.i -= kColumnOffset;
    return 0;
}

StatusCode g6h3_set_roiX(int port, const VZValue* value) {
    const int32_t x = value->value.i;
    int32_t last = 0;
    VZ_TRY(put(port, kXCopies[0], x));
    VZ_TRY(put(port, kFirstColumn, x + kColumnOffset));
    VZ_TRY(reg(port, kLastColumn, &last));
    // The last column stays where it is, so moving X changes the width: last - (x + 32) + 1. With
    // last = 2079, X = 0 gives 2048 and X = 100 gives 1948.
    VZ_TRY(put(port, kWCopy, last - x - 31));
    VZ_TRY(put(port, kXCopies[1], x));
    VZ_TRY(put(port, kXCopies[2], x));
    return 0;
}

StatusCode g6h3_get_roiW(int port, VZValue* value) {
    int32_t first = 0, last = 0;
    VZ_TRY(reg(port, kFirstColumn, &first));
    VZ_TRY(reg(port, kLastColumn, &last));
    value->value.i = last - first + 1;
    return 0;
}

StatusCode g6h3_set_roiW(int port, const VZValue* value) {
    const int32_t w = value->value.i;
    int32_t first = 0, burst = 0;
    VZ_TRY(reg(port, kFirstColumn, &first));
    // The last column is derived from the first: 32 and a width of 2048 give 2079. A later change
    // of X alone does not keep this width.
    VZ_TRY(put(port, kLastColumn, w + first - 1));
    VZ_TRY(put(port, kWCopy, w));
    VZ_TRY(read_value(port, get_imageburstEnable, &burst));
    return apply_row_timing(port, w, w, burst != 0);
}

StatusCode g6h3_get_roiY(int port, VZValue* value) {
    return reg(port, kFirstRow, &value->value.i);
}

// The first row and its copies change here, but not the last row, so the height has to be set
// again to keep its value.
StatusCode g6h3_set_roiY(int port, const VZValue* value) {
    VZ_TRY(put(port, kFirstRow, value->value.i));
    for (uint32_t a : kYCopies)
        VZ_TRY(put(port, a, value->value.i));
    return 0;
}

StatusCode g6h3_get_roiH(int port, VZValue* value) {
    int32_t first = 0, last = 0;
    VZ_TRY(reg(port, kFirstRow, &first));
    VZ_TRY(reg(port, kLastRow, &last));
    value->value.i = last - first + 1;
    return 0;
}

StatusCode g6h3_set_roiH(int port, const VZValue* value) {
    int32_t first = 0;
    VZ_TRY(reg(port, kFirstRow, &first));
    // The clamp keeps the last row from landing before the first when the height is 0.
    VZ_TRY(put(port, kLastRow, first + std::max(value->value.i - 1, 0)));
    return put(port, kHeight, value->value.i);
}

StatusCode g6h3_get_windowWSensor(int port, VZValue* value) {
    return get_roiW(port, value);
}

StatusCode g6h3_get_windowHSensor(int port, VZValue* value) {
    int32_t d = 1, regions = 0;
    VZ_TRY(read_value(port, get_decimationY, &d));
    VZ_TRY(read_value(port, get_mroiEnable, &regions));
    if (regions) {
        // With regions enabled their total height replaces the window's, and decimation is not
        // applied to it here.
        VZ_TRY(read_value(port, get_mroi_htot, &value->value.i));
        return 0;
    }
    int32_t h = 0;
    VZ_TRY(reg(port, kHeight, &h));
    // Rounds up, because the first row of each group is read: 1000 rows at a decimation of 3 give
    // 334. A decimation of 0 is treated as 1.
    value->value.i = (h - 1) / std::max(d, 1) + 1;
    return 0;
}

StatusCode g6h3_get_windowWInterface(int port, VZValue* value) {
    int32_t w = 0, elements = 0, bx = 0;
    VZ_TRY(read_value(port, get_roiW, &w));
    VZ_TRY(read_value(port, get_roiElementsEnable, &elements));
    if (elements)
        VZ_TRY(read_value(port, get_roiElementsWtot, &w));
    VZ_TRY(read_value(port, get_binningX, &bx));
    // Binning is a shift count, not a factor: 1 halves the width and 2 quarters it.
    value->value.i = w >> bx;
    return 0;
}

StatusCode g6h3_get_windowHInterface(int port, VZValue* value) {
    int32_t h = 0, elements = 0, by = 0, combine = 0;
    VZ_TRY(read_value(port, get_windowHSensor, &h));
    VZ_TRY(read_value(port, get_roiElementsEnable, &elements));
    if (elements)
        VZ_TRY(read_value(port, get_roiElementsHtot, &h));
    VZ_TRY(read_value(port, get_binningY, &by));
    // Order matters: the element height with its header lines replaces the sensor height, then
    // binning divides, then combined frames multiply. 1000 rows with binning 1 and 4 frames give
    // 2000.
    h >>= by;
    VZ_TRY(read_value(port, get_frameCombineEnable, &combine));
    if (combine) {
        int32_t frames = 1;
        VZ_TRY(read_value(port, get_frameCombineNrOfFrames, &frames));
        h *= frames;
    }
    value->value.i = h;
    return 0;
}

// The register holds a computed copy, so this must run again after a change to the window, the
// elements or binning.
StatusCode g6h3_update_x(int port) {
    int32_t w = 0;
    VZ_TRY(read_value(port, get_windowWInterface, &w));
    return put(port, kInterfaceWidth, w);
}
