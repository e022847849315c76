// InterleaveCycles from the rows read out (the doubled first row adds one), the line of W / 2k
// pixel clocks plus the line pause over k, and the pre-load, reset and clear cycles beyond the
// exposure; never below the reset cycles.
#include "models/interleave_timing.h"
#include "camera/framework.h"
#include "models/access.h"
#include "models/constants.h"
#include "models/generation.h"
#include "models/tokens.h"

#include <algorithm>

using namespace models;

StatusCode get_windowW(int port, VZValue* value);

StatusCode models::write_interleave_cycles(int port, int32_t rows, int32_t w) {
    int32_t dbl = 0, lp = 0, exp = 0, pl = 0, rst = 0, crs = 0;
    VZ_TRY(read_int(port, g_t_dbl_read_first_row, &dbl));
    VZ_TRY(read_int(port, g_t_line_pause, &lp));
    VZ_TRY(read_int(port, g_t_exp_cycles, &exp));
    VZ_TRY(read_int(port, g_t_pre_load_cycles, &pl));
    VZ_TRY(read_int(port, g_t_reset_cycles, &rst));
    VZ_TRY(read_int(port, g_t_clear_rs_cycles, &crs));
    if (dbl)
        ++rows;
    // A header without taps would divide by zero; such a camera is read as one pixel a clock.
    const int32_t k = std::max<int32_t>(camera::device_record(port)->model_values[0], 1);
    const int32_t line =
        k < 2 && model.interleave_single_tap_full_line ? w + lp : w / (2 * k) + lp / k;
    const int32_t i = rows * line + lp / k + pl + rst + crs - exp;
    return write_int(port, g_t_interleave_cycles, std::max(rst, i));
}

StatusCode models_set_interleaveTiming(int port) {
    int32_t rows = 0, w = 0;
    VZ_TRY(read_out_rows(port, &rows));
    VZ_TRY(read_value(port, get_windowW, &w));
    return write_interleave_cycles(port, rows, w);
}
