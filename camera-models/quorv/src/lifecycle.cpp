// State and acquisition control: opening and the software initialisation, the register cache
// reset, the update hold with its acquisition stop and restart, the resets through the command
// word, the acquisition commands and the rules that switch other properties inactive.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/poll.h"
#include "quorv/handlers.h"
#include "quorv/quorv.h"
#include "quorv/tokens.h"

#include <cmath>

using namespace quorv;
using namespace models;

namespace {

constexpr StatusCode kChanged = camera::status::kAffectedOther;
constexpr StatusCode kAllReset = camera::status::kAllReset;

// Registers the camera changes by itself: never served from the register cache.
constexpr uint32_t kNeverCached[] = {0x20C, 0x34C, 0x8,   0x81C, 0x504, 0x508,
                                     0x50C, 0x510, 0x514, 0x518, 0xD8C, 0xD90};

constexpr uint32_t kCommandReset = 255, kCommandStore = 254, kCommandFactory = 253,
                   kCommandBoard = 252;
constexpr uint32_t kCounterReset = 0xA34, kCounterStep = 0x80;

float longest(double counts, double clock) {
    // Truncated to a 64-bit integer, its low 32 bits taken unsigned, then as a float.
    const auto whole = static_cast<int64_t>(std::trunc(counts / clock * 1000.0));
    return static_cast<float>(static_cast<uint32_t>(whole));
}

// A reset through the command word: the ping loop, then the register cache and the software
// state afresh.
StatusCode restart_after(int port, uint32_t command) {
    VZ_TRY(command_and_wait(port, command));
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(initSW(port));
    return kAllReset;
}

StatusCode reset_with(int port, uint32_t command) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(call_setter(port, set_mroiEnable, VZ_BOOL, 0));
    return restart_after(port, command);
}

StatusCode read_bool_property(int port, PropertyToken token, uint32_t* out) {
    int32_t v = 0;
    VZ_TRY(read_int(port, token, &v));
    *out = static_cast<uint32_t>(v);
    return 0;
}

} // namespace

// ---- Opening

StatusCode quorv_handler_init(int port) {
    // A hold that a failed step of an earlier session left on is not this camera's: taken as on,
    // the new session would never hold its updates and might restart an acquisition.
    g.lock = 0;
    g.acq = 0;
    VZ_TRY(resetCachedValues(port));
    float pixel = 0, internal = 0, sensor = 0;
    VZ_TRY(read_float(port, g_t_h_pixclk, &pixel));
    VZ_TRY(read_float(port, g_t_header_int_clock, &internal));
    VZ_TRY(read_float(port, g_t_header_sensor_clock, &sensor));
    set_clocks(port, pixel, internal, sensor);
    if (internal > 0) {
        g.max_float24 = longest(16777215.0, internal);
        g.max_float32 = longest(4294967295.0, internal);
    } else {
        g.max_float24 = g.max_float32 = 0;
    }
    int32_t itaps = 0, staps = 0, x = 0, y = 0;
    VZ_TRY(read_int(port, g_t_h_interfacetaps, &itaps));
    VZ_TRY(read_int(port, g_t_h_sensortaps, &staps));
    VZ_TRY(read_int(port, g_t_h_resolutionX, &x));
    VZ_TRY(read_int(port, g_t_h_resolutionY, &y));
    set_sizes(port, x, y, itaps, staps);
    g.measure_time = 10;
    g.sample_period = 200;
    VZ_TRY(initSW(port));
    return 0;
}

StatusCode quorv_initSW(int port) {
    VZ_TRY(lock_update_register(port));
    g.mroi_refresh_htot = 1;
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_acq_widgets(port));
    VZ_TRY(update_fpn_widgets(port));
    VZ_TRY(update_lut_widgets(port));
    VZ_TRY(update_binning_widgets(port));
    VZ_TRY(recompute_mroi_htot(port));
    VZ_TRY(exposure_again(port));
    VZ_TRY(call_setter(port, set_tecUpdate, VZ_COMMAND, 0));
    return 0;
}

StatusCode quorv_resetCachedValues(int port) {
    const uint8_t none[4] = {};
    for (uint32_t a : kNeverCached)
        setRegisterCache(port, a, none, 4, camera::kCacheNever);
    return 0;
}

StatusCode quorv_get_maxFloat24BitReg(int, VZValue* value) {
    value->value.f = g.max_float24;
    return 0;
}

StatusCode quorv_get_maxFloat32BitReg(int, VZValue* value) {
    value->value.f = g.max_float32;
    return 0;
}

// ---- The update hold

StatusCode quorv_lock_update_register(int port) {
    if (g.lock)
        return 0;
    VZ_TRY(put32(port, kHold, 0));
    // The hold counts as taken once the camera has it: a failed write leaves no hold to end.
    g.lock = 1;
    return acqStop(port, &g.acq);
}

StatusCode quorv_update_register(int port) {
    VZ_TRY(put32(port, kHold, 1));
    // Cleared only once the camera applies the held changes again.
    g.lock = 0;
    return acqStart(port, &g.acq);
}

