// The double's exports: each first counts the call and applies a scripted failure, then does the
// least the real function does, with frames made by the 3D surface library.
#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>

#include "acquire/frame.h"
#include "platform/clock.h"
#include "vz3dcamera/vz3dcamera.h"
#include "vz3dcamera_double/script.h"

namespace vz3dcam::impl {

// A camera of the double: what the exports report about it.
class Camera {
public:
    // The creator holds the first reference. Share adds one and release takes one away; the camera
    // is deleted when the count reaches 0.
    int32_t references = 1;
    int32_t iface = VZ3DCAM_IFACE_GRABBER;
    int32_t type = 2;
    // The grabber port the camera was opened on. GigE and image-file cameras carry -1, and cameras
    // made by the cameralink export carry 0.
    int32_t port = -1;
    int32_t width = 0;
    int32_t height = 0;
    int64_t frame_number = 0; // 0: no frame fetched yet
};

} // namespace vz3dcam::impl

using vz3dcam::impl::Camera;

namespace {

constexpr int kDllVersion = 101;

// The state behind both the script functions and the exports. The one mutex guards all of it and
// also serves the condition variable, so a waiting export gives up the lock while it sleeps. The
// mutex is not recursive: a helper that locks must not be called with it held.
struct Script {
    std::mutex mutex;
    // Pending failures by exported name, taken from the front. A queue that has been used up stays
    // in the map empty, which is why Scripted tests for both cases.
    std::map<std::string, std::deque<vz3dcam_double::Failure>> failures;
    std::map<std::string, int> calls;
    int32_t port_count = 2;
    int32_t width = 1024, height = 512, type = 2;
    std::map<std::string, int32_t> ints;
    std::map<std::string, float> floats;
    std::map<std::string, std::string> texts;
    // The handles that count as valid. Membership is decided by address, so a pointer can be
    // checked without reading what it points to.
    std::set<const void*> cameras;
    // Opens minus closes for each port: a port opened twice can be closed twice before a close
    // fails.
    std::map<int32_t, int32_t> open_counts;
    int64_t frames_left = -1; // -1: an endless stream
    int64_t frames_taken = 0;
    int32_t profile_length = 0;
    std::condition_variable frames_added;

