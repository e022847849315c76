// The least frame of the families that time in milliseconds; its own file, since it needs their
// calc_ro_time.
#include "models/access.h"
#include "models/exposure.h"
#include "models/tokens.h"

StatusCode models::least_frame_ms(int port, float* ms) {
    float ro = 0.0f, exposure = 0.0f;
    int32_t interleave = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    VZ_TRY(read_value(port, get_exptime, &exposure));
    // Models without interleaved exposure have no such switch.
    if (g_t_trigger_interleave_aux != kNoProperty)
        VZ_TRY(read_int(port, g_t_trigger_interleave_aux, &interleave));
    *ms = interleave ? ro : ro + exposure;
    return 0;
}
