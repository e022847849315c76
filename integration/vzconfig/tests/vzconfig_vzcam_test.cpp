// libvzConfig.so on the camera-access library with the simulated fixture and Tesk-K5-g9 cameras;
// the exports of both library files; the demo program.
#include "platform/dynload.h"
#include "platform/other_user.h"
#include "platform/run_program.h"
#include "simulators/catalog.h"
#include "simulators/test_fixtures.h"
#include "vzConfig/vzConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The tests share one loaded library without a reload between them, so each closes the port it
// opened. The environment is set once for the suite, before its first library call, because the
// ports are enumerated only once.
class VzConfigOnVzcam : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        simulators::register_catalog();
        simulators::testing::register_test_fixtures();
        // An empty list leaves the machine's own serial ports out, so the port count does not
        // depend on where the test runs.
        setenv("SERLINK_PORTS", "", 1);
        // The order here gives the port numbers: the fixture camera is port 0 and the model camera
        // port 1.
        setenv("SERLINK_SIMULATED", "vzfixture,tesk_k5_g9", 1);
    }
};

// Collects the names in list order. A closed port counts -11, so the loop does not run and the
// result is empty.
std::vector<std::string> listed(int32_t port) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < vzGetNumProperties(port); ++i) {
        int32_t type = 0, flags = 0;
        names.emplace_back(vzGetPropertyInfo(port, i, &type, &flags));
    }
    return names;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(VzConfigOnVzcam, ListsAndAccessesTheFixtureCamera) {
    ASSERT_EQ(vzGetNumPort(), 2);
    EXPECT_STREQ(vzGetPortInfo(0), "0, Simulated, Simulated camera (vzfixture), 1, 2");
    // Positive codes are warnings that still open the port, hence the comparison with 0 instead of
    // equality. The 1 asks for the baud-rate switch.
    ASSERT_GE(vzOpenPort(0, 1), 0) << vzGetErrorMsg(0);
    const std::vector<std::string> names = listed(0);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "DLLName");
    for (const char* shown : {"Header.Minor", "Exposure", "Exposure.Min", "Trigger.Source.Soft",
                              "Trigger.Software", "Gain.Max", "UserName", "SaveDefaults"})
        EXPECT_TRUE(has(names, shown)) << shown;
    // Hidden, unsigned, register and buffer properties are not listed.
    for (const char* absent :
         {"Header", "Header.Major", "FrameCycles", "FrameCount", "Status", "LutData", "RawCtrl"})
        EXPECT_FALSE(has(names, absent)) << absent;

    char text[64];
    EXPECT_EQ(vzGetCameraPropertyS(0, "CameraName", text, sizeof text), 0);
    EXPECT_STREQ(text, "Vzfix-E1");
    EXPECT_EQ(vzGetCameraPropertyI(0, "Header.ResolutionX"), 1024);
    EXPECT_EQ(vzSetCameraPropertyI(0, "Exposure", 1000), 0) << vzGetErrorMsg(0);
    EXPECT_EQ(vzGetCameraPropertyI(0, "Exposure"), 1000);
    // 6.5 has an exact float representation, so the value read back can be compared with equality.
    EXPECT_EQ(vzSetCameraPropertyF(0, "Gain", 6.5f), 0) << vzGetErrorMsg(0);
    EXPECT_EQ(vzGetCameraPropertyF(0, "Gain"), 6.5f);
    // Answers -1 because of the property's type: the same property took an integer write a few
    // lines above.
    EXPECT_EQ(vzSetCameraPropertyF(0, "Exposure", 1.0f), -1); // an integer property
    // Hidden and unsigned properties read by name.
    int32_t value = -1;
    // Missing from the list does not mean out of reach. The list serves browsing, while access by
    // name finds these properties as well.
    EXPECT_GE(vzGetCameraPropertyInt(0, "FrameCycles", &value), 0) << vzGetErrorMsg(0);
    EXPECT_GE(vzGetCameraPropertyInt(0, "FrameCount", &value), 0) << vzGetErrorMsg(0);
    EXPECT_EQ(vzGetCameraPropertyI(0, "NoSuchThing"), -1);
    EXPECT_STREQ(vzGetErrorMsg(0), "Property not found.");
    EXPECT_EQ(vzClosePort(0), 0);
    EXPECT_EQ(vzGetNumProperties(0), -11);
}

TEST_F(VzConfigOnVzcam, OpensTheModelCameraAndChangesItsExposure) {
    ASSERT_EQ(vzGetNumPort(), 2);
    ASSERT_GE(vzOpenPort(1, 0), 0) << vzGetErrorMsg(1);
    EXPECT_TRUE(has(listed(1), "ExposureTime"));
    // 6: the write changed other properties too.
    EXPECT_EQ(vzSetCameraPropertyF(1, "ExposureTime", 5.5f), 6);
    EXPECT_STREQ(vzGetErrorMsg(1), "Warning: Setting of this property affected another property");
    float exposure = 0;
    EXPECT_EQ(vzGetCameraPropertyFloat(1, "ExposureTime", &exposure), 0);
    // The value read back need not match 5.5 bit for bit, so a difference of up to 0.01 is
    // accepted.
    EXPECT_NEAR(exposure, 5.5f, 0.01f);
    // The second open is only a warning and does not count as another one: a single close below
    // ends it.
    EXPECT_EQ(vzOpenPort(1, 0), 65);
    EXPECT_STREQ(vzGetErrorMsg(1), "Warning: Port already open");
    EXPECT_EQ(vzClosePort(1), 0);
}