    // The caller must hold the lock. The set of cameras is left out on purpose: a camera forgotten
    // here could no longer be found by CameraOf and so never be released.
    void defaults() {
        failures.clear();
        calls.clear();
        port_count = 2;
        width = 1024;
        height = 512;
        type = 2;
        ints.clear();
        floats.clear();
        texts.clear();
        open_counts.clear();
        frames_left = -1;
        frames_taken = 0;
        profile_length = 0;
    }
};

// Built on first use, so the script functions and exports work whichever is called first; the
// language makes this first construction thread-safe.
Script& S() {
    static Script s;
    return s;
}

// Fills the record without taking the lock, so it may be called with or without it. The text goes
// through "%s" so that a percent sign in a scripted message is copied as it is, and a long text is
// cut to the record's buffer.
void Write(vz3dcam_error* err, int32_t vzlib_code, int32_t code, const char* text) {
    if (err == nullptr)
        return;
    err->failed = 1;
    err->vzlib_code = vzlib_code;
    err->error.code = code;
    std::snprintf(err->error.message, sizeof err->error.message, "%s", text);
}

// Counts the call; true (with the record written) when the script makes it fail.
bool Scripted(const char* function, vz3dcam_error* err) {
    // The lock ends with this function, so the export that called it can take it again for its own
    // work.
    std::lock_guard lock(S().mutex);
    ++S().calls[function];
    auto it = S().failures.find(function);
    if (it == S().failures.end() || it->second.empty()) {
        // A successful start clears the flag, so a record reused after an earlier failure does not
        // still read as failed. The codes and the message keep their old contents.
        if (err != nullptr)
            err->failed = 0;
        return false;
    }
    // Copied before the pop, because a reference to the front entry would dangle once the entry is
    // removed.
    const vz3dcam_double::Failure f = it->second.front();
    it->second.pop_front();
    Write(err, f.vzlib_code, f.code, f.message.c_str());
    return true;
}

// Writes the interface's own failure (-1101) with a formatted text.
__attribute__((format(printf, 2, 3))) int Fail(vz3dcam_error* err, const char* format, ...) {
    // The text is cut to 511 characters here and perhaps again by Write. The -1 result lets
    // callers end with "return Fail(...)". No lock is taken, so callers may hold it.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Write(err, 0, VZ3DCAM_E_FAILURE, text);
    return -1;
}

// The camera behind `handle`, or null with -1100 "Not a Camera" written.
Camera* CameraOf(const void* handle, vz3dcam_error* err) {
    std::lock_guard lock(S().mutex);
    // A null, foreign or already released handle is not in the set and is refused here before
    // anything reads through it.
    if (S().cameras.count(handle) == 0) {
        Write(err, 0, VZ3DCAM_E_NOT_A_CAMERA, "Not a Camera");
        return nullptr;
    }
    // The lock is released on return, so callers use the camera's fields without it and may lock
    // again. The const is cast away because exports change the count and frame number of the
    // camera.
    return static_cast<Camera*>(const_cast<void*>(handle));
}

// A new camera; a port or GigE camera takes the window and type set in the script.
// Runs `work` on the camera behind `handle`; -1 (with "Not a Camera") when there is none.
template <class Work>
int OnCamera(const void* handle, vz3dcam_error* err, Work&& work) {
    // The work runs after CameraOf has let go of the lock, so it may call helpers that lock. Its
    // result becomes the export's result.
    Camera* c = CameraOf(handle, err);
    return c != nullptr ? work(*c) : -1;
}

// Writes one of the camera's numbers to `out`.
int Report(const void* handle, int* out, int32_t Camera::*member, vz3dcam_error* err) {
    // The member pointer lets one helper serve the interface, type and port exports. On a bad
    // handle `out` is left untouched.
    return OnCamera(handle, err, [&](Camera& c) {
        *out = c.*member;
        return 0;
    });
}

Camera* NewCamera(int32_t iface, int32_t port, int32_t width = 0, int32_t height = 0,
                  int32_t type = 0) {
    std::lock_guard lock(S().mutex);
    auto* c = new Camera();
    c->iface = iface;
    c->port = port;
    // An image-file camera keeps the size and type passed in; the others copy the script's values
    // now. A later SetCameraWindow therefore changes new cameras but not this one.
    const bool scripted_window = iface != VZ3DCAM_IFACE_FILE;
    c->width = scripted_window ? S().width : width;
    c->height = scripted_window ? S().height : height;
    c->type = scripted_window ? S().type : type;
    // From here the handle passes CameraOf. Insertion happens under the same lock as the reads of
    // the script above.
    S().cameras.insert(c);
    return c;
}

// Moves to the next frame unless `current`; false when the current one is asked for and none
// was fetched.
bool Advance(Camera& c, int current) {
    // One number serves every kind of fetch. For example, a new frame gives 1, asking for the
    // current one gives 1 again, and then a new profile gives 2. Asking for the current one first
    // leaves 0 and returns false.
    if (current == 0)
        ++c.frame_number;
    return c.frame_number > 0;
}

// Builds an 8-bit, one-plane frame of the camera's size and hands it to the caller; the double
// keeps no pointer to it. An error of the surface library is copied into the caller's record. The
// frame number has already moved on by then, so a failed fetch still uses one up.
int MakeFrame(const Camera& c, orv3d::core::Frame** out, vz3dcam_error* err) {
    orv3d_error e{};
    orv3d::core::Frame* frame = nullptr;
    if (orv3d_frame_new_with_datatype(c.width, c.height, 1, ORV3D_DATATYPE_UINT8, &frame, &e) !=
        0) {
        Write(err, 0, e.code, e.message);
        return -1;
    }
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    // The table holds separate offsets for columns and rows, so a sample lies at base +
    // vpa[x].column + vpa[y].row whatever the memory layout. The fill keeps the low byte of the
    // number: frame 255 is filled with 255, frame 256 with 0 and frame 257 with 1.
    orv3d_frame_get_vpa(frame, 0, &base, &vpa, nullptr);
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            base[vpa[x].column + vpa[y].row] = static_cast<char>(c.frame_number & 0xFF);
    *out = frame;
    return 0;
}

// The raw frame and the 2D image are the same here.
int NextFrame(vz3dcam_camera* camera, int current, orv3d::core::Frame** out, vz3dcam_error* err) {
    // Advancing comes before building, so the first new frame carries 1, not 0.
    return OnCamera(camera, err, [&](Camera& c) {
        if (!Advance(c, current))
            return Fail(err, "Trying to get current frame when none was grabbed");
        return MakeFrame(c, out, err);
    });
}

// Fills `length` entries with the frame number, as float for profiles, widths and qualities and as
// 16-bit integers for line-scan rows. The third fetch of a new row of 4 gives 3, 3, 3, 3. A length
// of 0 writes nothing but still moves to the next frame.
template <class T>
int Values(vz3dcam_camera* camera, T* out, int length, int current, vz3dcam_error* err) {
    Camera* c = CameraOf(camera, err);
    if (c == nullptr)
        return -1;
    if (!Advance(*c, current))
        return Fail(err, "Trying to get current profile when no frame was grabbed");
    for (int i = 0; i < length; ++i)
        out[i] = static_cast<T>(c->frame_number);
    return 0;
}

// A property of a port or GigE camera from `map`; image-file cameras have none.
template <class Map, class T>
int GetProperty(vz3dcam_camera* camera, const char* name, Map& map, T* out, const char* operation,
                vz3dcam_error* err) {
    Camera* c = CameraOf(camera, err);
    if (c == nullptr)
        return -1;
    if (c->iface == VZ3DCAM_IFACE_FILE)
        return Fail(err, "Unknown Camera Interface");
    // Taken only after CameraOf, which locks the same mutex itself. `map` is one of the script's
    // maps and must not be searched without the lock; a missing name leaves `out` unchanged.
    std::lock_guard lock(S().mutex);
    auto it = map.find(name);
    if (it == map.end())
        return Fail(err, "Error on %s on port %i, invalid token %s", operation, c->port, name);
    *out = it->second;
    return 0;
}

// Stores a value under `name` after the camera checks. Unlike a read, a write to a name that was
// not there succeeds and creates it, so later reads find it.
template <class Map, class T>
int SetProperty(vz3dcam_camera* camera, const char* name, Map& map, const T& value,
                vz3dcam_error* err) {
    Camera* c = CameraOf(camera, err);
    if (c == nullptr)
        return -1;
    if (c->iface == VZ3DCAM_IFACE_FILE)
        return Fail(err, "Unknown Camera Interface");
    std::lock_guard lock(S().mutex);
    // Only the integer map is checked for limits; for floats and texts this block is compiled out,
    // where the comparison with map entries would not mean a range.
    if constexpr (std::is_same_v<T, int32_t>) {
        // An integer with "Min" or "Max" children refuses what lies outside, as a camera does.
        const auto max = map.find(std::string(name) + ".Max");
        const auto min = map.find(std::string(name) + ".Min");
        // Both limits are inclusive and either may be missing. With "Gain.Min" at 0 and "Gain.Max"
        // at 10, writing 10 is stored, while 11 or -1 fails and leaves the old value.
        if ((max != map.end() && value > max->second) || (min != map.end() && value < min->second))
            return Fail(err, "Error on SetCameraPropertyI on port %i, %s: Invalid value range",
                        c->port, name);
    }
    map[name] = value;
    return 0;
}

// A call on a camera that only GigE cameras serve.
int GigeOnly(vz3dcam_camera* camera, vz3dcam_error* err) {
    // Returns 0 when the camera may go on, and -1 with the record already written otherwise, so
    // callers need only pass the -1 on.
    Camera* c = CameraOf(camera, err);
    if (c == nullptr)
        return -1;
    if (c->iface != VZ3DCAM_IFACE_GIGE)
        return Fail(err, "Invalid Camera Interface");
    return 0;
}

} // namespace

