#pragma once
// 8-bit grey image files through OpenCV; the format follows the file name's extension.

#include <cstdint>
#include <string>
#include <vector>

namespace kr7 {

// Reads the file as 8-bit grey (colour files are converted). On success the pixels are stored
// row after row without padding and 0 is returned; -1 when nothing could be read.
int ReadGrayImage(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height);

// What an image file holds before it is read as 8-bit grey.
struct ImageSamples {
    int bits = 8;     // per sample: 8, 16, 32 or 64
    int channels = 1; // 1 for grey; more for colour, with or without alpha
};

// As ReadGrayImage, with what the file holds in `samples`; a file of samples wider than 8 bits
// is not read (-2): only 8-bit images are processed, where the grey reading would cut them.
int ReadGrayImage(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height,
                  ImageSamples& samples);

// Writes width x height 8-bit pixels; false for any failure of the writer, also for an empty
// image and for an extension that names no known format.
bool WriteGrayImage(const std::string& path, const uint8_t* pixels, int width, int height);

} // namespace kr7
