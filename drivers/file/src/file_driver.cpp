// The entry points of file.fgd.
#include <memory>

#include "acquire/fgd_driver.h"
#include "drivers/driver_export.h"
#include "file_frame_grabber.h"
#include "platform/export.h"

using orv3d::driver::FileFrameGrabber;
using orv3d::driver::GuardEntryPoint;
using orv3d::driver::OtherExceptions;

namespace {

// Exposes the file grabber through C functions that share an opaque handle, created by init and
// destroyed by release. Calls that can throw run inside a guard that turns exceptions into error
// records; the simple ones call the grabber directly.
FileFrameGrabber* Handle(void* handle) {
    return static_cast<FileFrameGrabber*>(handle);
}

} // namespace

VZ_C_API int32_t init(orv3d::core::FrameGrabber* owner, const char* config, void** handle,
                      orv3d_error* err) {
    return GuardEntryPoint(
        err,
        [&] {
            // The smart pointer keeps ownership until configure succeeds, so a failure frees the
            // grabber and leaves the handle unwritten.
            auto grabber = std::make_unique<FileFrameGrabber>(owner);
            grabber->configure(config != nullptr ? config : "");
            *handle = grabber.release();
            return orv3d::ClearErrorRecord(err);
        },
        OtherExceptions::Unknown);
}

VZ_C_API int32_t reconfig(void* handle, const char* config, orv3d_error* err) {
    return GuardEntryPoint(
        err,
        [&] {
            // An empty text names no files and therefore opens the file chooser.
            Handle(handle)->configure(config != nullptr ? config : "");
            return orv3d::ClearErrorRecord(err);
        },
        OtherExceptions::Unknown);
}

VZ_C_API int32_t grab(void* handle, orv3d_error* err) {
    Handle(handle)->grab();
    return orv3d::ClearErrorRecord(err);
}

VZ_C_API int32_t freeze(void* handle, orv3d_error* err) {
    Handle(handle)->freeze();
    return orv3d::ClearErrorRecord(err);
}

// The timeout is ignored because the images are already loaded.
VZ_C_API int32_t wait(void* handle, uint32_t, orv3d_error* err) {
    return Handle(handle)->wait(err);
}

VZ_C_API orv3d::core::Frame* get_frame(void* handle, orv3d_error* err) {
    orv3d::ClearErrorRecord(err);
    orv3d::core::Frame* frame = nullptr;
    // The guard's code is dropped, so callers recognise failure by the null frame and the error
    // record.
    GuardEntryPoint(err, [&] {
        frame = Handle(handle)->nextFrame();
        return orv3d::ClearErrorRecord(err);
    });
    return frame;
}

VZ_C_API int32_t get_lost_frames_counter(void*, orv3d_error* err) {
    return orv3d::ClearErrorRecord(err);
}

VZ_C_API int32_t release(void* handle, orv3d_error*) {
    // Deleting null does nothing, so a null handle also returns 0.
    delete Handle(handle);
    return 0;
}
