// Module state of the Tesk-K5 handlers and the port-record fields they own.
#include "k5/k5.h"

#include "camera/framework.h"

#include <climits>
#include <cmath>

namespace k5 {

uint16_t fpgaRev = 0;
int32_t g_lock = 0;
float maxFloat24BitReg = 0.0f;
int32_t maxLong24BitReg = 0;
uint16_t ROI_W_MODULO = 0;
int32_t curvix_values[5][4] = {};
uint16_t g_mroi_index = 0;
uint16_t g_mroi_htot = 0;
uint8_t g_mroi_refresh_htot = 1;
uint16_t g_lutAddress = 0;
uint16_t g_convolverPresets = 0;
uint8_t g_buf[32] = {};

// Port record: clocks[0] the pixel clock, clocks[1] the exposure clock, model_values[0] and [1]
// the interface and sensor taps.
float pixel_clock(int port) {
    return camera::device_record(port)->clocks[0];
}

float exposure_clock(int port) {
    return camera::device_record(port)->clocks[1];
}

int32_t interface_taps(int port) {
    return camera::device_record(port)->model_values[0];
}

int32_t sensor_taps(int port) {
    return camera::device_record(port)->model_values[1];
}

int32_t sensor_width(int port) {
    return camera::device_record(port)->sensor_width;
}

int32_t sensor_height(int port) {
    return camera::device_record(port)->sensor_height;
}

int32_t ms_to_cycles(int port, float ms) {
    const float product = ms * exposure_clock(port);
    const double cycles = std::trunc(static_cast<double>(product) / 1000.0 + 0.5);
    // The property bounds keep the times far inside; a NaN or an overflow never reaches the
    // conversion, which would be undefined.
    if (!(cycles > -2147483648.0))
        return INT32_MIN;
    if (cycles > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(cycles);
}

float cycles_to_ms(int port, int32_t cycles) {
    return static_cast<float>(cycles) / exposure_clock(port) * 1000.0f;
}

int32_t ms_to_time_count(int port, float ms) {
    return ms_to_cycles(port, ms) >> model.time_register_shift;
}

float time_count_to_ms(int port, int32_t count) {
    return cycles_to_ms(
        port, static_cast<int32_t>(static_cast<uint32_t>(count) << model.time_register_shift));
}

} // namespace k5
