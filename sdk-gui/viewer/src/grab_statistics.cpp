// The display rate (limited by the frame-rate limit and the grab rate) and the statistics line.
#include "grab_statistics.h"

namespace vzviewer {

int displayRate(std::uint32_t frames, std::uint64_t elapsedMs, bool showAllImages,
                std::uint16_t fpsLimit, double grabFps) {
    int rate = 0;
    if (frames != 0 && elapsedMs != 0)
        rate = static_cast<int>(static_cast<std::uint64_t>(frames) * 1000 / elapsedMs);
    if (!showAllImages && rate > fpsLimit)
        rate = fpsLimit;
    if (grabFps != 0.0 && grabFps < rate)
        rate = static_cast<int>(grabFps);
    return rate;
}

QString statisticsLine(double grabFps, std::uint64_t totalFrames, double networkRate,
                       int displayRate) {
    return QString::asprintf("%2.1f fps | Image Counter %llu | %2.1f Mbps | Display: %d fps",
                             grabFps, static_cast<unsigned long long>(totalFrames), networkRate,
                             displayRate);
}

} // namespace vzviewer