// Must stand first in an export, directly in its body: __func__ then gives the exported name that
// FailNext and Calls use, and a scripted failure returns before the export has touched anything.
#define VZ3DCAM_DOUBLE_SCRIPTED(err)                                                               \
    if (Scripted(__func__, err))                                                                   \
    return -1

namespace vz3dcam_double {

// Adds behind failures already queued: two of A and then one of B fail the next three calls as A,
// A, B. The name is not checked, so a misspelt one simply never matches a call. With `times` of 0
// or less nothing is queued.
void FailNext(const std::string& function, const Failure& failure, int times) {
    std::lock_guard lock(S().mutex);
    for (int i = 0; i < times; ++i)
        S().failures[function].push_back(failure);
}

void SetPortCount(int32_t count) {
    std::lock_guard lock(S().mutex);
    S().port_count = count;
}

void SetCameraWindow(int32_t width, int32_t height, int32_t type) {
    std::lock_guard lock(S().mutex);
    S().width = width;
    S().height = height;
    S().type = type;
}

// Sets the value directly, without the ".Min" and ".Max" check that writes through a camera go
// through; this is also how those limits are set.
void SetIntProperty(const std::string& name, int32_t value) {
    std::lock_guard lock(S().mutex);
    S().ints[name] = value;
}

void SetFloatProperty(const std::string& name, float value) {
    std::lock_guard lock(S().mutex);
    S().floats[name] = value;
}

void SetTextProperty(const std::string& name, const std::string& value) {
    std::lock_guard lock(S().mutex);
    S().texts[name] = value;
}

int32_t IntProperty(const std::string& name) {
    std::lock_guard lock(S().mutex);
    // Looked up with find because indexing would create the entry, and a camera would then read 0
    // instead of failing with an invalid token.
    auto it = S().ints.find(name);
    return it == S().ints.end() ? 0 : it->second;
}

int Calls(const std::string& function) {
    std::lock_guard lock(S().mutex);
    auto it = S().calls.find(function);
    return it == S().calls.end() ? 0 : it->second;
}

int LiveCameras() {
    std::lock_guard lock(S().mutex);
    return static_cast<int>(S().cameras.size());
}

void AddFrames(int64_t count) {
    {
        std::lock_guard lock(S().mutex);
        // An endless stream (-1) counts as 0 before adding: adding 3 gives 3, and adding 3 again
        // gives 6. Adding 0 to an endless stream ends it.
        S().frames_left = std::max<int64_t>(S().frames_left, 0) + count;
    }
    // Sent after the inner block has released the lock, so a woken wait can take it at once. All
    // waiters are woken because several cameras share the stream and more than one frame may have
    // come.
    S().frames_added.notify_all();
}

void SetFramesLeft(int64_t count) {
    {
        std::lock_guard lock(S().mutex);
        // Any negative count becomes -1, the one value that stands for an endless stream.
        S().frames_left = count < 0 ? -1 : count;
    }
    S().frames_added.notify_all();
}

int64_t FramesTaken() {
    std::lock_guard lock(S().mutex);
    return S().frames_taken;
}

void SetProfileLength(int32_t length) {
    std::lock_guard lock(S().mutex);
    S().profile_length = length;
}

void Reset() {
    std::lock_guard lock(S().mutex);
    S().defaults();
}

} // namespace vz3dcam_double

