#pragma once
// Where a simulated board's frames come from. A board asks its source to fill each buffer it
// delivers; the default source draws a counting test pattern, and other sources (recorded or
// synthetic camera frames) can be plugged in instead.
#include <cstdint>
#include <memory>

#include "platform/export.h"

namespace platform::grabbers {

// One buffer to fill: samples_per_pixel interleaved samples of bytes_per_sample bytes each
// (little-endian), rows pitch bytes apart.
struct FrameTarget {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int64_t pitch = 0;
    int bytes_per_sample = 1;
    int samples_per_pixel = 1;
};

class VZ_EXPORT FrameSource {
public:
    virtual ~FrameSource() = default;
    // Fills the target with frame `number` (0 for the first frame a board makes).
    virtual void fill(const FrameTarget& target, uint64_t number) = 0;
};

// Sample c of pixel (x, y) of frame n is n + x + y + c, cut to the sample's width; so the first
// sample of a frame tells its number and a gap shows a dropped frame.
class VZ_EXPORT CountingPattern : public FrameSource {
public:
    void fill(const FrameTarget& target, uint64_t number) override;
    // The value the pattern gives (for checks in tests).
    static uint64_t sample(const FrameTarget& target, uint64_t number, int x, int y, int c);
};

// Stamps every frame with its number: the first eight bytes of the buffer hold it little-endian
// (fewer when the frame is smaller), after `pattern` has drawn the frame (without one the rest of
// the buffer is left as it was). So a client can tell each frame's number, and every gap, whatever
// the board's sample width.
class VZ_EXPORT StampedFrames : public FrameSource {
public:
    static constexpr int kStampBytes = 8;

    explicit StampedFrames(std::shared_ptr<FrameSource> pattern = nullptr)
        : pattern_(std::move(pattern)) {}
    void fill(const FrameTarget& target, uint64_t number) override;
    // The number a stamped frame of at least kStampBytes bytes carries.
    static uint64_t stampOf(const void* frame);

private:
    std::shared_ptr<FrameSource> pattern_;
};

VZ_EXPORT std::shared_ptr<FrameSource> MakeCountingPattern();

} // namespace platform::grabbers
