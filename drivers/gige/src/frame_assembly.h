#pragma once
// Cutting one buffer of a GigE 3D camera into frames: an end-marker scan, then one copy per frame
// into a block the frame owns, so that the buffer can go back to the stream at once.
//
// With W the width, B the bytes per pixel (the column step), R the rows per frame and F the frames
// per buffer, frame k starts at byte k x R x W x B. Frame k is an end marker when each of its first
// n rows (n = R for R of 2, 3 or 4, else 5) begins with the little-endian 32-bit value 0x44BB; the
// buffer then holds the k frames before it. Each delivered frame has height / F rows of W x B
// bytes. A frame whose bytes do not lie inside the buffer, or any frame of a combined buffer (F >
// 1) without a row count (R <= 0), is counted lost instead.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "acquire/frame.h"
#include "drivers/frame_ref.h"

namespace orv3d::core::driver {

struct FrameLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 1;
    int32_t datatype = 8;
    int64_t column_step = 1; // bytes per pixel
    int64_t row_step = 0;
    int64_t plane_step = 1;
    int32_t rows_per_frame = -1;
    int32_t frames_per_buffer = 1;
};

struct Assembly {
    int32_t queued = 0;
    int32_t lost = 0;
    bool end_marker = false;
};

inline constexpr uint32_t kEndMarker = 0x44BB;

// How many frames precede the first end marker (F when there is none).
int32_t FramesBeforeEndMarker(const uint8_t* data, size_t size, const FrameLayout& layout,
                              bool& marker);

// Appends the buffer's frames to `queue`. They hold no grabber reference yet: a queued frame must
// not keep its grabber alive (the grabber's queue holds the frame), so the reference is given
// when the frame is handed out.
Assembly AssembleFrames(const uint8_t* data, size_t size, const FrameLayout& layout,
                        std::deque<orv3d::driver::FrameRef>& queue);

// Takes the oldest queued frame for the caller and gives it its grabber reference, so that a
// handed-out frame keeps the driver loaded.
orv3d::core::Frame* HandOut(std::deque<orv3d::driver::FrameRef>& queue,
                            orv3d::core::FrameGrabber* owner);

} // namespace orv3d::core::driver
