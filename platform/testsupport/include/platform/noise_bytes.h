#pragma once
// Bytes that no reader takes for a file of its format, the same in every run.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::testing {

inline std::string noise_bytes(size_t n, uint32_t seed = 2463534242u) {
    std::string bytes(n, '\0');
    uint32_t x = seed;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

} // namespace platform::testing
