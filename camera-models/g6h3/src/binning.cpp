// Binning on the interface image: the factors, the binning-on flag and the crosshair columns,
// which stay in full-resolution pixels across a binning change while their registers hold binned
// ones; and the frame count of a combined image, limited so it stays within 65535 lines.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "models/access.h"
#include "models/exposure.h"
#include "registers.h"

#include <algorithm>

using namespace models;
using namespace g6h3;
using camera::status::kAffectedOther;

namespace {

// Keeps the binning registers and the values that depend on them in step. A factor is a power of
// two used as a shift, so 1 halves and 2 quarters. Changing a factor goes through set_factor,
// which settles the on flag and the dependent registers, after which the window is updated and the
// exposure reapplied. The horizontal setter also carries the two crosshair columns across the
// change.
constexpr uint32_t kBinningOn = 0x240, kBinningX = 0x241, kBinningY = 0x242;
constexpr uint32_t kBitshift = 0x243, kSaturation = 0x244;
constexpr uint32_t kCrosshairX = 0x2B5, kCrosshair2X = 0x2B9;
constexpr uint32_t kCombinedFrames = 0x2A1;
constexpr uint32_t kMostLines = 65535;

// Shifts the binned register back up: 100 at factor 2 reads as 400. Columns lost in the setter's
// right shift don't return, so 401 set at factor 1 reads back as 400.
StatusCode get_crosshair(int port, uint32_t address, VZValue* value) {
    int32_t x = 0, bx = 0;
    VZ_TRY(read_bytes(port, address, 2, &x));
    VZ_TRY(read_value(port, get_binningX, &bx));
    value->value.i = x << bx;
    return 0;
}

StatusCode set_crosshair(int port, uint32_t address, const VZValue* value) {
    int32_t bx = 0;
    VZ_TRY(read_value(port, get_binningX, &bx));
    return write_bytes(port, address, 2, (value->value.i & 0xFFFF) >> bx);
}

// Sets one factor; the flag is cleared only when neither axis bins.
StatusCode set_factor(int port, uint32_t address, int32_t factor,
                      StatusCode (*other)(int, VZValue*)) {
    // The other axis decides whether a factor of 0 may clear the flag: with Y still at 1, setting
    // X to 0 leaves it on.
    int32_t o = 0;
    VZ_TRY(read_value(port, other, &o));
    if (factor > 0)
        VZ_TRY(write_bytes(port, kBinningOn, 1, 1));
    else if (o == 0)
        VZ_TRY(write_bytes(port, kBinningOn, 1, 0));
    VZ_TRY(write_bytes(port, address, 1, factor));
    // Must follow the factor write, since the check reads both factors back from the camera.
    VZ_TRY(checkAdditionalBinningParameters(port));
    return update_binning_widgets(port);
}

} // namespace

StatusCode g6h3_get_binningX(int port, VZValue* value) {
    return read_bytes(port, kBinningX, 1, &value->value.i);
}

StatusCode g6h3_get_binningY(int port, VZValue* value) {
    return read_bytes(port, kBinningY, 1, &value->value.i);
}

StatusCode g6h3_checkAdditionalBinningParameters(int port) {
    int32_t x = 0, y = 0;
    VZ_TRY(read_bytes(port, kBinningX, 1, &x));
    VZ_TRY(read_bytes(port, kBinningY, 1, &y));
    if (x != 0 || y != 0)
        return 0;
    // With neither axis binning, bit shift and saturation go back to 0; otherwise they are left
    // alone.
    VZ_TRY(write_bytes(port, kBitshift, 1, 0));
    return write_bytes(port, kSaturation, 1, 0);
}

StatusCode g6h3_set_binningX(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZValue first{}, second{};
    // Both columns must be read before the factor changes, because the getter scales by the factor
    // now in the camera. Column 400 is held as 200 at factor 1; after a change to 2 it is written
    // as 400 >> 2 = 100. Reading later would give 200 << 2 = 800.
    VZ_TRY(get_crosshairsX(port, &first));
    VZ_TRY(get_crosshairs2X(port, &second));
    VZ_TRY(set_factor(port, kBinningX, value->value.i, get_binningY));
    VZ_TRY(set_crosshairsX(port, &first));
    VZ_TRY(set_crosshairs2X(port, &second));
    VZ_TRY(update_x(port));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode g6h3_set_binningY(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(set_factor(port, kBinningY, value->value.i, get_binningX));
    VZ_TRY(update_y(port));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode g6h3_get_crosshairsX(int port, VZValue* value) {
    return get_crosshair(port, kCrosshairX, value);
}

StatusCode g6h3_set_crosshairsX(int port, const VZValue* value) {
    return set_crosshair(port, kCrosshairX, value);
}

StatusCode g6h3_get_crosshairs2X(int port, VZValue* value) {
    return get_crosshair(port, kCrosshair2X, value);
}

StatusCode g6h3_set_crosshairs2X(int port, const VZValue* value) {
    return set_crosshair(port, kCrosshair2X, value);
}

// A binned height of 0 sets no limit rather than dividing by it.
StatusCode g6h3_set_frameCombineNrOfFrames(int port, const VZValue* value) {
    int32_t elements = 0, rows = 0, by = 0;
    VZ_TRY(read_value(port, get_roiElementsEnable, &elements));
    // With ROI elements on, the frame height is their total rather than the sensor window's.
    VZ_TRY(read_value(port, elements ? get_roiElementsHtot : get_windowHSensor, &rows));
    VZ_TRY(read_value(port, get_binningY, &by));
    auto n = static_cast<uint32_t>(value->value.i);
    const uint32_t binned = static_cast<uint32_t>(rows) >> by;
    // For example, 2160 rows at factor 1 give 1080 lines, and 65535 / 1080 allows 60 frames, so a
    // request for 100 becomes 60.
    if (binned > 0)
        n = std::min(n, kMostLines / binned);
    // Hands the limited count back to the caller, so that it matches the register.
    writable(value)->value.i = static_cast<int32_t>(n);
    VZ_TRY(write_bytes(port, kCombinedFrames, 2, static_cast<int32_t>(n)));
    return kAffectedOther;
}
