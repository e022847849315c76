// The Tesk-Z4 open, never-cached registers and trigger rule, its exposure in whole rows with the
// read-out it implies, and the row window in the camera's reversed row numbers (every change of
// it followed by the write the camera needs at 0x89).
#include "z4/z4.h"
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "k5/k5.h"
#include "models/access.h"
#include "models/exposure.h"
#include "models/generation.h"
#include "p6/p6.h"
#include "z4/handlers.h"
#include "z4/tokens.h"

#include <algorithm>
#include <iterator>

using namespace models;
using namespace z4;
using camera::status::kAffectedOther;

namespace {

// Translates exposure times and window positions into camera registers, with exposure and read-out
// counted in rows of 1440 cycles. The window and level-control setters write their own registers
// first and then call reapply_exposure, because the exposure code, the ready delay and the frame
// cycles depend on the rows read or on level control. Within the exposure setter the order matters
// too: the read-out time is computed from the exposure register, so that register is written
// before the frame cycles are worked out.
constexpr uint32_t kRowWindowDone = 0x89;
constexpr uint8_t kRowWindowDoneValue = 0x70;
constexpr uint32_t kLastRow = 0x8C;
constexpr uint32_t kFirstRow = 0x8E;
// A row is stored as its code constant minus the row number. Sensor rows 9 to 108 give 1042 - 9 =
// 1033 and 1041 - 108 = 933; without the dummy row, the difference of the two registers is the
// height, here 100.
constexpr int32_t kLastRowCode = 1041;
constexpr int32_t kFirstRowCode = 1042;

constexpr VolatileRegister kVolatile[] = {
    {0x800, 1}, {0x802, 1}, {0x100, 3}, {0x4F, 1},  {0x103, 4}, {0x108, 1}, {0x45, 1},
    {0x7A, 1},  {0x89, 1},  {0x127, 1}, {0x115, 2}, {0x08, 1},  {0x176, 3}, {0x1C2, 1},
};

StatusCode read_u16(int port, uint32_t address, int32_t* out) {
    uint8_t b[2] = {};
    VZ_TRY(vzRead(port, address, b, 2));
    *out = b[0] | b[1] << 8;
    return 0;
}

StatusCode write_u16(int port, uint32_t address, int32_t value) {
    // Low byte first; bits above 15 are dropped.
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return vzWrite(port, address, b, 2);
}

int32_t height(int port) {
    return k5::sensor_height(port);
}

int32_t width(int port) {
    return k5::sensor_width(port);
}

StatusCode dummy_row(int port, int32_t* on) {
    return read_int(port, g_t_en_dummy_row, on);
}

StatusCode row_window_done(int port) {
    return vzWrite(port, kRowWindowDone, &kRowWindowDoneValue, 1);
}

StatusCode set_rows(int port, int32_t first, int32_t last) {
    // The two row setters leave the write at 0x89 to their caller, so it follows here once, after
    // both rows are in place.
    VZ_TRY(call_setter(port, set_roiY0, VZ_INT, first));
    VZ_TRY(call_setter(port, set_roiY1, VZ_INT, last));
    return row_window_done(port);
}

// The rows read per frame: the window and, with the dummy row, one more.
StatusCode rows_read(int port, int32_t* n) {
    int32_t on = 0;
    VZ_TRY(read_value(port, get_windowHSensor, n));
    VZ_TRY(dummy_row(port, &on));
    if (on)
        ++*n;
    return 0;
}

} // namespace

// ---- Lifecycle

StatusCode z4_get_sensorclock(int port, VZValue* value) {
    return get_pixelclock(port, value);
}

StatusCode z4_board_init(int port) {
    // The volatile registers are marked before the first read. The clock goes into the port record
    // before initSW, which ends by reapplying the exposure.
    VZ_TRY(resetCachedValues(port));
    VZValue clock{};
    VZ_TRY(get_pixelclock(port, &clock));
    VZ_TRY(k5::store_port_record(port, clock.value.i, static_cast<float>(clock.value.i)));
    VZ_TRY(initSW(port));
    return 0;
}

StatusCode z4_initSW(int port) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return 0;
}

StatusCode z4_resetCachedValues(int port) {
    mark_volatile(port, kVolatile, static_cast<int>(std::size(kVolatile)));
    return 0;
}

StatusCode z4_update_trigger_widgets(int port) {
    int32_t source = 0, burst = 0, level = 0;
    VZ_TRY(read_value(port, get_triggerSource, &source));
    // The shared rules run first, and the two conditions below them have the last word: level
    // control disables the software trigger, and burst disables level control.
    k5::trigger_source_rule(source);
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    VZ_TRY(read_value(port, get_levelControlled, &level));
    k5::burst_trigger_rule(burst != 0, level != 0);
    if (level)
        set_inactive(g_t_trigger_sw_trigger, true);
    if (burst)
        set_inactive(g_t_trigger_level_controlled, true);
    return 0;
}

// ---- Exposure

