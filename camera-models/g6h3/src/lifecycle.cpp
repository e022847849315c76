// The Tesk-G6-H3 open, its never-cached registers, the software init with its multislope presets,
// the activity rules of frame, trigger and binning properties, and the reset commands.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "g6h3/g6h3.h"
#include "g6h3/handlers.h"
#include "g6h3/tokens.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"
#include "models/generation.h"
#include "models/poll.h"
#include "registers.h"

#include <iterator>

using namespace models;
using namespace g6h3;

namespace {

constexpr StatusCode kNotAvailable = -992;
constexpr uint8_t kCommandReset = 255;
constexpr uint8_t kCommandFactoryReset = 253;
constexpr uint32_t kCommandRegister = 0x800;
// The four blocks lie back to back, ten bytes apart, which matches the five 16-bit values that
// load_presets takes from each of them.
constexpr uint32_t kPresetBlocks[4] = {0x808, 0x812, 0x81C, 0x826};

// Registers the camera changes by itself, polled status and port registers whose repeated equal
// writes must all reach the camera.
constexpr VolatileRegister kVolatile[] = {
    {0x800, 1}, {0x802, 1}, {0xB0, 3},  {0x8F, 1},  {0xB3, 4},  {0xB8, 1},  {0xBC, 1},  {0x85, 1},
    {0xAA, 1},  {0x6E, 1},  {0xCC, 2},  {0x08, 1},  {0xE6, 3},  {0x3A0, 4}, {0x3A4, 1}, {0x286, 1},
    {0x282, 2}, {0x284, 2}, {0x3D0, 1}, {0x3D1, 1}, {0x212, 2}, {0x211, 1}, {0x214, 2}, {0x216, 2},
    {0x218, 2}, {0x21A, 2}, {0x2A6, 1}, {0x2A7, 1}, {0x23D, 1}, {0x23C, 1}, {0x239, 2}, {0x238, 1},
    {0x201, 1}, {0x206, 2}, {0x208, 4}, {0x3E1, 1}, {0x3E2, 1}, {0x3E3, 1}, {0x3E8, 1}, {0x290, 1},
};

// Fills rows 1 to 4 of multislope_values from the camera; row 0 keeps its built-in values for mode
// 0. Each value is signed 16-bit, low byte first, so the bytes 0x2C and 0x01 give 0x012C, which is
// 300. Row 4 is replaced by the user properties when set_ms_mode switches to mode 4.
StatusCode load_presets(int port) {
    for (int row = 0; row < 4; ++row) {
        uint8_t b[10] = {};
        VZ_TRY(vzRead(port, kPresetBlocks[row], b, sizeof b));
        for (int i = 0; i < 5; ++i)
            multislope_values[row + 1][i] = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
    }
    return 0;
}

// The ROI elements are switched off before the command goes out. The wait must come before initSW,
// which reads the preset blocks and many properties back from a camera that has just restarted.
// Both resets share this path and differ in the command byte alone.
StatusCode reset_with(int port, uint8_t code) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(call_setter(port, set_roiElementsEnable, VZ_BOOL, 0));
    VZ_TRY(vzWrite(port, kCommandRegister, &code, 1));
    VZ_TRY(wait_for_camera(port));
    VZ_TRY(resetCachedValues(port));
    VZ_TRY(initSW(port));
    return camera::status::kAllReset;
}

} // namespace

StatusCode g6h3_get_sensorclock(int, VZValue* value) {
    value->type = VZ_INT;
    value->value.i = static_cast<int32_t>(kSensorClock);
    return 0;
}

// Marks the volatile registers before the first reads, then puts the clocks, the cycle limits and
// the revision in place before initSW, which ends by applying the exposure again.
StatusCode g6h3_board_init(int port) {
    VZ_TRY(resetCachedValues(port));
    VZValue pixel{}, sensor{};
    VZ_TRY(get_pixelclock(port, &pixel));
    VZ_TRY(get_sensorclock(port, &sensor));
    const auto clk = static_cast<float>(sensor.value.i);
    VZ_TRY(k5::store_port_record(port, pixel.value.i, clk));
    g_limits = limits_at(clk);
    int32_t major = 0, minor = 0;
    VZ_TRY(read_int(port, g_t_uc_revision_major, &major));
    VZ_TRY(read_int(port, g_t_uc_revision_minor, &minor));
    // Packs the revision into one number: major 2 and minor 13 give 213. A minor number of 100 or
    // more would run into the major part.
    camRev = static_cast<uint16_t>(major * 100 + minor);
    ROI_X_MODULO = ROI_W_MODULO = 16;
    return initSW(port);
}

