// What the 3D suite relies on of the 3D camera interface: the error record's rules, its own
// codes and texts, and that a driver is loaded only from the plug-in folders, whatever the
// working directory, which file dialogs change, holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "simulators/catalog.h"
#include "vz3dcam/camera.h"

namespace {

enum Port { kConveyer, kCamera, kPortCount };

class Vz3dcamContract : public testing::Test {
protected:
    static void SetUpTestSuite() {
        simulators::register_catalog();
        setenv("SERLINK_PORTS", "", 1);
        setenv("SERLINK_SIMULATED", "trundle,cam3d_euresys", 1);
        unsetenv("VZ_CAM3D_MODEL");
    }
    void SetUp() override { ASSERT_EQ(vz3dcam::get_num_ports(), kPortCount); }

    // A record as the suite hands it in: all zero, with a marker in the text.
    static vz3dcam_error Fresh() {
        vz3dcam_error e{};
        std::strcpy(e.error.message, "untouched");
        e.error.code = 99;
        return e;
    }
    // An image-file camera on one frame written to `dir`.
    static vz3dcam::Camera FileCamera(const platform::testing::TempDir& dir) {
        const std::string image = dir / "frame.png";
        orv3d::Frame(32, 8, 1, ORV3D_DATATYPE_UINT8).save_to_file(image.c_str());
        return vz3dcam::Camera(32, 8, vz3dcam::image_file_config(image).c_str(), 2);
    }

    platform::clock::VirtualClockScope clock;
};

// Success writes only failed := 0; a failure writes failed 1, the camera-access code and the
// inner record; the function gives -1.
TEST_F(Vz3dcamContract, SuccessWritesOnlyTheFailedFlag) {
    vz3dcam_error e = Fresh();
    e.failed = 1;
    int count = 0;
    EXPECT_EQ(vz3dcam_get_num_ports(&count, &e), 0);
    EXPECT_EQ(e.failed, 0);
    EXPECT_EQ(e.error.code, 99);
    EXPECT_STREQ(e.error.message, "untouched");
}

// A handle of another kind (a frame of the 3D surface library) is no camera.
TEST_F(Vz3dcamContract, NotACameraForEveryCameraCall) {
    const orv3d::Frame not_a_camera(1, 1, 1, ORV3D_DATATYPE_UINT8);
    auto* bogus = reinterpret_cast<vz3dcam_camera*>(not_a_camera.handle());
    int value = 0;
    float f = 0;
    char text[16];
    orv3d::core::Frame* frame = nullptr;
    const std::function<int(vz3dcam_error*)> calls[] = {
        [&](vz3dcam_error* e) { return vz3dcam_camera_grab(bogus, e); },
        [&](vz3dcam_error* e) { return vz3dcam_camera_freeze(bogus, e); },
        [&](vz3dcam_error* e) { return vz3dcam_camera_wait(bogus, 10, e); },
        [&](vz3dcam_error* e) { return vz3dcam_camera_get_type(bogus, &value, e); },
        [&](vz3dcam_error* e) { return vz3dcam_camera_get_frame(bogus, 0, &frame, e); },
        [&](vz3dcam_error* e) { return vz3dcam_camera_get_profile(bogus, &f, 1, 0, 0, e); },
        [&](vz3dcam_error* e) { return vz3dcam_camera_get_property_i(bogus, "X", &value, e); },
        [&](vz3dcam_error* e) { return vz3dcam_camera_get_property_s(bogus, "X", text, 16, e); },
        [&](vz3dcam_error* e) { return vz3dcam_camera_sync_config(bogus, e); },
        [&](vz3dcam_error* e) { return vz3dcam_camera_release(bogus, e); },
    };
    for (const auto& call : calls) {
        vz3dcam_error e = Fresh();
        EXPECT_EQ(call(&e), -1);
        EXPECT_EQ(e.failed, 1);
        EXPECT_EQ(e.vzlib_code, 0);
        EXPECT_EQ(e.error.code, -1100);
        EXPECT_STREQ(e.error.message, "Not a Camera");
    }
}

// The interface's own failures (-1101) and their texts, as the suite's classes raise them.
TEST_F(Vz3dcamContract, OwnFailuresAndTheirTexts) {
    platform::testing::TempDir dir{"vz3dcam-contract"};
    vz3dcam::Camera files = FileCamera(dir);
    std::ofstream(dir.path / "camera.cfg") << "camera\n";
    const std::string grabber = "configfile=" + (dir / "camera.cfg");
    vz3dcam::Camera port(kCamera, grabber.c_str());
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[] { vz3dcam::open_port(5); }, "Error on openPort, port 5 unknown, maximum 1"},
        {[] { vz3dcam::close_port(kConveyer); }, "Port 0 was not open"},
        {[&] { files.get_frame(true); }, "Trying to get current frame when none was grabbed"},
        {[&] {
             std::vector<float> v(32);
             orv3d::Profile p(v.data(), 32);
             files.get_profile(p, true, 0);
         },
         "Trying to get current profile when no frame was grabbed"},
        {[&] { files.get_property_i("Window.W"); }, "Unknown Camera Interface"},
        {[&] { files.show_window(0); }, "Invalid Camera Interface"},
        {[&] { port.save_config_file("x.pvcfg"); }, "Invalid Camera Interface"},
        {[&] { port.get_property_i("Nope"); },
         "Error on GetCameraPropertyI on port 1, invalid token Nope"},
        {[&] { port.get_property_i("CameraName"); },
         "Error on GetCameraPropertyI on port 1, wrong type 7 for the property CameraName"},
        {[&] { port.set_property_i("Window", 1); },
         "Error on SetCameraPropertyI on port 1, wrong type 9 for the property Window"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no failure: " << c.text;
        } catch (const orv3d::Error& e) {
            EXPECT_EQ(e.code(), -1101) << c.text;
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    // A property read gives the read's status: 0, or the warning of an inactive property.
    int32_t value = 0;
    EXPECT_EQ(port.get_property_i("Window.W", value), 0);
    EXPECT_EQ(value, 1024);
    EXPECT_EQ(port.get_type(), 2);
    EXPECT_EQ(port.get_iface(), 0);
    EXPECT_EQ(files.get_iface(), 2);
}

// A driver named by its bare name comes from the plug-in folders only: a "file.fgd" beside the
// image a user chose (the working directory after a file dialog) is never loaded. It is no
// driver at all here, so loading it would fail the camera.
TEST_F(Vz3dcamContract, DriverBesideTheChosenImageIsNeverLoaded) {
    platform::testing::TempDir chosen{"vz3dcam-chosen"};
    std::ofstream(chosen.path / "file.fgd") << "not a driver";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(chosen.path);
    {
        vz3dcam::Camera camera = FileCamera(chosen);
        camera.grab();
        camera.wait(1000);
        EXPECT_EQ(camera.get_raw_frame(false).get_width(), 32);
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            EXPECT_EQ(line.find((chosen.path / "file.fgd").string()), std::string::npos) << line;
        camera.freeze();
    }
    std::filesystem::current_path(before);
}

} // namespace
