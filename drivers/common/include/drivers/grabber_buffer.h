#pragma once
// Wrapping a grabber SDK's buffer as a frame without copying, and giving it back when the frame's
// last reference goes (the ReleaseGrabberBuffer pattern).
#include <cstdint>
#include <memory>

#include "acquire/frame.h"

namespace orv3d::driver {

// The layout handed to orv3d_frame_new_from_pointer.
struct BufferLayout {
    void* data = nullptr;
    int width = 0;
    int height = 0;
    int planes = 1;
    int datatype = 8;
    int64_t column_step = 1;
    int64_t row_step = 0;
    int64_t plane_step = 0;
    const int* plane_order = nullptr;
};

// What a driver needs to give one buffer back. Each driver derives its own: giveBack() returns
// the buffer to the SDK; the destructor drops whatever else the context holds.
class BufferReleaseContext {
public:
    virtual ~BufferReleaseContext() = default;
    virtual void giveBack(void* data) = 0;

private:
    friend void ReleaseGrabberBuffer(void* data, void* context);
    friend orv3d::core::Frame* WrapGrabberBuffer(std::unique_ptr<BufferReleaseContext> context,
                                                 orv3d::core::FrameGrabber* owner,
                                                 const BufferLayout& layout);
    // Set once the frame exists; a callback that comes while the frame is still being made
    // (the library gives the buffer back when it runs out of memory there) leaves the context
    // to the wrapping code, which frees it exactly once.
    bool armed_ = false;
};

// The release callback of every wrapped buffer: gives the buffer back, then frees the context.
// It never drops a grabber reference: the frame drops it after this has returned.
void ReleaseGrabberBuffer(void* data, void* context);

// Wraps the buffer as a frame that holds one reference to `owner` (when it is a grabber). On
// failure the context is freed (its destructor runs, giveBack does not) and orv3d::Error with the
// library's code and text is thrown.
orv3d::core::Frame* WrapGrabberBuffer(std::unique_ptr<BufferReleaseContext> context,
                                      orv3d::core::FrameGrabber* owner, const BufferLayout& layout);

} // namespace orv3d::driver
