// The handlers the Tesk-N7X models share with the families after them: the exposure applied
// again on request, the maximum interface data rate as a single-precision number in millionths,
// the trigger source over the enable registers, the AB encoder position (24-bit two's
// complement), the LUT width limit, the gains under the update hold, the clock phase and its
// backup (signed bytes), and the GenICam placeholders.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/fixed_point.h"
#include "models/generation.h"
#include "models/tokens.h"

#include <bit>
#include <cmath>

using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;

StatusCode read_signed_byte(int port, uint32_t address, VZValue* value) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, address, &b, 1));
    value->value.i = b > 127 ? b - 256 : b;
    return 0;
}

StatusCode write_byte(int port, uint32_t address, int32_t v) {
    const auto b = static_cast<uint8_t>(v);
    VZ_TRY(vzWrite(port, address, &b, 1));
    return 0;
}

StatusCode nothing(VZValue* value) {
    value->value.i = 0;
    return 0;
}

} // namespace

StatusCode models_set_updateFrameRate(int port, const VZValue*) {
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode models_get_maxDataRateInterface(int port, VZValue* value) {
    uint8_t b[4] = {};
    VZ_TRY(vzRead(port, model.data_rate_register, b, 4));
    const auto bits = static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
    value->value.f = std::bit_cast<float>(bits) / 1000000.0f;
    return 0;
}

// The camera's read-out follows the rate, so the exposure is applied again.
StatusCode models_set_maxDataRateInterface(int port, const VZValue* value) {
    const float stored = 1000000.0f * value->value.f;
    if (!std::isfinite(stored))
        return camera::status::kInvalidRange;
    const auto bits = std::bit_cast<uint32_t>(stored);
    const uint8_t b[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    VZ_TRY(vzWrite(port, model.data_rate_register, b, 4));
    VZ_TRY(reapply_exposure(port));
    return kChanged;
}

StatusCode models_set_triggerSource(int port, const VZValue* value) {
    const int32_t source = value->value.i;
    int32_t current = 0;
    VZ_TRY(read_value(port, get_triggerSource, &current));
    // From free running to a trigger: the constant frame rate ends, the timing follows.
    if (source != 0 && current == 0) {
        VZ_TRY(write_bool(port, g_t_trigger_cfr_aux, 0));
        VZ_TRY(reapply_exposure(port));
    }
    if (source == 0)
        VZ_TRY(call_setter(port, set_levelControlled, VZ_MODE, 0));
    VZ_TRY(write_trigger_enables(port, source));
    VZ_TRY(update_trigger_widgets(port));
    return kChanged;
}

StatusCode models_get_triggerABEncoderPosition(int port, VZValue* value) {
    return read_signed(port, g_t_trigger_ab_encoder_position_aux, 0x800000, 0x1000000, value);
}

StatusCode models_set_triggerABEncoderPosition(int port, const VZValue* value) {
    return write_int(port, g_t_trigger_ab_encoder_position_aux, value->value.i);
}

// Only names what the client reads again.
StatusCode models_set_triggerABEncoderPositionUpdate(int, const VZValue*) {
    return kChanged;
}

StatusCode models_get_lutW_max(int port, VZValue* value) {
    value->value.i = camera::device_record(port)->sensor_width;
    return 0;
}

StatusCode models_get_rereadAll(int, VZValue* value) {
    return nothing(value);
}

StatusCode models_set_digitalOffset(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_int(port, g_t_digital_offset_aux, value->value.i));
    VZ_TRY(update_register(port));
    return 0;
}

StatusCode models_set_finegain(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t raw = 0;
    VZ_TRY(Float2fixPoint(4, 12, value->value.f, &raw));
    VZ_TRY(write_int(port, g_t_fine_gain_aux, raw));
    VZ_TRY(update_register(port));
    return kChanged;
}

// ---- Clock phase: the live byte and its backup are independent; neither is copied into the
// other.

StatusCode models_get_clkPhaseAdj(int port, VZValue* value) {
    return read_signed_byte(port, model.clock_phase_register, value);
}

StatusCode models_set_clkPhaseAdj(int port, const VZValue* value) {
    return write_byte(port, model.clock_phase_register, value->value.i);
}

StatusCode models_get_backupClkPhaseAdj(int port, VZValue* value) {
    return read_signed_byte(port, model.clock_phase_backup_register, value);
}

StatusCode models_set_backupClkPhaseAdj(int port, const VZValue* value) {
    return write_byte(port, model.clock_phase_backup_register, value->value.i);
}

// ---- GenICam placeholders

StatusCode models_get_genicamWidth(int, VZValue*) {
    return 0;
}

StatusCode models_set_genicamWidth(int, const VZValue*) {
    return 0;
}

StatusCode models_get_genicamHeight(int, VZValue*) {
    return 0;
}

StatusCode models_set_genicamHeight(int, const VZValue*) {
    return 0;
}

StatusCode models_get_genicamDecimationX(int, VZValue*) {
    return 0;
}

StatusCode models_set_genicamDecimationX(int, const VZValue*) {
    return 0;
}

StatusCode models_get_genicamDecimationY(int, VZValue*) {
    return 0;
}

StatusCode models_set_genicamDecimationY(int, const VZValue*) {
    return model.genicam_decimation_y_result;
}
