// The multiple-region switch as the reset commands use it, and the data-path copy of the
// window rows.
#include "access.h"
#include "k5/k5.h"
#include "tokens.h"

#include "camera/status_codes.h"
#include "platform/clock.h"

using namespace k5;

StatusCode get_mroiEnable(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_mroi_enable_aux, value);
}

StatusCode get_mroi_htot(int, VZValue*) {
    return camera::status::kHandlerMissing;
}

StatusCode set_DP_ROI_Y(int port) {
    if (fpgaRev <= 1008)
        return 0;
    int32_t regions = 0;
    if (fpgaRev > 1013) {
        VZValue enabled{};
        K5_TRY(get_mroiEnable(port, &enabled));
        regions = enabled.value.i;
    }
    if (regions) {
        VZValue total{};
        K5_TRY(get_mroi_htot(port, &total));
        K5_TRY(write_int(port, g_t_dp_roi_y0, 0));
        return write_int(port, g_t_dp_roi_y1, total.value.i - 1);
    }
    int32_t y0 = 0, y1 = 0;
    VZValue decimation{};
    K5_TRY(read_int(port, g_t_roi_y0, &y0));
    K5_TRY(read_int(port, g_t_roi_y1, &y1));
    K5_TRY(get_decimationY(port, &decimation));
    const int32_t d = decimation.value.i < 1 ? 1 : decimation.value.i;
    K5_TRY(write_int(port, g_t_dp_roi_y0, y0));
    return write_int(port, g_t_dp_roi_y1, y0 + (y1 - y0) / d);
}

StatusCode set_mroiEnable(int port, const VZValue* value) {
    K5_TRY(lock_update_register(port));
    K5_TRY(write_bool(port, g_t_mroi_enable_aux, value->value.i));
    K5_TRY(update_register(port));
    if (value->value.i == 0) {
        // The camera ends its region mode at the end of the current frame.
        const platform::clock::Deadline deadline(kStatusBoundMs);
        for (;;) {
            int32_t status = 0;
            K5_TRY(read_int(port, g_t_mroi_status, &status));
            if (status == 0)
                break;
            if (deadline.expired())
                return camera::status::kTimeout;
            platform::clock::sleep_ms(1);
        }
    }
    K5_TRY(lock_update_register(port));
    K5_TRY(update_woi_widgets(port));
    K5_TRY(set_DP_ROI_Y(port));
    VZValue exposure{};
    K5_TRY(get_exptime(port, &exposure));
    K5_TRY(set_exptime(port, &exposure));
    return 6;
}
