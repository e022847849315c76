// The geometry rules of the camera types F6 and F7 (GigE cameras) on the scripted 3D camera
// interface, which answers the properties set here and keeps the values written.
#include <gtest/gtest.h>

#include "vz3dcam/camera.h"
#include "vz3dcamera_double/script.h"
#include "vz3dsuite/camera_geometry.h"

namespace {

// Checks write_geometry, read_geometry and get_roi_limits against a scripted camera, where the
// test sets up the properties and reads back what was written. Make sets the window and type in
// the script before it opens the camera, and the geometry functions then work through that camera.
// The script's state outlives a camera object, so it is cleared around each test and again for
// each type in the loop.
class GigEGeometry : public testing::Test {
protected:
    void SetUp() override { vz3dcam_double::Reset(); }
    void TearDown() override { vz3dcam_double::Reset(); }
    static vz3dcam::Camera Make(int32_t type) {
        vz3dcam_double::SetCameraWindow(1024, 512, type);
        return vz3dcam::Camera("ip=10.0.0.5");
    }
};

TEST_F(GigEGeometry, TypesFourAndFiveHaveOnePeakWindow) {
    for (int32_t type : {4, 5}) {
        SCOPED_TRACE(type);
        vz3dcam_double::Reset();
        for (const char* name : {"Window.X", "Window.W", "Peak0.3DY", "Peak0.3DH", "OffsetY",
                                 "Height", "PeakDetector.Mode", "Trigger.Source", "Peak1.3DY",
                                 "Peak1.3DH", "Peak0.2DY", "HeightMax"})
            vz3dcam_double::SetIntProperty(name, 0);
        vz3dcam_double::SetIntProperty("Window.W.Max", 2048);
        vz3dcam_double::SetIntProperty("Peak0.3DH.Max", 2048);
        // A marker value: g.peak1Start is 500, so a write of the second peak window would replace
        // this 700.
        vz3dcam_double::SetIntProperty("Peak1.3DY", 700);
        vz3dcam::Camera camera = Make(type);
        vz3dsuite::CameraGeometry g;
        g.y = 40;
        g.height = 30;
        g.peak1Start = 500;
        g.mode = 1;
        vz3dsuite::write_geometry(camera, g);
        EXPECT_EQ(vz3dcam_double::IntProperty("Peak0.3DY"), 40);
        EXPECT_EQ(vz3dcam_double::IntProperty("Peak0.3DH"), 30);
        EXPECT_EQ(vz3dcam_double::IntProperty("Peak1.3DY"), 700); // not written
        EXPECT_EQ(vz3dcam_double::IntProperty("Peak0.2DY"), 0);
        const vz3dsuite::CameraGeometry read = vz3dsuite::read_geometry(camera);
        EXPECT_EQ(read.y, 40);
        EXPECT_EQ(read.height, 30);
        // 1011 is neither the camera's 700 nor the 500 in g, so the field was not filled from
        // either.
        EXPECT_EQ(read.peak1Start, 1011); // the defaults stay
        EXPECT_EQ(read.peak1Height, 69);
        EXPECT_EQ(read.port, -1);
        vz3dcam_double::SetIntProperty("HeightMax", 800);
        // The limit lies four below HeightMax: 800 gives 796.
        EXPECT_EQ(vz3dsuite::get_roi_limits(camera, 2).sensorHeight, 796);
    }
    // A type above 5 writes nothing and reads the defaults.
    vz3dcam_double::Reset();
    vz3dcam::Camera other = Make(6);
    vz3dsuite::write_geometry(other, vz3dsuite::CameraGeometry{});
    // The count starts at the Reset above, so opening the camera must not write an integer
    // property either.
    EXPECT_EQ(vz3dcam_double::Calls("vz3dcam_camera_set_property_i"), 0);
    EXPECT_EQ(vz3dsuite::read_geometry(other), vz3dsuite::CameraGeometry{});
    EXPECT_EQ(vz3dsuite::get_roi_limits(other, 1).mode, 0);
}

} // namespace
