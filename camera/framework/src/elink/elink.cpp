// The E-generation register link: CRC-checked block transfers of at most 31 bytes with a one-byte
// answer, one resend per write call, the register cache, the 'E' handshake, ping and flush.
#include "camera/framework.h"
#include "camera/status_codes.h"
#include "platform/serlink.h"

#include <algorithm>

namespace st = camera::status;

namespace {

constexpr int kMaxChunk = 31;
constexpr int kAnswerTimeoutMs = 400;
constexpr int kGreetingTimeoutMs = 1600;
constexpr int kPingTimeoutMs = 2000;
constexpr int kFlushTimeoutMs = 50;
constexpr int kFlushMaxBytes = 10;
// A line that keeps echoing never greets back; after this many echo rounds the handshake gives up.
constexpr int kMaxEchoRounds = 8;

constexpr uint8_t kAck = 0x06;
constexpr uint8_t kGreeting = 0x01;
constexpr uint8_t kEchoBreak = 0x03;
constexpr uint8_t kGreetingAnswer = 'E';

StatusCode write_answer_status(uint8_t answer) {
    switch (answer) {
    case 0x15:
        return st::kNotAcknowledged;
    case 0x16:
        return st::kCrcError;
    case 0x18:
        return st::kNotInRevision;
    case 0x50:
        return st::kAccessError;
    default:
        return st::kBadReturnCode;
    }
}

StatusCode read_answer_status(uint8_t answer) {
    switch (answer) {
    case 0x15:
        return st::kNotAcknowledged;
    case 0x18:
        return st::kNotInRevision;
    case 0x50:
        return st::kAccessError;
    default:
        return st::kBadReturnCode;
    }
}

// One write chunk and its answer: 0 accepted, else the status of the outcome.
StatusCode write_chunk(int port, uint16_t address, const uint8_t* data, int n) {
    uint8_t frame[3 + kMaxChunk + 2];
    frame[0] = static_cast<uint8_t>(0x60 | n);
    frame[1] = static_cast<uint8_t>(address);
    frame[2] = static_cast<uint8_t>(address >> 8);
    std::copy_n(data, n, frame + 3);
    const uint16_t crc = crc16(0xFFFF, frame + 1, 2 + n);
    frame[3 + n] = static_cast<uint8_t>(crc);
    frame[4 + n] = static_cast<uint8_t>(crc >> 8);
    if (WriteCom(port, frame, 5 + n) != 5 + n)
        return st::kBadReturnCode;
    uint8_t answer = 0;
    const int r = ReadComWait(port, &answer, 1, kAnswerTimeoutMs);
    if (r < 0)
        return st::kBadReturnCode;
    if (r == 0)
        return st::kTimeout;
    return answer == kAck ? 0 : write_answer_status(answer);
}

StatusCode read_chunk(int port, uint16_t address, uint8_t* data, int n) {
    const uint8_t request[3] = {static_cast<uint8_t>(0xA0 | n), static_cast<uint8_t>(address),
                                static_cast<uint8_t>(address >> 8)};
    if (WriteCom(port, request, 3) != 3)
        return st::kBadReturnCode;
    uint8_t answer = 0;
    int r = ReadComWait(port, &answer, 1, kAnswerTimeoutMs);
    if (r == 0)
        return st::kTimeout;
    if (r < 0)
        return st::kBadReturnCode;
    if (answer != kAck)
        return read_answer_status(answer);
    uint8_t body[kMaxChunk + 2];
    const int want = n + 2;
    int got = ReadComWait(port, body, want, kAnswerTimeoutMs);
    if (got < 0)
        return got;
    if (got < want) {
        r = ReadComWait(port, body + got, want - got, kAnswerTimeoutMs);
        if (r < 0)
            return r;
        got += r;
        if (got < want)
            return st::kFrameError;
    }
    std::copy_n(body, n, data);
    uint8_t covered[2 + kMaxChunk];
    covered[0] = request[1];
    covered[1] = request[2];
    std::copy_n(body, n, covered + 2);
    const uint16_t crc = crc16(0xFFFF, covered, 2 + n);
    if ((body[n] | (body[n + 1] << 8)) != crc)
        return st::kCrcError;
    return 0;
}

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
    for (int i = 0; i < kFlushMaxBytes; ++i) {
        uint8_t byte = 0;
        if (ReadComWait(port, &byte, 1, kFlushTimeoutMs) <= 0)
            return st::kTimeout;
    }
    return 0;
}

VZ_C_API StatusCode vzFlushPort(int port) {
    return flushPort(port);
}

StatusCode protocol_init(int port) {
    flushPort(port);
    for (int echo_rounds = 0;;) {
        const uint8_t greeting = kGreeting;
        WriteCom(port, &greeting, 1);
        uint8_t answer = 0;
        if (ReadComWait(port, &answer, 1, kGreetingTimeoutMs) <= 0)
            return st::kTimeout;
        if (answer == kGreetingAnswer) {
            flushPort(port);
            if (DeviceRecord* r = camera::device_record(port))
                r->root = 0;
            return 0;
        }
        if (answer != kGreeting)
            return st::kUnsupportedModel;
        // The line echoes what we send: break the echo and greet again, a bounded number of times.
        if (++echo_rounds > kMaxEchoRounds)
            return st::kUnsupportedModel;
        const uint8_t brk = kEchoBreak;
        WriteCom(port, &brk, 1);
        if (ReadComWait(port, &answer, 1, kAnswerTimeoutMs) <= 0)
            return st::kTimeout;
    }
}

StatusCode protocol_ping(int port) {
    const uint8_t greeting = kGreeting;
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
    bool resent = false;
    for (int offset = 0; offset < length; offset += kMaxChunk) {
        const int n = std::min(kMaxChunk, length - offset);
        const auto chunk_address = static_cast<uint16_t>(start + offset);
        for (;;) {
            const StatusCode s = write_chunk(port, chunk_address, data + offset, n);
            if (s == 0)
                break;
            if (resent)
                return s;
            resent = true; // one resend per call
            flushPort(port);
        }
    }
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
    for (int offset = 0; offset < length; offset += kMaxChunk) {
        const int n = std::min(kMaxChunk, length - offset);
        const StatusCode s =
            read_chunk(port, static_cast<uint16_t>(start + offset), data + offset, n);
        if (s != 0)
            return s;
    }
    setRegisterCache(port, start, data, len, camera::kCacheValid);
    return 0;
}
