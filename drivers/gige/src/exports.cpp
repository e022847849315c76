// The 22 exports of gige.fgd: the eight entry points of the driver contract and the fourteen the
// 3D camera interface binds by name.
#include <memory>

#include "VZCameraLib/VZCameraLib.h"
#include "acquire/fgd_driver.h"
#include "driver_factory.h"
#include "drivers/entry_points.h"
#include "gige_frame_grabber.h"
#include "platform/export.h"

namespace entry = orv3d::driver::entry;
using orv3d::core::driver::GigeDriverFactory;
using orv3d::core::driver::GigEFrameGrabber;
using orv3d::core::driver::IGigEDriver;
using orv3d::driver::GuardEntryPoint;

namespace {

// A cast from void* checks and adjusts nothing, so the handle must have been made from an
// IGigEDriver pointer, not from a pointer to the derived class.
IGigEDriver* Driver(void* handle) {
    return static_cast<IGigEDriver*>(handle);
}

// The vAZI implementation, or null for the camera library's (which has no such window or upload).
GigEFrameGrabber* Vazi(void* handle) {
    // The downcast has no run-time check and rests on the kind alone. An implementation that is
    // not a GigEFrameGrabber must therefore never report kind 0.
    return Driver(handle)->getDriverKind() == 0 ? static_cast<GigEFrameGrabber*>(Driver(handle))
                                                : nullptr;
}

// An operation whose result is not passed on: success is returning without an exception.
template <class Body>
int32_t Run(orv3d_error* err, Body&& body) {
    // The record is cleared only after the body has returned, and a value the body returns is
    // dropped. An exception skips the clearing and is left to GuardEntryPoint to turn into the
    // record and the result.
    return GuardEntryPoint(err, [&] {
        body();
        return orv3d::ClearErrorRecord(err);
    });
}

// An export of the second catch list: only orv3d::Error keeps its code.
template <class Body>
int32_t RunWindow(orv3d_error* err, Body&& body) noexcept {
    // Because the function is noexcept, an exception that got past these handlers would end the
    // process. The catch-all keeps exceptions from the body away from the caller, who gets -18 and
    // a fixed text for those that are not orv3d::Error.
    try {
        body();
        return orv3d::ClearErrorRecord(err);
    } catch (const orv3d::Error& e) {
        return orv3d::CopyErrorToRecord(e, err);
    } catch (...) {
        return orv3d::SetErrorRecord(err, -18, "Unknown error in the framer grabber");
    }
}

} // namespace

VZ_C_API int32_t init(orv3d::core::FrameGrabber* owner, const char* config, void** handle,
                      orv3d_error* err) {
    // The factory chooses the implementation from the configuration, so the other entry points
    // work through the common interface and ask for the kind only where the two differ.
    return entry::Init<GigeDriverFactory>(owner, config, handle, err);
}

VZ_C_API int32_t grab(void* handle, orv3d_error* err) {
    return entry::Grab<IGigEDriver>(handle, err);
}

VZ_C_API int32_t freeze(void* handle, orv3d_error* err) {
    return entry::Freeze<IGigEDriver>(handle, err);
}

// The driver fills the record itself (-16 with an empty text on a time-out).
VZ_C_API int32_t wait(void* handle, uint32_t timeout_ms, orv3d_error* err) {
    // The driver's own result is returned as it is. Clearing the record here, as Run does, would
    // wipe what the driver has just written for a time-out.
    return GuardEntryPoint(err, [&] { return Driver(handle)->wait(timeout_ms, err); });
}

VZ_C_API orv3d::core::Frame* get_frame(void* handle, orv3d_error* err) {
    return entry::GetFrame<IGigEDriver>(handle, err);
}

VZ_C_API int32_t get_lost_frames_counter(void* handle, orv3d_error* err) {
    // The return value is the counter itself and not a status, so the record is cleared
    // beforehand.
    orv3d::ClearErrorRecord(err);
    return Driver(handle)->getLostFramesCounter();
}

// Accepts the call and changes nothing: the handle and the string are not looked at, and only the
// error record is cleared.
VZ_C_API int32_t reconfig(void*, const char*, orv3d_error* err) {
    return orv3d::ClearErrorRecord(err);
}

VZ_C_API int32_t release(void* handle, orv3d_error* err) {
    // Releasing a null handle counts as success, with nothing to stop or free.
    if (handle == nullptr)
        return orv3d::ClearErrorRecord(err);
    std::unique_ptr<IGigEDriver> driver(Driver(handle)); // freed on every way out
    // Acquisition is stopped before the connection is closed. If freeze throws, disconnect is
    // skipped and the error is recorded, but the driver is still deleted on return, so the handle
    // must not be used again whatever the result.
    return RunWindow(err, [&] {
        driver->freeze();
        driver->disconnect();
    });
}

