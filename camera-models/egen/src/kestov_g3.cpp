// The mixed handler set (Kestov-N7-g3): the high-window registers on the master clock, with its
// own initialisation, factory and board resets, the exposure alone (no frame or interleave
// timing) and the master-clock window setters, which later firmware alone offers.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "egen/egen.h"
#include "egen/kestov.h"
#include "egen/kestov_handlers.h"
#include "egen/tokens.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/poll.h"

using namespace models;

namespace {

constexpr uint8_t kFactoryReset = 253;
constexpr uint8_t kBoardReset = 252;

} // namespace

StatusCode egen_kv3_init(int port) {
    VZ_TRY(write_bool(port, g_t_average_enable, 1));
    set_inactive(g_t_average_value, true);
    VZ_TRY(update_correction_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    return 0;
}

StatusCode egen_kv3_set_factoryReset(int port, const VZValue*) {
    return camera::restart_camera(port, kFactoryReset);
}

// The camera restarts its controller at the same rate; the cache stays.
StatusCode egen_kv3_set_boardReset(int port, const VZValue*) {
    VZ_TRY(vzWrite(port, 0x800, &kBoardReset, 1));
    VZ_TRY(wait_for_camera(port));
    VZ_TRY(init(port));
    return camera::status::kAllReset;
}

// Past the longest time the exposure is cut (the caller sees it).
StatusCode egen_kv3_set_exptime(int port, const VZValue* value) {
    if (value->value.f > k5::maxFloat24BitReg)
        writable(value)->value.f = k5::maxFloat24BitReg;
    VZ_TRY(write_int(port, g_t_exp_cycles, egen::ms_to_cycles(port, value->value.f)));
    return 0;
}

StatusCode egen_kv3_set_windowW(int port, const VZValue* value) {
    return egen_kv::with_free_window(port, egen_mc_set_windowW, value);
}

StatusCode egen_kv3_set_windowX(int port, const VZValue* value) {
    return egen_kv::with_free_window(port, egen_mc_set_windowX, value);
}

StatusCode egen_kv3_set_windowY(int port, const VZValue* value) {
    return egen_kv::with_free_window(port, egen_mc_set_windowY, value);
}

StatusCode egen_kv3_set_windowMax(int port, const VZValue* value) {
    return egen_kv::with_free_window(port, egen_mc_set_windowMax, value);
}
