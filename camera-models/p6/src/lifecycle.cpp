// The Tesk-P6 lifecycle: the open with the sensor's chip-ID gate, the software init with the
// multislope presets, the registers the handlers never take from the cache, and the inactive-flag
// rules of the frame, window, trigger and multislope controls.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"
#include "models/generation.h"
#include "p6/handlers.h"
#include "p6/p6.h"
#include "p6/tokens.h"

#include <iterator>

using namespace models;

namespace p6 {

uint8_t g_reg73 = 0;
uint8_t g_dummyline = 0;
float g_expOffset = 0;
uint16_t camRev = 0;
int32_t ROI_X_MODULO = 2;
int32_t ROI_W_MODULO = 2;
// Row 0 is fixed here as one slope with both values 64 and both times 0. Rows 1 to 4 stay zero
// until p6_initSW fills them from the camera.
int32_t multislope_values[5][5] = {{1, 64, 64, 0, 0}};
int32_t g_colCorrectionAddress = 0;

int32_t period_cycles(int port, float ms) {
    // A float carries just 24 significant bits, so the product is formed in double. At 40 MHz,
    // 0.01234 ms gives 493.6 and rounds to 494.
    return static_cast<int32_t>(static_cast<double>(ms) * k5::exposure_clock(port) / 1000.0 + 0.5);
}

} // namespace p6

using namespace p6;

namespace {

constexpr StatusCode kChipMismatch = -650; // "Sensor chip ID mismatch"
constexpr uint32_t kSensorAccess = 0x68;
constexpr uint32_t kFrameOverhead = 0xC9;
constexpr uint32_t kChipId = 0xFD;
constexpr uint32_t kDummyRow = 0xF6;
constexpr uint32_t kMultislopePresets = 0x808; // modes 1..4, 10 bytes each
constexpr uint32_t kResetCounterOnNextTrigger = 0x108;

// These include the column-correction status at 0x1AC, which the commands poll for the end of the
// busy state; a cached copy could hide that change.
constexpr VolatileRegister kVolatile[] = {
    {0x800, 1}, {0x802, 1}, {0x100, 3}, {0x4F, 1},  {0x103, 4}, {0x108, 1}, {0x10C, 1},
    {0x45, 1},  {0x7A, 1},  {0x132, 1}, {0x133, 1}, {0x134, 1}, {0x11C, 2}, {0x08, 1},
    {0x176, 3}, {0x152, 2}, {0x151, 1}, {0x154, 2}, {0x156, 2}, {0x158, 2}, {0x15A, 2},
    {0x1AD, 1}, {0x1AC, 1}, {0x1A9, 2}, {0x1A8, 1},
};

StatusCode write_byte(int port, uint32_t address, uint8_t b) {
    return vzWrite(port, address, &b, 1);
}

StatusCode read_byte(int port, uint32_t address, uint8_t* b) {
    return vzRead(port, address, b, 1);
}

} // namespace

StatusCode p6_get_sensorclock(int, VZValue* value) {
    value->type = VZ_INT;
    value->value.i = model.sensor_clock;
    return 0;
}

// The steps build on each other: volatile marks, port clocks, revision, chip gate, exposure offset
// and last the software init, which needs all of them.
StatusCode p6_board_init(int port) {
    VZ_TRY(resetCachedValues(port));
    VZValue clock{};
    VZ_TRY(get_pixelclock(port, &clock));
    VZValue sensor{};
    VZ_TRY(get_sensorclock(port, &sensor));
    // The time conversions used from p6_initSW on need the port's clocks, so the record is stored
    // first.
    VZ_TRY(k5::store_port_record(port, clock.value.i, static_cast<float>(sensor.value.i)));
    int32_t major = 0, minor = 0;
    VZ_TRY(read_int(port, g_t_uc_revision_major, &major));
    VZ_TRY(read_int(port, g_t_uc_revision_minor, &minor));
    // Revision 2.99 becomes 299 and keeps the low window step, 3.0 becomes 300 and gets the high
    // one.
    camRev = static_cast<uint16_t>(major * 100 + minor);
    ROI_X_MODULO = ROI_W_MODULO = camRev > 299 ? model.modulo_high : model.modulo_low;
    // The sensor's own registers answer only while access is open; a camera with another sensor
    // is refused (and the access stays open, as the camera firmware expects no more of it).
    VZ_TRY(write_byte(port, kSensorAccess, 1));
    // This value must be read while sensor access is open. It enters both the frame overhead and
    // the exposure offset below.
    VZ_TRY(read_byte(port, kFrameOverhead, &g_reg73));
    uint8_t chip = 0;
    VZ_TRY(read_byte(port, kChipId, &chip));
    // A mismatch leaves before the exposure offset and the software init, so no exposure is
    // written to a camera with another sensor.
    if (chip != model.chip_id)
        return kChipMismatch;
    VZ_TRY(write_byte(port, kSensorAccess, 0));
    VZ_TRY(read_byte(port, kDummyRow, &g_dummyline));
    // With a register value of 10 and k = 3.225e-6 the offset is about 0.0139 ms. It must be set
    // before initSW, which applies the exposure again.
    g_expOffset = static_cast<float>(g_reg73 * 0.43 * model.k * 1000.0);
    VZ_TRY(initSW(port));
    return 0;
}

