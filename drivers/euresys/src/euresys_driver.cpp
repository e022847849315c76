// The entry points of euresys.fgd.
#include "acquire/fgd_driver.h"
#include "drivers/entry_points.h"
#include "grablink_frame_grabber.h"
#include "platform/export.h"

namespace entry = orv3d::driver::entry;
using Grabber = orv3d::driver::GrablinkFrameGrabber;

// The handle is opaque to the caller; the entry points below turn it back into this same Grabber
// type, so it must come from this driver's init.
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

// The grabber reports its own time-out as an orv3d::Error.
VZ_C_API int32_t wait(void* handle, uint32_t timeout_ms, orv3d_error* err) {
    // Exceptions must not cross the C interface: the guard turns the grabber's time-out error into
    // the return value -16 and its text in err.
    return orv3d::driver::GuardEntryPoint(err, [&] {
        entry::Handle<Grabber>(handle)->wait(timeout_ms);
        return orv3d::ClearErrorRecord(err);
    });
}

VZ_C_API orv3d::core::Frame* get_frame(void* handle, orv3d_error* err) {
    return entry::GetFrame<Grabber>(handle, err);
}

// Returns a count, not an error code. The grabber sets it back to zero on each grab(), including
// the one with which reconfig restarts a running channel.
VZ_C_API int32_t get_lost_frames_counter(void* handle, orv3d_error* err) {
    orv3d::ClearErrorRecord(err);
    return entry::Handle<Grabber>(handle)->lostFrames();
}

VZ_C_API int32_t reconfig(void* handle, const char* config, orv3d_error* err) {
    return entry::Reconfig<Grabber>(handle, config, err);
}

VZ_C_API int32_t release(void* handle, orv3d_error* err) {
    return entry::Release<Grabber>(handle, err);
}
