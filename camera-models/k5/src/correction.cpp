// What the camera computes itself: the offset, gain and hot-pixel correction with its
// reference-taking workflow, the digital gain with its digital offset, the fine gain and the 3x3
// convolver with its presets.
#include "models/correction.h"
#include "camera/status_codes.h"
#include "internal.h"
#include "k5/handlers.h"
#include "k5/k5.h"
#include "k5/tokens.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/convolver.h"
#include "models/fixed_point.h"

using namespace k5;
using namespace models;

namespace {

// Result of the setters whose work reaches beyond the property written, so that the caller knows
// other values may have moved. Setters that touch only their own register return the plain write
// status instead.
constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr StatusCode kNotInThisRevision = -992;

struct Window {
    // A value equal to a bound fails: with 60 and 100, the averages 61 to 99 pass.
    int32_t low, high; // exclusive bounds of the average grey value
};

// The average the camera must see before a reference is taken.
Window black_window() {
    return k5::model.variant == reduced ? Window{60, 100}
                                        : Window{k5::model.black_reference_low, 400};
}

// The bounds outside the reduced variant are four times the reduced ones: 550 x 4 = 2200 and 900 x
// 4 = 3600.
Window grey_window() {
    return k5::model.variant == reduced ? Window{550, 900} : Window{2200, 3600};
}

// Codes used here: 1 black reference, 2 grey reference, 3 calculate, 4 save to flash, 5 load from
// flash. The busy getter reads this same register back.
StatusCode command(int port, uint8_t code) {
    return run_correction_command(port, models::model.correction_command_register, code);
}

// The flag is written on both outcomes, so a failed check also clears an earlier pass. The status
// is the same either way; the outcome can only be learned from the flag.
StatusCode validate(int port, PropertyToken flag, Window window) {
    int32_t average = 0;
    VZ_TRY(read_int(port, g_t_average_value, &average));
    VZ_TRY(write_bool(port, flag, window.low < average && average < window.high));
    VZ_TRY(update_correction_widgets(port));
    return kChanged;
}

// The correction commands hold no value, so reading one gives 0 without any camera access.
StatusCode zero(VZValue* value) {
    value->value.i = 0;
    return 0;
}

// The offsets and coefficients: raw values above 4095 count down from 2^bits.
StatusCode read_signed_bits(int port, PropertyToken token, int32_t bits, VZValue* value) {
    // For 13 bits, raw 4095 stays 4095, raw 4096 becomes 4096 - 8192 = -4096 and raw 8191 becomes
    // -1.
    return read_signed(port, token, 4096, 1 << bits, value);
}

} // namespace

// ---- Correction workflow

StatusCode k5_get_correctionSetBlackRef(int, VZValue* value) {
    return zero(value);
}

StatusCode k5_get_correctionSetGreyRef(int, VZValue* value) {
    return zero(value);
}

StatusCode k5_get_correctionCalculate(int, VZValue* value) {
    return zero(value);
}

StatusCode k5_get_correctionSaveToFlash(int, VZValue* value) {
    return zero(value);
}

StatusCode k5_get_correctionValBlack(int, VZValue* value) {
    return zero(value);
}

StatusCode k5_get_correctionValGrey(int, VZValue* value) {
    return zero(value);
}

// The flags change only once the command has succeeded. Clearing the black flag uses up the
// validation, so the next black reference needs a fresh check of the average; the calculate flag
// then offers the calculation.
StatusCode k5_set_correctionSetBlackRef(int port, const VZValue*) {
    VZ_TRY(command(port, 1));
    VZ_TRY(write_bool(port, g_t_correction_val_black_aux, 0));
    VZ_TRY(write_bool(port, g_t_correction_val_calculate, 1));
    VZ_TRY(update_correction_widgets(port));
    return kChanged;
}

// Mirrors the black reference but clears only the grey flag. Either reference alone raises the
// calculate flag; nothing here checks that both were taken.
StatusCode k5_set_correctionSetGreyRef(int port, const VZValue*) {
    VZ_TRY(command(port, 2));
    VZ_TRY(write_bool(port, g_t_correction_val_grey_aux, 0));
    VZ_TRY(write_bool(port, g_t_correction_val_calculate, 1));
    VZ_TRY(update_correction_widgets(port));
    return kChanged;
}

