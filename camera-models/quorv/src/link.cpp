// Register transfers of the model over the 32-bit register link, the model fields of the port
// record, the time conversions and the plug-in globals.
#include "camera/framework.h"
#include "camera/mlink.h"
#include "camera/status_codes.h"
#include "models/access.h"
#include "models/poll.h"
#include "quorv/quorv.h"

#include <cmath>
#include <cstring>

namespace quorv {

// One instance for the whole plug-in, not keyed by port: the update hold, the remembered
// acquisition state and the table indexes in it are the same whichever port a handler is called
// with.
Globals g;

namespace {

// The lowest address holds the least significant byte: bytes 34 12 (hex) give 0x1234. Short reads
// leave the upper bits zero, and `*value` is untouched when the transfer fails.
StatusCode read_le(int port, uint32_t address, int bytes, uint32_t* value) {
    uint8_t b[4] = {};
    VZ_TRY(vzRead2(port, address, b, bytes));
    uint32_t v = 0;
    for (int i = bytes; i-- > 0;)
        v = (v << 8) | b[i];
    *value = v;
    return 0;
}

// Only the low `bytes` bytes of `value` go out; higher bits are dropped without an error, so
// callers of the 8- and 16-bit forms must stay in range themselves.
StatusCode write_le(int port, uint32_t address, int bytes, uint32_t value) {
    uint8_t b[4] = {};
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    return vzWrite2(port, address, b, bytes);
}

DeviceRecord& record(int port) {
    return *camera::device_record(port);
}

} // namespace

StatusCode get32(int port, uint32_t address, uint32_t* value) {
    return read_le(port, address, 4, value);
}
StatusCode put32(int port, uint32_t address, uint32_t value) {
    return write_le(port, address, 4, value);
}
StatusCode get16(int port, uint32_t address, uint32_t* value) {
    return read_le(port, address, 2, value);
}
StatusCode put16(int port, uint32_t address, uint32_t value) {
    return write_le(port, address, 2, value);
}
StatusCode get8(int port, uint32_t address, uint32_t* value) {
    return read_le(port, address, 1, value);
}
StatusCode put8(int port, uint32_t address, uint32_t value) {
    return write_le(port, address, 1, value);
}

// The register holds the bit pattern of a float, so the bits are copied and not converted as a
// number.
StatusCode get_float(int port, uint32_t address, float* value) {
    uint32_t bits = 0;
    VZ_TRY(get32(port, address, &bits));
    std::memcpy(value, &bits, 4);
    return 0;
}

StatusCode put_float(int port, uint32_t address, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return put32(port, address, bits);
}

// Read, then write back: bits outside `mask` keep the camera's value, and stray ones in `bits` are
// ignored. With 0xF5 in the register, mask 0x0F and bits 0x3A, 0xFA is written.
StatusCode update_bits32(int port, uint32_t address, uint32_t mask, uint32_t bits) {
    uint32_t v = 0;
    VZ_TRY(get32(port, address, &v));
    return put32(port, address, (v & ~mask) | (bits & mask));
}

StatusCode update_bits16(int port, uint32_t address, uint32_t mask, uint32_t bits) {
    uint32_t v = 0;
    VZ_TRY(get16(port, address, &v));
    return put16(port, address, (v & ~mask) | (bits & mask));
}

// The clocks are the camera's single-precision values; kept as such, they convert exactly.
double pixel_clock(int port) {
    return record(port).clocks[0];
}
double internal_clock(int port) {
    return record(port).clocks[1];
}
double sensor_clock(int port) {
    return record(port).clocks[2];
}
int32_t resolution_x(int port) {
    return record(port).sensor_width;
}
int32_t resolution_y(int port) {
    return record(port).sensor_height;
}

// The record's general pixel clock field is an integer and loses the fraction; the conversions
// here read `clocks`, which keeps it.
void set_clocks(int port, float pixel, float internal, float sensor) {
    DeviceRecord& r = record(port);
    r.pixel_clock = static_cast<int32_t>(pixel);
    r.clocks[0] = pixel;
    r.clocks[1] = internal;
    r.clocks[2] = sensor;
}

void set_sizes(int port, int32_t x, int32_t y, int32_t interface_taps, int32_t sensor_taps) {
    DeviceRecord& r = record(port);
    r.sensor_width = x;
    r.sensor_height = y;
    r.model_values[0] = interface_taps;
    r.model_values[1] = sensor_taps;
}

// Whole internal cycles per sensor cycle, rounded down: clocks of 100 and 40 give 2. The negated
// tests also turn away NaN, and `*k` is not written then.
StatusCode clock_ratio(int port, uint32_t* k) {
    const double s = sensor_clock(port), i = internal_clock(port);
    if (!(s > 0) || !(i > 0))
        return camera::status::kInvalidRange;
    *k = static_cast<uint8_t>(std::trunc(i / s));
    return 0;
}

// Before the clocks are set, or with a clock of 0, the result is 0 and no division takes place.
float cycles_to_ms(int port, double cycles) {
    const double clk = internal_clock(port);
    return clk > 0 ? static_cast<float>(cycles / clk * 1000.0) : 0.0f;
}

// Rounds to the nearest cycle: 10 ms at a clock of 48000000 gives 480000. Negative, zero and NaN
// results become 0, and anything too large is held at 0xFFFFFFFF, because converting an
// out-of-range double to an integer is undefined.
uint32_t ms_to_cycles(int port, double ms) {
    const double c = std::trunc(ms * internal_clock(port) / 1000.0 + 0.5);
    if (!(c > 0))
        return 0;
    return c >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(c);
}

StatusCode get_time_register(int port, uint32_t address, VZValue* value) {
    uint32_t cycles = 0;
    VZ_TRY(get32(port, address, &cycles));
    value->value.f = cycles_to_ms(port, cycles);
    return 0;
}

// The wait is part of the command: callers go on to read registers or change the baud rate, which
// needs a camera that answers again.
StatusCode command_and_wait(int port, uint32_t command) {
    VZ_TRY(put32(port, kCommandWord, command));
    return models::wait_for_camera(port);
}

} // namespace quorv
