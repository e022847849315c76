// The later generation's trigger source in three enable registers, the constant frame rate over
// the free-running enable, and the software trigger pulse.
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/generation.h"
#include "models/tokens.h"

using namespace models;

StatusCode models::write_trigger_enables(int port, int32_t source) {
    if (source < 0 || source > 2)
        return 0;
    VZ_TRY(write_bool(port, g_t_trigger_en_free_running, source == 0));
    VZ_TRY(write_bool(port, g_t_trigger_en_interface_trigger, source == 1));
    return write_bool(port, g_t_trigger_en_io_trigger, source == 2);
}

StatusCode models_get_triggerSource(int port, VZValue* value) {
    int32_t interface = 0, io = 0;
    VZ_TRY(read_int(port, g_t_trigger_en_interface_trigger, &interface));
    VZ_TRY(read_int(port, g_t_trigger_en_io_trigger, &io));
    // The IO trigger wins when both are set.
    value->value.i = io ? 2 : interface ? 1 : 0;
    return 0;
}

// The free-running enable takes the complement of the switch as a 32-bit integer: its byte reads
// 0xFE with the constant frame rate on and 0xFF with it off, as the camera's firmware expects.
StatusCode models_set_triggerCFR(int port, const VZValue* value) {
    if (model.cfr_hold)
        VZ_TRY(lock_update_register(port));
    VZ_TRY(write_bool(port, g_t_trigger_cfr_aux, value->value.i));
    VZ_TRY(write_bool(port, g_t_trigger_en_free_running, ~value->value.i));
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return camera::status::kAffectedOther;
}

StatusCode models_get_triggerSW(int, VZValue* value) {
    value->value.i = 0;
    return 0;
}

// One pulse: register A high, register B high, register A low, one byte each.
StatusCode models_set_triggerSW(int port, const VZValue*) {
    const uint8_t on = 1, off = 0;
    VZ_TRY(vzWrite(port, model.sw_trigger_a, &on, 1));
    VZ_TRY(vzWrite(port, model.sw_trigger_b, &on, 1));
    VZ_TRY(vzWrite(port, model.sw_trigger_a, &off, 1));
    return 0;
}
