// The release callback that gives an SDK buffer back once, and the wrapper that arms it only
// after the frame exists, so that a failure frees the context exactly once.
#include "drivers/grabber_buffer.h"

#include "acquire/error.h"

namespace orv3d::driver {

void ReleaseGrabberBuffer(void* data, void* context) {
    auto* c = static_cast<BufferReleaseContext*>(context);
    if (!c->armed_)
        return;
    c->giveBack(data);
    delete c;
}

orv3d::core::Frame* WrapGrabberBuffer(std::unique_ptr<BufferReleaseContext> context,
                                      orv3d::core::FrameGrabber* owner,
                                      const BufferLayout& layout) {
    LocalErrorRecord record;
    orv3d::core::Frame* frame = nullptr;
    const int rc = orv3d_frame_new_from_pointer(
        layout.data, layout.width, layout.height, layout.planes, layout.datatype,
        layout.column_step, layout.row_step, layout.plane_step, layout.plane_order,
        ReleaseGrabberBuffer, context.get(), &frame, record.get());
    record.check(rc); // the unique_ptr frees the context on the way out
    // Nobody else holds the frame yet: from here on its last release owns the context.
    context->armed_ = true;
    context.release();
    orv3d_frame_set_fg_reference(frame, owner, nullptr);
    return frame;
}

} // namespace orv3d::driver