StatusCode z4_get_minExpTime(int port, VZValue* value) {
    // Two rows, because z4_set_exptime stores one row less than asked below the window height:
    // 2880 cycles leave 1440 in the register, whereas a single row would leave 0.
    value->value.f = k5::cycles_to_ms(port, 2 * kRowCycles);
    return 0;
}

StatusCode z4_get_exptime(int port, VZValue* value) {
    int32_t e = 0, h = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    VZ_TRY(read_value(port, get_windowHSensor, &h));
    // Adds back the row that z4_set_exptime took off. With 100 rows, 99 rows of exposure are
    // stored as 98 and read as 99, while 100 are stored and read as 100. The same code means
    // another time once the height crosses it: 50 stored rows are 51 at height 100 but 50 at
    // height 40.
    if (e < h * kRowCycles)
        e += kRowCycles;
    value->value.f = k5::cycles_to_ms(port, e);
    return 0;
}

StatusCode z4_set_exptime(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    int32_t cfr = 0, h = 0, level = 0, n = 0;
    VZ_TRY(read_value(port, get_triggerCFR, &cfr));
    VZ_TRY(read_value(port, get_windowHSensor, &h));
    VZ_TRY(read_value(port, get_levelControlled, &level));
    int32_t c = k5::ms_to_cycles(port, value->value.f);
    // Rounds down to whole rows, 5000 cycles to 4320, and the next line hands the time really
    // applied back to the caller.
    c -= c % kRowCycles;
    writable(value)->value.f = k5::cycles_to_ms(port, c);
    // Below the window's rows the camera adds one row itself.
    const int32_t e = c < h * kRowCycles ? c - kRowCycles : c;
    VZ_TRY(write_int(port, g_t_exp_cycles, e));
    VZ_TRY(rows_read(port, &n));
    // The delay covers what is left of the other rows after the exposure: with 100 rows read and e
    // = 2880 it is 99 * 1440 - 2880 = 139680 cycles. It stops at 0 for long exposures and is 0
    // under level control.
    VZ_TRY(write_int(port, g_t_exp_ready_delay_cycles,
                     level ? 0 : std::max((n - 1) * kRowCycles - e, 0)));
    float ro = 0;
    VZ_TRY(calc_ro_time(port, &ro));
    // With cfr set, a frame time that already covers the read-out is left alone and only a shorter
    // one is raised. Otherwise the frame cycles follow the read-out both up and down, up to the
    // 24-bit limit.
    if (cfr) {
        VZValue ft{};
        VZ_TRY(get_frametime(port, &ft));
        // Not limited to 24 bits: the register's bounds refuse a longer frame.
        if (ft.value.f < ro)
            VZ_TRY(write_int(port, g_t_frame_cycles, p6::period_cycles(port, ro)));
    } else {
        ro = std::min(ro, k5::maxFloat24BitReg);
        VZ_TRY(write_int(port, g_t_frame_cycles, p6::period_cycles(port, ro)));
    }
    int32_t burst = 0;
    VZ_TRY(read_value(port, get_triggerEnBurstTrigger, &burst));
    if (burst) {
        // The burst period is read and written back unchanged so that its setter runs again after
        // the exposure and frame cycles have changed.
        VZValue period{};
        VZ_TRY(get_triggerBurstTriggerPeriodTime(port, &period));
        VZ_TRY(set_triggerBurstTriggerPeriodTime(port, &period));
    }
    VZ_TRY(update_register(port));
    return kAffectedOther;
}

StatusCode z4_calc_ro_time(int port, float* ms) {
    int32_t e = 0, n = 0;
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    VZ_TRY(rows_read(port, &n));
    // The longer of the exposure plus one row and the rows read. With 100 rows, a code of 2880
    // gives 144000 cycles, 3 ms at 48 MHz; a code of 150 rows gives 151 rows. The sum is 64-bit so
    // that a large code cannot overflow.
    const int64_t t = std::max<int64_t>(static_cast<int64_t>(e) + kRowCycles,
                                        static_cast<int64_t>(n) * kRowCycles);
    *ms = static_cast<float>(t) / k5::exposure_clock(port) * 1000.0f;
    return 0;
}

namespace {

StatusCode frame_rate(int port, float* fps) {
    VZValue ft{};
    VZ_TRY(get_frametime(port, &ft));
    *fps = 1000.0f / ft.value.f;
    return 0;
}

} // namespace

StatusCode z4_get_framerate(int port, VZValue* value) {
    return k5::frame_rate_text(port, value, frame_rate);
}

