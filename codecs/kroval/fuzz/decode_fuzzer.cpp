// Feeds arbitrary coded images to the decoders. The first bytes choose width, height, strides,
// trailer copy and worker count within the caller's contract; the rest are the coded lines.
// Buffers are sized exactly so that the sanitizer sees any access outside them; threaded and
// calling-thread decoding must agree.
#include "vzKroval/vzKroval.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) {
        return 0;
    }
    const bool color = data[0] & 1;
    const int32_t workers = (data[0] >> 1) % 5;
    // Mostly widths that a coded line can match, sometimes any width up to 8191.
    const int32_t width = (data[0] & 0x80) ? ((data[1] << 8 | data[2]) & 0x1FFF) : 32 * data[1];
    const int32_t height = data[3] % 9 + 1;
    int32_t lineBytes = 0;
    if (color) {
        vzKroval_GetModulatedWidthColor(width, &lineBytes);
    } else {
        vzKroval_GetModulatedWidth(width, &lineBytes);
    }
    const int32_t srcStride = lineBytes + data[4] % 4;
    const int32_t dstStride = width + data[5] % 3;
    const int32_t trailerCopyBytes = static_cast<int32_t>(data[4]) * 37 % (srcStride + 1);
    data += 6;
    size -= 6;

    // Lines come from the input in turn; short input leaves zero bytes behind it.
    std::vector<uint8_t> src(static_cast<size_t>(srcStride) * height, 0);
    std::memcpy(src.data(), data, std::min(size, src.size()));

    std::vector<uint8_t> single(static_cast<size_t>(dstStride) * height, 0xCD);
    std::vector<uint8_t> threaded(single);
    auto run = [&](std::vector<uint8_t>& dst, int32_t n) {
        vzKroval_SetNrOfThreads(n);
        return color ? vzKroval_DeModulateImageUnmatchedBufferWidthColor(
                           dst.data(), src.data(), width, height, trailerCopyBytes, dstStride,
                           srcStride)
                     : vzKroval_DeModulateImageUnmatchedBufferWidth(dst.data(), src.data(), width,
                                                                    height, trailerCopyBytes,
                                                                    dstStride, srcStride);
    };
    const int32_t rc_single = run(single, 0);
    const int32_t rc_threaded = run(threaded, workers);
    if (rc_single != 0 && rc_single != -1) {
        std::abort();
    }
    // Success is decided line by line, so both agree; on success so do the images.
    if (rc_single != rc_threaded || (rc_single == 0 && single != threaded)) {
        std::abort();
    }
    return 0;
}
