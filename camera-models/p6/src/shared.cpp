// The Tesk-P6 handlers that other families take without the rest of the module: frame time and
// the fastest rate bounded by the read-out, the burst period that follows them, and the counter
// reset on the next trigger.
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "p6/handlers.h"
#include "p6/p6.h"
#include "p6/tokens.h"

using namespace models;
using camera::status::kAffectedOther;

int32_t p6::period_cycles(int port, float ms) {
    return static_cast<int32_t>(static_cast<double>(ms) * k5::exposure_clock(port) / 1000.0 + 0.5);
}

using p6::period_cycles;

namespace {

// Models whose time registers count several cycles convert as the Tesk-K5 times do.
int32_t period_count(int port, float ms) {
    return k5::model.time_register_shift ? k5::ms_to_time_count(port, ms) : period_cycles(port, ms);
}

StatusCode write_next_trigger(int port) {
    const uint8_t one = 1;
    return vzWrite(port, p6::model.reset_counter_next_trigger, &one, 1);
}

} // namespace

StatusCode p6_set_frametime(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    float ro = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    float ft = value->value.f;
    if (ft < ro) {
        ft = ro;
        writable(value)->value.f = ft;
    }
    VZ_TRY(write_int(port, g_t_frame_cycles, period_cycles(port, ft)));
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

StatusCode p6_get_frameratemax(int port, VZValue* value) {
    float ro = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    value->value.f = 1000.0f / ro;
    return camera::status::kInactive;
}

StatusCode p6_set_triggerEnBurstTrigger(int port, const VZValue* value) {
    if (value->value.i) {
        VZValue period{};
        VZ_TRY(get_triggerBurstTriggerPeriodTime(port, &period));
        VZ_TRY(set_triggerBurstTriggerPeriodTime(port, &period));
    }
    VZ_TRY(write_bool(port, g_t_trigger_en_burst_trigger_aux, value->value.i));
    VZ_TRY(update_trigger_widgets(port));
    return kAffectedOther;
}

StatusCode p6_set_triggerBurstTriggerPeriodTime(int port, const VZValue* value) {
    int32_t cfr = 0;
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    float bound = 0;
    if (cfr) {
        VZValue ft{};
        VZ_TRY(get_frametime(port, &ft));
        bound = ft.value.f;
    } else {
        VZ_TRY(calc_ro_time(port, &bound));
    }
    float period = value->value.f;
    if (period < bound) {
        period = bound;
        writable(value)->value.f = period;
    }
    VZ_TRY(write_int(port, g_t_trigger_burst_trigger_period_cycles, period_count(port, period)));
    return kAffectedOther;
}

StatusCode p6_get_resetcounterOnNextTrigger(int, VZValue* value) {
    value->value.i = 0;
    return 0;
}

StatusCode p6_set_resetcounterOnNextTrigger(int port, const VZValue*) {
    VZ_TRY(write_next_trigger(port));
    return camera::status::kAffectedOther;
}
