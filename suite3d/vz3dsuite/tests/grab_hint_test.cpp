// The next step a failed grab names: for a port where no camera answered, the simulated devices
// and the grab settings shipped for them; for a port without a 3D camera, choosing the camera's;
// for a camera the boards' configuration does not know, the types that grab.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "vz3dsuite/grab_hint.h"

namespace {

using vz3dsuite::GrabFailureHint;
using vz3dsuite::PortTexts;

TEST(GrabHint, NamesThePortAndWhatToDo) {
    const std::string settings = vz3dsuite::SimulatedGrabSettingsFolder();
    ASSERT_FALSE(settings.empty()) << "no share/vz/simulated-3d beside the program";
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(settings) / "VZ3DSuite 2.50.ini"));
    const struct {
        const char* error;
        PortTexts port;
        std::string hint;
    } cases[] = {
        {"Failed vzDeviceOpen on port 0: Communication timeout",
         {"Serial port", "/dev/ttyS0"},
         "No camera answered on port 0 (/dev/ttyS0). Without a camera, start VZ3DSuite on the "
         "simulated devices: SERLINK_PORTS= SERLINK_SIMULATED=trundle,cam3d_euresys "
         "VZ_SYSTEM_CONFIG_DIR=\"" +
             settings + "\" (grab settings for its camera on port 1)."},
        // A simulated device that did not answer needs no advice to use simulated devices.
        {"Failed vzDeviceOpen on port 0: Communication timeout",
         {"Simulated", "Simulated camera (tesk_k5_g9)"},
         ""},
        {"Unsupported camera Conveyer Control",
         {"Simulated", "Simulated camera (trundle)"},
         "The device on port 0 (Simulated camera (trundle)) is no 3D camera: choose the camera's "
         "port in Grabber > Config & Grab."},
        {"Key not found: configfile", {"EURESYS S.A.", "Simulated camera (cam3d_euresys)"}, ""},
        {"Error in frame grabber configuration callback: -1",
         {"EURESYS S.A.", "Simulated camera (cam3d_euresys)"},
         "The frame grabbers' configuration knows the camera types F2 to F5 only: an F6 or F7 on "
         "port 0 (Simulated camera (cam3d_euresys)) does not grab behind a board (the simulated "
         "3D camera grabs as VZ_CAM3D_MODEL=F2 to F5)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GrabFailureHint(c.error, 0, c.port), c.hint) << c.error;
}

} // namespace
