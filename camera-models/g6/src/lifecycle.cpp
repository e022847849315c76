// The Tesk-G6 open with its chip check, the registers never cached, the software init and the
// inactive-flag rules of frame, window, trigger and binning, and the camera-disabled changes.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6/g6.h"
#include "g6/handlers.h"
#include "g6/tokens.h"
#include "internal.h"
#include "k5/k5.h"
#include "models/exposure.h"
#include "models/generation.h"
#include "models/poll.h"

#include <iterator>

using namespace models;
using namespace g6;

namespace {

constexpr StatusCode kChipMismatch = -650; // "Sensor chip ID mismatch"
constexpr uint32_t kChipId = 0x1FE;
// The sensor's main state once it is idle.
constexpr int32_t kSensorIdle = 2;

constexpr VolatileRegister kVolatile[] = {
    {0x800, 1}, {0x802, 1}, {0xE0, 3}, {0x4F, 1}, {0xE3, 4}, {0x45, 1},
    {0x8A, 1},  {0x63, 1},  {0x64, 1}, {0x65, 1}, {0xA1, 2}, {0x17C, 2},
    {0x72, 2},  {0x71, 1},  {0x74, 2}, {0x76, 2}, {0x78, 2}, {0x7A, 2},
};

StatusCode enable_camera(int port, int32_t on) {
    return write_bool(port, g_t_en_camera, on);
}

// The predicate answers 1 once the sensor is idle and 0 to be asked again; a failed state read
// leaves it as its own negative status.
StatusCode wait_for_idle(int port) {
    return poll_until(kStatusBoundMs, 1, [&]() -> StatusCode {
        int32_t state = 0;
        VZ_TRY(field(port, g_t_fb_status_fb_state_main_global, &state));
        return state == kSensorIdle ? 1 : 0;
    });
}

} // namespace

// Any nonzero register value becomes exactly 1, because callers calculate with the result, as in 2
// * bin and 1 << bin.
StatusCode g6::binning(int port, int32_t* bin) {
    VZ_TRY(field(port, g_t_binning_enable_aux, bin));
    *bin = *bin != 0;
    return 0;
}

// From a current 10, a step to 11 would round back to 10 and the control would stick, so 11
// becomes 12. A step down needs no such case: 9 rounds to 8. A typed 15 becomes 14.
int32_t g6::even_value(int32_t v, int32_t current) {
    if (v == current + 1)
        v = current + 2;
    return v - (v & 1);
}

StatusCode g6::while_disabled(int port, StatusCode (*change)(int, int32_t), int32_t value) {
    StatusCode s = enable_camera(port, 0);
    if (s >= 0)
        s = wait_for_idle(port);
    if (s >= 0)
        s = change(port, value);
    // A failed change must not leave the camera disabled.
    const StatusCode on = enable_camera(port, 1);
    // The earlier failure outranks one from switching the camera on again; with neither, the
    // change's own result, which may be a positive status, reaches the caller.
    return s < 0 ? s : on < 0 ? on : s;
}

// ---- Lifecycle

StatusCode g6_resetCachedValues(int port) {
    mark_volatile(port, kVolatile, static_cast<int>(std::size(kVolatile)));
    return 0;
}

StatusCode g6_board_init(int port) {
    VZ_TRY(resetCachedValues(port));
    VZValue pixel{}, sensor{};
    VZ_TRY(get_pixelclock(port, &pixel));
    VZ_TRY(get_sensorclock(port, &sensor));
    // The record must be filled before clocks[2] is worked out below from the taps and the pixel
    // clock.
    VZ_TRY(k5::store_port_record(port, pixel.value.i, static_cast<float>(sensor.value.i)));
    int32_t chip = 0;
    VZ_TRY(read_word(port, kChipId, &chip));
    // The check comes before initSW, whose reapplied exposure writes the sensor's timing
    // registers.
    if (chip != model.chip_id)
        return kChipMismatch;
    DeviceRecord* device = camera::device_record(port);
    // This rate is the divisor in g6_set_lineLength; a rate of 0 there drops the interface limit.
    device->clocks[2] =
        static_cast<float>(k5::interface_taps(port)) * static_cast<float>(device->pixel_clock);
    VZ_TRY(initSW(port));
    return 0;
}

// The frame rule must run before the trigger rule: the first sets the frame time's flag from the
// constant frame rate alone, and the second overrides it for a triggered source.
StatusCode g6_initSW(int port) {
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_lut_widgets(port));
    VZ_TRY(update_binning_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return 0;
}

// ---- Inactive-flag rules

StatusCode g6_update_frame_widgets(int port) {
    int32_t cfr = 0;
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    set_inactive(g_t_frame_time, cfr == 0);
    set_inactive(g_t_exposure_time, false);
    return 0;
}

StatusCode g6_update_woi_widgets(int port) {
    int32_t dx = 1, dy = 1, bin = 0;
    VZ_TRY(read_value(port, get_decimationX, &dx));
    VZ_TRY(read_value(port, get_decimationY, &dy));
    VZ_TRY(binning(port, &bin));
    set_inactive(g_t_crosshairs_enable, dx > 1 || dy > 1 || bin);
    return 0;
}

StatusCode g6_update_trigger_widgets(int port) {
    int32_t source = 0, burst = 0;
    VZ_TRY(read_value(port, get_triggerSource, &source));
    const bool free_running = source == 0;
    // Free running leaves the frame time's flag alone, as that depends on the constant frame rate.
    if (free_running)
        set_all({g_t_exposure_time, g_t_trigger_cfr}, false);
    else
        set_all({g_t_trigger_cfr, g_t_frame_time}, true);
    set_all({g_t_trigger_invert, g_t_trigger_delay, g_t_trigger_en_burst_trigger,
             g_t_trigger_nr_of_burst_trigger, g_t_trigger_burst_trigger_period_time,
             g_t_trigger_burst_trigger_delay, g_t_trigger_sw_trigger},
            free_running);
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    // This second pass can just switch flags to inactive, so it keeps what free running has
    // already disabled.
    if (!burst)
        set_all({g_t_trigger_nr_of_burst_trigger, g_t_trigger_burst_trigger_period_time,
                 g_t_trigger_burst_trigger_delay},
                true);
    return 0;
}

StatusCode g6_update_binning_widgets(int port) {
    set_inactive(g_t_binning_enable, false);
    int32_t bin = 0, w = 0, h = 0;
    VZ_TRY(binning(port, &bin));
    // Binning that is on stays switchable, so that it can be turned off; the size limits below
    // block just turning it on.
    if (bin)
        return 0;
    VZ_TRY(read_value(port, get_windowWInterface, &w));
    VZ_TRY(read_value(port, get_windowHInterface, &h));
    set_inactive(g_t_binning_enable, w == 2 || h == 1);
    return 0;
}
