#pragma once
// The small configuration file of the BitFlow boards: which board, how many ring buffers and what
// the ring does when it runs full. The driver plug-in and the frame-grabber layer read it alike.
//
// The file is a text of tokens separated by blanks, commas, '=' and line ends. The keys
// "BoardNumber", "NumBuffers" (decimal integers) and "ErrorMode" ("Stop" or "Ignore") are compared
// without regard to case and take the token after them; every other token is skipped.
#include <cstdint>
#include <string>
#include <string_view>

namespace orv3d::driver {

struct BitflowConfig {
    static constexpr int32_t kErrorModeStop = 0;
    static constexpr int32_t kErrorModeIgnore = 3;

    // The file to read; empty: the operator is asked for one when it is read.
    explicit BitflowConfig(std::string file_path = {}) : path(std::move(file_path)) {}

    // Reads the file at `path` (asking for one first when the path is empty, and keeping the
    // answer in `path`). Throws std::invalid_argument "No configuration file selected" when none
    // is picked, "Unable to open config file" when it does not open, and for a bad number.
    void read();
    // Applies the keys of a file's text.
    void parse(std::string_view text);

    int32_t board_number = 0;
    int32_t buffers = 100;
    int32_t error_mode = kErrorModeIgnore;
    std::string path;
    std::string text; // the file as read, with LF line ends
};

} // namespace orv3d::driver
