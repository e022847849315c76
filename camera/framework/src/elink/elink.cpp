// The E-generation register link: CRC-checked block transfers of at most 31 bytes with a one-byte
// answer, one resend per write call, the register cache, the 'E' handshake, ping and flush.
#include "camera/block_link.h"
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "platform/serlink.h"

namespace st = camera::status;
namespace bl = camera::blocklink;

namespace {

constexpr int kPingTimeoutMs = 2000;
constexpr uint8_t kGreetingAnswer = 'E';

StatusCode elink_read(int port, uint32_t address, void* data, int length) {
    return vzRead(port, address, data, length);
}

StatusCode elink_write(int port, uint32_t address, const void* data, int length) {
    return vzWrite(port, address, data, length);
}

} // namespace

namespace camera {
const RegisterLink& register_link() {
    static constexpr RegisterLink link{elink_read, elink_write, false};
    return link;
}
} // namespace camera

StatusCode flushPort(int port) {
    return bl::drain(port, 10);
}

VZ_C_API StatusCode vzFlushPort(int port) {
    return flushPort(port);
}

StatusCode protocol_init(int port) {
    const StatusCode s = bl::handshake(port, kGreetingAnswer);
    if (s == 0)
        if (DeviceRecord* r = camera::device_record(port))
            r->root = 0;
    return s;
}

StatusCode protocol_ping(int port) {
    const uint8_t greeting = 0x01;
    WriteCom(port, &greeting, 1);
    uint8_t answer = 0;
    const int r = ReadComWait(port, &answer, 1, kPingTimeoutMs);
    if (r < 0)
        return 0; // the port library's error is not the camera's silence
    return (r == 1 && answer == kGreetingAnswer) ? 0 : st::kNotAcknowledged;
}

VZ_C_API StatusCode vzWrite(int port, uint32_t address, const void* buffer, int length) {
    if (!camera::device_record(port))
        return st::kGenericFailure;
    if (length == 0)
        return 0;
    if (length < 0 || !buffer)
        return st::kSizeMismatch;
    const auto* data = static_cast<const uint8_t*>(buffer);
    const uint16_t start = static_cast<uint16_t>(address);
    const auto len = static_cast<uint32_t>(length);
    if (checkCache(port, start, data, len) == 0)
        return 0;
    const StatusCode s = bl::write_blocks(port, bl::kEFraming, start, data, length);
    if (s != 0)
        return s;
    setRegisterCache(port, start, data, len, camera::kCacheValid);
    return 0;
}

VZ_C_API StatusCode vzRead(int port, uint32_t address, void* buffer, int length) {
    if (!camera::device_record(port))
        return st::kGenericFailure;
    if (length == 0)
        return 0;
    if (length < 0 || !buffer)
        return st::kSizeMismatch;
    auto* data = static_cast<uint8_t*>(buffer);
    const uint16_t start = static_cast<uint16_t>(address);
    const auto len = static_cast<uint32_t>(length);
    if (getRegisterCache(port, start, data, len) == 0)
        return 0;
    const StatusCode s = bl::read_blocks(port, bl::kEFraming, start, data, length);
    if (s != 0)
        return s;
    setRegisterCache(port, start, data, len, camera::kCacheValid);
    return 0;
}
