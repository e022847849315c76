// The module's state and the cycle arithmetic every timing handler shares.
#include "g6h3/g6h3.h"

#include <cmath>

namespace g6h3 {

Limits g_limits;
uint16_t camRev = 0;
int32_t ROI_X_MODULO = 16, ROI_W_MODULO = 16;
// The columns are number of slopes, value 1, value 2, time 1 and time 2. Rows 1 to 4 start as
// zeros until load_presets fills them.
int32_t multislope_values[5][5] = {{1, 64, 64, 0, 0}};
uint16_t g_roiElements_indexVer = 0, g_roiElements_indexHor = 0;

int32_t cycles_of(float ms, float clk) {
    return static_cast<int32_t>(static_cast<double>(ms * clk) / 1000.0 + 0.5);
}

// Cuts the longest time to whole milliseconds, then derives the cycles from it: at 40,000,000 Hz,
// 24 bits hold 419.43 ms, giving 419 ms and 16,760,000 cycles.
Limits limits_at(float clk) {
    Limits l;
    l.max_float24 = static_cast<float>(std::trunc(16777215.0 / clk * 1000.0));
    l.max_float25 = static_cast<float>(std::trunc(33554431.0 / clk * 1000.0));
    l.max_long24 = static_cast<int32_t>(static_cast<double>(l.max_float24 * clk) / 1000.0);
    l.max_long25 = static_cast<int32_t>(static_cast<double>(l.max_float25 * clk) / 1000.0);
    return l;
}

} // namespace g6h3
