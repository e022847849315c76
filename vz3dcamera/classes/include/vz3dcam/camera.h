#pragma once
// vz3dcam::Camera: the owning handle of one camera of the 3D camera interface, and the port
// functions of that interface. Every call passes a zeroed vz3dcam::Error and turns a failure
// into its exception (vz3dcam::Error::throw_if_failed).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "orv3d/client/frame.h"
#include "orv3d/client/profile.h"
#include "vz3dcamera/errors.h"
#include "vz3dcamera/vz3dcamera.h"

namespace vz3dcam {

inline void open_port(int32_t port) {
    Error e;
    vz3dcam_open_port(port, e.get());
    e.throw_if_failed();
}
inline void close_port(int32_t port) {
    Error e;
    vz3dcam_close_port(port, e.get());
    e.throw_if_failed();
}
inline int32_t get_num_ports() {
    int count = 0;
    Error e;
    vz3dcam_get_num_ports(&count, e.get());
    e.throw_if_failed();
    return count;
}

// The configuration text of a camera that replays one image file. The driver's configuration
// text separates its settings by '|' and has no quoting, so a path that holds '|' could add or
// change settings: such a path is refused.
inline std::string image_file_config(const std::string& path) {
    if (path.find('|') != std::string::npos)
        throw std::invalid_argument("image file path contains '|', which the grabber "
                                    "configuration cannot carry: " +
                                    path);
    return "image=" + path;
}

class Camera {
public:
    using Handle = vz3dcam_camera*;

    // A GigE camera from its connection text.
    explicit Camera(const char* config) : port_(-1) {
        Error e;
        vz3dcam_camera_new_gige(config, &handle_, e.get());
        e.throw_if_failed();
    }
    // A camera on a camera-access port behind a frame grabber; `parameters` is added to the
    // grabber's configuration.
    Camera(int32_t port, const char* parameters) : port_(port) {
        Error e;
        vz3dcam_camera_new_port(port, parameters, &handle_, e.get());
        e.throw_if_failed();
    }
    // A camera that replays image files; `type` is the camera model 0 to 5.
    Camera(int32_t width, int32_t height, const char* parameters, int32_t type) : port_(-1) {
        Error e;
        vz3dcam_camera_new_file(width, height, parameters, type, &handle_, e.get());
        e.throw_if_failed();
    }
    Camera(const Camera& other) : handle_(other.handle_), port_(other.port_) {
        Error e;
        vz3dcam_camera_share(handle_, e.get());
        e.throw_if_failed();
    }
    Camera& operator=(const Camera&) = delete;
    ~Camera() { vz3dcam_camera_release(handle_, nullptr); }

    Handle handle() const noexcept { return handle_; }
    int32_t port() const noexcept { return port_; }

    void grab() { call(vz3dcam_camera_grab); }
    void freeze() { call(vz3dcam_camera_freeze); }
    void sync_config() { call(vz3dcam_camera_sync_config); }
    void wait(int32_t timeout_ms) {
        Error e;
        vz3dcam_camera_wait(handle_, static_cast<unsigned int>(timeout_ms), e.get());
        e.throw_if_failed();
    }

    // current: the frame already fetched; otherwise the next one is fetched first.
    orv3d::Frame get_raw_frame(bool current) {
        return frame(vz3dcam_camera_get_raw_frame, current);
    }
    orv3d::Frame get_frame(bool current) { return frame(vz3dcam_camera_get_frame, current); }

    // Fills the profile's values (its whole length).
    void get_profile(orv3d::Profile& profile, bool current, int32_t peak) {
        if (profile.length() < 1)
            throw std::out_of_range("profile's index not valid");
        Error e;
        vz3dcam_camera_get_profile(handle_, profile.values(), profile.length(), current ? 1 : 0,
                                   peak, e.get());
        e.throw_if_failed();
    }
    void get_width(float* out, int32_t length, bool current, int32_t peak) {
        values(vz3dcam_camera_get_width, out, length, current, peak);
    }
    void get_quality(float* out, int32_t length, bool current, int32_t peak) {
        values(vz3dcam_camera_get_quality, out, length, current, peak);
    }
    void get_linescan(uint16_t* out, int32_t length, bool current, int32_t peak) {
        values(vz3dcam_camera_get_linescan, out, length, current, peak);
    }

    int32_t get_profile_length() { return call(vz3dcam_camera_get_profile_length); }
    int32_t lost_count() { return call(vz3dcam_camera_lost_count); }
    int32_t get_iface() { return out_int(vz3dcam_camera_get_iface); }
    int32_t get_type() { return out_int(vz3dcam_camera_get_type); }

    int32_t get_property_i(const char* name) {
        int32_t value = 0;
        get_property_i(name, value);
        return value;
    }
    // The read's status: 0, or a positive warning (7: inactive).
    int32_t get_property_i(const char* name, int32_t& out) {
        int value = 0;
        Error e;
        const int r = vz3dcam_camera_get_property_i(handle_, name, &value, e.get());
        e.throw_if_failed();
        out = value;
        return r;
    }
    int32_t set_property_i(const char* name, int32_t value) {
        Error e;
        const int r = vz3dcam_camera_set_property_i(handle_, name, value, e.get());
        e.throw_if_failed();
        return r;
    }
    int32_t get_property_s(const char* name, char* buffer, int32_t size) {
        Error e;
        const int r = vz3dcam_camera_get_property_s(handle_, name, buffer, size, e.get());
        e.throw_if_failed();
        return r;
    }
    void save_config_file(const char* path) {
        Error e;
        vz3dcam_camera_save_config_file(handle_, path, e.get());
        e.throw_if_failed();
    }
    // 0 device, 1 communication, 2 stream control window.
    void show_window(int32_t which) {
        Error e;
        vz3dcam_camera_show_window(handle_, which, e.get());
        e.throw_if_failed();
    }

private:
    int32_t call(int (*fn)(Handle, vz3dcam_error*)) {
        Error e;
        const int r = fn(handle_, e.get());
        e.throw_if_failed();
        return r;
    }
    int32_t out_int(int (*fn)(Handle, int*, vz3dcam_error*)) {
        int value = 0;
        Error e;
        fn(handle_, &value, e.get());
        e.throw_if_failed();
        return value;
    }
    orv3d::Frame frame(int (*fn)(Handle, int, orv3d::core::Frame**, vz3dcam_error*), bool current) {
        orv3d::core::Frame* out = nullptr;
        Error e;
        fn(handle_, current ? 1 : 0, &out, e.get());
        e.throw_if_failed();
        return orv3d::Frame(out);
    }
    template <class T>
    void values(int (*fn)(Handle, T*, int, int, int, vz3dcam_error*), T* out, int32_t length,
                bool current, int32_t peak) {
        Error e;
        fn(handle_, out, length, current ? 1 : 0, peak, e.get());
        e.throw_if_failed();
    }

    Handle handle_ = nullptr;
    int32_t port_;
};

} // namespace vz3dcam
