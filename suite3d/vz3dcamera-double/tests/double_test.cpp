// The scripted double through the client classes: each scripted failure arrives as the exception
// the real library's record would raise, frames are real frames, calls are counted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orv3d/client/profile.h"
#include "vz3dcam/camera.h"
#include "vz3dcamera_double/script.h"

namespace {

namespace script = vz3dcam_double;

// The script belongs to the process, not to a test, so it is reset on both sides: no queued
// failure or property reaches a test from an earlier one or stays behind for the next.
class DoubleTest : public testing::Test {
protected:
    void SetUp() override { script::Reset(); }
    void TearDown() override { script::Reset(); }
};

TEST_F(DoubleTest, ScriptedFailuresBecomeTheirExceptions) {
    using Check = std::function<void()>;
    // Each row names an export, the failure to queue for it and a check that makes the client call
    // it. The failure lists the camera-access status, then the inner code, then the text.
    const struct {
        const char* function;
        script::Failure failure;
        Check raises;
    } cases[] = {
        {"vz3dcam_get_num_ports",
         {-1002, 0, "Error initialising vzlibWrapper, calling vzPortInit: Communication timeout"},
         [] { EXPECT_THROW(vz3dcam::get_num_ports(), vz3dcam::VZLibError); }},
        {"vz3dcam_get_num_ports",
         {0, -1101, "no ports"},
         [] {
             // Written out with try and catch because the code and text of the exception are
             // checked too, not just its type.
             try {
                 vz3dcam::get_num_ports();
                 FAIL();
             } catch (const orv3d::Error& e) {
                 EXPECT_EQ(e.code(), -1101);
                 EXPECT_STREQ(e.what(), "no ports");
             }
         }},
        {"vz3dcam_open_port",
         {0, -1101, "x"},
         [] { EXPECT_THROW(vz3dcam::open_port(0), orv3d::Error); }},
        {"vz3dcam_camera_new_port",
         {0, -1101, "x"},
         [] { EXPECT_THROW(vz3dcam::Camera(0, ""), orv3d::Error); }},
        {"vz3dcam_camera_wait",
         {0, -16, ""},
         [] {
             // Only the wait is scripted, so creating the camera succeeds and the failure is met
             // by the first wait.
             vz3dcam::Camera camera(0, "");
             EXPECT_THROW(camera.wait(10), vz3dcam::Timeout);
             EXPECT_NO_THROW(camera.wait(10)); // once only
         }},
        {"vz3dcam_camera_wait",
         {0, -51, "lost"},
         [] {
             vz3dcam::Camera camera(0, "");
             EXPECT_THROW(camera.wait(10), orv3d::TransientError);
         }},
    };
    for (const auto& c : cases) {
        // Starts every row clean, so a failure one row did not use up cannot hit the next.
        script::Reset();
        script::FailNext(c.function, c.failure);
        c.raises();
        // Holds for rows whose constructor failed as well as for those whose camera went out of
        // scope.
        EXPECT_EQ(script::LiveCameras(), 0) << c.function;
    }
    EXPECT_EQ(vz3dcam::get_num_ports(), 2);
    EXPECT_GE(script::Calls("vz3dcam_get_num_ports"), 1);
}

TEST_F(DoubleTest, CamerasDeliverRealFramesAndCountThem) {
    // Set before the camera is made, because it copies the window and type at creation.
    script::SetCameraWindow(64, 16, 4);
    vz3dcam::Camera camera(1, "");
    EXPECT_EQ(camera.get_type(), 4);
    EXPECT_EQ(camera.get_iface(), 0);
    EXPECT_THROW(camera.get_frame(true), orv3d::Error); // none fetched yet
    camera.grab();
    camera.wait(100);
    orv3d::Frame first = camera.get_frame(false);
    EXPECT_EQ(first.get_width(), 64);
    EXPECT_EQ(first.get_height(), 16);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    first.get_vpa(0, &base, &vpa);
    // The last sample, column 63 of row 15, so the fill is shown to reach the end of the frame. It
    // was the first fetch, hence 1.
    EXPECT_EQ(base[vpa[63].column + vpa[15].row], 1);
    std::vector<float> values(64);
    orv3d::Profile profile(values.data(), 64);
    camera.get_profile(profile, false, 0);
    // The profile is a second new fetch on the same camera, hence 2.
    EXPECT_EQ(values[10], 2.0f);
    {
        vz3dcam::Camera copy(camera);
        // A copy shares the one camera, and its end must not release the original's.
        EXPECT_EQ(script::LiveCameras(), 1);
    }
    EXPECT_EQ(script::LiveCameras(), 1);

    script::SetIntProperty("Window.W", 64);
    EXPECT_EQ(camera.get_property_i("Window.W"), 64);
    camera.set_property_i("PeakDetector.Mode", 2);
    EXPECT_EQ(script::IntProperty("PeakDetector.Mode"), 2);
    try {
        camera.get_property_i("Nope");
        FAIL();
    } catch (const orv3d::Error& e) {
        // The port in the text is the 1 given to the constructor.
        EXPECT_STREQ(e.what(), "Error on GetCameraPropertyI on port 1, invalid token Nope");
    }
    EXPECT_THROW(camera.show_window(0), orv3d::Error); // GigE cameras only

    vz3dcam::Camera files(32, 8, "image=x.png", 1);
    // Type 1 is not 0, so the length is the width.
    EXPECT_EQ(files.get_profile_length(), 32);
    // The property is set in the script, yet an image-file camera refuses before the name is
    // looked up.
    EXPECT_THROW(files.get_property_i("Window.W"), orv3d::Error);
}

} // namespace
