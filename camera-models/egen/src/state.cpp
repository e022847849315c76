// Module state of the E-generation handlers and the port-record fields they own.
#include "camera/framework.h"
#include "egen/egen.h"

#include <climits>
#include <cmath>

namespace egen {

ReadoutCycles readout{};

float pixel_clock(int port) {
    return camera::device_record(port)->clocks[0];
}

float exposure_clock(int port) {
    return camera::device_record(port)->clocks[1];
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
    // A NaN or a value beyond 32 bits would make the conversion undefined.
    if (!(cycles > -2147483648.0))
        return INT32_MIN;
    if (cycles > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(cycles);
}

float cycles_to_ms(int port, int32_t cycles) {
    return static_cast<float>(cycles) / exposure_clock(port) * 1000.0f;
}

} // namespace egen
