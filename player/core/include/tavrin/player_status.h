// The figures of the player's status text and the text they make, apart from where they come
// from (the stream's statistics, image saving, the display thread).
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

struct StatusFigures {
    // Automatic image saving.
    bool recording = false;
    std::uint32_t savedCount = 0;
    std::int64_t totalBytes = 0;
    double savingFps = 0;
    double savingMbps = 0;
    std::string videoStatus;
    // Buffers that could not be saved since the last reset, and why the last one failed.
    std::uint32_t failedCount = 0;
    std::string lastFailure;
    // The stream's texts.
    std::string statistics, errors, warnings;
    // Compressed images: the camera's bandwidth (bits per second), the decoded width and the
    // modulated line length (bytes), and the mean decoding times (ms, 0 while none).
    bool hasKroval = false, krovalEnabled = false;
    bool hasTessoval = false, tessovalEnabled = false;
    double bandwidth = 0;
    std::int64_t width = 0, lineBytes = 0;
    double krovalMs = 0, tessovalMs = 0;
};

// Lines separated by "\r\n"; numbers with one decimal, whatever the process's locale.
std::string FormatStatusText(const StatusFigures& figures);

} // namespace tavrin
