#pragma once
// The text files of the Tesk-P6 series: the region file (at most eight regions, one per line,
// first row and height) and the column-correction file (one signed 8-bit value per column from
// column 0 on). Readers take what models/file_tokens.h takes (comments, LF or CR LF, a byte order
// mark, a missing final newline); they are pure and safe on any thread for their own file. The
// writers give the file text, LF line ends.
#include "camera/device_access.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace p6 {

constexpr int kRegions = 8;

struct Regions {
    uint16_t y[kRegions] = {};
    uint16_t h[kRegions] = {};
};

// Up to eight regions; a region with first row sensor height - 1 (or beyond) ends the list and
// reads as 0/0, later lines are not read. -797 for a negative row, a height of 0 or less or above
// the sensor height, a missing height, a token that is no number or one of more than 63
// characters; then `regions` is left as it was.
StatusCode parse_region_file(std::FILE* file, int sensor_height, Regions* regions);
std::string format_region_file(const Regions& regions, int sensor_height);

// At most `columns` values in -128..127; -797 for another value, a token that is no number or an
// over-long token.
StatusCode parse_column_file(std::FILE* file, int columns, std::vector<int8_t>* values);
std::string format_column_file(const std::vector<int8_t>& values);

} // namespace p6
