// The entry points of bitflow.fgd.
#include "acquire/fgd_driver.h"
#include "bitflow_frame_grabber.h"
#include "drivers/driver_export.h"
#include "platform/export.h"

using orv3d::driver::BitflowFrameGrabber;
using orv3d::driver::GuardEntryPoint;
using orv3d::driver::OtherExceptions;

namespace {

BitflowFrameGrabber* Handle(void* handle) {
    return static_cast<BitflowFrameGrabber*>(handle);
}

} // namespace

VZ_C_API int32_t init(orv3d::core::FrameGrabber* owner, const char* config, void** handle,
                      orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        auto grabber = BitflowFrameGrabber::Open(owner, config != nullptr ? config : "");
        *handle = grabber.release();
        return orv3d::ClearErrorRecord(err);
    });
}

VZ_C_API int32_t grab(void* handle, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        Handle(handle)->grab();
        return orv3d::ClearErrorRecord(err);
    });
}

VZ_C_API int32_t freeze(void* handle, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        Handle(handle)->freeze();
        return orv3d::ClearErrorRecord(err);
    });
}

VZ_C_API int32_t wait(void* handle, uint32_t timeout_ms, orv3d_error* err) {
    return GuardEntryPoint(err, [&] { return Handle(handle)->waitFrame(timeout_ms, err); });
}

VZ_C_API orv3d::core::Frame* get_frame(void* handle, orv3d_error* err) {
    orv3d::ClearErrorRecord(err);
    orv3d::core::Frame* frame = nullptr;
    GuardEntryPoint(err, [&] {
        frame = Handle(handle)->getFrame();
        return orv3d::ClearErrorRecord(err);
    });
    return frame;
}

VZ_C_API int32_t get_lost_frames_counter(void*, orv3d_error* err) {
    return orv3d::ClearErrorRecord(err); // this driver counts no lost frames
}

VZ_C_API int32_t reconfig(void* handle, const char* config, orv3d_error* err) {
    return GuardEntryPoint(
        err, [&] { return Handle(handle)->applySize(config != nullptr ? config : "", err); },
        OtherExceptions::Unknown);
}

VZ_C_API int32_t release(void* handle, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        delete Handle(handle);
        return orv3d::ClearErrorRecord(err);
    });
}
