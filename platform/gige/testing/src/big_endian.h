// The big-endian numbers of GigE Vision datagrams, as the test tools read them off the wire.
#pragma once

#include <cstdint>

namespace platform::gige::testing {

// The number in the `bytes` bytes at `p`, most significant first.
template <typename Number = std::uint32_t>
Number big_endian(const std::uint8_t* p, unsigned bytes) {
    Number v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v = static_cast<Number>(v << 8 | p[i]);
    return v;
}

} // namespace platform::gige::testing
