// The M-generation register link: block transfers with 32-bit addresses through the register
// cache, the 'M' handshake, ping, the flushes, and the 4-byte command register 0x20000000 through
// which the rate changes.
#include "camera/mlink.h"
#include "../cached_access.h"
#include "../reglink/register_lifecycle.h"
#include "camera/block_link.h"
#include "camera/status_codes.h"
#include "platform/serlink.h"

#include <cstdio>

namespace st = camera::status;
namespace bl = camera::blocklink;
using camera::mlink::kCommandRegister;

namespace camera {
const RegisterCacheLayout cache_layout{4120, false};
}

namespace {

constexpr int kPingTimeoutMs = 2000;
constexpr uint8_t kGreetingAnswer = 'M';
constexpr int kSettleMs = 100; // the camera's time to follow a rate change

// Rates tried, fastest first, when the camera does not answer at the port's current rate.
constexpr int kSearchOrder[] = {1500000, 921600, 460800, 230400, 115200, 57600};

// Goes through vzRead2, so property reads by the engine use the register cache as well.
StatusCode mlink_read(int port, uint32_t address, void* data, int length) {
    return vzRead2(port, address, data, length);
}

StatusCode mlink_write(int port, uint32_t address, const void* data, int length) {
    return vzWrite2(port, address, data, length);
}

// The command register takes its 4 bytes least significant first: 204 is sent as CC 00 00 00.
StatusCode write_command(int port, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return vzWrite2(port, kCommandRegister, bytes, 4);
}

// The value is assigned even when the read fails, so the status has to be checked before using it.
StatusCode read_command(int port, uint32_t* value) {
    uint8_t bytes[4] = {};
    const StatusCode s = vzRead2(port, kCommandRegister, bytes, 4);
    *value =
        bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return s;
}

} // namespace

namespace camera {
// The engine reads and writes every register field through this table. Its last entry turns on the
// extended engine, and with it full 32-bit addresses, signed VZ_INT fields, VZ_UINT fields and
// 4-byte floats.
const RegisterLink& register_link() {
    static constexpr RegisterLink link{mlink_read, mlink_write, true};
    return link;
}
} // namespace camera

namespace camera::reglink {
const Variant variant{kGreetingAnswer, kSearchOrder, handler_init,
                      write_command,   read_command, kSettleMs};
}

// Drains up to 100 bytes, where flushPort stops at 10, and prints the count whatever the status
// is.
StatusCode flushPortFull(int port) {
    int drained = 0;
    const StatusCode s = bl::drain(port, 100, &drained);
    std::printf("i: %d\n", drained);
    return s;
}

// Sends one byte, 0x01, and waits up to 2 seconds for a single 'M'. Negative port errors are
// passed on; silence or a different byte gives kNotAcknowledged.
StatusCode protocol_ping(int port) {
    const uint8_t greeting = 0x01;
    const int w = WriteCom(port, &greeting, 1);
    if (w < 0)
        return w;
    uint8_t answer = 0;
    const int r = ReadComWait(port, &answer, 1, kPingTimeoutMs);
    if (r < 0)
        return r;
    return (r == 1 && answer == kGreetingAnswer) ? 0 : st::kNotAcknowledged;
}

// The lambda does the block transfer and must send the data pointer it is given, not buffer,
// because cached_write decides which memory goes out.
VZ_C_API StatusCode vzWrite2(int port, uint32_t address, const void* buffer, int length) {
    return camera::cached_write(port, address, buffer, length, [&](const uint8_t* data) {
        return bl::write_blocks(port, bl::kMFraming, address, data, length);
    });
}

// Here too the lambda must fill the pointer handed to it by cached_read and leave buffer alone.
VZ_C_API StatusCode vzRead2(int port, uint32_t address, void* buffer, int length) {
    return camera::cached_read(port, address, buffer, length, [&](uint8_t* data) {
        return bl::read_blocks(port, bl::kMFraming, address, data, length);
    });
}
