#pragma once
// The text files of the camera tables: the multiple-region (MROI) file of the Tesk-K5 generation
// and the LUT file. Readers open the file read-only, take LF or CR LF line ends, a UTF-8 byte order
// mark and a missing final newline; a white-space separated token that contains '#' starts a
// comment up to the end of its line (the earlier generation's LUT list ends there instead). Files
// are written with LF line ends, through a temporary file that is renamed over the target.
//
// The parse functions are pure and safe on any thread; the camera functions transfer through the
// port's data port (models/data_port.h) and send nothing when the file does not read.
#include "camera/device_access.h"
#include "models/data_port.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace models {

constexpr int kMroiEntries = 512;
constexpr int kMroiTableBytes = 4 * kMroiEntries;
constexpr uint16_t kMroiEndMarker = 2047;
constexpr int kLutEntries = 4096;

// How a family keeps its region table: entries of first and last row (the Tesk-K5 generation) or
// of first row and height, the row bits of a word, the end marker (in both words), whether
// positions and heights are even, and whether an end marker set by hand also ends the entries
// after it up to entry 15.
struct MroiFormat {
    bool heights = false;
    uint16_t mask = 0x7FF;
    uint16_t marker = kMroiEndMarker;
    bool even = false;
    bool fill_markers = true;
};
inline constexpr MroiFormat kMroiFirstLast{};
inline constexpr MroiFormat kMroiFirstLastOwnMarker{false, 0x7FF, kMroiEndMarker, false, false};
inline constexpr MroiFormat kMroiHeights12Even{true, 0xFFF, 4095, true, true};
inline constexpr MroiFormat kMroiHeights11{true, 0x7FF, kMroiEndMarker, false, false};

// An open file; -798 "Unknown file, or file access" when it cannot be opened for reading.
StatusCode open_table_file(const char* path, std::FILE** file);

// Reads an MROI file into `table` (512 entries of two 16-bit words in the family's format, least
// significant byte first) and gives the number of entries to send. -797 for a line without its
// height, a height above the sensor's or not positive, a negative row, a number out of range or a
// token of more than 63 characters; a row that is no number leaves the row as it was. In a format
// of even regions, a region before the end marker with an odd row or height gives -994.
StatusCode parse_mroi_file(std::FILE* file, int sensor_height, uint8_t* table, int* count,
                           const MroiFormat& format = kMroiFirstLast);
std::string format_mroi_file(const uint8_t* table, int sensor_height,
                             const MroiFormat& format = kMroiFirstLast);

// The form of a family's LUT file: the table's entries, whether text that is no number where a
// pair would begin (a '#' too) ends the list (the earlier generation) or fails it, and whether the
// file carries the comment header or bare "%d\t%d\n" lines.
struct LutFileForm {
    int entries = kLutEntries;
    bool ends_at_text = false;
    bool header = true;
};
inline constexpr LutFileForm kLutFileK5{};
inline constexpr LutFileForm kLutFileEarlier{1024, true, false};

// Reads the (address, value) pairs of a LUT file, at most `entries`; -797 for a line without its
// value, an address outside the table, a value outside 0..255 or a token of more than 63
// characters.
StatusCode parse_lut_file(std::FILE* file, std::vector<std::pair<uint16_t, uint8_t>>* pairs,
                          const LutFileForm& form = kLutFileK5);
std::string format_lut_file(const uint8_t* table, const LutFileForm& form = kLutFileK5);
// Opens and reads a LUT file: -798 when it does not open, else parse_lut_file's result.
StatusCode read_lut_file(const char* path, std::vector<std::pair<uint16_t, uint8_t>>* pairs,
                         const LutFileForm& form);

// Saves `text` over `path`; -798 when it cannot be stored.
StatusCode save_table_file(const char* path, const std::string& text);

// The camera side: an MROI file into the region table (blocks of 30 bytes) and the table into a
// file; a LUT file into the selected table and the table into a file (blocks of `block` bytes).
StatusCode send_mroi_file(int port, const DataPort& dp, const char* path, int sensor_height,
                          const MroiFormat& format = kMroiFirstLast);
StatusCode save_mroi_file(int port, const DataPort& dp, const char* path, int sensor_height,
                          const MroiFormat& format = kMroiFirstLast);
StatusCode send_lut_file(int port, const DataPort& dp, const char* path, int block);
StatusCode save_lut_file(int port, const DataPort& dp, const char* path, int block);
// The earlier generation's cameras take one entry at a time: each pair as its address (one 2-byte
// write) and its value; the whole table from address 0 as single bytes at the data port, which
// advances the address itself; the file from the table read back the same way.
StatusCode send_lut_file_by_entry(int port, const DataPort& dp, const char* path,
                                  const LutFileForm& form);
StatusCode save_lut_file_by_entry(int port, const DataPort& dp, const char* path,
                                  const LutFileForm& form);
StatusCode write_table_by_entry(int port, const DataPort& dp, const uint8_t* table, int length);

} // namespace models
