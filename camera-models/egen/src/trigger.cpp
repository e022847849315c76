// Trigger source and exposure by trigger pulse width, the trigger and strobe times, the automatic
// iris, the correction steps with their progress bits, and the LUT's curves and file.
#include "camera/status_codes.h"
#include "egen/egen.h"
#include "egen/handlers.h"
#include "egen/tokens.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/correction.h"
#include "models/table_files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

using namespace models;

namespace {

// Carries property values into the trigger, strobe, auto-iris, correction and LUT settings of the
// camera. The switches write their token, refresh the widgets that depend on it and return
// kChanged. Modes that exclude each other are ended through their own setters: the trigger source
// ends the constant frame rate or the level control, and the level control ends Curvix. LUT curves
// are computed here as 1024 entries of 8 bits and sent through lut_port, in blocks or entry by
// entry as the model record decides.
constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr int kLutSize = 1024;

StatusCode write_time(int port, PropertyToken cycles, const VZValue* value) {
    return write_int(port, cycles, egen::ms_to_cycles(port, value->value.f));
}

DataPort lut_port() {
    // The two address registers are consecutive, so the model record holds only the first.
    return {egen::model.lut_address, egen::model.lut_address + 1, egen::model.lut_data};
}

// A reference image taken: the calculation is allowed next.
StatusCode take_reference(int port, uint8_t code) {
    // A failed command returns here, so the calculation is not enabled without its reference
    // image.
    VZ_TRY(run_correction_command(port, models::model.correction_command_register, code));
    VZ_TRY(write_bool(port, g_t_correction_val_calculate, 1));
    VZ_TRY(update_correction_widgets(port));
    return kChanged;
}

// A curve parameter outside its range is moved to the range's end (the caller sees it).
void clamp(const VZValue* value, float low, float high, StatusCode* result) {
    const float v = value->value.f;
    const float c = std::clamp(v, low, high);
    // The result is only raised, never reset: a value in range leaves the caller's 0, while 5.0
    // against a top of 4.0 becomes 4.0 with kChanged.
    if (c != v) {
        writable(value)->value.f = c;
        *result = kChanged;
    }
}

} // namespace

StatusCode egen_set_triggerSource(int port, const VZValue* value) {
    VZ_TRY(write_mode(port, g_t_trigger_source_aux, value->value.i));
    VZ_TRY(update_trigger_widgets(port));
    // A trigger ends the constant frame rate; free running ends the exposure by pulse width.
    if (value->value.i != 0)
        VZ_TRY(call_setter(port, set_triggerCFR, VZ_BOOL, 0));
    else
        VZ_TRY(call_setter(port, set_levelControlled, egen::model.level_controlled_value_type, 0));
    return kChanged;
}

StatusCode egen_set_levelControlled(int port, const VZValue* value) {
    // The exposure by pulse width excludes Curvix.
    if (value->value.i != 0)
        VZ_TRY(call_setter(port, set_curvix_mode, VZ_MODE, 0));
    // Switching the level control off again does not bring the earlier Curvix mode back.
    VZ_TRY(write_bool(port, g_t_trigger_level_controlled_aux, value->value.i));
    VZ_TRY(update_trigger_widgets(port));
    return kChanged;
}

StatusCode egen_set_triggerDelay(int port, const VZValue* value) {
    return write_time(port, g_t_trigger_delay_cycles, value);
}

StatusCode egen_set_strobeDelay(int port, const VZValue* value) {
    return write_time(port, g_t_strobe_delay_cycles, value);
}

StatusCode egen_set_strobePulseWidth(int port, const VZValue* value) {
    return write_time(port, g_t_strobe_pulse_width_cycles, value);
}

// ---- Auto-iris

StatusCode egen_get_autoIrisEnable(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_auto_iris_enable_aux, value);
}

StatusCode egen_set_autoIrisEnable(int port, const VZValue* value) {
    VZ_TRY(write_bool(port, g_t_auto_iris_enable_aux, value->value.i));
    VZ_TRY(update_autoiris_widgets(port));
    return kChanged;
}

