// The entry points of sapera.fgd.
#include "acquire/fgd_driver.h"
#include "drivers/driver_export.h"
#include "platform/export.h"
#include "sapera_frame_grabber.h"

using orv3d::core::driver::SaperaFrameGrabber;
using orv3d::driver::GuardEntryPoint;

namespace {

SaperaFrameGrabber* Handle(void* handle) {
    return static_cast<SaperaFrameGrabber*>(handle);
}

} // namespace

VZ_C_API int32_t init(orv3d::core::FrameGrabber* owner, const char* config, void** handle,
                      orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        auto grabber = SaperaFrameGrabber::Open(owner, config != nullptr ? config : "");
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
    return GuardEntryPoint(err, [&] {
        try {
            Handle(handle)->wait(timeout_ms);
        } catch (const SaperaFrameGrabber::TimeOutException&) {
            return orv3d::SetErrorRecord(err, -16, "%s", "");
        }
        return orv3d::ClearErrorRecord(err);
    });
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

VZ_C_API int32_t get_lost_frames_counter(void* handle, orv3d_error* err) {
    orv3d::ClearErrorRecord(err);
    return Handle(handle)->lostFrames();
}

VZ_C_API int32_t reconfig(void* handle, const char* config, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        Handle(handle)->reconfig(config != nullptr ? config : "");
        return orv3d::ClearErrorRecord(err);
    });
}

VZ_C_API int32_t release(void* handle, orv3d_error*) {
    try {
        delete Handle(handle);
    } catch (...) {
    }
    return 0;
}