StatusCode quorv::acqStop(int port, uint32_t* was_active) {
    VZ_TRY(read_bool_property(port, g_t_acquisition_status_acquisition_active, was_active));
    if (*was_active == 0)
        return 0;
    VZ_TRY(put32(port, kAcquisitionCommand, 2));
    // Acquisition first, then the frame it was reading out.
    for (uint32_t bit : {0x2u, 0x8u}) {
        VZ_TRY(poll_until(kStatusBoundMs, 1, [&]() -> StatusCode {
            uint32_t status = 0;
            VZ_TRY(get32(port, kAcquisitionStatus, &status));
            return (status & bit) ? 0 : 1;
        }));
    }
    return 0;
}

StatusCode quorv::acqStart(int port, const uint32_t* was_active) {
    if (*was_active == 0)
        return 0;
    return put32(port, kAcquisitionCommand, 1);
}

// ---- Resets

StatusCode quorv_set_reset(int port, const VZValue*) {
    return reset_with(port, kCommandReset);
}

StatusCode quorv_set_factoryreset(int port, const VZValue*) {
    return reset_with(port, kCommandFactory);
}

// The controller restarts at 9600 baud: the command goes at that rate, and the port returns to
// the rate it had once the camera answers again.
StatusCode quorv_set_boardreset(int port, const VZValue*) {
    int baud = 0;
    VZ_TRY(vzGetBaudRate(port, &baud));
    if (baud != 9600)
        VZ_TRY(vzSetBaudRate(port, 9600));
    VZ_TRY(command_and_wait(port, kCommandBoard));
    if (baud != 9600)
        VZ_TRY(vzSetBaudRate(port, baud));
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(initSW(port));
    return kAllReset;
}

StatusCode quorv_set_savedefaults(int port, const VZValue*) {
    VZ_TRY(command_and_wait(port, kCommandStore));
    return 0;
}

// ---- Acquisition commands

StatusCode quorv_set_acquisitionAcquisitionStart(int port, const VZValue*) {
    uint32_t status = 0;
    VZ_TRY(get32(port, kAcquisitionStatus, &status));
    if (status & 0x2)
        return 0;
    uint32_t flags = 0;
    VZ_TRY(get32(port, kFlagsWide, &flags));
    for (uint32_t i = 0; i < 4; ++i)
        if (flags & (1u << (4 + i)))
            VZ_TRY(put32(port, kCounterReset + kCounterStep * i, 2));
    VZ_TRY(put32(port, kAcquisitionCommand, 1));
    VZ_TRY(update_acq_widgets(port));
    return kChanged;
}

StatusCode quorv_set_acquisitionAcquisitionStop(int port, const VZValue*) {
    uint32_t was = 0;
    VZ_TRY(acqStop(port, &was));
    VZ_TRY(update_acq_widgets(port));
    return kChanged;
}

StatusCode quorv_set_updateFrameRate(int port, const VZValue*) {
    VZ_TRY(updateTiming(port));
    return kChanged;
}

// Commands whose only effect is that the client re-reads their event children.
#define VZ_REREAD_ONLY(name)                                                                       \
    StatusCode quorv_##name(int, const VZValue*) {                                                 \
        return kChanged;                                                                           \
    }
VZ_REREAD_ONLY(set_acquisitionstatusUpdate)
VZ_REREAD_ONLY(set_temperatureUpdate)
VZ_REREAD_ONLY(set_powerdownUpdate)
VZ_REREAD_ONLY(set_counterUpdate)
VZ_REREAD_ONLY(set_timerUpdate)
VZ_REREAD_ONLY(set_voltageMonitoringUpdate)
VZ_REREAD_ONLY(set_adcMessUpdate)
VZ_REREAD_ONLY(set_correctionUpdate)
VZ_REREAD_ONLY(set_tecUpdateRaw)
#undef VZ_REREAD_ONLY

// ---- Rules

StatusCode quorv_update_frame_widgets(int port) {
    uint32_t enabled = 0, mode = 0;
    VZ_TRY(get32(port, kFrameRateEnable, &enabled));
    set_all(
        {g_t_acquisition_frame_time, g_t_acquisition_frame_rate, g_t_acquisition_frame_rate_mode},
        enabled == 0);
    VZ_TRY(get32(port, kExposureMode, &mode));
    set_all({g_t_exposure_time, g_t_en_acquisition_frame_rate}, (mode & 3) != kModeTimed);
    return 0;
}

StatusCode quorv_update_woi_widgets(int port) {
    int32_t on = 0;
    VZ_TRY(read_value(port, get_mroiEnable, &on));
    set_all({g_t_window_y, g_t_window_h, g_t_window_max, g_t_mroi_index, g_t_mroi_y, g_t_mroi_h},
            on != 0);
    return 0;
}

StatusCode quorv_update_acq_widgets(int port) {
    uint32_t active = 0;
    VZ_TRY(read_bool_property(port, g_t_acquisition_status_acquisition_active, &active));
    set_inactive(g_t_acquisition_acquisition_mode, active != 0);
    return 0;
}

StatusCode quorv_update_fpn_widgets(int port) {
    uint32_t flags = 0;
    VZ_TRY(get16(port, kFlags, &flags));
    set_all({g_t_correction_cold_pixel_threshold, g_t_correction_hot_pixel_threshold},
            (flags & 0x8) != 0);
    return 0;
}
