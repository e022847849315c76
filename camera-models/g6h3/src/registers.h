#pragma once
// Raw register transfers of the Tesk-G6-H3 handlers: bytes in register order, least significant
// first.
#include "camera/framework.h"
#include "camera/status_codes.h"

#include <cstdint>

namespace g6h3 {

inline StatusCode read_bytes(int port, uint32_t address, int n, int32_t* out) {
    uint8_t b[4] = {};
    const StatusCode s = vzRead(port, address, b, n);
    if (s < 0)
        return s;
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[i];
    *out = static_cast<int32_t>(v);
    return 0;
}

inline StatusCode write_bytes(int port, uint32_t address, int n, int32_t value) {
    uint8_t b[4] = {};
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return vzWrite(port, address, b, n);
}

} // namespace g6h3
