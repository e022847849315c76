// The Zarn-K5 variants of the Tesk-K5 lifecycle: the sensor-register update that ends every
// timing change, the trigger and digital inactive-flag rules, and the information texts that mark
// their property inactive before they answer.
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "zarn_k5/handlers.h"
#include "zarn_k5/tokens.h"
#include "zarn_k5/zarn.h"

using namespace models;

namespace {

// "This property is not available with this camera revision".
constexpr StatusCode kNotInThisRevision = -992;

} // namespace

StatusCode zarn_update_sensor_register(int port) {
    return write_bool(port, g_t_update_sensorregister, 1);
}

StatusCode zarn_update_trigger_widgets(int port) {
    VZ_TRY(k5_update_trigger_widgets(port));
    if (k5::fpgaRev <= 1013)
        return 0;
    // A software trigger cannot start a Curvix exposure.
    int32_t curvix = 0;
    VZ_TRY(read_value(port, get_curvix_mode, &curvix));
    if (curvix != 0)
        set_inactive(g_t_trigger_sw_trigger, true);
    return 0;
}

StatusCode zarn_update_digital_widgets(int port) {
    int32_t gain = 0;
    VZ_TRY(read_value(port, get_digitalGain, &gain));
    set_inactive(g_t_digital_offset, gain <= 0);
    return 0;
}

StatusCode zarn_get_infouC(int port, VZValue* value) {
    set_inactive(g_t_info_uc, true);
    return k5_get_infouC(port, value);
}

StatusCode zarn_get_infoInterface(int port, VZValue* value) {
    set_inactive(g_t_info_interface, true);
    return k5_get_infoInterface(port, value);
}

StatusCode zarn_get_adcLclkPhaseShiftValue(int port, VZValue* value) {
    if (k5::fpgaRev < 1017)
        return kNotInThisRevision;
    return k5_get_adcLclkPhaseShiftValue(port, value);
}

StatusCode zarn::checkForSequencerCam(int port) {
    int32_t typecode = 0;
    VZ_TRY(read_int(port, g_t_header_typecode, &typecode));
    return 0;
}
