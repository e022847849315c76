// Settings of the trigger, Curvix, gain, LUT, voltage and window groups that the lifecycle rules
// and the frame timing read, with the few setters the timing calls.
#include "access.h"
#include "k5/k5.h"
#include "tokens.h"

#include "camera/status_codes.h"

using namespace k5;

namespace {

// 1000 - trunc(cycles / EXP x 1000 + 0.5): a switch point in per-mille of the exposure. No
// exposure yet (0 cycles) reads as 0.
StatusCode curvix_time(int port, PropertyToken cycles_token, VZValue* value) {
    int32_t cycles = 0, exp = 0;
    K5_TRY(read_int(port, cycles_token, &cycles));
    K5_TRY(read_int(port, g_t_exp_cycles, &exp));
    if (exp == 0) {
        value->value.i = 0;
        return 0;
    }
    const float ratio = static_cast<float>(cycles) / static_cast<float>(exp);
    value->value.i = 1000 - static_cast<int32_t>(static_cast<double>(ratio) * 1000.0 + 0.5);
    return 0;
}

} // namespace

StatusCode get_triggerSource(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_trigger_source_aux, value);
}

StatusCode get_levelControlled(int port, VZValue* value) {
    if (fpgaRev < 1014) {
        value->value.i = 0;
        return 0;
    }
    return vzDevice_GetProperty(port, g_t_trigger_level_controlled_aux, value);
}

StatusCode get_triggerEnBurstTrigger(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_trigger_en_burst_trigger_aux, value);
}

StatusCode get_triggerBurstTriggerPeriodTime(int port, VZValue* value) {
    int32_t cycles = 0;
    const StatusCode s = read_int(port, g_t_trigger_burst_trigger_period_cycles, &cycles);
    if (s >= 0)
        value->value.f = cycles_to_ms(port, cycles);
    return s;
}

StatusCode set_triggerBurstTriggerPeriodTime(int, const VZValue*) {
    return camera::status::kHandlerMissing;
}

StatusCode get_curvix_mode(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_curvix_mode_aux, value);
}

StatusCode get_curvix_time1(int port, VZValue* value) {
    return curvix_time(port, g_t_curvix_cycles1, value);
}

StatusCode get_curvix_time2(int port, VZValue* value) {
    return curvix_time(port, g_t_curvix_cycles2, value);
}

StatusCode get_digitalGain(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_digital_gain_aux, value);
}

StatusCode get_lutEnregionlut(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_lut_en_region_lut_aux, value);
}

// The register holds the user's offset plus 2 while interleaved exposure is on.
StatusCode get_voltagesBlackleveloffset(int port, VZValue* value) {
    int32_t offset = 0, interleave = 0;
    K5_TRY(read_int(port, g_t_voltages_black_level_offset_aux, &offset));
    K5_TRY(read_int(port, g_t_trigger_interleave_aux, &interleave));
    value->value.i = interleave ? offset - 2 : offset;
    return 0;
}

StatusCode set_voltagesBlackleveloffset(int port, const VZValue* value) {
    int32_t interleave = 0;
    K5_TRY(read_int(port, g_t_trigger_interleave_aux, &interleave));
    return write_int(port, g_t_voltages_black_level_offset_aux,
                     interleave ? value->value.i + 2 : value->value.i);
}

// ---- Window sizes of the readout

StatusCode get_windowWSensor(int port, VZValue* value) {
    int32_t x0 = 0, x1 = 0;
    K5_TRY(read_int(port, g_t_roi_x0, &x0));
    K5_TRY(read_int(port, g_t_roi_x1, &x1));
    value->value.i = x1 - x0 + 1;
    return 0;
}

StatusCode get_decimationY(int port, VZValue* value) {
    return vzDevice_GetProperty(port, g_t_decimation_row_step, value);
}

StatusCode get_windowHSensor(int port, VZValue* value) {
    if (fpgaRev > 1013) {
        VZValue regions{};
        K5_TRY(get_mroiEnable(port, &regions));
        if (regions.value.i)
            return get_mroi_htot(port, value);
    }
    int32_t y0 = 0, y1 = 0, d = 1;
    K5_TRY(read_int(port, g_t_roi_y0, &y0));
    K5_TRY(read_int(port, g_t_roi_y1, &y1));
    if (fpgaRev > 1008) {
        VZValue decimation{};
        K5_TRY(get_decimationY(port, &decimation));
        d = decimation.value.i;
    }
    // A row step of 0 would divide by zero; the camera reads it as no decimation.
    if (d < 1)
        d = 1;
    value->value.i = (y1 - y0) / d + 1;
    return 0;
}
