// The MROI and LUT files in and out of the camera's tables.
#include "models/access.h"
#include "models/table_files.h"

#include <memory>
#include <vector>

namespace models {
namespace {

// Carries region and LUT tables between files and the camera's data port. Sending parses the
// complete file before the first write, so a refused file leaves the camera's table untouched;
// saving reads the complete table before the file is written. The by-entry functions transfer one
// byte at a time, the others hand a block size to the table helpers.
constexpr int kMroiBlock = 30;

// As the deleter of File it closes the file on every way out, including the early returns of
// VZ_TRY.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

StatusCode send_mroi_file(int port, const DataPort& dp, const char* path, int sensor_height,
                          const MroiFormat& format) {
    std::vector<uint8_t> table(kMroiTableBytes, 0);
    int count = 0;
    {
        // The inner scope closes the file before the transfer to the camera begins.
        std::FILE* raw = nullptr;
        VZ_TRY(open_table_file(path, &raw));
        File file(raw);
        VZ_TRY(parse_mroi_file(file.get(), sensor_height, table.data(), &count, format));
    }
    // Only the parsed entries are sent, 4 bytes each: a count of 3 writes 12 bytes, and the rest
    // of the camera's table is not written.
    return write_table(port, dp, 0, table.data(), 4 * count, kMroiBlock);
}

StatusCode save_mroi_file(int port, const DataPort& dp, const char* path, int sensor_height,
                          const MroiFormat& format) {
    std::vector<uint8_t> table(kMroiTableBytes, 0);
    // All entries are read, including those behind the end marker; format_mroi_file leaves these
    // out.
    VZ_TRY(read_table(port, dp, table.data(), kMroiTableBytes, kMroiBlock));
    return save_table_file(path, format_mroi_file(table.data(), sensor_height, format));
}

StatusCode send_lut_file(int port, const DataPort& dp, const char* path, int block) {
    std::vector<std::pair<uint16_t, uint8_t>> pairs;
    {
        std::FILE* raw = nullptr;
        VZ_TRY(open_table_file(path, &raw));
        File file(raw);
        VZ_TRY(parse_lut_file(file.get(), &pairs));
    }
    return write_table_pairs(port, dp, pairs, block);
}

StatusCode save_lut_file(int port, const DataPort& dp, const char* path, int block) {
    std::vector<uint8_t> table(kLutEntries, 0);
    VZ_TRY(read_table(port, dp, table.data(), kLutEntries, block));
    return save_table_file(path, format_lut_file(table.data()));
}

StatusCode read_lut_file(const char* path, std::vector<std::pair<uint16_t, uint8_t>>* pairs,
                         const LutFileForm& form) {
    std::FILE* raw = nullptr;
    VZ_TRY(open_table_file(path, &raw));
    File file(raw);
    return parse_lut_file(file.get(), pairs, form);
}

StatusCode send_lut_file_by_entry(int port, const DataPort& dp, const char* path,
                                  const LutFileForm& form) {
    std::vector<std::pair<uint16_t, uint8_t>> pairs;
    VZ_TRY(read_lut_file(path, &pairs, form));
    // The file may skip entries or list them in any order, so the address is set anew for each
    // pair. Entries it does not name are not written, and a failure part way leaves the earlier
    // ones written.
    for (const auto& [address, value] : pairs) {
        VZ_TRY(write_table_address(port, dp, address));
        VZ_TRY(vzWrite(port, dp.data, &value, 1));
    }
    return 0;
}

StatusCode save_lut_file_by_entry(int port, const DataPort& dp, const char* path,
                                  const LutFileForm& form) {
    std::vector<uint8_t> table(static_cast<size_t>(form.entries), 0);
    // The address is set once; the loop relies on the camera stepping to the next entry after each
    // byte read.
    VZ_TRY(write_table_address(port, dp, 0));
    for (uint8_t& entry : table)
        VZ_TRY(vzRead(port, dp.data, &entry, 1));
    return save_table_file(path, format_lut_file(table.data(), form));
}

StatusCode write_table_by_entry(int port, const DataPort& dp, const uint8_t* table, int length) {
    // As in the reading loop, one address serves the whole run, here with writes; table must hold
    // length bytes.
    VZ_TRY(write_table_address(port, dp, 0));
    for (int i = 0; i < length; ++i)
        VZ_TRY(vzWrite(port, dp.data, &table[i], 1));
    return 0;
}

} // namespace models
