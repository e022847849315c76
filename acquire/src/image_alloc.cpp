// Image blocks, 64-byte aligned with rows padded to whole 64-byte steps; sizes that overflow or
// fail to allocate are refused with the library's texts.
#include "image_alloc.h"

#include <cstdlib>

#include "acquire/error.h"

namespace orv3d {

// Works out the padded row length first, then the total size with overflow checks, and only then
// allocates. The memory is not cleared.
ImageBlock AllocateImage(int64_t w, int64_t h, int64_t p) {
    if (w <= 0 || h <= 0 || p <= 0)
        throw Error(-2, "Cannot allocate (w*h*p) %lld*%lld*%lld=0 bytes", static_cast<long long>(w),
                    static_cast<long long>(h), static_cast<long long>(p));
    // The number of elements that fit in 64 bytes; elements of 64 bytes or more need no padding
    // unit. With p = 4, k is 16, so w = 100 is rounded up to a pitch of 112 elements, or 448
    // bytes.
    const int64_t k = p < 64 ? 64 / p : 1;
    const uint64_t pitch = (static_cast<uint64_t>(w) + static_cast<uint64_t>(k) - 1) /
                           static_cast<uint64_t>(k) * static_cast<uint64_t>(k);
    uint64_t rows = 0;
    uint64_t size = 0;
    // The second product is evaluated only if the first fits, so it never starts from a wrapped
    // row count.
    const bool overflow = __builtin_mul_overflow(pitch, static_cast<uint64_t>(h), &rows) ||
                          __builtin_mul_overflow(rows, static_cast<uint64_t>(p), &size) ||
                          size > static_cast<uint64_t>(INT64_MAX);
    if (overflow)
        throw Error(-2, "Cannot allocate (w*h*p) %lld*%lld*%lld=%llu bytes (overflow)",
                    static_cast<long long>(w), static_cast<long long>(h), static_cast<long long>(p),
                    static_cast<unsigned long long>(pitch * static_cast<uint64_t>(h) *
                                                    static_cast<uint64_t>(p)));
    void* data = nullptr;
    // posix_memalign reports failure through its return value.
    if (::posix_memalign(&data, 64, size) != 0 || data == nullptr)
        throw Error(-2, "_aligned_malloc failed to allocate (w*h*p) %lld*%lld*%lld=%llu bytes",
                    static_cast<long long>(w), static_cast<long long>(h), static_cast<long long>(p),
                    static_cast<unsigned long long>(size));
    return ImageBlock{data, static_cast<int64_t>(pitch)};
}

// Memory from posix_memalign is released with plain free, which also accepts null.
void FreeImageBlock(void* data) noexcept {
    std::free(data);
}

} // namespace orv3d
