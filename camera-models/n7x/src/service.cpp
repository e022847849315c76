// The Tesk-N7X correction mode (register 0x110, which the read-out follows) and the save to flash
// with its backup copy, and the ADC FPGA's revision text.
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/correction.h"
#include "n7x/handlers.h"
#include "n7x/n7x.h"
#include "n7x/tokens.h"

#include <cstdio>

using namespace models;

namespace {

constexpr uint32_t kCorrectionMode = 0x110;
// Two bytes the camera keeps a copy of before the correction data are saved.
constexpr uint32_t kSaveSource = 0x11E;
constexpr uint32_t kSaveBackup = 0x3013;
constexpr uint8_t kSaveToFlash = 4;

} // namespace

StatusCode n7x_get_correctionMode(int port, VZValue* value) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, kCorrectionMode, &b, 1));
    value->value.i = b & 0x0F;
    return 0;
}

StatusCode n7x_set_correctionMode(int port, const VZValue* value) {
    const auto b = static_cast<uint8_t>(value->value.i);
    VZ_TRY(vzWrite(port, kCorrectionMode, &b, 1));
    VZ_TRY(reapply_exposure(port));
    return camera::status::kAffectedOther;
}

StatusCode n7x_set_correctionSaveToFlash(int port, const VZValue*) {
    uint8_t copy[2] = {};
    VZ_TRY(vzRead(port, kSaveSource, copy, 2));
    VZ_TRY(vzWrite(port, kSaveBackup, copy, 2));
    VZ_TRY(run_correction_command(port, model.correction_command_register, kSaveToFlash));
    VZ_TRY(write_bool(port, g_t_correction_val_calculate, 0));
    VZ_TRY(write_bool(port, g_t_correction_val_save, 0));
    return camera::status::kAffectedOther;
}

StatusCode n7x_get_infoFPGAAdc(int port, VZValue* value) {
    return k5::revision_text(port, g_t_fpga_adc_revision_major, g_t_fpga_adc_revision_minor,
                             g_t_fpga_adc_revision_build, value);
}
