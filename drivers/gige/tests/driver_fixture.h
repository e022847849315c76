// The simulated 3D camera in a private network namespace, the driver loaded through the 3D surface
// library as the 3D camera interface loads it, and its extra exports bound by name.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "acquire/frame_grabber.h"
#include "drivers/frame_ref.h"
#include "frame_pixels.h"
#include "gige3d/camera3d.h"
#include "platform/clock.h"
#include "platform/gige/testing.h"

namespace gige_test {

// When this returns false, DriverTest::SetUp skips the test and shows the text of
// private_network_problem(), so a machine that can't provide the namespace reports a skip, not a
// failure.
bool private_network();

using simulators::gige3d::Camera3D;
using simulators::gige3d::CameraOptions;

// The driver's handle and its exports.
class Driver {
public:
    // Asserts nothing itself, so a test can expect a failed load: check rc() first and read text()
    // for the reason. After a failure data_ stays null, and the helpers that pass it on must not
    // be used.
    explicit Driver(const std::string& config) {
        orv3d_error e{};
        rc_ = orv3d_frame_grabber_new_from_file("gige.fgd", config.c_str(), &grabber_, &e);
        // Copied before `e` is handed to the next call, so text() keeps the message of the load.
        error_ = e;
        if (rc_ == 0)
            data_ = orv3d_frame_grabber_get_driver_data(grabber_, &e);
    }
    ~Driver() {
        if (grabber_ != nullptr)
            orv3d_frame_grabber_release(grabber_);
    }
    // A copy would release the same grabber_ a second time in its destructor.
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    int rc() const { return rc_; }
    std::string text() const { return error_.message; }
    orv3d::core::FrameGrabber* grabber() const { return grabber_; }

    // Fn must match the export's signature exactly, because the cast checks nothing and a wrong
    // type still compiles. The helpers below call the result at once, so `name` has to be one the
    // loaded driver exports.
    template <class Fn>
    Fn bind(const char* name) const {
        orv3d_error e{};
        return reinterpret_cast<Fn>(orv3d_frame_grabber_get_function_pointer(grabber_, name, &e));
    }

    int grab(orv3d_error* e = nullptr) { return orv3d_frame_grabber_grab(grabber_, e); }
    int freeze(orv3d_error* e = nullptr) { return orv3d_frame_grabber_freeze(grabber_, e); }
    int wait(uint32_t ms, orv3d_error* e = nullptr) {
        return orv3d_frame_grabber_wait(grabber_, ms, e);
    }
    // The next frame (the caller releases it), or null with the reason in `e`.
    orv3d::core::Frame* frame(orv3d_error* e = nullptr) {
        // The call's return code is dropped; a null frame is what tells the caller of a failure.
        orv3d::core::Frame* f = nullptr;
        orv3d_frame_grabber_get_frame(grabber_, &f, e);
        return f;
    }
    int lost() { return orv3d_frame_grabber_get_lost_frames_counter(grabber_, nullptr); }

    int get_s(const char* name, char* buffer, int size, orv3d_error* e = nullptr) {
        return bind<int (*)(void*, const char*, char*, int, orv3d_error*)>("get_genicam_s")(
            data_, name, buffer, size, e);
    }
    // The zeroed buffer makes a read that writes nothing come back as an empty string. The return
    // code is lost here, so use get_s where a failure matters.
    std::string text_of(const char* name) {
        char buffer[128] = {0};
        get_s(name, buffer, sizeof buffer);
        return buffer;
    }
    int get_i(const char* name, int* out, orv3d_error* e = nullptr) {
        return bind<int (*)(void*, const char*, int*, orv3d_error*)>("get_genicam_i")(data_, name,
                                                                                      out, e);
    }
    int integer(const char* name) {
        // An unlikely value: a read that leaves it untouched returns -12345, which fails a
        // comparison where 0 might have matched by chance.
        int v = -12345;
        get_i(name, &v);
        return v;
    }
    int get_f(const char* name, float* out, orv3d_error* e = nullptr) {
        return bind<int (*)(void*, const char*, float*, orv3d_error*)>("get_genicam_f")(data_, name,
                                                                                        out, e);
    }
    int set_s(const char* name, const char* value, orv3d_error* e = nullptr) {
        return bind<int (*)(void*, const char*, const char*, orv3d_error*)>("set_genicam_s")(
            data_, name, value, e);
    }
    int set_i(const char* name, int value, orv3d_error* e = nullptr) {
        return bind<int (*)(void*, const char*, int, orv3d_error*)>("set_genicam_i")(data_, name,
                                                                                     value, e);
    }
    int set_f(const char* name, float value, orv3d_error* e = nullptr) {
        return bind<int (*)(void*, const char*, float, orv3d_error*)>("set_genicam_f")(data_, name,
                                                                                       value, e);
    }
    // Only for exports that take just the driver data and the error; any other signature needs its
    // own bind.
    int call(const char* name, orv3d_error* e = nullptr) {
        return bind<int (*)(void*, orv3d_error*)>(name)(data_, e);
    }
    uint64_t timestamp() {
        uint64_t t = 0;
        bind<int (*)(void*, uint64_t*, orv3d_error*)>("get_hw_timestamp")(data_, &t, nullptr);
        return t;
    }
    bool connected() {
        bool c = false;
        bind<int (*)(void*, bool*, orv3d_error*)>("is_camera_connected")(data_, &c, nullptr);
        return c;
    }
    void* data() const { return data_; }

private:
    orv3d::core::FrameGrabber* grabber_ = nullptr;
    void* data_ = nullptr;
    int rc_ = -1;
    orv3d_error error_{};
};

// A simulated camera, and the virtual clock: the driver's pauses take no real time, and a wait
// that sees no frame within the grace period runs out at once.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp with clock_ still null; TearDown runs all the same, and
        // resetting null pointers does nothing.
        if (!private_network())
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        clock_ =
            std::make_unique<platform::clock::VirtualClockScope>(0, std::chrono::milliseconds(500));
    }
    void TearDown() override {
        // Reverse order of creation: the camera was started under the virtual clock and has to end
        // before real time returns.
        camera_.reset();
        clock_.reset();
    }

    // The reference holds until the next Start or TearDown, which destroy the camera behind it.
    Camera3D& Start(CameraOptions o = {}) {
        camera_.reset(); // the port is the camera's until it goes
        // Assignment alone would build the new camera before destroying the old one, so both would
        // want the port at once.
        camera_ = std::make_unique<Camera3D>(o);
        // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns a reference.
        EXPECT_TRUE(camera_->running());
        return *camera_;
    }

    uint64_t now() const { return platform::clock::now_ms(); }

    std::unique_ptr<platform::clock::VirtualClockScope> clock_;
    std::unique_ptr<Camera3D> camera_;
};

using FramePtr = orv3d::driver::FrameRef;

} // namespace gige_test
