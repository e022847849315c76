// The next step a failed grab names: for a port where no camera answered, the simulated devices
// and the grab settings shipped for them; for a port without a 3D camera, choosing the camera's;
// for a camera the boards' configuration does not know, the types that grab.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/other_user.h"
#include "platform/serlink.h"
#include "platform/temp_dir.h"
#include "vz3dsuite/grab_hint.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
         "The frame grabbers' configuration could not be built for the camera on port 0 "
         "(Simulated camera (cam3d_euresys)): it knows the camera types F2 to F5 only, so an F6 "
         "or F7 does not grab behind a board (the simulated 3D camera grabs as VZ_CAM3D_MODEL=F2 "
         "to F5)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GrabFailureHint(c.error, 0, c.port), c.hint) << c.error;
}

// A device that is no 3D camera on a machine whose machine-wide settings (which may name the
// camera's port) were not read: the box names the folder and why beside its advice, and says
// nothing of it where the folder is there.
TEST(GrabHint, ANoCameraPortNamesAMachineFolderThatGaveNoSettings) {
    const char* kept = std::getenv("VZ_SYSTEM_CONFIG_DIR");
    const std::string before = kept ? kept : "";
    platform::testing::TempDir dir{"vz3dsuite-hint"};
    const std::string advice = "The device on port 0 (Simulated camera (trundle)) is no 3D camera: "
                               "choose the camera's port in Grabber > Config & Grab.";
    const std::string missing = dir / "no-such-folder";
    std::ofstream(dir / "a file") << "x";
    const struct {
        std::string folder, hint;
    } cases[] = {
        {missing, advice +
                      " The machine-wide settings were not read (VZ_SYSTEM_CONFIG_DIR names \"" +
                      missing + "\", which does not exist)."},
        {dir / "a file", advice +
                             " The machine-wide settings were not read (VZ_SYSTEM_CONFIG_DIR "
                             "names \"" +
                             dir / "a file" + "\", which is no folder)."},
        {dir.path.string(), advice},
    };
    for (const auto& c : cases) {
        setenv("VZ_SYSTEM_CONFIG_DIR", c.folder.c_str(), 1);
        EXPECT_EQ(GrabFailureHint("Unsupported camera Conveyer Control", 0,
                                  {"Simulated", "Simulated camera (trundle)"}),
                  c.hint);
    }
    setenv("VZ_SYSTEM_CONFIG_DIR", before.c_str(), 1);
}

// A port that could not be opened is told as such, with the system's reason, not as a port
// where no camera answered: a device path that is missing, and one the user may not open (as
// /dev/ttyS0 for a user outside the group dialout), which also says how to join it.
TEST(GrabHint, APortThatCouldNotBeOpenedSaysWhy) {
    const std::string failed = "Failed vzDeviceOpen on port 0: Communication timeout";
    const std::string simulated =
        " Without a camera, start VZ3DSuite on the simulated devices: SERLINK_PORTS= "
        "SERLINK_SIMULATED=trundle,cam3d_euresys VZ_SYSTEM_CONFIG_DIR=\"" +
        vz3dsuite::SimulatedGrabSettingsFolder() + "\" (grab settings for its camera on port 1).";
    const std::string missing = "/nonexistent/ttyUSB0";
    setenv("SERLINK_PORTS", missing.c_str(), 1);
    int count = 0;
    ASSERT_EQ(PortInit(&count), 0);
    ASSERT_EQ(OpenCom(0), SERLINK_E_OPEN);
    EXPECT_EQ(GrabFailureHint(failed, 0, {"Serial port", missing}),
              "Port 0 (" + missing + ") could not be opened: No such file or directory." +
                  simulated);
    EXPECT_EQ(vz3dsuite::PortOpenFailure("Failed vzDeviceOpen on port 0", 0),
              "Port 0 (" + missing + ") could not be opened: No such file or directory.");
    // A port listed afresh, whose open has not failed, keeps the plug-in's own text.
    ASSERT_EQ(PortInit(&count), 0);
    EXPECT_EQ(vz3dsuite::PortOpenFailure("Failed vzDeviceOpen on port 0: Communication timeout", 0),
              "Failed vzDeviceOpen on port 0: Communication timeout");

    if (!platform::testing::can_run_as_other_user()) {
        unsetenv("SERLINK_PORTS");
        GTEST_SKIP() << "a device the user may not open needs another user";
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    const std::string pty = ::ptsname(master);
    ASSERT_EQ(::chmod(pty.c_str(), 0600), 0);
    setenv("SERLINK_PORTS", pty.c_str(), 1);
    ASSERT_EQ(PortInit(&count), 0);
    const std::string expected =
        "Port 0 (" + pty +
        ") could not be opened: Permission denied. Only root and the group dialout may open the "
        "machine's serial devices: join it with sudo adduser $USER dialout and log in again." +
        simulated;
    EXPECT_EQ(platform::testing::run_as_other_user([&] {
                  if (OpenCom(0) != SERLINK_E_OPEN)
                      return 1;
                  return GrabFailureHint(failed, 0, {"Serial port", pty}) == expected ? 0 : 2;
              }),
              0)
        << expected;
    ::close(master);
    unsetenv("SERLINK_PORTS");
}

} // namespace
