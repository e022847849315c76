// The Tesk-W5 lifecycle: software init without a revision read, the Curvix presets and the
// registers the handlers never take from the register cache.
#include "models/access.h"
#include "w5/handlers.h"
#include "w5/tokens.h"
#include "w5/w5.h"

#include <iterator>

using namespace models;

namespace {

// The Curvix presets sit two bytes above the Tesk-K5 blocks; the last is the user preset.
constexpr uint32_t kCurvixPresets[] = {0x808, 0x812, 0x81C, 0x826};

// Registers the camera changes by itself, that handlers poll, or whose equal writes must all
// reach the camera (commands, counters, data ports, the LUT rectangle, RAM test, region status).
constexpr VolatileRegister kVolatile[] = {
    {0x800, 1}, {0x802, 1}, {0x120, 1}, {0xF0, 3},  {0xCF, 1},  {0xF3, 4},  {0xC5, 1},
    {0xEA, 1},  {0x122, 2}, {0x8, 1},   {0x100, 1}, {0x111, 2}, {0x152, 2}, {0x151, 1},
    {0x154, 2}, {0x156, 2}, {0x158, 2}, {0x15A, 2}, {0x1A0, 1}, {0x1A1, 2}, {0x1A3, 2},
    {0x1A4, 2}, {0x1A6, 2}, {0x1A8, 1}, {0x199, 2}, {0x198, 1}, {0x19D, 1}, {0x12C, 1},
};

} // namespace

StatusCode w5_resetCachedValues(int port) {
    mark_volatile(port, kVolatile, static_cast<int>(std::size(kVolatile)));
    return 0;
}

StatusCode w5_load_curvix_presets(int port) {
    return k5::read_curvix_presets(port, kCurvixPresets, k5::curvix_values);
}

StatusCode w5_initSW(int port) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(load_curvix_presets(port));
    VZ_TRY(write_bool(port, g_t_correction_val_black_aux, 0));
    VZ_TRY(write_bool(port, g_t_correction_val_grey_aux, 0));
    VZ_TRY(write_bool(port, g_t_correction_val_calculate, 0));
    VZ_TRY(write_bool(port, g_t_correction_val_save, 0));
    k5::g_mroi_refresh_htot = 1;
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_lut_widgets(port));
    VZ_TRY(update_curvix_widgets(port));
    VZ_TRY(update_correction_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return 0;
}
