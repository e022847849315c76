// The exported functions of the 3D camera interface, each inside the export frame.
#include "acquire/frame.h"
#include "camera.h"
#include "export_frame.h"
#include "port_table.h"
#include "vz3dcamera/vz3dcamera.h"

using vz3dcam::impl::Camera;
using vz3dcam::impl::Run;
using vz3dcam::impl::RunOnCamera;

namespace {

// Wraps each operation of a Camera in a plain C function that lets no C++ exception out. Construct
// serves the four functions that make a camera and stores the new handle; the functions on an
// existing handle go through RunOnCamera, which tests the handle before the work runs. A failure
// becomes a filled vz3dcam_error record and a return of -1, while success clears the record's
// failed flag and returns the work's own int. Some functions return a count or length that way and
// others 0 with the result behind an out pointer, so the record is the surest sign of failure.
// Cameras and frames are handed out as counted references.
constexpr int kDllVersion = 101;

// A new reference to `frame` for the caller.
orv3d::core::Frame* ForCaller(const orv3d::Frame& frame) {
    // The callers pass a temporary Frame that is gone once their assignment ends, so the handle
    // needs a count of its own to outlive it. The check comes before the return: if sharing fails,
    // the exception leaves the caller's out pointer unwritten.
    orv3d::client::Record e;
    orv3d_frame_share(frame.handle(), e.get());
    e.check();
    return frame.handle();
}

template <class Make>
int Construct(vz3dcam_camera** out, vz3dcam_error* err, Make&& make) {
    // The handle is stored only after make() has returned, so a constructor that throws leaves
    // *out as the caller had it.
    return Run(err, [&] {
        Camera* camera = make();
        *out = camera;
        return 0;
    });
}

} // namespace

extern "C" {

// Nothing here can throw, so the function does without Run and clears the record by hand.
int vz3dcam_get_dll_version(vz3dcam_error* err) {
    if (err != nullptr)
        err->failed = 0;
    return kDllVersion;
}

int vz3dcam_get_num_ports(int* count, vz3dcam_error* err) {
    return Run(err, [&] {
        *count = vz3dcam::impl::PortCount();
        return 0;
    });
}

int vz3dcam_open_port(int port, vz3dcam_error* err) {
    // A VZLibError from the port layer keeps its library status in vzlib_code, while error.code
    // then holds the general VZ3DCAM_E_FAILURE.
    return Run(err, [&] {
        vz3dcam::impl::OpenPort(port);
        return 0;
    });
}

int vz3dcam_close_port(int port, vz3dcam_error* err) {
    return Run(err, [&] {
        vz3dcam::impl::ClosePort(port);
        return 0;
    });
}

int vz3dcam_camera_new_port(int port, const char* extra, vz3dcam_camera** out, vz3dcam_error* err) {
    // The new camera's handle goes to *out and the return value is 0, so a port number or count is
    // not to be read from it.
    return Construct(out, err, [&] { return Camera::NewOnPort(port, extra); });
}

int vz3dcam_camera_new_cameralink(int family, int serveridx, int device, const char* extra,
                                  vz3dcam_camera** out, vz3dcam_error* err) {
    return Construct(out, err,
                     [&] { return Camera::NewOnBoardChannel(family, serveridx, device, extra); });
}

int vz3dcam_camera_new_gige(const char* config, vz3dcam_camera** out, vz3dcam_error* err) {
    return Construct(out, err, [&] { return Camera::NewGige(config); });
}

int vz3dcam_camera_new_file(int width, int height, const char* config, int model,
                            vz3dcam_camera** out, vz3dcam_error* err) {
    return Construct(out, err, [&] { return Camera::NewFromFiles(width, height, config, model); });
}

int vz3dcam_camera_check_validity(void* handle, vz3dcam_error* err) {
    // The work is empty because the whole test is the one RunOnCamera makes: a null handle, or an
    // object of another class, gives -1 and VZ3DCAM_E_NOT_A_CAMERA.
    return RunOnCamera(handle, err, [](Camera&) { return 0; });
}

int vz3dcam_camera_share(vz3dcam_camera* camera, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [](Camera& c) { return c.addReference(); });
}