StatusCode z4_set_levelControlled(int port, const VZValue* value) {
    // The flag is written first because both the widget rules and the ready delay in
    // z4_set_exptime read it back.
    VZ_TRY(write_bool(port, g_t_trigger_level_controlled_aux, value->value.i));
    VZ_TRY(update_frame_widgets(port));
    VZ_TRY(update_trigger_widgets(port));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

// ---- Window

StatusCode z4_set_windowW(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    const int32_t w = value->value.i;
    int32_t x = 0;
    VZ_TRY(read_int(port, g_t_roi_x0, &x));
    // The width wins and the start gives way: on a sensor 2048 wide, x = 1000 with w = 1200 moves
    // x to 848. The start moves before the width grows, so the registers never describe a window
    // past the right edge.
    if (x + w > width(port))
        VZ_TRY(write_int(port, g_t_roi_x0, width(port) - w));
    VZ_TRY(write_int(port, g_t_roi_w, w));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode z4_set_windowX(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    const int32_t x = value->value.i;
    int32_t w = 0;
    VZ_TRY(read_value(port, get_windowW, &w));
    // Here the start wins and the width is cut, again before the other write: x = 1500 with w =
    // 1200 on 2048 columns leaves 548.
    if (x + w > width(port))
        VZ_TRY(write_int(port, g_t_roi_w, width(port) - x));
    VZ_TRY(write_int(port, g_t_roi_x0, x));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode z4_get_roiY0(int port, VZValue* value) {
    int32_t v = 0;
    VZ_TRY(read_u16(port, kFirstRow, &v));
    // Row 0 is stored as plain 0, not as 1042, so both directions treat it apart.
    value->value.i = v == 0 ? 0 : kFirstRowCode - v;
    return 0;
}

StatusCode z4_set_roiY0(int port, const VZValue* value) {
    const int32_t row = value->value.i;
    return write_u16(port, kFirstRow, row == 0 ? 0 : kFirstRowCode - row);
}

StatusCode z4_get_roiY1(int port, VZValue* value) {
    int32_t v = 0, on = 0;
    VZ_TRY(read_u16(port, kLastRow, &v));
    VZ_TRY(dummy_row(port, &on));
    // The register includes the dummy row when it is on, so it is taken off again: last row 108 is
    // then stored as 1041 - 109 = 932 and still reads as 108.
    value->value.i = kLastRowCode - v - (on ? 1 : 0);
    return 0;
}

StatusCode z4_set_roiY1(int port, const VZValue* value) {
    int32_t row = value->value.i, on = 0;
    VZ_TRY(dummy_row(port, &on));
    if (on)
        ++row;
    return write_u16(port, kLastRow, kLastRowCode - row);
}

StatusCode z4_get_windowH(int port, VZValue* value) {
    int32_t first = 0, last = 0;
    VZ_TRY(read_value(port, get_roiY0, &first));
    VZ_TRY(read_value(port, get_roiY1, &last));
    value->value.i = last - first + 1;
    return 0;
}

StatusCode z4_get_windowHSensor(int port, VZValue* value) {
    // Window rows and sensor rows are the same count on this model; the exposure code relies on
    // this getter.
    return z4_get_windowH(port, value);
}

StatusCode z4_get_windowY(int port, VZValue* value) {
    int32_t first = 0;
    VZ_TRY(read_value(port, get_roiY0, &first));
    // Window positions count from sensor row 9; a first row above the image, such as 0, reads as
    // position 0.
    value->value.i = std::max(first - kFirstVisibleRow, 0);
    return 0;
}

StatusCode z4_set_windowH(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    const int32_t h = value->value.i;
    int32_t first = 0;
    VZ_TRY(read_value(port, get_roiY0, &first));
    // The start moves up to make room but not beyond row 9, so the full height gives rows 9 to
    // height + 8, as z4_set_windowMax does.
    if (first + h > height(port))
        first = std::max(height(port) - h, kFirstVisibleRow);
    VZ_TRY(set_rows(port, first, first + h - 1));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}

StatusCode z4_set_windowY(int port, const VZValue* value) {
    VZ_TRY(lock_update_register(port));
    const int32_t y = value->value.i;
    int32_t h = 0;
    VZ_TRY(read_value(port, get_windowH, &h));
    // The position is kept and the height is cut: with 1024 rows, y = 600 and h = 500 leave 424,
    // which is sensor rows 609 to 1032. Only then is another setting reported as affected.
    const bool cut = y + h > height(port);
    if (cut)
        h = height(port) - y;
    const int32_t first = y + kFirstVisibleRow;
    VZ_TRY(set_rows(port, first, first + h - 1));
    VZ_TRY(reapply_exposure(port));
    return cut ? kAffectedOther : 0;
}

StatusCode z4_set_windowMax(int port, const VZValue*) {
    VZ_TRY(lock_update_register(port));
    VZ_TRY(write_int(port, g_t_roi_x0, 0));
    // The row setters are called directly here, not through set_rows, so the write at 0x89 has to
    // follow both. The passed value is ignored.
    VZ_TRY(call_setter(port, set_roiY0, VZ_INT, kFirstVisibleRow));
    VZ_TRY(write_int(port, g_t_roi_w, width(port)));
    VZ_TRY(call_setter(port, set_roiY1, VZ_INT, height(port) + kFirstVisibleRow - 1));
    VZ_TRY(row_window_done(port));
    VZ_TRY(reapply_exposure(port));
    return kAffectedOther;
}
