// The Wixa-K5 variants of the Tesk-K5 lifecycle: the second response's presets at start-up, and
// the inactive-flag rules that the dual exposure joins.
#include "internal.h"
#include "k5/k5.h"
#include "models/access.h"
#include "wixa_k5/handlers.h"
#include "wixa_k5/tokens.h"
#include "wixa_k5/wixa.h"

using namespace k5;
using namespace models;

namespace {

// The frame, trigger and Curvix updates let their k5 counterpart run first and then change the
// inactive flags on top of its result, so the second step has the last word. They take the
// interleave, level-control and dual-exposure switches from the port on each call and keep no
// copy, so a setter has to write its switch before it calls them. At start-up the preset blocks at
// the addresses below go into the table that the second response's handlers work with.
constexpr uint32_t kEvenPresets[] = {0x83A, 0x844, 0x84E, 0x858};

StatusCode read_flag(int port, PropertyToken token, bool* on) {
    int32_t v = 0;
    VZ_TRY(read_int(port, token, &v));
    *on = v != 0;
    return 0;
}

} // namespace

StatusCode wixa_initSW(int port) {
    // A failed preset read returns here, and the k5 start-up does not run.
    VZ_TRY(read_curvix_presets(port, kEvenPresets, wixa::curvix_values_even));
    return k5_initSW(port);
}

StatusCode wixa_update_frame_widgets(int port) {
    VZ_TRY(k5_update_frame_widgets(port));
    // Up to revision 1013 the k5 flags stand as they are, and the switches below are not read.
    if (fpgaRev <= 1013)
        return 0;
    bool level = false, on = false, automatic = false, interleaved = false;
    VZ_TRY(read_flag(port, g_t_trigger_level_controlled_aux, &level));
    VZ_TRY(read_flag(port, g_t_en_odd_even_aux, &on));
    VZ_TRY(read_flag(port, g_t_en_auto_odd_even_delay_aux, &automatic));
    VZ_TRY(read_flag(port, g_t_trigger_interleave_aux, &interleaved));
    const auto dual = {g_t_exposure_time_even, g_t_en_odd_even, g_t_en_auto_odd_even_delay,
                       g_t_odd_even_delay};
    // This call sets or clears all four flags, so it has to come first; the steps after it only
    // add inactive ones.
    set_all(dual, level);
    if (!level) {
        if (on && automatic)
            set_inactive(g_t_odd_even_delay, true);
        if (!on)
            set_all({g_t_exposure_time_even, g_t_en_auto_odd_even_delay, g_t_odd_even_delay}, true);
    }
    // Interleave writes the automatic delay itself while the dual exposure is on, so neither the
    // switch nor the delay is left to the user, whatever was cleared above.
    if (interleaved)
        set_all({g_t_en_auto_odd_even_delay, g_t_odd_even_delay}, true);
    return 0;
}

StatusCode wixa_update_trigger_widgets(int port) {
    VZ_TRY(k5_update_trigger_widgets(port));
    bool on = false, level = false;
    // Stays 0 while the dual exposure is off, so a mode left over in the second response does not
    // block interleave.
    int32_t even = 0;
    VZ_TRY(read_flag(port, g_t_en_odd_even_aux, &on));
    if (on)
        VZ_TRY(read_value(port, get_curvix_modeOdd, &even));
    // The second response joins the main one in excluding interleave and level control.
    if (even != 0)
        set_inactive(g_t_trigger_interleave, true);
    if (fpgaRev <= 1013)
        return 0;
    VZ_TRY(read_flag(port, g_t_trigger_level_controlled_aux, &level));
    if (level)
        set_inactive(g_t_trigger_interleave, true);
    if (even != 0 || on)
        set_inactive(g_t_trigger_level_controlled, true);
    return 0;
}

// The model has no region LUT.
StatusCode wixa_update_lut_widgets(int) {
    return 0;
}

StatusCode wixa_update_curvix_widgets(int port) {
    VZ_TRY(k5_update_curvix_widgets(port));
    bool interleaved = false, level = false, on = false;
    VZ_TRY(read_flag(port, g_t_trigger_interleave_aux, &interleaved));
    // On older revisions the switch is not read, and level control counts as off.
    if (fpgaRev > 1013)
        VZ_TRY(read_flag(port, g_t_trigger_level_controlled_aux, &level));
    VZ_TRY(read_flag(port, g_t_en_odd_even_aux, &on));
    const auto parameters = {g_t_curvix_even_time1, g_t_curvix_even_time2, g_t_curvix_even_value1,
                             g_t_curvix_even_value2};
    if (interleaved || level || !on) {
        set_inactive(g_t_curvix_even_mode, true);
        set_all(parameters, true);
        return 0;
    }
    int32_t mode = 0;
    VZ_TRY(read_value(port, get_curvix_modeOdd, &mode));
    set_inactive(g_t_curvix_even_mode, false);
    // Modes 0 to 3 lock the four parameters; only a mode above 3, such as the user preset 4, opens
    // them.
    set_all(parameters, mode <= 3);
    return 0;
}