int vz3dcam_camera_release(vz3dcam_camera* camera, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [](Camera& c) {
        // This may destroy the camera, so c must not be used after it; the count is kept in a
        // local for that reason.
        const int remaining = c.dropReference();
        // A destructor cannot let a failed port close escape as an exception, so the failure is
        // parked per thread and fetched here through a static call, which works without the
        // object. It must follow the drop directly on the same thread. When it is rethrown the
        // caller sees -1, yet the reference is already given up and must not be released again.
        if (std::exception_ptr failure = Camera::TakeReleaseFailure())
            std::rethrow_exception(failure);
        return remaining;
    });
}

int vz3dcam_camera_refcount(vz3dcam_camera* camera, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [](Camera& c) { return c.referenceCount(); });
}

int vz3dcam_camera_get_iface(vz3dcam_camera* camera, int* out, vz3dcam_error* err) {
    // The value is one of the kIface constants: 0 for a frame grabber board, 1 for GigE, 2 for
    // files.
    return RunOnCamera(camera, err, [&](Camera& c) {
        *out = c.iface();
        return 0;
    });
}

int vz3dcam_camera_get_type(vz3dcam_camera* camera, int* out, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) {
        *out = c.model();
        return 0;
    });
}

int vz3dcam_camera_get_vzlib_port(vz3dcam_camera* camera, int* out, vz3dcam_error* err) {
    // A camera that was never given a port reports -1 here with a successful return, since that is
    // the field's initial value.
    return RunOnCamera(camera, err, [&](Camera& c) {
        *out = c.port();
        return 0;
    });
}

int vz3dcam_camera_get_profile_length(vz3dcam_camera* camera, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [](Camera& c) { return c.ProfileLength(); });
}

int vz3dcam_camera_grab(vz3dcam_camera* camera, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [](Camera& c) {
        c.Grab();
        return 0;
    });
}

int vz3dcam_camera_freeze(vz3dcam_camera* camera, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [](Camera& c) {
        c.Freeze();
        return 0;
    });
}

int vz3dcam_camera_wait(vz3dcam_camera* camera, unsigned int milliseconds, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) {
        // Run has no branch of its own for a timeout, so it is turned here into a vz3dcam::Error
        // carrying VZ3DCAM_E_TIMEOUT, which callers can tell from a real failure. Other exceptions
        // pass through unchanged.
        try {
            c.Wait(milliseconds);
        } catch (const orv3d::Timeout&) {
            vz3dcam::Error timeout;
            // Run returns -1 for this exception type only when failed is set; with 0 it would
            // report the timeout as a success.
            timeout.error.failed = 1;
            timeout.error.error.code = VZ3DCAM_E_TIMEOUT;
            throw timeout;
        }
        return 0;
    });
}

int vz3dcam_camera_lost_count(vz3dcam_camera* camera, vz3dcam_error* err) {
    // The count itself is the return value, so 0 means no lost frames and not merely success.
    return RunOnCamera(camera, err, [](Camera& c) { return c.LostCount(); });
}

int vz3dcam_camera_get_raw_frame(vz3dcam_camera* camera, int current, orv3d::core::Frame** out,
                                 vz3dcam_error* err) {
    // The flag arrives as a C int, and any nonzero value counts as true. On success the caller
    // owns one reference to the frame in *out.
    return RunOnCamera(camera, err, [&](Camera& c) {
        *out = ForCaller(c.RawFrame(current != 0));
        return 0;
    });
}

int vz3dcam_camera_get_frame(vz3dcam_camera* camera, int current, orv3d::core::Frame** out,
                             vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) {
        *out = ForCaller(c.ImageFrame(current != 0));
        return 0;
    });
}

