#pragma once
// 8-bit grey image files through OpenCV; the format follows the file name's extension.

#include <cstdint>
#include <string>
#include <vector>

namespace kr7 {

// Reads the file as 8-bit grey (colour files are converted). On success the pixels are stored
// row after row without padding and 0 is returned; -1 when nothing could be read.
int ReadGrayImage(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height);

// Writes width x height 8-bit pixels; false for any failure of the writer, also for an empty
// image and for an extension that names no known format.
bool WriteGrayImage(const std::string& path, const uint8_t* pixels, int width, int height);

} // namespace kr7
