// The byte count of an image, refused as too large beyond 32 bits.
#include "backend.h"

namespace vzfg {

int32_t ImageBytes(int64_t width, int64_t height, int64_t bytes_per_pixel) {
    int64_t bytes = 0;
    if (width < 0 || height < 0 || bytes_per_pixel < 0 ||
        __builtin_mul_overflow(width, height, &bytes) ||
        __builtin_mul_overflow(bytes, bytes_per_pixel, &bytes) || bytes > INT32_MAX)
        throw Failure("image too large");
    return static_cast<int32_t>(bytes);
}

} // namespace vzfg