extern "C" {

int vz3dcam_get_dll_version(vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return kDllVersion;
}

int vz3dcam_get_num_ports(int* count, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    std::lock_guard lock(S().mutex);
    *count = S().port_count;
    return 0;
}

int vz3dcam_open_port(int port, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    std::lock_guard lock(S().mutex);
    // Ports run from 0 to the count minus 1. With the default count of 2, ports 0 and 1 open and
    // port 2 is refused.
    if (port < 0 || port >= S().port_count)
        return Fail(err, "Error on openPort, port %i unknown, maximum %i", port, S().port_count);
    ++S().open_counts[port];
    return 0;
}

int vz3dcam_close_port(int port, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    std::lock_guard lock(S().mutex);
    // Indexing gives a port never opened a count of 0, so it takes the same failure path as one
    // closed too often.
    if (S().open_counts[port] <= 0)
        return Fail(err, "Port %i was not open", port);
    --S().open_counts[port];
    return 0;
}

// The configuration text is ignored, and the port is neither compared with the port count nor
// required to be open.
int vz3dcam_camera_new_port(int port, const char*, vz3dcam_camera** out, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    *out = NewCamera(VZ3DCAM_IFACE_GRABBER, port);
    return 0;
}

int vz3dcam_camera_new_cameralink(int, int, int, const char*, vz3dcam_camera** out,
                                  vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    *out = NewCamera(VZ3DCAM_IFACE_GRABBER, 0);
    return 0;
}

int vz3dcam_camera_new_gige(const char*, vz3dcam_camera** out, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    *out = NewCamera(VZ3DCAM_IFACE_GIGE, -1);
    return 0;
}

// `model` becomes the camera's type, which also decides whether its profile length is its width or
// its height.
int vz3dcam_camera_new_file(int width, int height, const char*, int model, vz3dcam_camera** out,
                            vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    *out = NewCamera(VZ3DCAM_IFACE_FILE, -1, width, height, model);
    return 0;
}

int vz3dcam_camera_check_validity(void* handle, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return OnCamera(handle, err, [](Camera&) { return 0; });
}

int vz3dcam_camera_share(vz3dcam_camera* camera, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return OnCamera(camera, err, [](Camera& c) { return ++c.references; });
}

int vz3dcam_camera_release(vz3dcam_camera* camera, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    Camera* c = CameraOf(camera, err);
    if (c == nullptr)
        return -1;
    // The remaining count is the result: 0 tells the caller that the camera is gone, while -1
    // means the handle was refused.
    const int32_t remaining = --c->references;
    if (remaining == 0) {
        {
            // The handle leaves the set before the memory is freed, so a freed address is never
            // listed as alive. The inner block ends the lock before the delete.
            std::lock_guard lock(S().mutex);
            S().cameras.erase(c);
        }
        delete c;
    }
    return remaining;
}

int vz3dcam_camera_refcount(vz3dcam_camera* camera, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return OnCamera(camera, err, [](Camera& c) { return c.references; });
}

int vz3dcam_camera_get_iface(vz3dcam_camera* camera, int* out, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return Report(camera, out, &Camera::iface, err);
}

int vz3dcam_camera_get_type(vz3dcam_camera* camera, int* out, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return Report(camera, out, &Camera::type, err);
}

int vz3dcam_camera_get_vzlib_port(vz3dcam_camera* camera, int* out, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return Report(camera, out, &Camera::port, err);
}

int vz3dcam_camera_get_profile_length(vz3dcam_camera* camera, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    Camera* c = CameraOf(camera, err);
    if (c == nullptr)
        return -1;
    std::lock_guard lock(S().mutex);
    // A scripted length goes before the window's. Otherwise a 1024 x 512 camera of type 2 reports
    // 1024, and one of type 0 reports 512.
    if (S().profile_length > 0)
        return S().profile_length;
    return c->type == 0 ? c->height : c->width;
}

int vz3dcam_camera_grab(vz3dcam_camera* camera, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return OnCamera(camera, err, [](Camera&) { return 0; });
}

int vz3dcam_camera_freeze(vz3dcam_camera* camera, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return OnCamera(camera, err, [](Camera&) { return 0; });
}

int vz3dcam_camera_wait(vz3dcam_camera* camera, unsigned int timeout_ms, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    if (CameraOf(camera, err) == nullptr)
        return -1;
    // A unique_lock, because the wait has to release the mutex while it sleeps; otherwise
    // AddFrames could not get in to end it.
    std::unique_lock lock(S().mutex);
    // Any value but 0 is ready: a positive count has waits left and -1 is endless, so neither
    // sleeps.
    const auto frame_ready = [] { return S().frames_left != 0; };
    if (!platform::clock::wait_for(lock, S().frames_added, timeout_ms, frame_ready)) {
        Write(err, 0, VZ3DCAM_E_TIMEOUT, "timeout");
        return -1;
    }
    // An endless stream is not counted down, but the frames taken are counted in both cases. The
    // wait does not touch the camera's frame number; that moves when something is fetched.
    if (S().frames_left > 0)
        --S().frames_left;
    ++S().frames_taken;
    return 0;
}

int vz3dcam_camera_lost_count(vz3dcam_camera* camera, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    Camera* c = CameraOf(camera, err);
    if (c == nullptr)
        return -1;
    // For cameras other than GigE, -1 comes back with the record still marked as not failed.
    return c->iface == VZ3DCAM_IFACE_GIGE ? 0 : -1;
}

int vz3dcam_camera_get_raw_frame(vz3dcam_camera* camera, int current, orv3d::core::Frame** out,
                                 vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return NextFrame(camera, current, out, err);
}

int vz3dcam_camera_get_frame(vz3dcam_camera* camera, int current, orv3d::core::Frame** out,
                             vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return NextFrame(camera, current, out, err);
}

int vz3dcam_camera_get_profile(vz3dcam_camera* camera, float* out, int length, int current, int,
                               vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return Values(camera, out, length, current, err);
}

int vz3dcam_camera_get_width(vz3dcam_camera* camera, float* out, int length, int current, int,
                             vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return Values(camera, out, length, current, err);
}

int vz3dcam_camera_get_quality(vz3dcam_camera* camera, float* out, int length, int current, int,
                               vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return Values(camera, out, length, current, err);
}

int vz3dcam_camera_get_linescan(vz3dcam_camera* camera, uint16_t* out, int length, int current, int,
                                vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return Values(camera, out, length, current, err);
}

int vz3dcam_camera_get_property_i(vz3dcam_camera* camera, const char* name, int* out,
                                  vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return GetProperty(camera, name, S().ints, out, "GetCameraPropertyI", err);
}

int vz3dcam_camera_get_property_f(vz3dcam_camera* camera, const char* name, float* out,
                                  vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return GetProperty(camera, name, S().floats, out, "GetCameraPropertyF", err);
}

int vz3dcam_camera_get_property_s(vz3dcam_camera* camera, const char* name, char* buffer, int size,
                                  vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    std::string text;
    // Read into a string first, so the lock is already released when the text is copied out.
    if (GetProperty(camera, name, S().texts, &text, "GetCameraPropertyS", err) != 0)
        return -1;
    // The copy is cut to size - 1 characters and terminated: "abcdef" with a size of 4 gives
    // "abc". With a null buffer or no room the call only tells whether the property exists.
    if (buffer != nullptr && size > 0)
        std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
    return 0;
}

int vz3dcam_camera_set_property_i(vz3dcam_camera* camera, const char* name, int value,
                                  vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    // The conversion makes the value's type int32_t, which selects the range check in SetProperty.
    return SetProperty(camera, name, S().ints, int32_t{value}, err);
}

int vz3dcam_camera_set_property_f(vz3dcam_camera* camera, const char* name, float value,
                                  vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return SetProperty(camera, name, S().floats, value, err);
}

int vz3dcam_camera_set_property_s(vz3dcam_camera* camera, const char* name, const char* value,
                                  vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    // A null text is stored as an empty one, since a std::string must not be built from a null
    // pointer.
    return SetProperty(camera, name, S().texts, std::string(value != nullptr ? value : ""), err);
}

int vz3dcam_camera_sync_config(vz3dcam_camera* camera, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return OnCamera(camera, err, [](Camera&) { return 0; });
}

int vz3dcam_camera_upload_metric_config(vz3dcam_camera* camera, const void*, unsigned int,
                                        vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return GigeOnly(camera, err);
}

int vz3dcam_camera_show_window(vz3dcam_camera* camera, int, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return GigeOnly(camera, err);
}

int vz3dcam_camera_save_config_file(vz3dcam_camera* camera, const char*, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    return GigeOnly(camera, err);
}

int vz3dcam_camera_get_hw_timestamp(vz3dcam_camera* camera, uint64_t* out, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    // On a failure the record is already written and `out` stays as the caller had it.
    if (GigeOnly(camera, err) != 0)
        return -1;
    *out = 0;
    return 0;
}

int vz3dcam_camera_is_connected(vz3dcam_camera* camera, bool* out, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    if (GigeOnly(camera, err) != 0)
        return -1;
    *out = true;
    return 0;
}

int vz3dcam_camera_get_reconnections_count(vz3dcam_camera* camera, int* out, vz3dcam_error* err) {
    VZ3DCAM_DOUBLE_SCRIPTED(err);
    if (GigeOnly(camera, err) != 0)
        return -1;
    *out = 0;
    return 0;
}

} // extern "C"