VZ_C_API int32_t get_genicam_s(void* handle, const char* name, char* buffer, int size,
                               orv3d_error* err) {
    return Run(err, [&] { Driver(handle)->getGenICamFeatureS(entry::Text(name), buffer, size); });
}

VZ_C_API int32_t get_genicam_i(void* handle, const char* name, int* out, orv3d_error* err) {
    return Run(err, [&] { Driver(handle)->getGenICamFeatureI(entry::Text(name), out); });
}

VZ_C_API int32_t get_genicam_f(void* handle, const char* name, float* out, orv3d_error* err) {
    return Run(err, [&] { Driver(handle)->getGenICamFeatureF(entry::Text(name), out); });
}

VZ_C_API int32_t set_genicam_s(void* handle, const char* name, const char* value,
                               orv3d_error* err) {
    return Run(err,
               [&] { Driver(handle)->setGenICamFeatureS(entry::Text(name), entry::Text(value)); });
}

VZ_C_API int32_t set_genicam_i(void* handle, const char* name, int value, orv3d_error* err) {
    return Run(err, [&] { Driver(handle)->setGenICamFeatureI(entry::Text(name), value); });
}

VZ_C_API int32_t set_genicam_f(void* handle, const char* name, float value, orv3d_error* err) {
    return Run(err, [&] { Driver(handle)->setGenICamFeatureF(entry::Text(name), value); });
}

VZ_C_API int32_t get_hw_timestamp(void* handle, uint64_t* out, orv3d_error* err) {
    return GuardEntryPoint(err, [&] {
        // A null destination is refused before the driver is asked, and the throw becomes an error
        // result through the guard around it.
        if (out == nullptr)
            throw orv3d::Error(-18, "Unknown error in the framer grabber");
        *out = Driver(handle)->getHwTimestamp();
        return orv3d::ClearErrorRecord(err);
    });
}

VZ_C_API int32_t is_camera_connected(void* handle, bool* out, orv3d_error* err) {
    // A null destination is accepted here, unlike in get_hw_timestamp: the driver is not asked and
    // the call still succeeds.
    if (out != nullptr)
        *out = Driver(handle)->isCameraConnected();
    return orv3d::ClearErrorRecord(err);
}

VZ_C_API int32_t get_reconnections_count(void* handle, int* out, orv3d_error* err) {
    if (out != nullptr)
        *out = Driver(handle)->getReconnectionsCount();
    return orv3d::ClearErrorRecord(err);
}

VZ_C_API int32_t showDeviceWindow(void* handle, orv3d_error* err) {
    return RunWindow(err, [&] { Driver(handle)->showDeviceWindow(); });
}

VZ_C_API int32_t showCommunicationWindow(void* handle, orv3d_error* err) {
    return RunWindow(err, [&] {
        // With the camera library's implementation Vazi gives null, so the call succeeds without
        // showing anything.
        if (auto* g = Vazi(handle))
            g->showCommunicationWindow();
    });
}

VZ_C_API int32_t showStreamWindow(void* handle, orv3d_error* err) {
    return RunWindow(err, [&] {
        if (auto* g = Vazi(handle))
            g->showStreamWindow();
    });
}

// A failed store is reported, not only an exception.
VZ_C_API int32_t saveConfigFile(void* handle, const char* path, orv3d_error* err) {
    return RunWindow(err, [&] {
        // The number comes from whichever implementation is behind the handle, and 0 means success
        // for both. Any other value has to be looked up in that implementation's own error list,
        // which is why the kind is asked again below.
        const int code = Driver(handle)->saveConfigFile(entry::Text(path));
        if (code == 0)
            return;
        std::string reason;
        if (Vazi(handle) != nullptr) {
            reason = PvResult(static_cast<uint32_t>(code)).GetCodeString().GetAscii();
        } else {
            // The library fills both buffers, but only the name goes into the message.
            char name[64] = "", text[160] = "";
            VZCameraDLL::VZGetErrorString(static_cast<uint32_t>(code), name, text);
            reason = name;
        }
        // The caller gets -18 whatever the store returned; the original code survives only as the
        // reason in the text.
        throw orv3d::Error(-18, "gige fgd: saving the configuration file %s failed (%s)",
                           entry::Text(path), reason.c_str());
    });
}

// A failed upload is reported, not only an exception.
VZ_C_API int32_t uploadMetricConfig(void* handle, const void* data, int length, orv3d_error* err) {
    return RunWindow(err, [&] {
        // Without the vAZI implementation nothing is uploaded and the call succeeds. With it, any
        // nonzero result becomes error -1.
        if (auto* g = Vazi(handle); g != nullptr && g->UploadMetricData(data, length) != 0)
            throw orv3d::Error(-1, "gige fgd: the metric calibration upload to the camera failed");
    });
}
