// Opening, initialisation, the trigger rule and the resets of the master-clock models, and their
// average, information and USB handlers.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "egen/egen.h"
#include "egen/master_clock_handlers.h"
#include "egen/tokens.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"

using namespace models;

namespace {

constexpr uint8_t kReset = 255;
constexpr uint8_t kFactoryReset = 253;

// Regions off, the command, then the handshake until the camera answers (bounded), the cache
// discarded and the model initialised again.
StatusCode restart(int port, uint8_t command) {
    VZ_TRY(call_setter(port, set_mroiEnable, VZ_BOOL, 0));
    return camera::restart_camera(port, command);
}

} // namespace

// Every time counts the master clock, one pixel per clock.
StatusCode egen_mc_board_init(int port) {
    VZ_TRY(resetCachedValues(port));
    VZValue clock{};
    VZ_TRY(get_pixelclock(port, &clock));
    const uint32_t master = static_cast<uint32_t>(clock.value.i);
    VZ_TRY(egen::store_clocks(port, clock.value.i, static_cast<float>(master), 1));
    return init(port);
}

// The correction progress stays as the camera keeps it.
StatusCode egen_mc_init(int port) {
    VZ_TRY(load_curvix_presets(port));
    VZ_TRY(write_bool(port, g_t_average_enable, 1));
    set_inactive(g_t_average_value, true);
    VZ_TRY(egen::update_all_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return 0;
}

// Free running: the exposure by software; triggered: the trigger's settings, and the exposure by
// software unless the pulse width gives it.
StatusCode egen_mc_update_trigger_widgets(int port) {
    int32_t source = 0;
    VZ_TRY(read_int(port, g_t_trigger_source_aux, &source));
    const bool triggered = source != 0;
    if (!triggered) {
        set_all({g_t_exposure_time, g_t_curvix_mode, g_t_trigger_cfr}, false);
        set_all({g_t_trigger_invert, g_t_trigger_level_controlled, g_t_trigger_delay}, true);
        return 0;
    }
    set_all({g_t_trigger_cfr, g_t_frame_time}, true);
    set_all({g_t_trigger_invert, g_t_trigger_level_controlled, g_t_trigger_delay}, false);
    int32_t level = 0;
    VZ_TRY(read_int(port, g_t_trigger_level_controlled_aux, &level));
    set_all({g_t_exposure_time, g_t_curvix_mode}, level != 0);
    return 0;
}

StatusCode egen_mc_set_reset(int port, const VZValue*) {
    return restart(port, kReset);
}

StatusCode egen_mc_set_factory_reset(int port, const VZValue*) {
    return restart(port, kFactoryReset);
}

// The camera averages while Average.Enable is set; the client reads the value again.
StatusCode egen_mc_set_averageUpdate(int port, const VZValue*) {
    VZ_TRY(write_bool(port, g_t_average_enable, 1));
    return camera::status::kAffectedOther;
}

StatusCode egen_mc_get_infoFPGA(int port, VZValue* value) {
    return k5::revision_text(port, g_t_fpga_revision_major, g_t_fpga_revision_minor,
                             g_t_fpga_revision_build, value);
}

StatusCode egen_mc_get_usbFastMode(int port, VZValue* value) {
    int32_t usb = 0;
    VZ_TRY(read_int(port, g_t_usb_is_usb, &usb));
    value->value.i = 0;
    if (usb)
        VZ_TRY(read_int(port, g_t_usb_fast_mode_aux, &value->value.i));
    return 0;
}