// Moves the workflow on: saving becomes available, while both validations and the calculate flag
// are dropped, so a new reference must be taken before the calculate flag rises again.
StatusCode k5_set_correctionCalculate(int port, const VZValue*) {
    VZ_TRY(command(port, 3));
    VZ_TRY(write_bool(port, g_t_correction_val_save, 1));
    VZ_TRY(write_bool(port, g_t_correction_val_black_aux, 0));
    VZ_TRY(write_bool(port, g_t_correction_val_grey_aux, 0));
    VZ_TRY(write_bool(port, g_t_correction_val_calculate, 0));
    VZ_TRY(update_correction_widgets(port));
    return kChanged;
}

StatusCode k5_set_correctionSaveToFlash(int port, const VZValue*) {
    VZ_TRY(command(port, 4));
    // The calculate flag can be set again by a reference taken after the last calculation; models
    // with this option drop it on saving.
    if (k5::model.save_clears_calculate)
        VZ_TRY(write_bool(port, g_t_correction_val_calculate, 0));
    VZ_TRY(write_bool(port, g_t_correction_val_save, 0));
    return kChanged;
}

// Leaves the workflow flags as they are, hence 0 rather than kChanged.
StatusCode k5_set_correctionLoadFromFlash(int port, const VZValue*) {
    VZ_TRY(command(port, 5));
    return 0;
}

StatusCode k5_set_correctionValBlack(int port, const VZValue*) {
    return validate(port, g_t_correction_val_black_aux, black_window());
}

StatusCode k5_set_correctionValGrey(int port, const VZValue*) {
    return validate(port, g_t_correction_val_grey_aux, grey_window());
}

StatusCode k5_get_correctionBusy(int port, VZValue* value) {
    uint8_t b = 0;
    // Read straight from the command register; any nonzero byte counts as busy and is reported as
    // 1.
    VZ_TRY(vzRead(port, models::model.correction_command_register, &b, 1));
    value->value.i = b != 0;
    return 0;
}

// Stores nothing: the returned status is its whole effect, reporting other properties as affected.
StatusCode k5_set_correctionBusyUpdate(int, const VZValue*) {
    return kChanged;
}

// ---- Digital gain and offset

StatusCode k5_get_digitalGain(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_digital_gain_aux, value);
}

// The value is a mode number, not a factor: 0 is 1x and 3 is 8x. On the full variant the offset is
// settled first and the gain register written last; other variants write the gain directly.
StatusCode k5_set_digitalGain(int port, const VZValue* value) {
    int32_t gain = value->value.i;
    if (k5::model.variant == full) {
        if (revision() > 1013) {
            // Must be read before the gain register is overwritten, since the offset moves only
            // when the gain crosses between 0 and nonzero. A change from 1 to 2 leaves both
            // offsets alone.
            int32_t before = 0;
            VZ_TRY(read_value(port, get_digitalGain, &before));
            // The offset of a higher gain is kept aside while the gain is 1x.
            if (before == 0 && gain != 0) {
                // Leaving 1x brings the kept offset back: if 25 was set aside, the active offset
                // becomes 25 again.
                int32_t saved = 0;
                VZ_TRY(read_value(port, get_digitalOffsetMSP, &saved));
                VZ_TRY(write_int(port, g_t_digital_offset_aux, saved));
            } else if (before != 0 && gain == 0) {
                // Going to 1x saves the active offset before clearing it; in the other order the
                // saved value would be 0.
                int32_t offset = 0;
                VZ_TRY(read_value(port, get_digitalOffset, &offset));
                VZ_TRY(call_setter(port, set_digitalOffsetMSP, VZ_INT, offset));
                VZ_TRY(write_int(port, g_t_digital_offset_aux, 0));
            }
        }
        // Also covers the cases the exchange above skips: older revisions, where the offset is not
        // kept, and a gain that was already 0.
        if (gain == 0)
            VZ_TRY(write_int(port, g_t_digital_offset_aux, 0));
        // 8x needs a newer FPGA.
        if (revision() <= 1013 && gain > 2) {
            // A request for 3 is applied as 2 and written back into the caller's record, so that
            // record must really be writable.
            gain = 2;
            writable(value)->value.i = gain;
        }
    }
    VZ_TRY(write_mode(port, g_t_digital_gain_aux, gain));
    VZ_TRY(update_digital_widgets(port));
    VZ_TRY(update_correction_widgets(port));
    return kChanged;
}

