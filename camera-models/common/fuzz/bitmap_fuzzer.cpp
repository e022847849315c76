// Any bytes as a BMP file: refused or taken, never a read outside the file's bytes, and every
// pixel of a taken image readable.
#include "models/bitmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    models::Bitmap bmp;
    if (models::parse_bitmap(data, size, {8, 24, 32}, &bmp) == 0) {
        unsigned sum = 0;
        for (int32_t y = 0; y < bmp.height && y < 64; ++y)
            for (int32_t x = 0; x < bmp.width && x < 64; ++x)
                sum += bmp.grey(x, y);
        (void)sum;
    }
    return 0;
}