StatusCode g6h3_resetCachedValues(int port) {
    mark_volatile(port, kVolatile, static_cast<int>(std::size(kVolatile)));
    return 0;
}

// The presets are loaded first, so that a later mode change finds its rows filled. The trigger
// rules run after the frame rules and override them where both set the same property: source 0
// makes the exposure time active again, and sources 1 and 2 make the frame time inactive whatever
// the frame rules chose.
StatusCode g6h3_initSW(int port) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(load_presets(port));
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_lut_widgets(port));
    VZ_TRY(update_ms_widgets(port));
    VZ_TRY(update_resetcounter_widgets(port));
    VZ_TRY(update_binning_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return 0;
}

StatusCode g6h3_update_frame_widgets(int port) {
    int32_t cfr = 0, level = 0;
    VZ_TRY(read_int(port, g_t_trigger_cfr_aux, &cfr));
    VZ_TRY(read_value(port, get_levelControlled, &level));
    set_inactive(g_t_frame_time, cfr == 0);
    set_inactive(g_t_exposure_time, level != 0);
    return 0;
}

// The trigger source first sets whole groups active or inactive; the tests after it can only
// switch further properties off. That order matters, because a group set later would undo the
// narrower rules.
StatusCode g6h3_update_trigger_widgets(int port) {
    int32_t source = 0, burst = 0, level = 0, mode = 0;
    VZ_TRY(read_value(port, get_triggerSource, &source));
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    VZ_TRY(read_value(port, get_levelControlled, &level));
    VZ_TRY(read_value(port, get_ms_mode, &mode));
    // The list is a named local, so its backing array lives until the function ends and both
    // branches can pass it on.
    const std::initializer_list<PropertyToken> triggered = {
        g_t_trigger_invert,
        g_t_trigger_level_controlled,
        g_t_trigger_delay,
        g_t_trigger_en_burst_trigger,
        g_t_trigger_nr_of_burst_trigger,
        g_t_trigger_burst_trigger_period_time,
        g_t_trigger_burst_trigger_delay,
        g_t_trigger_sw_trigger,
    };
    // A source other than 0, 1 or 2 leaves these groups as they were.
    if (source == 0) {
        set_all({g_t_exposure_time, g_t_trigger_cfr}, false);
        set_all(triggered, true);
    } else if (source == 1 || source == 2) {
        set_all({g_t_trigger_cfr, g_t_frame_time}, true);
        set_all(triggered, false);
    }
    if (!burst)
        set_all({g_t_trigger_nr_of_burst_trigger, g_t_trigger_burst_trigger_period_time,
                 g_t_trigger_burst_trigger_delay},
                true);
    // Burst trigger and level control exclude each other: while one is on, the other cannot be
    // changed. A multislope mode other than 0 locks level control as well.
    if (level)
        set_inactive(g_t_trigger_en_burst_trigger, true);
    if (mode != 0 || burst)
        set_inactive(g_t_trigger_level_controlled, true);
    if (level)
        set_inactive(g_t_trigger_sw_trigger, true);
    return 0;
}

StatusCode g6h3_update_binning_widgets(int port) {
    int32_t x = 0, y = 0;
    VZ_TRY(read_value(port, get_binningX, &x));
    VZ_TRY(read_value(port, get_binningY, &y));
    // One axis with a binning value other than 0 is enough to keep both properties active.
    set_all({g_t_binning_bitshift, g_t_binning_saturation_mode}, x == 0 && y == 0);
    return 0;
}

StatusCode g6h3_set_reset(int port, const VZValue*) {
    return reset_with(port, kCommandReset);
}

StatusCode g6h3_set_factoryreset(int port, const VZValue*) {
    return reset_with(port, kCommandFactoryReset);
}

// The dump this model's camera cannot make: reported, not passed off as done.
StatusCode g6h3_set_fpgaDump(int, const VZValue*) {
    return kNotAvailable;
}
