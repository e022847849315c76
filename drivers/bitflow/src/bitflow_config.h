#pragma once
// The small configuration file of bitflow.fgd: the ring size and the error mode of the board.
#include <cstdint>
#include <string>
#include <string_view>

namespace orv3d::driver {

struct BitflowConfig {
    int32_t board_number = 0;
    int32_t buffers = 100;
    int32_t error_mode = 3; // 0 stop, 3 ignore
    std::string path;
    std::string text;

    // Reads the file at `path`, or the one the operator picks when the path is empty. Throws
    // std::invalid_argument when none is picked, the file cannot be opened or a number is bad.
    static BitflowConfig read(const std::string& path);
    static std::string chooseFile();
    // Applies the keys of a file's text.
    void parse(std::string_view text);
};

} // namespace orv3d::driver
