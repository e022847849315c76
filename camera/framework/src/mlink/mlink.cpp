// The M-generation register link: block transfers with 32-bit addresses through the register
// cache, the 'M' handshake, ping and the flushes.
#include "camera/mlink.h"
#include "camera/block_link.h"
#include "camera/status_codes.h"
#include "platform/serlink.h"

#include <cstdio>

namespace st = camera::status;
namespace bl = camera::blocklink;

namespace camera {
const RegisterCacheLayout cache_layout{4120, false};
}

namespace {

constexpr int kPingTimeoutMs = 2000;
constexpr uint8_t kGreetingAnswer = 'M';

StatusCode mlink_read(int port, uint32_t address, void* data, int length) {
    return vzRead2(port, address, data, length);
}

StatusCode mlink_write(int port, uint32_t address, const void* data, int length) {
    return vzWrite2(port, address, data, length);
}

} // namespace

namespace camera {
const RegisterLink& register_link() {
    static constexpr RegisterLink link{mlink_read, mlink_write, true};
    return link;
}
} // namespace camera

StatusCode flushPort(int port) {
    return bl::drain(port, 10);
}

StatusCode flushPortFull(int port) {
    int drained = 0;
    const StatusCode s = bl::drain(port, 100, &drained);
    std::printf("i: %d\n", drained);
    return s;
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
    const int w = WriteCom(port, &greeting, 1);
    if (w < 0)
        return w;
    uint8_t answer = 0;
    const int r = ReadComWait(port, &answer, 1, kPingTimeoutMs);
    if (r < 0)
        return r;
    return (r == 1 && answer == kGreetingAnswer) ? 0 : st::kNotAcknowledged;
}

VZ_C_API StatusCode vzWrite2(int port, uint32_t address, const void* buffer, int length) {
    if (!camera::device_record(port))
        return st::kGenericFailure;
    if (length == 0)
        return 0;
    if (length < 0 || !buffer)
        return st::kSizeMismatch;
    const auto* data = static_cast<const uint8_t*>(buffer);
    const auto len = static_cast<uint32_t>(length);
    if (checkCache(port, address, data, len) == 0)
        return 0;
    const StatusCode s = bl::write_blocks(port, bl::kMFraming, address, data, length);
    if (s != 0)
        return s;
    setRegisterCache(port, address, data, len, camera::kCacheValid);
    return 0;
}

VZ_C_API StatusCode vzRead2(int port, uint32_t address, void* buffer, int length) {
    if (!camera::device_record(port))
        return st::kGenericFailure;
    if (length == 0)
        return 0;
    if (length < 0 || !buffer)
        return st::kSizeMismatch;
    auto* data = static_cast<uint8_t*>(buffer);
    const auto len = static_cast<uint32_t>(length);
    if (getRegisterCache(port, address, data, len) == 0)
        return 0;
    const StatusCode s = bl::read_blocks(port, bl::kMFraming, address, data, length);
    if (s != 0)
        return s;
    setRegisterCache(port, address, data, len, camera::kCacheValid);
    return 0;
}