StatusCode egen_get_autoIrisCont(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_auto_iris_continuous_aux, value);
}

StatusCode egen_set_autoIrisCont(int port, const VZValue* value) {
    VZ_TRY(write_bool(port, g_t_auto_iris_continuous_aux, value->value.i));
    VZ_TRY(update_autoiris_widgets(port));
    return kChanged;
}

// A command rather than a state: it reads as 0 without asking the camera.
StatusCode egen_get_autoIrisOnce(int, VZValue* value) {
    value->value.i = 0;
    return 0;
}

// The camera runs one adjustment.
StatusCode egen_set_autoIrisOnce(int port, const VZValue*) {
    // The passed value is ignored, so even a 0 starts an adjustment.
    return write_bool(port, g_t_auto_iris_once_aux, 1);
}

// ---- Correction steps

StatusCode egen_set_correctionSetBlackRef(int port, const VZValue*) {
    return take_reference(port, 1);
}

StatusCode egen_set_correctionSetGreyRef(int port, const VZValue*) {
    return take_reference(port, 2);
}

// ---- LUT

StatusCode egen_get_lutValue(int port, VZValue* value) {
    int32_t bits = 0;
    VZ_TRY(read_int(port, g_t_lut_value_aux, &bits));
    // The token holds an integer, so the float travels as its bit pattern, the counterpart of the
    // cast in egen_set_lutValue. A numeric conversion would give a meaningless number.
    value->value.f = std::bit_cast<float>(bits);
    return 0;
}

StatusCode egen_set_lutValue(int port, const VZValue* value) {
    int32_t mode = 0;
    VZ_TRY(read_int(port, g_t_lut_mode, &mode));
    StatusCode result = 0;
    std::array<uint8_t, kLutSize> table{};
    if (mode == 0) {
        clamp(value, 1.0f, 4.0f, &result);
        // The factor is 255 / 1023, so 1.0 maps entry 1023 to 255. With 2.0 the ramp is at 255
        // from entry 511 on (254.75 + 0.5, truncated); the min holds it there, as a larger number
        // would wrap in the byte.
        const double slope = 0.24926686217008798 * value->value.f;
        for (int i = 0; i < kLutSize; ++i)
            table[i] = static_cast<uint8_t>(std::min(static_cast<int>(i * slope + 0.5), 255));
    } else {
        clamp(value, 0.4f, 4.0f, &result);
        const double g = value->value.f;
        // Entry 1023 comes out at 255 for any exponent, so this curve needs no upper cap. With g =
        // 2, entry 512 gives 63.87, rounded to 64.
        const double scale = 255.0 / std::pow(1023.0, g);
        for (int i = 0; i < kLutSize; ++i)
            table[i] = static_cast<uint8_t>(static_cast<int>(std::pow(i, g) * scale + 0.5));
    }
    // Stores the parameter after clamping, the same one the table was built from.
    VZ_TRY(write_int(port, g_t_lut_value_aux, std::bit_cast<int32_t>(value->value.f)));
    if (egen::model.lut_block > 0)
        VZ_TRY(write_table(port, lut_port(), 0, table.data(), kLutSize, egen::model.lut_block));
    else
        VZ_TRY(write_table_by_entry(port, lut_port(), table.data(), kLutSize));
    return result;
}

StatusCode egen_set_lutFileRead(int port, const VZValue* value) {
    return send_lut_file_by_entry(port, lut_port(), text_of(value), kLutFileEarlier);
}

StatusCode egen_set_lutFileSave(int port, const VZValue* value) {
    return save_lut_file_by_entry(port, lut_port(), text_of(value), kLutFileEarlier);
}

// Touches no register; the returned status alone tells the caller that other properties are
// affected.
StatusCode egen_set_temperatureUpdate(int, const VZValue*) {
    return kChanged;
}
