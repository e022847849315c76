// The entry points of bitflow.fgd.
#include "acquire/fgd_driver.h"
#include "bitflow_frame_grabber.h"
#include "drivers/entry_points.h"
#include "platform/export.h"

namespace entry = orv3d::driver::entry;
using Grabber = orv3d::driver::BitflowFrameGrabber;
using orv3d::driver::GuardEntryPoint;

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

// A timeout of 0x80000000 or more turns negative in waitFrame's cast to int32_t and waits without
// limit, so 0xFFFFFFFF means forever. Timeouts and SDK errors come back as codes, while a frame
// that cannot be built throws into the guard.
VZ_C_API int32_t wait(void* handle, uint32_t timeout_ms, orv3d_error* err) {
    return GuardEntryPoint(
        err, [&] { return entry::Handle<Grabber>(handle)->waitFrame(timeout_ms, err); });
}

// The grabber throws when its ready list is empty, so a successful wait has to come first.
VZ_C_API orv3d::core::Frame* get_frame(void* handle, orv3d_error* err) {
    return entry::GetFrame<Grabber>(handle, err);
}

VZ_C_API int32_t get_lost_frames_counter(void*, orv3d_error* err) {
    return orv3d::ClearErrorRecord(err); // this driver counts no lost frames
}

// A new size only; anything unexpected is an unknown error.
VZ_C_API int32_t reconfig(void* handle, const char* config, orv3d_error* err) {
    // applySize rounds the width up to a multiple of 8, so 1004 asks the board for 1008, and
    // returns a refused size as -10.
    return GuardEntryPoint(
        err, [&] { return entry::Handle<Grabber>(handle)->applySize(entry::Text(config), err); },
        orv3d::driver::OtherExceptions::Unknown);
}

VZ_C_API int32_t release(void* handle, orv3d_error* err) {
    return entry::Release<Grabber>(handle, err);
}
