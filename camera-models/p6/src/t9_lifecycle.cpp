// The Tesk-T9 open (the sensor timing value instead of a chip check, a fixed window step), its
// never-cached bad-pixel registers and the rules of its correction and second counter channel.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "p6/p6.h"
#include "t9/handlers.h"
#include "t9/t9.h"
#include "t9/tokens.h"

using namespace models;

namespace t9 {

// The timing byte read at open, from which the exposure offset is computed. There is one for the
// process, not one per port.
uint8_t g_reg77 = 0;

} // namespace t9

using namespace t9;

namespace {

constexpr uint32_t kSensorAccess = 0x68;
constexpr uint32_t kTimingValue = 0xCD;
constexpr int32_t kWindowStep = 2;

StatusCode write_byte(int port, uint32_t address, uint8_t b) {
    return vzWrite(port, address, &b, 1);
}

} // namespace

// The port record is opened before the register accesses, and the globals and the preset are
// filled in before initSW runs.
StatusCode t9_board_init(int port) {
    VZ_TRY(p6::open_port_record(port));
    p6::ROI_X_MODULO = p6::ROI_W_MODULO = kWindowStep;
    // The timing value is read between switching sensor access on and off again; keep the read
    // inside this pair.
    VZ_TRY(write_byte(port, kSensorAccess, 1));
    VZ_TRY(vzRead(port, kTimingValue, &g_reg77, 1));
    VZ_TRY(write_byte(port, kSensorAccess, 0));
    int32_t dummy = 0;
    VZ_TRY(read_int(port, g_t_dummy, &dummy));
    // Copies the camera's dummy-row setting at open, so t9_calc_ready_delay is right before the
    // first tap switch.
    p6::g_dummyline = static_cast<uint8_t>(dummy);
    const double clock = k5::exposure_clock(port);
    // `clock` is floating point, so 113 / clock keeps its fraction. A value of 10 at 100 MHz gives
    // about 0.0041.
    p6::g_expOffset = static_cast<float>(g_reg77 * (113 / clock * 0.36) * 1000);
    // Multislope off keeps the knee voltages at 0 on this sensor.
    const int32_t off[5] = {1, 0, 0, 0, 0};
    // Row 0 is what p6_set_ms_mode loads for mode 0: one slope, with voltages and times all 0.
    for (int i = 0; i < 5; ++i)
        p6::multislope_values[0][i] = off[i];
    VZ_TRY(initSW(port));
    return 0;
}

// The common P6 rules come first and these entries are added after them. The command register
// changes by itself while busy, and the four bytes behind the address follow the selected entry,
// so a cached copy could be stale.
StatusCode t9_resetCachedValues(int port) {
    VZ_TRY(p6_resetCachedValues(port));
    const BadPixelRegisters& b = model.bad_pixel;
    setRegisterCache(port, b.command, nullptr, 1, camera::kCacheNever);
    setRegisterCache(port, b.address, nullptr, 2, camera::kCacheNever);
    setRegisterCache(port, b.address + 2, nullptr, 4, camera::kCacheNever);
    return 0;
}

StatusCode t9_update_model_widgets(int port) {
    VZ_TRY(update_correction_widgets(port));
    return update_resetcounter_widgets(port);
}

StatusCode t9_update_correction_widgets(int port) {
    int32_t on = 0;
    VZ_TRY(read_value(port, get_badpixelcorrectionEnable, &on));
    // Calculating and saving are offered only while the correction is on. Loading from flash is
    // not part of this rule.
    set_all({g_t_bad_pixel_correction_calculate, g_t_bad_pixel_correction_save_to_flash}, on != 0);
    return 0;
}

StatusCode t9_update_resetcounter_widgets(int port) {
    int32_t dual = 0;
    VZ_TRY(read_value(port, get_resetcounterDual, &dual));
    // The RTC channel's own settings are available only while the dual flag is 0.
    set_all({g_t_reset_counter_mode_rtc, g_t_reset_counter_source_rtc,
             g_t_reset_counter_on_next_trigger_rtc, g_t_reset_counter_invert_rtc},
            dual == 0);
    return 0;
}