StatusCode k5::get_digital_offset(int port, PropertyToken aux, VZValue* value) {
    return read_signed_bits(port, aux, 13, value);
}

StatusCode k5_get_digitalOffset(int port, VZValue* value) {
    return get_digital_offset(port, g_t_digital_offset_aux, value);
}

StatusCode k5_set_digitalOffset(int port, const VZValue* value) {
    return write_int(port, g_t_digital_offset_aux, value->value.i);
}

// This register holds the offset set aside while the gain is 1x, decoded the same way as the
// active one.
StatusCode k5_get_digitalOffsetMSP(int port, VZValue* value) {
    return get_digital_offset(port, g_t_digital_offset_msp_aux, value);
}

StatusCode k5_set_digitalOffsetMSP(int port, const VZValue* value) {
    return write_int(port, g_t_digital_offset_msp_aux, value->value.i);
}

// ---- Fine gain (fixed point 4.12, from FPGA revision 1019 on)

StatusCode k5::get_fine_gain(int port, PropertyToken aux, VZValue* value) {
    if (revision() < 1019) {
        value->value.f = 1.0f;
        return 0;
    }
    int32_t raw = 0;
    VZ_TRY(read_int(port, aux, &raw));
    // With 12 fraction bits a raw value is divided by 4096: 4096 reads as 1.0 and 6144 as 1.5.
    return fixPoint2Float(4, 12, raw, &value->value.f);
}

StatusCode k5::set_fine_gain(int port, PropertyToken aux, const VZValue* value) {
    if (revision() < 1019)
        return kNotInThisRevision;
    int32_t raw = 0;
    // Converted before the register is touched, so a failed conversion leaves the old gain. Values
    // land on steps of 1/4096 and may read back slightly different.
    VZ_TRY(Float2fixPoint(4, 12, value->value.f, &raw));
    VZ_TRY(write_int(port, aux, raw));
    return kChanged;
}

StatusCode k5_get_finegain(int port, VZValue* value) {
    return get_fine_gain(port, g_t_fine_gain_aux, value);
}

StatusCode k5_set_finegain(int port, const VZValue* value) {
    return set_fine_gain(port, g_t_fine_gain_aux, value);
}

// ---- Convolver: presets kept by the module, values as 16-bit signed registers

StatusCode k5_get_convolver3x3_0Presets(int, VZValue* value) {
    // Comes from the module's variable, not from the camera, and is one value for all ports.
    value->value.i = g_convolverPresets;
    return 0;
}

StatusCode k5_set_convolver3x3_0Presets(int port, const VZValue* value) {
    g_convolverPresets = static_cast<uint16_t>(value->value.i);
    VZ_TRY(write_convolver_preset(port, value->value.i));
    return kChanged;
}

// One row per register: the first argument completes the handler name, including its trailing
// underscore, the second the token name. A new row needs a matching token.
#define K5_CONVOLVER_VALUES(F)                                                                     \
    F(Offset, offset)                                                                              \
    F(Coeff0_, coeff0)                                                                             \
    F(Coeff1_, coeff1)                                                                             \
    F(Coeff2_, coeff2)                                                                             \
    F(Coeff3_, coeff3)                                                                             \
    F(Coeff4_, coeff4) F(Coeff5_, coeff5) F(Coeff6_, coeff6) F(Coeff7_, coeff7) F(Coeff8_, coeff8)
// The getter decodes 16 bits, so raw 65535 reads as -1; the setter passes the caller's integer on
// unchanged.
#define K5_CONVOLVER_VALUE(name, token)                                                            \
    StatusCode k5_get_convolver3x3_0##name(int port, VZValue* value) {                             \
        return read_signed_bits(port, g_t_convolver_3x3_0_##token##_aux, 16, value);               \
    }                                                                                              \
    StatusCode k5_set_convolver3x3_0##name(int port, const VZValue* value) {                       \
        return write_int(port, g_t_convolver_3x3_0_##token##_aux, value->value.i);                 \
    }
// Expands to twenty functions, a getter and a setter for the offset and each of the nine
// coefficients.
K5_CONVOLVER_VALUES(K5_CONVOLVER_VALUE)
#undef K5_CONVOLVER_VALUE
#undef K5_CONVOLVER_VALUES
