#pragma once
// The frame of every exported function: one catch chain that turns each kind of failure into the
// caller's vz3dcam_error record, and the camera handle test.
#include <cstring>
#include <exception>

#include "acquire/error.h"
#include "camera.h"
#include "orv3d/client/errors.h"
#include "vz3dcamera/errors.h"

namespace vz3dcam::impl {

inline void WriteFailure(vz3dcam_error* err, int32_t vzlib_code, int32_t code, const char* text) {
    if (err == nullptr)
        return;
    err->failed = 1;
    err->vzlib_code = vzlib_code;
    err->error.code = code;
    std::strncpy(err->error.message, text, sizeof err->error.message - 1);
    err->error.message[sizeof err->error.message - 1] = '\0';
}

// The catch chain around an export's work; the work's result is returned on success.
template <class Work>
int Run(vz3dcam_error* err, Work&& work) {
    try {
        const int result = work();
        if (err != nullptr)
            err->failed = 0;
        return result;
    } catch (const Error& e) {
        if (err != nullptr)
            std::memcpy(err, &e.error, sizeof *err);
        return e.error.failed != 0 ? -1 : 0;
    } catch (const VZLibError& e) {
        WriteFailure(err, e.code(), VZ3DCAM_E_FAILURE, e.what());
    } catch (const orv3d::Error& e) {
        WriteFailure(err, 0, e.error.code, e.error.message);
    } catch (...) {
        WriteFailure(err, 0, -1, "Unknown error");
    }
    return -1;
}

// The same for a function on a camera handle: a handle that is not a camera fails with
// -1100 "Not a Camera" and nothing else happens.
template <class Work>
int RunOnCamera(void* handle, vz3dcam_error* err, Work&& work) {
    if (!IsCamera(handle)) {
        WriteFailure(err, 0, VZ3DCAM_E_NOT_A_CAMERA, "Not a Camera");
        return -1;
    }
    Camera& camera = *static_cast<Camera*>(handle);
    return Run(err, [&] { return work(camera); });
}

} // namespace vz3dcam::impl
