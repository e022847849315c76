#pragma once
// The allocation of every image block of the library's own (frames, range maps, spot maps).
#include <cstdint>

namespace orv3d {

struct ImageBlock {
    void* data = nullptr; // 64-byte aligned; free with FreeImageBlock
    int64_t pitch = 0;    // row pitch in elements; a row covers a multiple of 64 bytes
};

// Allocates h rows of w elements of p bytes each, rows padded to 64 bytes. The sizes are taken
// as 64-bit values so that products such as width x bytes reach this check unwrapped. Throws
// orv3d::Error -2 for empty or overflowing sizes and for a failed allocation.
ImageBlock AllocateImage(int64_t w, int64_t h, int64_t p);

void FreeImageBlock(void* data) noexcept;

} // namespace orv3d
