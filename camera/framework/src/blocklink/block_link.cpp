// The block transfers: requests split into chunks, answers checked for status and CRC with one
// resend per call, the line drained, and the greeting handshake that breaks a line's echo.
#include "camera/block_link.h"
#include "camera/status_codes.h"
#include "platform/serlink.h"

#include <algorithm>

// Defined at global scope in crc16.cpp, so this declaration has to stay outside the namespace
// below.
uint16_t crc16(uint16_t start, const uint8_t* data, int length);

namespace camera::blocklink {
namespace {

namespace st = camera::status;

// port_lost compares against the framework's own numbers while the results come from the port
// library. If the two drifted apart, a lost port would be resent to or reported as a bad answer.
static_assert(st::kDeviceGone == SERLINK_E_GONE && st::kPortNotOpen == SERLINK_E_NOT_OPEN &&
              st::kNoSuchPort == SERLINK_E_NO_PORT);

// These two limits size the stack buffers of the chunk functions, so a Framing must keep max_chunk
// within 32 and address_bytes within 4.
constexpr int kMaxChunk = 32;
constexpr int kMaxAddress = 4;
constexpr int kAnswerTimeoutMs = 400;
constexpr int kGreetingTimeoutMs = 1600;
constexpr int kFlushTimeoutMs = 50;
constexpr int kFlushMaxBytes = 10;
// A line that keeps echoing never greets back; after this many echo rounds the handshake gives up.
constexpr int kMaxEchoRounds = 8;

constexpr uint8_t kAck = 0x06;
constexpr uint8_t kGreeting = 0x01;
constexpr uint8_t kEchoBreak = 0x03;

// A write frame carries a CRC the camera can reject, hence 0x16 here; a read request carries none,
// so read_answer_status has no such case.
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

// The length shares the byte with the direction bits, which leaves it the low five. With
// length_minus_one a 32-byte write goes as 0x60 | 31 = 0x7F; without it 32 would fall on a bit
// already set in 0x60 and 0xA0, so such a framing must stop at 31.
uint8_t request_byte(const Framing& f, uint8_t direction, int n) {
    return static_cast<uint8_t>(direction | (f.length_minus_one ? n - 1 : n));
}

// Low byte first: address 0x1234 in two bytes goes out as 0x34, 0x12.
void put_address(const Framing& f, uint8_t* out, uint32_t address) {
    for (int i = 0; i < f.address_bytes; ++i)
        out[i] = static_cast<uint8_t>(address >> (8 * i));
}

// A failed transfer of `r` (negative): the port's own loss unchanged, else `otherwise`.
StatusCode transfer_failure(int r, StatusCode otherwise) {
    return st::port_lost(r) ? r : otherwise;
}

// One write chunk and its answer: 0 accepted, else the status of the outcome.
StatusCode write_chunk(int port, const Framing& f, uint32_t address, const uint8_t* data, int n) {
    uint8_t frame[1 + kMaxAddress + kMaxChunk + 2];
    const int a = f.address_bytes;
    frame[0] = request_byte(f, 0x60, n);
    put_address(f, frame + 1, address);
    std::copy_n(data, n, frame + 1 + a);
    // The CRC covers the address and the data but not the request byte, hence frame + 1. It is
    // sent low byte first.
    const uint16_t crc = crc16(0xFFFF, frame + 1, a + n);
    frame[1 + a + n] = static_cast<uint8_t>(crc);
    frame[2 + a + n] = static_cast<uint8_t>(crc >> 8);
    const int size = 3 + a + n;
    const int w = WriteCom(port, frame, size);
    if (w != size)
        return transfer_failure(w, st::kBadReturnCode);
    uint8_t answer = 0;
    const int r = ReadComWait(port, &answer, 1, kAnswerTimeoutMs);
    if (r < 0)
        return transfer_failure(r, st::kBadReturnCode);
    if (r == 0)
        return st::kTimeout;
    return answer == kAck ? 0 : write_answer_status(answer);
}

// The camera first answers with one status byte and sends the body, n data bytes and a two-byte
// CRC, only after an acknowledge. The data is copied out before the CRC is compared, so on
// kCrcError the caller's buffer already holds the bad bytes and must not be used.
StatusCode read_chunk(int port, const Framing& f, uint32_t address, uint8_t* data, int n) {
    const int a = f.address_bytes;
    uint8_t request[1 + kMaxAddress];
    request[0] = request_byte(f, 0xA0, n);
    put_address(f, request + 1, address);
    const int w = WriteCom(port, request, 1 + a);
    if (w != 1 + a)
        return transfer_failure(w, st::kBadReturnCode);
    uint8_t answer = 0;
    int r = ReadComWait(port, &answer, 1, kAnswerTimeoutMs);
    if (r == 0)
        return st::kTimeout;
    if (r < 0)
        return transfer_failure(r, st::kBadReturnCode);
    if (answer != kAck)
        return read_answer_status(answer);
    uint8_t body[kMaxChunk + 2];
    const int want = n + 2;
    int got = ReadComWait(port, body, want, kAnswerTimeoutMs);
    if (got < 0)
        return got;
    // A body that arrives in pieces gets one more wait for the remainder; if it is still short
    // after that, the chunk is a frame error.
    if (got < want) {
        r = ReadComWait(port, body + got, want - got, kAnswerTimeoutMs);
        if (r < 0)
            return r;
        got += r;
        if (got < want)
            return st::kFrameError;
    }
    std::copy_n(body, n, data);
    // The answer's CRC covers the request's address bytes followed by the data.
    uint8_t covered[kMaxAddress + kMaxChunk];
    std::copy_n(request + 1, a, covered);
    std::copy_n(body, n, covered + a);
    const uint16_t crc = crc16(0xFFFF, covered, a + n);
    if ((body[n] | (body[n + 1] << 8)) != crc)
        return st::kCrcError;
    return 0;
}

// With two address bytes a block that runs past the top wraps to the start: 0xFFF0 plus offset 31
// gives 0x000F.
uint32_t chunk_address(const Framing& f, uint32_t start, int offset) {
    const uint32_t a = start + static_cast<uint32_t>(offset);
    return f.address_bytes == 2 ? (a & 0xFFFF) : a;
}

} // namespace

// Sends the chunks in order, so 70 bytes at a max_chunk of 31 go as 31, 31 and 8. Chunks accepted
// before a failure stay written in the camera. A length of zero or less sends nothing and returns
// 0.
StatusCode write_blocks(int port, const Framing& f, uint32_t address, const uint8_t* data,
                        int length) {
    bool resent = false;
    for (int offset = 0; offset < length; offset += f.max_chunk) {
        const int n = std::min(f.max_chunk, length - offset);
        for (;;) {
            const StatusCode s =
                write_chunk(port, f, chunk_address(f, address, offset), data + offset, n);
            if (s == 0)
                break;
            // The flag outlives the chunk, so a second failure ends the call even when it hits a
            // different chunk.
            if (resent || st::port_lost(s))
                return s;
            resent = true; // one resend per call
            // Clears leftover bytes, which would otherwise be read as the answer to the resent
            // chunk.
            drain(port, kFlushMaxBytes);
        }
    }
    return 0;
}

// Nothing is resent here: the first failing chunk ends the call, with the earlier chunks already
// in data.
StatusCode read_blocks(int port, const Framing& f, uint32_t address, uint8_t* data, int length) {
    for (int offset = 0; offset < length; offset += f.max_chunk) {
        const int n = std::min(f.max_chunk, length - offset);
        const StatusCode s =
            read_chunk(port, f, chunk_address(f, address, offset), data + offset, n);
        if (s != 0)
            return s;
    }
    return 0;
}

// Reads and discards until the line has been silent for 50 ms. kTimeout is therefore the normal
// end, while 0 means max_bytes were read and more may be waiting. The count is stored on either
// outcome, and also when the port is lost.
StatusCode drain(int port, int max_bytes, int* drained) {
    int i = 0;
    StatusCode s = 0;
    for (; i < max_bytes; ++i) {
        uint8_t byte = 0;
        const int r = ReadComWait(port, &byte, 1, kFlushTimeoutMs);
        if (r <= 0) {
            s = r < 0 ? transfer_failure(r, st::kTimeout) : st::kTimeout;
            break;
        }
    }
    if (drained)
        *drained = i;
    return s;
}

// Sends the greeting until the expected byte comes back. An echoed greeting is answered with the
// break byte and another try, eight times at most; the ninth echo gives kUnsupportedModel, as does
// any other unexpected byte. Silence gives kTimeout.
StatusCode handshake(int port, uint8_t expected) {
    if (const StatusCode s = drain(port, kFlushMaxBytes); st::port_lost(s))
        return s;
    for (int echo_rounds = 0;;) {
        const uint8_t greeting = kGreeting;
        if (const int w = WriteCom(port, &greeting, 1); st::port_lost(w))
            return w;
        uint8_t answer = 0;
        const int r = ReadComWait(port, &answer, 1, kGreetingTimeoutMs);
        if (r <= 0)
            return r < 0 ? transfer_failure(r, st::kTimeout) : st::kTimeout;
        if (answer == expected) {
            // Bytes trailing the greeting are dropped so that the first transfer does not take
            // them for its answer.
            drain(port, kFlushMaxBytes);
            return 0;
        }
        if (answer != kGreeting)
            return st::kUnsupportedModel;
        // The line echoes what we send: break the echo and greet again, a bounded number of times.
        if (++echo_rounds > kMaxEchoRounds)
            return st::kUnsupportedModel;
        const uint8_t brk = kEchoBreak;
        if (const int w = WriteCom(port, &brk, 1); st::port_lost(w))
            return w;
        // Takes the byte that follows the break off the line, whatever its value; left there, it
        // would be read as the answer to the next greeting.
        const int b = ReadComWait(port, &answer, 1, kAnswerTimeoutMs);
        if (b <= 0)
            return b < 0 ? transfer_failure(b, st::kTimeout) : st::kTimeout;
    }
}

} // namespace camera::blocklink
