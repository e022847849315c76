// The Tesk-N7X lifecycle: the Curvix presets of five 16-bit words, the registers the handlers
// never take from the register cache, and the trigger rule with skim.
#include "k5/k5.h"
#include "models/access.h"
#include "n7x/handlers.h"
#include "n7x/n7x.h"
#include "n7x/tokens.h"

#include <iterator>

using namespace models;

namespace n7x {

int32_t curvix_values[5][5] = {};

} // namespace n7x

namespace {

constexpr VolatileRegister kVolatile[] = {
    {0x800, 1}, {0x802, 1}, {0x111, 1}, {0x170, 3}, {0xB0, 1},  {0x173, 4}, {0xA6, 1},
    {0x8A, 1},  {0x112, 2}, {0x8, 1},   {0x132, 2}, {0x131, 1}, {0x134, 2}, {0x136, 2},
    {0x138, 2}, {0x13A, 2}, {0x71, 2},  {0x70, 1},  {0x75, 1},
};

} // namespace

StatusCode n7x_resetCachedValues(int port) {
    mark_volatile(port, kVolatile, static_cast<int>(std::size(kVolatile)));
    return 0;
}

// Value 1, value 2, value 3, time 1 and time 2 as signed 16-bit words per block.
StatusCode n7x_load_curvix_presets(int port) {
    uint8_t b[10] = {};
    for (int preset = 0; preset < 4; ++preset) {
        VZ_TRY(vzRead(port, n7x::model.curvix_presets[preset], b, 10));
        for (int i = 0; i < 5; ++i)
            n7x::curvix_values[preset + 1][i] = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
    }
    return 0;
}

// These models have no data-path copy of the window.
StatusCode n7x_set_DP_ROI_Y(int) {
    return 0;
}

StatusCode n7x_update_trigger_widgets(int port) {
    int32_t source = 0, level = 0, skim = 0, interleave = 0, burst = 0;
    VZ_TRY(read_value(port, get_triggerSource, &source));
    k5::trigger_source_rule(source);
    VZ_TRY(read_value(port, get_levelControlled, &level));
    VZ_TRY(read_int(port, g_t_skim_aux_enable, &skim));
    VZ_TRY(read_value(port, get_triggerInterleave, &interleave));
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    k5::burst_trigger_rule(burst != 0, level != 0);
    const bool level_triggered = source != 0 && level != 0;
    set_all({g_t_exposure_time, g_t_curvix_mode}, level_triggered);
    set_inactive(g_t_trigger_interleave, level_triggered || skim != 0);
    if (interleave)
        set_all({g_t_skim, g_t_trigger_level_controlled}, true);
    else
        set_inactive(g_t_skim, false);
    return 0;
}