StatusCode p6_initSW(int port) {
    VZ_TRY(lock_update_register(port));
    uint8_t b[10] = {};
    for (int k = 1; k <= 4; ++k) {
        // Each mode takes five 16-bit values, so mode 1 starts at 0x808, mode 2 at 0x812 and mode
        // 4 at 0x826. Row 0 is not read.
        VZ_TRY(vzRead(port, kMultislopePresets + 10 * (k - 1), b, 10));
        // Low byte first and signed: 0x40, 0x00 gives 64 and 0xFF, 0xFF gives -1.
        for (int i = 0; i < 5; ++i)
            multislope_values[k][i] = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
    }
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_woi_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(update_lut_widgets(port));
    VZ_TRY(update_ms_widgets(port));
    // Comes last because the exposure setter derives delay, frame and knee cycles from the state
    // loaded above.
    VZ_TRY(reapply_exposure(port));
    return 0;
}

StatusCode p6_resetCachedValues(int port) {
    mark_volatile(port, kVolatile, static_cast<int>(std::size(kVolatile)));
    return 0;
}

StatusCode p6_set_rereadAll(int port, const VZValue*) {
    VZ_TRY(resetCachedValues(port));
    return camera::status::kAllReset;
}

// The interface data rate is only a placeholder on these models.
StatusCode p6_get_maxDataRateInterface(int, VZValue*) {
    return 0;
}

StatusCode p6_set_maxDataRateInterface(int, const VZValue*) {
    return camera::status::kAffectedOther;
}

StatusCode p6_set_resetcounterOnNextTrigger(int port, const VZValue*) {
    VZ_TRY(write_byte(port, kResetCounterOnNextTrigger, 1));
    return camera::status::kAffectedOther;
}

// ---- Rules

StatusCode p6_update_frame_widgets(int port) {
    int32_t cfr = 0, level = 0, mode = 0, odd_even = 0;
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    // The frame time can be set just while the constant frame rate is on.
    set_inactive(g_t_frame_time, cfr == 0);
    // The flags are cleared first and the rules below only set them, so nothing stays inactive
    // from an earlier state. The first rule that applies decides: level control, then multislope,
    // then the odd-row switch.
    set_all({g_t_exposure_time, g_t_exposure_time_odd, g_t_en_odd_even}, false);
    VZ_TRY(read_value(port, get_levelControlled, &level));
    if (level == 1) {
        set_all({g_t_exposure_time, g_t_exposure_time_odd, g_t_en_odd_even}, true);
        return 0;
    }
    VZ_TRY(read_value(port, get_ms_mode, &mode));
    if (mode != 0) {
        // With multislope the normal exposure time stays usable; the odd-row controls alone are
        // closed.
        set_all({g_t_exposure_time_odd, g_t_en_odd_even}, true);
        return 0;
    }
    VZ_TRY(read_value(port, get_enOddEven, &odd_even));
    if (!odd_even)
        set_inactive(g_t_exposure_time_odd, true);
    return 0;
}

StatusCode p6_update_woi_widgets(int port) {
    int32_t regions = 0;
    VZ_TRY(read_value(port, get_mroiEnable, &regions));
    // With regions enabled, the single window's row position and height give way to the region
    // settings.
    set_all({g_t_window_y, g_t_window_h, g_t_window_max}, regions != 0);
    return 0;
}

StatusCode p6_update_trigger_widgets(int port) {
    int32_t source = 0, burst = 0, level = 0, mode = 0, odd_even = 0;
    VZ_TRY(read_value(port, get_triggerSource, &source));
    // The two shared rules run before the additions below, which can set a flag but do not clear
    // one.
    k5::trigger_source_rule(source);
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    VZ_TRY(read_value(port, get_levelControlled, &level));
    k5::burst_trigger_rule(burst != 0, level != 0);
    if (level)
        set_inactive(g_t_trigger_sw_trigger, true);
    VZ_TRY(read_value(port, get_ms_mode, &mode));
    VZ_TRY(read_value(port, get_enOddEven, &odd_even));
    // Level control is closed while multislope, burst or odd-row exposure is in use. The frame and
    // multislope rules hold the other side, closing their controls while level control is on.
    if (mode != 0 || burst || odd_even)
        set_inactive(g_t_trigger_level_controlled, true);
    return 0;
}

StatusCode p6_update_ms_widgets(int port) {
    // The braces make an initializer list whose array lives as long as this variable, so it can be
    // passed on until the handler returns.
    const auto parameters = {g_t_multislope_nr_slopes, g_t_multislope_time1, g_t_multislope_time2,
                             g_t_multislope_value1, g_t_multislope_value2};
    int32_t odd_even = 0, level = 0, mode = 0, slopes = 0;
    VZ_TRY(read_value(port, get_enOddEven, &odd_even));
    VZ_TRY(read_value(port, get_levelControlled, &level));
    // Here the mode selector itself is closed too, unlike in the case below, where the user must
    // still be able to change the mode.
    if (odd_even || level) {
        set_inactive(g_t_multislope_mode, true);
        set_all(parameters, true);
        return 0;
    }
    set_inactive(g_t_multislope_mode, false);
    VZ_TRY(read_value(port, get_ms_mode, &mode));
    // Mode 4 alone opens the individual parameters.
    if (mode != 4) {
        set_all(parameters, true);
        return 0;
    }
    VZ_TRY(read_value(port, get_ms_nrslopes, &slopes));
    set_all({g_t_multislope_nr_slopes, g_t_multislope_time1, g_t_multislope_value1}, false);
    // The second time and value belong to a second knee, which needs three slopes; with two slopes
    // they are inactive.
    set_all({g_t_multislope_time2, g_t_multislope_value2}, slopes != 3);
    return 0;
}
