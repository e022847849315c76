#pragma once
// A queued frame of a driver plug-in: it owns one reference to its frame and releases it when it
// goes, so that frames a driver drains, or never hands out, give their buffers back.
#include <memory>

#include "acquire/frame.h"
#include "drivers/frame_queue.h"

namespace orv3d::driver {

struct FrameRelease {
    void operator()(orv3d::core::Frame* frame) const { orv3d_frame_release(frame, nullptr); }
};
using FrameRef = std::unique_ptr<orv3d::core::Frame, FrameRelease>;

// The queue between a driver's acquisition thread and its client.
using DriverFrameQueue = FrameQueue<FrameRef>;

} // namespace orv3d::driver
