#pragma once
// The lookup table of lens model 5: 480 rows x 752 columns of (x, y) entries read from the text
// file "lut.txt". An entry whose x is 0 has no value.
#include <filesystem>
#include <string>
#include <vector>

namespace orv3d {

class LensLut {
public:
    static constexpr int kRows = 480;
    static constexpr int kColumns = 752;

    // The lens model's table; a smaller one lets the fuzzer reach whole reads.
    LensLut() : LensLut(kRows, kColumns) {}
    LensLut(int rows, int columns)
        : columns_(static_cast<size_t>(columns)),
          xy_(2 * static_cast<size_t>(rows) * columns_, 0.0f) {}

    // Reads the file into the table: four header lines, three integers, then every x, then
    // every y (row 0 first); a non-zero v is stored as v - 1. What was read before a failure
    // stays in the table. False when the file is missing, short or holds something else.
    bool load(const std::filesystem::path& path, std::string& why);

    float x(int row, int column) const { return xy_[Index(row, column)]; }
    float y(int row, int column) const { return xy_[Index(row, column) + 1]; }

private:
    size_t Index(int row, int column) const {
        return 2 * (static_cast<size_t>(row) * columns_ + static_cast<size_t>(column));
    }

    size_t columns_;
    std::vector<float> xy_;
};

// Where "lut.txt" is looked for, in order: the per-user configuration folder
// ($XDG_CONFIG_HOME/vz, default ~/.config/vz), then the folder of the running program. The
// first that exists is read.
std::vector<std::filesystem::path> LensLutCandidates();

} // namespace orv3d
