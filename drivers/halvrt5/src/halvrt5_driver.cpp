// The entry points of halvrt5.fgd.
#include "acquire/fgd_driver.h"
#include "drivers/entry_points.h"
#include "halvrt5_frame_grabber.h"
#include "platform/export.h"

namespace entry = orv3d::driver::entry;
using Grabber = orv3d::core::driver::HalvRT5FrameGrabber;

VZ_C_API int32_t init(orv3d::core::FrameGrabber* owner, const char* config, void** handle,
                      orv3d_error* err) {
    return entry::Init<Grabber>(owner, config, handle, err);
}

VZ_C_API int32_t grab(void* handle, orv3d_error* err) {
    return entry::Grab<Grabber>(handle, err);
}

VZ_C_API int32_t freeze(void* handle, orv3d_error* err) {
    return entry::Freeze<Grabber>(handle, err);
}

// The second template argument is the exception type that the grabber's wait throws when no image
// came, which lets the shared code tell a timeout from other failures.
VZ_C_API int32_t wait(void* handle, uint32_t timeout_ms, orv3d_error* err) {
    return entry::Wait<Grabber, Grabber::TimeOut>(handle, timeout_ms, err);
}

VZ_C_API orv3d::core::Frame* get_frame(void* handle, orv3d_error* err) {
    return entry::GetFrame<Grabber>(handle, err);
}

// Reading the counter asks the runtime, which can fail.
VZ_C_API int32_t get_lost_frames_counter(void* handle, orv3d_error* err) {
    // The guard returns a status, so the count leaves the lambda through this variable. One return
    // value serves both: with status 0 and three lost frames the caller gets 3, and with a failure
    // it gets the error code instead of a count.
    int32_t lost = 0;
    const int32_t rc = orv3d::driver::GuardEntryPoint(err, [&] {
        lost = entry::Handle<Grabber>(handle)->lostFrames();
        return orv3d::ClearErrorRecord(err);
    });
    return rc != 0 ? rc : lost;
}

VZ_C_API int32_t reconfig(void* handle, const char* config, orv3d_error* err) {
    return entry::Reconfig<Grabber>(handle, config, err);
}

VZ_C_API int32_t release(void* handle, orv3d_error* err) {
    return entry::Release<Grabber>(handle, err);
}
