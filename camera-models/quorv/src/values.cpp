// Sensor and interface values: tap mode, pixel format, full well, crosshair, the correction
// commands and the fixed ends of the temperature limits.
#include "camera/framework.h"
#include "camera/mlink.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/poll.h"
#include "quorv/handlers.h"
#include "quorv/quorv.h"

using namespace quorv;
using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr uint32_t kTapMode = 0x2000007B;
constexpr uint32_t kReference = 0x540;
constexpr uint32_t kAutoThresholdBit = 0x8;
constexpr uint32_t kGreyReferenceBit = 1u << 15;
constexpr uint32_t kCorrectionCalculate = 184, kCorrectionSave = 178, kCorrectionLoad = 179;

StatusCode binning_x(int port, uint32_t* b) {
    VZ_TRY(get32(port, kBinningX, b));
    *b &= 3;
    return 0;
}

// A long camera command: the command word, the ping loop, then whatever the camera still sends.
StatusCode correction_command(int port, uint32_t command) {
    VZ_TRY(command_and_wait(port, command));
    flushPortFull(port); // a quiet line ends the flush; that is no failure
    return 0;
}

} // namespace

StatusCode quorv_get_tapMode(int port, VZValue* value) {
    uint32_t v = 0;
    VZ_TRY(get8(port, kTapMode, &v));
    value->value.i = static_cast<int32_t>(v);
    return 0;
}

StatusCode quorv_set_tapMode(int port, const VZValue* value) {
    VZ_TRY(put8(port, kTapMode, static_cast<uint32_t>(value->value.i)));
    int32_t w = 0;
    VZ_TRY(read_value(port, get_windowW, &w));
    VZ_TRY(call_setter(port, set_windowW, VZ_INT, w));
    return kChanged;
}

StatusCode quorv_get_dataresolution(int port, VZValue* value) {
    uint32_t v = 0;
    VZ_TRY(get8(port, kDataResolution, &v));
    value->value.i = static_cast<int32_t>(v);
    return 0;
}

// Mono16 needs a binning: without one the format stays as it was (Mono12 from a code above 5).
StatusCode quorv_set_dataresolution(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    auto v = static_cast<uint32_t>(value->value.i);
    uint32_t bx = 0, by = 0;
    VZ_TRY(get32(port, kBinningX, &bx));
    VZ_TRY(get32(port, kBinningY, &by));
    const bool binned = bx != 0 || by != 0;
    if (v == kMono16 && !binned) {
        uint32_t current = 0;
        VZ_TRY(get8(port, kDataResolution, &current));
        v = current > 5 ? 2 : current;
    }
    VZ_TRY(put32(port, kDataResolution, v));
    VZ_TRY(put32(port, kInterfaceTaps, v == kMono16 && binned ? 1 : 2));
    VZ_TRY(updateTiming(port));
    writable(value)->value.i = static_cast<int32_t>(v);
    return kChanged;
}

StatusCode quorv_get_sensorFullWell(int port, VZValue* value) {
    uint32_t v = 0;
    VZ_TRY(get32(port, kFullWell, &v));
    value->value.i = static_cast<int32_t>(v);
    return 0;
}

// The start delay follows the full-well setting: the ROI width is written again with it.
StatusCode quorv_set_sensorFullWell(int port, const VZValue* value) {
    VZ_TRY(put32(port, kFullWell, static_cast<uint32_t>(value->value.i)));
    int32_t w = 0;
    VZ_TRY(read_value(port, get_roiW, &w));
    VZ_TRY(call_setter(port, set_roiW, VZ_INT, w));
    return kChanged;
}

StatusCode quorv_get_crosshairsX(int port, VZValue* value) {
    uint32_t x = 0, b = 0;
    VZ_TRY(get32(port, kCrosshairX, &x));
    VZ_TRY(binning_x(port, &b));
    value->value.i = static_cast<int32_t>(x << b);
    return 0;
}

StatusCode quorv_set_crosshairsX(int port, const VZValue* value) {
    uint32_t b = 0;
    VZ_TRY(binning_x(port, &b));
    return put32(port, kCrosshairX, static_cast<uint32_t>(value->value.i) >> b);
}

StatusCode quorv_get_crosshairsX_Max(int port, VZValue* value) {
    value->value.i = resolution_x(port) - 1;
    return 0;
}

StatusCode quorv_get_crosshairsY_Max(int port, VZValue* value) {
    value->value.i = resolution_y(port) - 1;
    return 0;
}

StatusCode quorv_get_correctionAutoThreshold(int port, VZValue* value) {
    uint32_t flags = 0;
    VZ_TRY(get16(port, kFlags, &flags));
    value->value.i = (flags & kAutoThresholdBit) ? 1 : 0;
    return 0;
}

StatusCode quorv_set_correctionAutoThreshold(int port, const VZValue* value) {
    // A failed read of the flag word ends here: writing a guessed word would change its other
    // flags.
    VZ_TRY(update_bits16(port, kFlags, kAutoThresholdBit, value->value.i ? kAutoThresholdBit : 0));
    VZ_TRY(update_fpn_widgets(port));
    return kChanged;
}

StatusCode quorv_set_correctionSetGreyRef(int port, const VZValue*) {
    VZ_TRY(put32(port, kReference, 2));
    VZ_TRY(poll_until(kCommandBoundMs, 1, [&]() -> StatusCode {
        uint32_t v = 0;
        VZ_TRY(get32(port, kReference, &v));
        return (v & 3) != 0 ? 1 : 0;
    }));
    VZ_TRY(update_bits32(port, kFlagsWide, kGreyReferenceBit, kGreyReferenceBit));
    return 0;
}

StatusCode quorv_set_correctionCalculate(int port, const VZValue*) {
    VZ_TRY(correction_command(port, kCorrectionCalculate));
    return kChanged;
}

StatusCode quorv_set_correctionSaveToFlash(int port, const VZValue*) {
    return correction_command(port, kCorrectionSave);
}

StatusCode quorv_set_correctionLoadFromFlash(int port, const VZValue*) {
    return correction_command(port, kCorrectionLoad);
}

// ---- Fixed ends of the temperature limits (degrees)

#define VZ_LIMIT(name, degrees)                                                                    \
    StatusCode quorv_##name(int, VZValue* value) {                                                 \
        value->value.f = degrees;                                                                  \
        return 0;                                                                                  \
    }
VZ_LIMIT(get_temperatureSensorLowLimitMin, 50.0f)
VZ_LIMIT(get_temperatureProcLowLimitMin, 50.0f)
VZ_LIMIT(get_temperatureFPGALowLimitMin, 60.0f)
VZ_LIMIT(get_temperatureSensorHighLimitMax, 85.0f)
#undef VZ_LIMIT
