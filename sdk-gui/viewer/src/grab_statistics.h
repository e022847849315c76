// The statistics line of a grab and the display rate it shows.
#pragma once

#include <QString>

#include <cstdint>

namespace vzviewer {

// Images shown per second over `elapsedMs`, limited to `fpsLimit` unless every image is shown,
// and never above a stream rate that is known (non-zero).
int displayRate(std::uint32_t frames, std::uint64_t elapsedMs, bool showAllImages,
                std::uint16_t fpsLimit, double grabFps);

QString statisticsLine(double grabFps, std::uint64_t totalFrames, double networkRate,
                       int displayRate);

} // namespace vzviewer
