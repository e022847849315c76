// The Tesk-W5 trigger source over its three enable registers and the normalization gain (fixed
// point with 1 integer and 12 fraction bits).
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/fixed_point.h"
#include "w5/handlers.h"
#include "w5/tokens.h"
#include "w5/w5.h"

using namespace models;

StatusCode w5_set_triggerSource(int port, const VZValue* value) {
    const int32_t source = value->value.i;
    // A trigger ends the constant frame rate; free running ends the level control.
    if (source != 0)
        VZ_TRY(call_setter(port, set_triggerCFR, VZ_BOOL, 0));
    else
        VZ_TRY(call_setter(port, set_levelControlled, VZ_MODE, 0));
    VZ_TRY(write_trigger_enables(port, source));
    VZ_TRY(update_trigger_widgets(port));
    return camera::status::kAffectedOther;
}

StatusCode w5_get_normalizationgain(int port, VZValue* value) {
    int32_t raw = 0;
    VZ_TRY(read_int(port, g_t_normalization_gain_aux, &raw));
    return fixPoint2Float(1, 12, raw, &value->value.f);
}

StatusCode w5_set_normalizationgain(int port, const VZValue* value) {
    int32_t raw = 0;
    VZ_TRY(Float2fixPoint(1, 12, value->value.f, &raw));
    VZ_TRY(write_int(port, g_t_normalization_gain_aux, raw));
    return camera::status::kAffectedOther;
}
