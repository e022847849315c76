// The E-generation register link: CRC-checked block transfers of at most 31 bytes with a one-byte
// answer, one resend per write call, the register cache, the 'E' handshake, ping, and the
// one-byte command register 0x800 through which the rate changes.
#include "../cached_access.h"
#include "../reglink/register_lifecycle.h"
#include "camera/block_link.h"
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "platform/serlink.h"

namespace st = camera::status;
namespace bl = camera::blocklink;

namespace {

constexpr int kPingTimeoutMs = 2000;
constexpr uint8_t kGreetingAnswer = 'E';
constexpr uint32_t kCommandRegister = 0x800;

// Rates tried, fastest first, when the camera does not answer at the port's current rate.
constexpr int kSearchOrder[] = {1500000, 921600, 460800, 230400, 115200, 57600, 38400, 19200};

StatusCode write_command(int port, uint32_t value) {
    const auto byte = static_cast<uint8_t>(value);
    return vzWrite(port, kCommandRegister, &byte, 1);
}

StatusCode read_command(int port, uint32_t* value) {
    uint8_t byte = 0;
    const StatusCode s = vzRead(port, kCommandRegister, &byte, 1);
    *value = byte;
    return s;
}

} // namespace

namespace camera::reglink {
const Variant variant{kGreetingAnswer, kSearchOrder, board_init, write_command, read_command, 0};
}

StatusCode protocol_ping(int port) {
    const uint8_t greeting = 0x01;
    if (const int w = WriteCom(port, &greeting, 1); st::port_lost(w))
        return w;
    uint8_t answer = 0;
    const int r = ReadComWait(port, &answer, 1, kPingTimeoutMs);
    // The port library's error is not the camera's silence; a lost port is told as itself.
    if (r < 0)
        return st::port_lost(r) ? r : 0;
    return (r == 1 && answer == kGreetingAnswer) ? 0 : st::kNotAcknowledged;
}

VZ_C_API StatusCode vzWrite(int port, uint32_t address, const void* buffer, int length) {
    const uint16_t start = static_cast<uint16_t>(address);
    return camera::cached_write(port, start, buffer, length, [&](const uint8_t* data) {
        return bl::write_blocks(port, bl::kEFraming, start, data, length);
    });
}

VZ_C_API StatusCode vzRead(int port, uint32_t address, void* buffer, int length) {
    const uint16_t start = static_cast<uint16_t>(address);
    return camera::cached_read(port, start, buffer, length, [&](uint8_t* data) {
        return bl::read_blocks(port, bl::kEFraming, start, data, length);
    });
}
