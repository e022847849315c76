#include "tessoval/vzTessoval.h"

#include <cstring>
#include <limits>
#include <vector>

#include "rvldec/SimpleRvlDecoder.h"

using Velzora::RVL::mem_data;
using Velzora::RVL::SimpleRvlDecoder;

std::int32_t vzTessoval_GetVersion() {
    return 250;
}

std::int32_t vzTessoval_DecodeImage(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width,
                                    std::int32_t height) {
    return vzTessoval_DecodeImageUnmatchedBufferWidth(dst, src, width, height, width, width);
}

std::int32_t vzTessoval_DecodeImageUnmatchedBufferWidth(std::uint8_t* dst, const std::uint8_t* src,
                                                        std::int32_t width, std::int32_t height,
                                                        std::int32_t, std::int32_t) {
    if (dst == nullptr || src == nullptr || width <= 0 || height <= 0) {
        return -1;
    }
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    if (pixels > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    const std::size_t n = static_cast<std::size_t>(pixels);

    SimpleRvlDecoder decoder;
    decoder.setInterleaved(false);
    // The decoder only reads through the buffer.
    mem_data in(const_cast<std::uint8_t*>(src), n / 4, 0);
    mem_data* out = nullptr;
    if (decoder.decode(&in, &out) != 0) {
        return -1;
    }
    if (out == nullptr) {
        return -2;
    }
    if (out->length / 2 < n) {
        // An RVL image of another size: too few samples for this destination.
        SimpleRvlDecoder::deleteBuffer(&out);
        return -1;
    }
    std::vector<std::uint8_t> t(n);
    for (std::size_t j = 0; j < n; ++j) {
        t[j] = out->data[2 * j + 1];
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t third = w / 3;
    for (std::size_t r = 0; r < static_cast<std::size_t>(height); ++r) {
        const std::size_t o = r * w;
        std::memcpy(dst + o, t.data() + o / 3, third);
        std::memcpy(dst + o + third, t.data() + n / 3 + o / 3, third);
        std::memcpy(dst + o + 2 * third, t.data() + 2 * (n / 3) + o / 3, third);
    }
    SimpleRvlDecoder::deleteBuffer(&out);
    return 0;
}
