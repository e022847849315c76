// The second exposure's Curvix response, fine gain and digital offset: the Tesk-K5 handlers on
// the second register set and preset table.
#include "internal.h"
#include "models/access.h"
#include "wixa_k5/handlers.h"
#include "wixa_k5/tokens.h"
#include "wixa_k5/wixa.h"

using namespace k5;

// The second response has no calculation of its own. even_curvix() bundles its registers,
// user-preset tokens, preset table and handlers, and each mode, value and time handler hands a
// newly built bundle to the shared k5 function of the same part. The table below holds zeros until
// wixa_initSW has read the presets. Fine gain and digital offset do without the bundle and pass
// only their own token.
int32_t wixa::curvix_values_even[5][4] = {};

// The entries are matched by position, so their order must follow the declaration of CurvixSet.
// Two neighbours of the same type, such as the two voltages, would still compile when swapped and
// then address the wrong register.
CurvixSet wixa::even_curvix() {
    return {g_t_curvix_even_mode_aux,
            g_t_curvix_even_sirca_mode,
            g_t_curvix_even_voltage1,
            g_t_curvix_even_voltage2,
            g_t_curvix_even_cycles1,
            g_t_curvix_even_cycles2,
            g_t_exp_cycles_odd,
            {g_t_curvix_msp_odd_user_value1, g_t_curvix_msp_odd_user_value2,
             g_t_curvix_msp_odd_user_time1, g_t_curvix_msp_odd_user_time2},
            curvix_values_even,
            get_curvix_value1Odd,
            get_curvix_value2Odd,
            get_curvix_time1Odd,
            get_curvix_time2Odd,
            set_curvix_value1Odd,
            set_curvix_value2Odd,
            set_curvix_time1Odd,
            set_curvix_time2Odd};
}

// One word yields both names: time1 defines wixa_get_curvix_time1Odd, which calls
// curvix_get_time1.
#define WIXA_CURVIX_GETTER(part)                                                                   \
    StatusCode wixa_get_curvix_##part##Odd(int port, VZValue* value) {                             \
        return curvix_get_##part(wixa::even_curvix(), port, value);                                \
    }
#define WIXA_CURVIX_SETTER(part)                                                                   \
    StatusCode wixa_set_curvix_##part##Odd(int port, const VZValue* value) {                       \
        return curvix_set_##part(wixa::even_curvix(), port, value);                                \
    }
WIXA_CURVIX_GETTER(mode)
WIXA_CURVIX_GETTER(value1)
WIXA_CURVIX_GETTER(value2)
WIXA_CURVIX_GETTER(time1)
WIXA_CURVIX_GETTER(time2)
WIXA_CURVIX_SETTER(mode)
WIXA_CURVIX_SETTER(value1)
WIXA_CURVIX_SETTER(value2)
WIXA_CURVIX_SETTER(time1)
WIXA_CURVIX_SETTER(time2)

StatusCode wixa_get_finegainOdd(int port, VZValue* value) {
    return get_fine_gain(port, g_t_fine_gain_odd_aux, value);
}

StatusCode wixa_set_finegainOdd(int port, const VZValue* value) {
    return set_fine_gain(port, g_t_fine_gain_odd_aux, value);
}

StatusCode wixa_get_digitalOffsetOdd(int port, VZValue* value) {
    return get_digital_offset(port, g_t_digital_offset_odd_aux, value);
}

// The value goes to the token as it is, sign included: -2 ends up in the two-byte register as 8192
// - 2 = 0x1FFE.
StatusCode wixa_set_digitalOffsetOdd(int port, const VZValue* value) {
    return models::write_int(port, g_t_digital_offset_odd_aux, value->value.i);
}
