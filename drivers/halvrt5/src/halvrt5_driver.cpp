// The entry points of halvrt5.fgd.
#include "acquire/fgd_driver.h"
#include "drivers/driver_export.h"
#include "halvrt5_frame_grabber.h"
#include "platform/export.h"

using orv3d::core::driver::HalvRT5FrameGrabber;
using orv3d::driver::GuardEntryPoint;

namespace {

HalvRT5FrameGrabber* Handle(void* handle) {
    return static_cast<HalvRT5FrameGrabber*>(handle);
}

} // namespace

VZ_C_API int32_t init(orv3d::core::FrameGrabber* owner, const char* config, void** handle,
                      orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        auto grabber = HalvRT5FrameGrabber::Open(owner, config != nullptr ? config : "");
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
        } catch (const HalvRT5FrameGrabber::TimeOut&) {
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
    int32_t lost = 0;
    const int32_t rc = GuardEntryPoint(err, [&] {
        lost = Handle(handle)->lostFrames();
        return orv3d::ClearErrorRecord(err);
    });
    return rc != 0 ? rc : lost;
}

VZ_C_API int32_t reconfig(void* handle, const char* config, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        Handle(handle)->reconfig(config != nullptr ? config : "");
        return orv3d::ClearErrorRecord(err);
    });
}

VZ_C_API int32_t release(void* handle, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        delete Handle(handle);
        return orv3d::ClearErrorRecord(err);
    });
}
