#pragma once
// The block protocol of the E and M register links, without a register cache: a request byte that
// carries direction and length, the address least significant byte first, the data, a CRC-16 and
// a one-byte answer. The E link (16-bit addresses, chunks of 31 bytes) and the M link (32-bit
// addresses, chunks of 32 bytes, length coded as n - 1) differ only in their framing. The
// plug-ins put their register cache around these calls; the camera wrappers use them as they are.
#include "camera/device_access.h"

#include <cstdint>

namespace camera::blocklink {

struct Framing {
    int address_bytes;     // 2 or 4
    int max_chunk;         // bytes per request
    bool length_minus_one; // the request byte carries n - 1 instead of n
};

inline constexpr Framing kEFraming{2, 31, false};
inline constexpr Framing kMFraming{4, 32, true};

// Writes the block in chunks, in address order, each answered by one byte within 400 ms. The first
// failed chunk of the call is sent once more after the input was drained; a second failure is
// final (-1019 no answer, -1022 read error or unknown answer, -1023 refused, -1021 checksum error,
// -1016 register not present, -999 access refused). Chunks already accepted stay written. A port
// that is lost (camera::status::port_lost: the device went away, the port is not open) ends the
// call at once with the port library's code, unchanged and without the resend.
StatusCode write_blocks(int port, const Framing& framing, uint32_t address, const uint8_t* data,
                        int length);

// Reads the block in chunks; no resend. -1019, -1022, -1023, -1016, -999 as for writes, -1018 for
// an answer still short after a second read, -1021 for a CRC mismatch; a lost port's code.
StatusCode read_blocks(int port, const Framing& framing, uint32_t address, uint8_t* data,
                       int length);

// Reads single bytes with a 50 ms time-out, at most `max_bytes` of them: -1019 when a read brings
// no byte (a quiet line), a lost port's code, 0 after `max_bytes`. `drained` (optional) receives
// the count.
StatusCode drain(int port, int max_bytes, int* drained = nullptr);

// The handshake: drain, send 0x01 and wait 1600 ms for `answer`; a line that echoes the greeting
// is broken with 0x03 (a byte within 400 ms repeats, silence fails) a bounded number of times.
// 0 (the input drained again), -1019 when nothing answers, -900 for any other byte, or a lost
// port's code at once.
StatusCode handshake(int port, uint8_t answer);

} // namespace camera::blocklink