TEST(VzConfigExports, BothFilesExportTheTwentyFunctionsOfTheirOwn) {
    const char* const names[] = {
        "vzGetVersion",
        "vzInitUsb",
        "vzGetNumPort",
        "vzGetPortInfo",
        "vzOpenPort",
        "vzClosePort",
        "vzGetNumProperties",
        "vzGetPropertyInfo",
        "vzGetErrorMsg",
        "vzSetCameraPropertyS",
        "vzGetCameraPropertyS",
        "vzSetCameraPropertyF",
        "vzGetCameraPropertyFloat",
        "vzGetCameraPropertyF",
        "vzSetCameraPropertyI",
        "vzGetCameraPropertyInt",
        "vzGetCameraPropertyI",
        "vzGetCameraBaudRate",
        "vzIsCameraBaudRateSupported",
        "vzSetCameraBaudRate",
    };
    static_assert(sizeof names / sizeof names[0] == 20);
    // Both paths come from the build as macros. Each file is loaded at run time, so its own
    // exports are examined and not those linked into the test.
    for (const char* file : {VZCONFIG_FILE, VZCONFIGH_FILE}) {
        platform::dynload::Library lib(file);
        ASSERT_TRUE(lib.is_loaded()) << platform::dynload::last_error();
        for (const char* name : names)
            EXPECT_NE(lib.symbol(name), nullptr) << file << " " << name;
        // A name outside the list must not resolve through either file.
        EXPECT_EQ(lib.symbol("vzDeviceOpen"), nullptr) << file;
    }
}

TEST(VzConfigDemo, ListsReadsAndWritesOnTheModelCamera) {
    // The variables are set through env for the demo's process alone, so the test's own
    // environment stays as it was. With one simulated camera named, the demo must report one port.
    const platform::testing::ProgramRun run = platform::testing::run_program(
        "env SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 " VZCONFIG_DEMO);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::string last = platform::testing::last_line(run.out);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test; a
    // miss gives npos.
    EXPECT_EQ(last.rfind("vzconfig_demo: 1 ports, ", 0), 0u) << last;
    EXPECT_NE(last.find(" properties, get and set by name ok"), std::string::npos) << last;
    EXPECT_NE(run.out.find("0, Simulated, Simulated camera (tesk_k5_g9), 1, 2"), std::string::npos);
}

// A port the user may not open (as /dev/ttyS0 for a user outside the group dialout): the demo
// says it could not be opened and why, with the ways on, not that no camera answered.
TEST(VzConfigDemo, TellsAPortThatCannotBeOpened) {
    // A pseudo-terminal stands in for a serial port. O_NOCTTY keeps it from becoming the test's
    // controlling terminal. The master stays open until the demo has finished, since the device
    // node disappears with it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    // ptsname returns a pointer to static storage, so the name is copied at once.
    const std::string port = ::ptsname(master);
    // Mode 0 denies even the owner, so an ordinary user gets "Permission denied" on a port of
    // their own.
    ASSERT_EQ(::chmod(port.c_str(), 0), 0);
    // Root opens every device: the demo then runs as another user.
    std::string command = "env SERLINK_PORTS=" + port + " SERLINK_SIMULATED= ";
    // Declared outside the branch so that the other user's setup lasts until the demo has run.
    std::unique_ptr<platform::testing::OtherUser> nobody;
    if (::geteuid() == 0) {
        nobody = std::make_unique<platform::testing::OtherUser>(VZCONFIG_DEMO);
        if (!nobody->problem().empty())
            GTEST_SKIP() << nobody->problem();
        // Error output is merged into the captured text, because the message under test may go to
        // either stream.
        command += nobody->command("2>&1");
    } else {
        command += VZCONFIG_DEMO " 2>&1";
    }
    const platform::testing::ProgramRun run = platform::testing::run_program(command);
    ::close(master);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    // The added newline lets the message match on the first line of the output too, while still
    // requiring it to begin a line.
    EXPECT_NE(("\n" + run.out)
                  .find("\nvzconfig_demo: port 0 (" + port +
                        ") could not be opened: Permission denied\n"
                        "  (only root and the group dialout may open the machine's serial "
                        "devices: join it with\n"
                        "   sudo adduser $USER dialout and log in again)\n"
                        "  (to leave the machine's serial ports out and use the simulated model "
                        "camera:\n"
                        "   SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 vzconfig_demo)\n"),
              std::string::npos)
        << run.out;
    // A port that was never opened must not be reported as a camera that failed to answer.
    EXPECT_EQ(run.out.find("Communication timeout"), std::string::npos) << run.out;
}

} // namespace
