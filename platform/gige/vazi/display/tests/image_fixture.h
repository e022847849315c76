// Small images in buffers, for the image-side tests.
#pragma once

#include "vazi/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vazi_test {

// A buffer holding `bytes` as a `w` x `h` image of `type`.
inline void fill(PvBuffer& b, std::uint32_t w, std::uint32_t h, PvPixelType type,
                 const std::vector<std::uint8_t>& bytes, std::uint16_t padding_x = 0) {
    ASSERT_TRUE(b.GetImage()->Alloc(w, h, type, padding_x).IsOK());
    ASSERT_GE(b.GetSize(), bytes.size());
    std::memcpy(b.GetDataPointer(), bytes.data(), bytes.size());
}

inline std::vector<std::uint8_t> bytes_of(const PvBuffer& b) {
    const std::uint8_t* p = b.GetImage()->GetDataPointer();
    return {p, p + b.GetImage()->GetImageSize()};
}

} // namespace vazi_test
