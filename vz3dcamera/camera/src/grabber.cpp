// The owning handles on the frame grabber, the GigE driver's extra functions bound by name, and
// the peak finder, each call checked through its error record.
#include "grabber.h"

#include "vz3dcamera/vz3dcamera.h"

namespace orv3d {

namespace {

// A call that returns a status and fills a record; throws on a negative record code.
template <class Call>
int Checked(Call&& call) {
    // The record is new for each call, so an earlier failure cannot be mistaken for this one. The
    // status in r reaches the caller only when the record shows no error; calls that yield a
    // pointer return a dummy 0 from their lambda and rely on the record alone.
    client::Record e;
    const int r = call(e.get());
    e.check();
    return r;
}

} // namespace

// If the driver cannot be opened, this throws before the object exists and the destructor does not
// run. Once it succeeds, handle_ is owned and released exactly once, by the destructor.
FrameGrabber::FrameGrabber(const char* driver_file, const char* config) {
    Checked([&](orv3d_error* e) {
        return orv3d_frame_grabber_new_from_file(driver_file, config, &handle_, e);
    });
    // These two functions are optional in a driver, so their lookups use a bare record and turn an
    // error into a null pointer. Throwing here would also skip the destructor and leave the handle
    // open.
    orv3d_error e{};
    show_device_dialog_ =
        orv3d_frame_grabber_get_function_pointer(handle_, "show_device_dialog", &e);
    if (e.code < 0)
        show_device_dialog_ = nullptr;
    // Cleared so that a failed first lookup does not count against the second.
    e = orv3d_error{};
    get_hw_timestamp_ = orv3d_frame_grabber_get_function_pointer(handle_, "get_hw_timestamp", &e);
    if (e.code < 0)
        get_hw_timestamp_ = nullptr;
}

FrameGrabber::~FrameGrabber() {
    orv3d_frame_grabber_release(handle_);
}

Frame FrameGrabber::get_frame() {
    orv3d::core::Frame* out = nullptr;
    Checked([&](orv3d_error* e) { return orv3d_frame_grabber_get_frame(handle_, &out, e); });
    // The handle is wrapped only after the check, so a failed call produces no Frame.
    return Frame(out);
}

void FrameGrabber::freeze() {
    Checked([&](orv3d_error* e) { return orv3d_frame_grabber_freeze(handle_, e); });
}

void FrameGrabber::grab() {
    Checked([&](orv3d_error* e) { return orv3d_frame_grabber_grab(handle_, e); });
}

int32_t FrameGrabber::lost_frames_counter() {
    // The counter comes back as the status itself, so it is meaningful only because Checked has
    // already thrown on an error.
    return Checked(
        [&](orv3d_error* e) { return orv3d_frame_grabber_get_lost_frames_counter(handle_, e); });
}

void FrameGrabber::reconfig(const char* config) {
    Checked([&](orv3d_error* e) { return orv3d_frame_grabber_reconfig(handle_, config, e); });
}

void FrameGrabber::wait(uint32_t milliseconds) {
    // The record is read by hand here because two of its codes need exception types of their own.
    // Both tests stand before check(), which knows only the general error; callers such as
    // vz3dcam_camera_wait catch Timeout by type. The call's return status is not used.
    client::Record e;
    orv3d_frame_grabber_wait(handle_, milliseconds, e.get());
    if (e.record.code == VZ3DCAM_E_TIMEOUT)
        throw Timeout();
    if (e.record.code == VZ3DCAM_E_TRANSIENT)
        throw TransientError(e.record);
    e.check();
}

template <class Fn>
Fn GigeFrameGrabber::Bind(const char* name) {
    // Unlike the optional lookups in the base constructor, a missing function throws here, so a
    // grabber that was constructed has all its functions bound.
    void* p = nullptr;
    Checked([&](orv3d_error* e) {
        p = orv3d_frame_grabber_get_function_pointer(handle_, name, e);
        return 0;
    });
    // The cast takes the signature from the member's declared type and nothing verifies it against
    // the driver, so a changed declaration must match what the driver exports.
    return reinterpret_cast<Fn>(p);
}

// The base constructor has finished by the time the body runs, so if any step below throws, the
// base destructor still releases the grabber.
GigeFrameGrabber::GigeFrameGrabber(const char* config) : FrameGrabber("gige.fgd", config) {
    Checked([&](orv3d_error* e) {
        // This pointer, not handle_, is the first argument of every bound function, so it is
        // fetched before any of them can be called.
        driver_data_ = orv3d_frame_grabber_get_driver_data(handle_, e);
        return 0;
    });
    get_genicam_s_ = Bind<decltype(get_genicam_s_)>("get_genicam_s");
    get_genicam_i_ = Bind<decltype(get_genicam_i_)>("get_genicam_i");
    get_genicam_f_ = Bind<decltype(get_genicam_f_)>("get_genicam_f");
    set_genicam_s_ = Bind<decltype(set_genicam_s_)>("set_genicam_s");
    set_genicam_i_ = Bind<decltype(set_genicam_i_)>("set_genicam_i");
    set_genicam_f_ = Bind<decltype(set_genicam_f_)>("set_genicam_f");
    // This sets the class's own typed member, which hides the untyped and optional one of the same
    // name in the base class.
    get_hw_timestamp_ = Bind<decltype(get_hw_timestamp_)>("get_hw_timestamp");
    is_camera_connected_ = Bind<decltype(is_camera_connected_)>("is_camera_connected");
    get_reconnections_count_ = Bind<decltype(get_reconnections_count_)>("get_reconnections_count");
    // The names are looked up as text at run time, so a spelling that differs from the driver's
    // compiles but makes construction fail.
    show_device_window_ = Bind<decltype(show_device_window_)>("showDeviceWindow");
    show_communication_window_ =
        Bind<decltype(show_communication_window_)>("showCommunicationWindow");
    show_stream_window_ = Bind<decltype(show_stream_window_)>("showStreamWindow");
    save_config_file_ = Bind<decltype(save_config_file_)>("saveConfigFile");
    upload_metric_config_ = Bind<decltype(upload_metric_config_)>("uploadMetricConfig");
}

int GigeFrameGrabber::get_genicam_s(const char* name, char* buffer, unsigned int size) {
    // All the wrappers from here on follow one pattern: the driver data goes first, the error
    // record last, and the driver's status is returned only if the record is free of error.
    return Checked(
        [&](orv3d_error* e) { return get_genicam_s_(driver_data_, name, buffer, size, e); });
}
int GigeFrameGrabber::get_genicam_i(const char* name, int* out) {
    return Checked([&](orv3d_error* e) { return get_genicam_i_(driver_data_, name, out, e); });
}
int GigeFrameGrabber::get_genicam_f(const char* name, float* out) {
    return Checked([&](orv3d_error* e) { return get_genicam_f_(driver_data_, name, out, e); });
}
int GigeFrameGrabber::set_genicam_s(const char* name, const char* value) {
    return Checked([&](orv3d_error* e) { return set_genicam_s_(driver_data_, name, value, e); });
}
int GigeFrameGrabber::set_genicam_i(const char* name, int value) {
    return Checked([&](orv3d_error* e) { return set_genicam_i_(driver_data_, name, value, e); });
}
int GigeFrameGrabber::set_genicam_f(const char* name, float value) {
    return Checked([&](orv3d_error* e) { return set_genicam_f_(driver_data_, name, value, e); });
}
int GigeFrameGrabber::get_hw_timestamp(uint64_t* out) {
    return Checked([&](orv3d_error* e) { return get_hw_timestamp_(driver_data_, out, e); });
}
int GigeFrameGrabber::is_camera_connected(bool* out) {
    // The answer is delivered through out; the return value is the call's status and says nothing
    // about the connection.
    return Checked([&](orv3d_error* e) { return is_camera_connected_(driver_data_, out, e); });
}
int GigeFrameGrabber::get_reconnections_count(int* out) {
    return Checked([&](orv3d_error* e) { return get_reconnections_count_(driver_data_, out, e); });
}
int GigeFrameGrabber::showDeviceWindow() {
    return Checked([&](orv3d_error* e) { return show_device_window_(driver_data_, e); });
}
int GigeFrameGrabber::showCommunicationWindow() {
    return Checked([&](orv3d_error* e) { return show_communication_window_(driver_data_, e); });
}
int GigeFrameGrabber::showStreamWindow() {
    return Checked([&](orv3d_error* e) { return show_stream_window_(driver_data_, e); });
}
int GigeFrameGrabber::saveConfigFile(const char* file) {
    return Checked([&](orv3d_error* e) { return save_config_file_(driver_data_, file, e); });
}
int GigeFrameGrabber::uploadMetricConfig(const void* data, unsigned int size) {
    return Checked(
        [&](orv3d_error* e) { return upload_metric_config_(driver_data_, data, size, e); });
}

VzxPeakFinder::VzxPeakFinder(const VzxPeakFinderConfig& config) {
    // The configuration is fixed at construction, so other settings need a new finder.
    Checked([&](orv3d_error* e) {
        return orv3d_vzx_peak_finder_new_with_parameters(&config, &handle_, e);
    });
    // The destructor does not run when a constructor throws, so the handle made just above must be
    // released by hand before the exception goes on. The length is read once here and kept for the
    // life of the finder.
    try {
        Checked([&](orv3d_error* e) {
            return orv3d_vzx_peak_finder_get_profile_length(handle_, &profile_length_, e);
        });
    } catch (...) {
        orv3d_vzx_peak_finder_release(handle_);
        throw;
    }
}

VzxPeakFinder::~VzxPeakFinder() {
    orv3d_vzx_peak_finder_release(handle_);
}

Frame VzxPeakFinder::get_subframe(const Frame& frame) const {
    orv3d::core::Frame* out = nullptr;
    // The result is a separate handle with its own Frame, and the frame passed in is only lent for
    // the call.
    Checked([&](orv3d_error* e) {
        return orv3d_vzx_peak_finder_get_subframe(handle_, frame.handle(), 0, &out, e);
    });
    return Frame(out);
}

void VzxPeakFinder::get_profile(const Frame& frame, float* out, int32_t length,
                                int32_t peak) const {
    // The caller provides the buffer, and length is its size in elements, not bytes. The peak
    // number is passed on as given, and the library's verdict on both comes back through the
    // record. The three readers below work the same way.
    Checked([&](orv3d_error* e) {
        return orv3d_vzx_peak_finder_get_profile(handle_, frame.handle(), 0, out, length, peak, e);
    });
}

void VzxPeakFinder::get_width(const Frame& frame, float* out, int32_t length, int32_t peak) const {
    Checked([&](orv3d_error* e) {
        return orv3d_vzx_peak_finder_get_width(handle_, frame.handle(), 0, out, length, peak, e);
    });
}

void VzxPeakFinder::get_quality(const Frame& frame, float* out, int32_t length,
                                int32_t peak) const {
    Checked([&](orv3d_error* e) {
        return orv3d_vzx_peak_finder_get_quality(handle_, frame.handle(), 0, out, length, peak, e);
    });
}

void VzxPeakFinder::get_linescan(const Frame& frame, uint16_t* out, int32_t length,
                                 int32_t peak) const {
    // This reader fills 16-bit integers where the other three fill floats, so its buffer needs
    // half as many bytes for the same length.
    Checked([&](orv3d_error* e) {
        return orv3d_vzx_peak_finder_get_linescan(handle_, frame.handle(), 0, out, length, peak, e);
    });
}

} // namespace orv3d
