#pragma once
// The camera's owning handles on the 3D surface library's frame grabber (with the GigE driver's
// extra functions) and on the peak finder. Every call passes a record of code -1 and an empty
// text and throws when the record comes back with a negative code.
#include <cstdint>

#include "acquire/frame_grabber.h"
#include "orv3d/client/errors.h"
#include "orv3d/client/frame.h"
#include "vzxpeakfinder/vzxpeakfinder.h"

namespace orv3d {

class FrameGrabber {
public:
    // Loads `driver_file` with `config`; the driver's "show_device_dialog" and
    // "get_hw_timestamp" are looked up and stored as none when the driver lacks them.
    FrameGrabber(const char* driver_file, const char* config);
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;
    virtual ~FrameGrabber();

    virtual Frame get_frame();
    virtual void freeze();
    virtual void grab();
    virtual int32_t lost_frames_counter();
    virtual void reconfig(const char* config);
    // -16 throws Timeout, -51 TransientError, any other negative code Error.
    virtual void wait(uint32_t milliseconds);

    bool has_device_dialog() const noexcept { return show_device_dialog_ != nullptr; }
    bool has_hw_timestamp() const noexcept { return get_hw_timestamp_ != nullptr; }

protected:
    orv3d::core::FrameGrabber* handle_ = nullptr;

private:
    void* show_device_dialog_ = nullptr;
    void* get_hw_timestamp_ = nullptr;
};

// The GigE driver's grabber with its fourteen extra functions, each taking the driver data
// first and a record last. A driver lacking one of them fails the construction.
class GigeFrameGrabber final : public FrameGrabber {
public:
    explicit GigeFrameGrabber(const char* config);

    int get_genicam_s(const char* name, char* buffer, unsigned int size);
    int get_genicam_i(const char* name, int* out);
    int get_genicam_f(const char* name, float* out);
    int set_genicam_s(const char* name, const char* value);
    int set_genicam_i(const char* name, int value);
    int set_genicam_f(const char* name, float value);
    int get_hw_timestamp(uint64_t* out);
    int is_camera_connected(bool* out);
    int get_reconnections_count(int* out);
    int showDeviceWindow();
    int showCommunicationWindow();
    int showStreamWindow();
    int saveConfigFile(const char* file);
    int uploadMetricConfig(const void* data, unsigned int size);

private:
    template <class Fn>
    Fn Bind(const char* name);

    int (*get_genicam_s_)(void*, const char*, char*, unsigned int, orv3d_error*) = nullptr;
    int (*get_genicam_i_)(void*, const char*, int*, orv3d_error*) = nullptr;
    int (*get_genicam_f_)(void*, const char*, float*, orv3d_error*) = nullptr;
    int (*set_genicam_s_)(void*, const char*, const char*, orv3d_error*) = nullptr;
    int (*set_genicam_i_)(void*, const char*, int, orv3d_error*) = nullptr;
    int (*set_genicam_f_)(void*, const char*, float, orv3d_error*) = nullptr;
    int (*get_hw_timestamp_)(void*, uint64_t*, orv3d_error*) = nullptr;
    int (*is_camera_connected_)(void*, bool*, orv3d_error*) = nullptr;
    int (*get_reconnections_count_)(void*, int*, orv3d_error*) = nullptr;
    int (*show_device_window_)(void*, orv3d_error*) = nullptr;
    int (*show_communication_window_)(void*, orv3d_error*) = nullptr;
    int (*show_stream_window_)(void*, orv3d_error*) = nullptr;
    int (*save_config_file_)(void*, const char*, orv3d_error*) = nullptr;
    int (*upload_metric_config_)(void*, const void*, unsigned int, orv3d_error*) = nullptr;
    void* driver_data_ = nullptr;
};

// The peak finder of a camera and the length of its profiles.
class VzxPeakFinder {
public:
    explicit VzxPeakFinder(const VzxPeakFinderConfig& config);
    VzxPeakFinder(const VzxPeakFinder&) = delete;
    VzxPeakFinder& operator=(const VzxPeakFinder&) = delete;
    ~VzxPeakFinder();

    int32_t profile_length() const noexcept { return profile_length_; }

    // The 2D image part of `frame` (plane 0), a view adopted as a frame.
    Frame get_subframe(const Frame& frame) const;
    void get_profile(const Frame& frame, float* out, int32_t length, int32_t peak) const;
    void get_width(const Frame& frame, float* out, int32_t length, int32_t peak) const;
    void get_quality(const Frame& frame, float* out, int32_t length, int32_t peak) const;
    void get_linescan(const Frame& frame, uint16_t* out, int32_t length, int32_t peak) const;

private:
    orv3d_vzx_peak_finder* handle_ = nullptr;
    int32_t profile_length_ = 0;
};

} // namespace orv3d
