// The entry points of sapera.fgd.
#include "acquire/fgd_driver.h"
#include "drivers/entry_points.h"
#include "platform/export.h"
#include "sapera_frame_grabber.h"

namespace entry = orv3d::driver::entry;
using Grabber = orv3d::core::driver::SaperaFrameGrabber;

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

// TimeOutException is named here so that the shared template can tell an expired wait from a real
// failure.
VZ_C_API int32_t wait(void* handle, uint32_t timeout_ms, orv3d_error* err) {
    return entry::Wait<Grabber, Grabber::TimeOutException>(handle, timeout_ms, err);
}

VZ_C_API orv3d::core::Frame* get_frame(void* handle, orv3d_error* err) {
    return entry::GetFrame<Grabber>(handle, err);
}

// The result is the count itself and not a status, so the error record is cleared here before the
// count is read.
VZ_C_API int32_t get_lost_frames_counter(void* handle, orv3d_error* err) {
    orv3d::ClearErrorRecord(err);
    return entry::Handle<Grabber>(handle)->lostFrames();
}

VZ_C_API int32_t reconfig(void* handle, const char* config, orv3d_error* err) {
    return entry::Reconfig<Grabber>(handle, config, err);
}

// Nothing that goes wrong while the grabber closes reaches the caller.
VZ_C_API int32_t release(void* handle, orv3d_error*) {
    // The delete runs the grabber's destructor, which stops the transfer before it frees the ring.
    // An exception must not cross this C interface, so it ends here and the result is 0 in either
    // case.
    try {
        delete entry::Handle<Grabber>(handle);
    } catch (...) {
    }
    return 0;
}