int vz3dcam_camera_get_profile(vz3dcam_camera* camera, float* out, int length, int current,
                               int peak, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) {
        // Profile, width and quality share one method and differ only in the selector; the buffer,
        // its length in elements and the peak number are handed on as given.
        c.GetValues(Camera::Values::Profile, out, length, current != 0, peak);
        return 0;
    });
}

int vz3dcam_camera_get_width(vz3dcam_camera* camera, float* out, int length, int current, int peak,
                             vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) {
        c.GetValues(Camera::Values::Width, out, length, current != 0, peak);
        return 0;
    });
}

int vz3dcam_camera_get_quality(vz3dcam_camera* camera, float* out, int length, int current,
                               int peak, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) {
        c.GetValues(Camera::Values::Quality, out, length, current != 0, peak);
        return 0;
    });
}

int vz3dcam_camera_get_linescan(vz3dcam_camera* camera, uint16_t* out, int length, int current,
                                int peak, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) {
        c.GetLineScan(out, length, current != 0, peak);
        return 0;
    });
}

int vz3dcam_camera_get_property_i(vz3dcam_camera* camera, const char* name, int* out,
                                  vz3dcam_error* err) {
    // GetInt's own return value is passed on, while the property's value travels through out. The
    // other property functions work the same way.
    return RunOnCamera(camera, err, [&](Camera& c) { return c.GetInt(name, out); });
}

int vz3dcam_camera_get_property_f(vz3dcam_camera* camera, const char* name, float* out,
                                  vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) { return c.GetFloat(name, out); });
}

int vz3dcam_camera_get_property_s(vz3dcam_camera* camera, const char* name, char* buffer, int size,
                                  vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) { return c.GetText(name, buffer, size); });
}

int vz3dcam_camera_set_property_i(vz3dcam_camera* camera, const char* name, int value,
                                  vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) { return c.SetInt(name, value); });
}

int vz3dcam_camera_set_property_f(vz3dcam_camera* camera, const char* name, float value,
                                  vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) { return c.SetFloat(name, value); });
}

int vz3dcam_camera_set_property_s(vz3dcam_camera* camera, const char* name, const char* value,
                                  vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) { return c.SetText(name, value); });
}

int vz3dcam_camera_sync_config(vz3dcam_camera* camera, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [](Camera& c) {
        c.SyncConfig();
        return 0;
    });
}

int vz3dcam_camera_upload_metric_config(vz3dcam_camera* camera, const void* data, unsigned int size,
                                        vz3dcam_error* err) {
    // Gige() throws on a camera with another interface, so the call ends with a filled record
    // before any driver function is reached. This holds for all the functions below that use it.
    return RunOnCamera(camera, err,
                       [&](Camera& c) { return c.Gige().uploadMetricConfig(data, size); });
}

int vz3dcam_camera_show_window(vz3dcam_camera* camera, int window, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) {
        // Fetched before the switch, so a camera that is not GigE fails even for a window number
        // that would open nothing.
        orv3d::GigeFrameGrabber& g = c.Gige();
        switch (window) {
        case 0:
            return g.showDeviceWindow();
        case 1:
            return g.showCommunicationWindow();
        case 2:
            return g.showStreamWindow();
        // An unknown number opens no window and still counts as success.
        default:
            return 0;
        }
    });
}

int vz3dcam_camera_save_config_file(vz3dcam_camera* camera, const char* file, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) { return c.Gige().saveConfigFile(file); });
}

int vz3dcam_camera_get_hw_timestamp(vz3dcam_camera* camera, uint64_t* out, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) { return c.Gige().get_hw_timestamp(out); });
}

int vz3dcam_camera_is_connected(vz3dcam_camera* camera, bool* out, vz3dcam_error* err) {
    return RunOnCamera(camera, err, [&](Camera& c) { return c.Gige().is_camera_connected(out); });
}

int vz3dcam_camera_get_reconnections_count(vz3dcam_camera* camera, int* out, vz3dcam_error* err) {
    return RunOnCamera(camera, err,
                       [&](Camera& c) { return c.Gige().get_reconnections_count(out); });
}

} // extern "C"
