#pragma once
// The uncompressed BMP files the cameras take as stored or test images: the 14-byte file header,
// the 40-byte information header (width, height, bit count, compression, image size, data offset)
// and the pixel rows, stored bottom-up with a row stride of image size / height. Pure functions,
// safe on any thread.
#include "camera/device_access.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace models {

struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;          // bits per pixel
    size_t stride = 0;         // bytes per stored row
    std::vector<uint8_t> data; // the image-size bytes from the data offset on

    // Image row y (0 = top), the file's row height - 1 - y.
    const uint8_t* row(int32_t y) const {
        return data.data() + stride * static_cast<size_t>(height - 1 - y);
    }
    // Grey of pixel x of image row y: the byte itself at 8 bits (no palette), else
    // 0.3 R + 0.59 G + 0.11 B rounded, of the blue, green, red bytes (a fourth byte ignored).
    uint8_t grey(int32_t x, int32_t y) const;
};

// Checks and takes the file's bytes. -798 "Unknown file, or file access" for a file shorter than
// its headers, a width or height that is not positive, no image size, compression, pixel data
// past the end of the file, rows shorter than width x bits / 8, or a bit count not in `accepted`.
StatusCode parse_bitmap(const uint8_t* bytes, size_t size, const std::vector<int32_t>& accepted,
                        Bitmap* out, std::string* problem = nullptr);
// The same from a file opened read-only; -798 when it cannot be read.
StatusCode read_bitmap(const char* path, const std::vector<int32_t>& accepted, Bitmap* out,
                       std::string* problem = nullptr);

} // namespace models
