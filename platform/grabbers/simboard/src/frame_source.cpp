// The counting test pattern, frames stamped with their whole number, and the default source.
#include "platform/grabbers/frame_source.h"

#include <cstring>

namespace platform::grabbers {

// Fills frame buffers so that a reader can work out each frame's number. The counting pattern
// derives every sample from the frame number and the position, and its fill writes those values
// low byte first. Stamping runs after an optional pattern and overwrites the start of the buffer
// with the whole number, which stampOf reads back.
uint64_t CountingPattern::sample(const FrameTarget& target, uint64_t number, int x, int y, int c) {
    const uint64_t value =
        number + static_cast<uint64_t>(x) + static_cast<uint64_t>(y) + static_cast<uint64_t>(c);
    const int bits = 8 * target.bytes_per_sample;
    // Shifting a 64-bit value by 64 is undefined, so eight-byte samples skip the mask; with one
    // byte, 260 becomes 4.
    return bits >= 64 ? value : value & ((uint64_t{1} << bits) - 1);
}

void CountingPattern::fill(const FrameTarget& target, uint64_t number) {
    const int bytes = target.bytes_per_sample;
    const int samples = target.samples_per_pixel;
    for (int y = 0; y < target.height; ++y) {
        uint8_t* row = target.data + static_cast<int64_t>(y) * target.pitch;
        if (bytes == 1 && samples == 1) {
            // The common case, one byte per pixel, without the per-sample loop.
            uint8_t v = static_cast<uint8_t>(number + static_cast<uint64_t>(y));
            // v wraps from 255 to 0 just as the mask in sample() does: frame 250, row 3 gives 253,
            // 254, 255, 0.
            for (int x = 0; x < target.width; ++x)
                row[x] = v++;
            continue;
        }
        for (int x = 0; x < target.width; ++x)
            for (int c = 0; c < samples; ++c) {
                const uint64_t v = sample(target, number, x, y, c);
                uint8_t* p = row + (static_cast<int64_t>(x) * samples + c) * bytes;
                for (int b = 0; b < bytes; ++b)
                    p[b] = static_cast<uint8_t>(v >> (8 * b));
            }
    }
}

void StampedFrames::fill(const FrameTarget& target, uint64_t number) {
    if (pattern_)
        pattern_->fill(target, number);
    if (target.height < 1 || target.width < 1)
        return;
    const int64_t last_row =
        int64_t{target.width} * target.bytes_per_sample * target.samples_per_pixel;
    // The last row counts without padding: width 2, height 2, pitch 4 and one byte per pixel give
    // 4 + 2 = 6, so the low six bytes of the number are stored.
    const int64_t bytes = target.pitch * (target.height - 1) + last_row;
    for (int64_t b = 0; b < kStampBytes && b < bytes; ++b)
        target.data[b] = static_cast<uint8_t>(number >> (8 * b));
}

uint64_t StampedFrames::stampOf(const void* frame) {
    const auto* bytes = static_cast<const uint8_t*>(frame);
    uint64_t number = 0;
    for (int b = kStampBytes - 1; b >= 0; --b)
        number = number << 8 | bytes[b];
    return number;
}

std::shared_ptr<FrameSource> MakeCountingPattern() {
    return std::make_shared<CountingPattern>();
}

} // namespace platform::grabbers
