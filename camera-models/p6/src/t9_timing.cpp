// Tesk-T9 sensor timing: the exposure-ready delay and the longest exposure of a frame with the
// tap extra, the read-out time, and the tap switching by channel mask and divider with the dummy
// row of the narrowest setting.
#include "k5/k5.h"
#include "models/access.h"
#include "p6/p6.h"
#include "t9/handlers.h"
#include "t9/t9.h"
#include "t9/tokens.h"

#include <algorithm>

using namespace models;
using namespace t9;
using p6::row_cycles;

namespace {

constexpr uint32_t kTapMask = 0xBB;
constexpr uint32_t kTapDivider = 0xBE;

// One row of the tap table: the widest window it serves, then the bytes for the two tap registers.
// A `widest` of 0 marks the last row, which takes every remaining width.
struct TapSetting {
    int32_t widest;
    uint8_t mask, divider;
};

// Must stay in ascending width, since the search stops at the first fit: 840 takes the first row,
// 841 the second, and 3361 the last.
constexpr TapSetting kTapSettings[] = {{840, 1, 2}, {1680, 3, 4}, {3360, 7, 8}, {0, 15, 16}};

StatusCode start_delay(int port, int32_t* i) {
    return read_int(port, g_t_int_start_delay_cycles, i);
}

// The pair of rows every frame adds.
int32_t row_pair(int32_t r) {
    // For a row time of 100 cycles this is 202.
    return 2 * r + 2;
}

} // namespace

StatusCode t9_calc_ready_delay(int port, int32_t e, int32_t level, int32_t rows, int32_t m,
                               int32_t again, int32_t* x) {
    int32_t i = 0;
    VZ_TRY(start_delay(port, &i));
    // In level mode the delay does not depend on the exposure. Otherwise the exposure is taken off
    // the read-out and a long one gives 0: 1000 rows of 100 cycles with e 30000 and no tap extra
    // give 69994, or 70194 with the dummy row pair.
    const int32_t r = row_cycles(m), xt = tap_extra(m, i);
    if (level)
        *x = again ? rows * r - 1 - xt : 0;
    else if (p6::g_dummyline)
        *x = std::max(0, (rows + 2) * r - 6 - e - xt);
    else
        *x = std::max(0, rows * r - 6 - e - xt);
    return 0;
}

// Works backwards from the frame length by taking off everything that is not exposure. No lower
// bound is applied here, so a very short frame gives a negative result.
StatusCode t9_calc_exposure_within(int port, int32_t frame, int32_t m, int32_t* e) {
    int32_t i = 0;
    VZ_TRY(start_delay(port, &i));
    const int32_t r = row_cycles(m);
    *e = frame - 2 - r - i - kFrameOverhead - row_pair(r) - tap_extra(m, i);
    return 0;
}

// The sum includes the exposure and the ready delay, so it must be read again after either
// changes. One million cycles at 100 MHz are 10 ms.
StatusCode t9_calc_ro_time(int port, float* ms) {
    int32_t m = 0, e = 0, i = 0, d = 0;
    VZ_TRY(read_value(port, get_sensorTaps, &m));
    VZ_TRY(read_int(port, g_t_exp_cycles, &e));
    VZ_TRY(start_delay(port, &i));
    VZ_TRY(read_int(port, g_t_exp_ready_delay_cycles, &d));
    const int64_t r = row_cycles(m);
    const int64_t t =
        e + kFrameOverhead + tap_extra(m, i) + row_pair(static_cast<int32_t>(r)) + d + 6 + r;
    *ms = static_cast<float>(t) / k5::exposure_clock(port) * 1000.0f;
    return 0;
}

StatusCode t9_ROI_TapSwitching(int port, const VZValue* value) {
    const int32_t w = value->value.i;
    const TapSetting* s = kTapSettings;
    // The end marker stops the search, so the pointer cannot run past the table.
    while (s->widest != 0 && w > s->widest)
        ++s;
    const bool narrow = s == kTapSettings;
    VZ_TRY(vzWrite(port, kTapMask, &s->mask, 1));
    VZ_TRY(vzWrite(port, kTapDivider, &s->divider, 1));
    VZ_TRY(write_int(port, g_t_dummy, narrow ? 1 : 0));
    // Must change together with the register above, because t9_calc_ready_delay looks at this copy
    // and not at the camera.
    p6::g_dummyline = narrow ? 1 : 0;
    VZ_TRY(write_bool(port, g_t_en_inte_sync, narrow ? 1 : 0));
    VZ_TRY(write_bool(port, g_t_en_int_start_delay, narrow ? 0 : 1));
    // The narrowest setting works with integration sync and no start delay, the others with a
    // delay of 100 cycles. The timing functions read this register back, so it has to be 0 when
    // the delay is off.
    VZ_TRY(write_int(port, g_t_int_start_delay_cycles, narrow ? 0 : 100));
    return 0;
}

StatusCode t9_get_sensorTaps(int port, VZValue* value) {
    uint8_t b = 0;
    VZ_TRY(vzRead(port, kTapMask, &b, 1));
    const int32_t v = b & 0x1F;
    // The masks 1, 3, 7 and 15 written by the tap switching become modes 0 to 3. A mask outside
    // the table is returned unchanged.
    value->value.i = v == 1 ? 0 : v == 3 ? 1 : v == 7 ? 2 : v == 15 ? 3 : v;
    return 0;
}
