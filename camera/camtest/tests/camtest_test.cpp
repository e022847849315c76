// camtest's output for a listing, a read, a write and an unknown property, compared with the
// expected text, against the simulated fixture camera and conveyer controller; its exit codes,
// which scripts rely on; and a controller whose pseudo-terminal hangs up under it.
#include "platform/other_user.h"
#include "platform/run_program.h"
#include "platform/temp_dir.h"
#include "simulators/conveyer.h"
#include "simulators/pty_device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Output {
    std::string out;
    int exit_code;
};

// Runs camtest with the simulated ports `simulated` and `args`; standard output, and standard
// error after it when `with_errors`. The fixture camera is the tests' own: the tests' camtest,
// the program with the fixtures registered, serves it.
Output camtest(const std::string& simulated, const std::string& args, bool with_errors = false) {
    const char* program =
        simulated.find("vzfixture") != std::string::npos ? VZ_CAMTEST_WITH_FIXTURES : VZ_CAMTEST;
    const std::string command = "env SERLINK_PORTS= SERLINK_SIMULATED=" + simulated +
                                " VZ_PLUGIN_PATH=" VZ_FIXTURE_DIR " " + program + " " + args +
                                (with_errors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    Output run{"", -1};
    if (!pipe)
        return run;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        run.out.append(buf, n);
    const int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -100;
    return run;
}

const std::string kPorts =
    "Number of Ports: 2\n"
    "Port 0: Manufacturer: Simulated, Simulated camera (vzfixture), mBytes 9, nBytes 28, ver. 1, "
    "type 2\n"
    "Port 1: Manufacturer: Simulated, Simulated camera (trundle), mBytes 9, nBytes 26, ver. 1, "
    "type 7\n"
    "\n";
const std::string kOpenFixture =
    "Opening camera on port: Port 0: Simulated, Simulated camera (vzfixture)...\n";
const std::string kOpenConveyer =
    "Opening camera on port: Port 1: Simulated, Simulated camera (trundle)...\n";
const std::string kLine = "----------------------------------------------\n";

TEST(Camtest, ListsThePortsAndTheRootOfTheChosenCamera) {
    const Output r = camtest("vzfixture,trundle", "1");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kPorts + kOpenConveyer + kLine +
                         "Has Child: 'CameraName'\n"
                         "Has Child: 'ConveyerLeft'\n"
                         "Has Child: 'ConveyerRight'\n"
                         "Has Child: 'ConveyerMode'\n"
                         "Has Child: 'ConveyerLift'\n"
                         "Has Child: 'TriggerCam1ON'\n"
                         "Has Child: 'TriggerCam2ON'\n"
                         "Has Child: 'DirectionDelay'\n"
                         "Has Child: 'TrigWidth'\n"
                         "Has Child: 'LaserIntensity'\n"
                         "Has Child: 'Reset'\n"
                         "Has Child: 'FactoryReset'\n"
                         "Has Child: 'StoreDefaults'\n"
                         "Has Child: 'Position'\n"
                         "Has Child: 'Info'\n"
                         "Has Child: 'FpgaRevision'\n"
                         "Has Child: 'Header'\n"
                         "Has Child: 'uCRevision'\n");
}

TEST(Camtest, ReadsAModeWithItsItems) {
    const Output r = camtest("vzfixture,trundle", "0 Trigger.Source");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kPorts + kOpenFixture + kLine +
                         "Type : Mode\n"
                         "Has Child: 'Off' (0)\n"
                         "Has Child: 'Line' (1)\n"
                         "Has Child: 'Lut' (2)\n"
                         "Has Child: 'Soft' (3)\n"
                         "Has Child: 'Min' (0)\n"
                         "Has Child: 'Max' (3)\n"
                         "Value: #0\n"
                         "Trigger.Source = #0 (Mode, min:#0 max:#3, RW)\n");
}

// An inactive property read gives the interface's warning line, and then what it means for a
// read: nothing was set.
TEST(Camtest, InactiveReadsWarn) {
    const Output r = camtest("vzfixture,trundle", "1 Position.Value");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kPorts + kOpenConveyer + kLine +
                         "Type : Signed Integer\n"
                         "Has Child: 'Min'\n"
                         "Has Child: 'Max'\n"
                         "Value: 0\n"
                         "Position.Value = 0 (Signed Integer, min:0 max:2147483647, RW, inactive)\n"
                         "Warning: Property is inactive, value setting causes no effect\n"
                         "Warning: Property is inactive in the camera's present settings\n");
}

TEST(Camtest, WritesAndReportsWhatTheWriteReturnedAndWhatTheCameraTook) {
    const struct {
        const char* args;
        int exit_code;
        const char* tail;
    } cases[] = {
        {"1 TrigWidth 0.5", 0,
         "Type : Float\nValue: 0.5000\nTrigWidth = 0.5000 (Float, min:0.1000 max:10000.0000, "
         "RW)\n"},
        {"1 LaserIntensity 6000", 1,
         "Type : Float\nError: Invalid value range\n"
         "LaserIntensity takes values from 0.0000 to 5000.0000, not 6000.\n"},
        {"1 ConveyerMode Sideways", 1,
         "Type : Mode\nType expected: 5, was: 0\nPropName: ConveyerMode\n"
         "Error: Property type mismatch\n"
         "ConveyerMode takes one of its items, by name or by number (Auto = 0, Manual = 1), not "
         "\"Sideways\".\n"},
        {"1 ConveyerMode 7", 1,
         "Type : Mode\nError: Invalid value range\n"
         "ConveyerMode takes one of its items, by name or by number (Auto = 0, Manual = 1), not "
         "\"7\".\n"},
        // A {Struct} lists its children and has no value to read.
        {"1 FpgaRevision", 0,
         "Type : {Struct}\nHas Child: 'MAJOR'\nHas Child: 'MINOR'\nHas Child: 'BUILD'\n"},
        {"1 Position.Value 5", 0,
         "Type : Signed Integer\nWarning: Property is inactive, value setting causes no effect\n"
         "Value: 0\nPosition.Value = 0 (Signed Integer, min:0 max:2147483647, RW, inactive)\n"},
        {"1 Reset 1", 0, "Type : [Command]\nWarning: All properties were reset - reread needed.\n"},
    };
    for (const auto& c : cases) {
        const Output r = camtest("vzfixture,trundle", c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
        EXPECT_EQ(r.out, kPorts + kOpenConveyer + kLine + c.tail) << c.args;
    }
}

// Each command line gives its exit code and the line that says what happened; a refused port
// opens nothing, so nothing follows the port list.
TEST(Camtest, ExitCodesAndTheLineThatExplainsThem) {
    const struct {
        const char* simulated;
        const char* args;
        int exit_code;
        const char* key_line;
    } cases[] = {
        {"vzfixture,trundle", "7 Exposure 100", 1,
         "\nError: port 7 is not available: there are 2 ports (0 to 1).\n"},
        {"vzfixture,trundle", "99", 1,
         "\nError: port 99 is not available: there are 2 ports (0 to 1).\n"},
        {"vzfixture,trundle", "12345678901", 1,
         "\nError: port 12345678901 is not available: there are 2 ports (0 to 1).\n"},
        {"trundle", "1", 1, "\nError: port 1 is not available: there is 1 port (0 to 0).\n"},
        {"", "", 1, "\nError: port 0 is not available: there are no ports.\n"},
        {"vzfixture,trundle", "Nonexistent", 1,
         "\nProperty not found or bad index\ncamtest 0 lists the camera's properties.\n"},
        {"vzfixture,trundle", "1 Header.Nonexistent", 1,
         "\nProperty not found or bad index\ncamtest 1 Header lists the properties under "
         "Header.\n"},
        {"vzfixture,trundle", "1 LaserIntensity 6000", 1, "\nError: Invalid value range\n"},
        {"vzfixture,trundle", "1 DirectionDelay 64", 0, "\nValue: 64.0064\n"},
        {"vzfixture,trundle", "1 TrigWidth 0.5 extra", 2,
         "camtest: Wrong number of arguments (\"extra\" is one too many)\n"},
        {"vzfixture,trundle", "TrigWidth 0.5 extra", 2,
         "camtest: Wrong number of arguments (\"extra\" is one too many)\n"},
        // An option is refused, never taken for a property name.
        {"vzfixture,trundle", "--bogus", 2, "camtest: unknown option \"--bogus\"\n"},
        // After the port, a leading '-' is part of a value.
        {"vzfixture,trundle", "1 TrigWidth -5", 1, "\nError: Invalid value range\n"},
        {"vzfixture,trundle", "--help", 0, "Usage: camtest [port] [property [value]]\n"},
        {"vzfixture,trundle", "-h", 0, "Usage: camtest [port] [property [value]]\n"},
    };
    for (const auto& c : cases) {
        const Output r = camtest(c.simulated, c.args, true);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
        EXPECT_NE(r.out.find(c.key_line), std::string::npos) << c.args << "\n" << r.out;
        if (std::string(c.key_line).find("is not available") != std::string::npos ||
            c.exit_code == 2)
            EXPECT_EQ(r.out.find("Opening camera"), std::string::npos) << c.args;
    }
}

// The program as installed has no fixture camera, whose plug-in only the test run has: it names
// the device it cannot offer and lists no port for it, rather than failing to load the plug-in
// of a port it offered.
TEST(Camtest, TheProgramOffersNoFixtureCamera) {
    const std::string command = "env SERLINK_PORTS= SERLINK_SIMULATED=vzfixture,trundle "
                                "VZ_PLUGIN_PATH=" VZ_FIXTURE_DIR " " VZ_CAMTEST " 0 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("\"vzfixture\""), std::string::npos) << out;
    EXPECT_NE(out.find("Number of Ports: 1\nPort 0: Manufacturer: Simulated, Simulated camera "
                       "(trundle)"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Simulated camera (vzfixture)"), std::string::npos) << out;
    EXPECT_EQ(out.find("could not load"), std::string::npos) << out;
}

// Help comes before anything else: no port is listed or opened.
TEST(Camtest, HelpListsNoPorts) {
    const Output r = camtest("vzfixture,trundle", "--help");
    EXPECT_EQ(r.out.find("Number of Ports"), std::string::npos);
    EXPECT_NE(r.out.find("SERLINK_SIMULATED"), std::string::npos);
}

// An open that fails names the port's device and what is wrong with it, and points at the
// simulated devices. That is the whole report: no time-out of a camera that was never asked.
TEST(Camtest, AFailedOpenNamesTheDeviceItsProblemAndTheSimulatedOnes) {
    const struct {
        const char* port;
        const char* path;
        const char* line;
    } cases[] = {
        {"0", "/dev/null",
         "Error: Port 0 (/dev/null) could not be opened: not a serial port (the device is no "
         "terminal).\n"},
        {"1", "/nonexistent/ttyS9",
         "Error: Port 1 (/nonexistent/ttyS9) could not be opened: No such file or directory.\n"},
        {"2", "/", "Error: Port 2 (/) could not be opened: a folder, not a serial port.\n"},
    };
    for (const auto& c : cases) {
        const auto run = platform::testing::run_program(
            std::string("env SERLINK_PORTS=/dev/null:/nonexistent/ttyS9:/ SERLINK_SIMULATED= ") +
            VZ_CAMTEST + " " + c.port + " 2>&1");
        EXPECT_EQ(run.exitCode, 1) << c.port;
        const std::string open = "Opening camera on port: Port " + std::string(c.port) +
                                 ": Serial port, " + c.path + "...\n";
        EXPECT_NE(run.out.find(open + c.line +
                               "Without a camera attached, use the simulated devices, for "
                               "example\n  SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9,trundle "
                               "camtest\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("Communication timeout"), std::string::npos) << run.out;
    }
}

// A serial device the user may not open (as /dev/ttyS0 on Debian for a user outside the group
// dialout; here a terminal nobody may open, tried as another user when the test runs as root):
// the system's reason and how to join the group, nothing of a time-out.
TEST(Camtest, APortTheUserMayNotOpenSaysSoAndHowToJoinDialout) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    const std::string port = ::ptsname(master);
    ASSERT_EQ(::chmod(port.c_str(), 0), 0);
    std::string command = "env SERLINK_PORTS=" + port + " SERLINK_SIMULATED= ";
    std::unique_ptr<platform::testing::OtherUser> nobody;
    if (::geteuid() == 0) {
        nobody = std::make_unique<platform::testing::OtherUser>(VZ_CAMTEST);
        if (!nobody->problem().empty())
            GTEST_SKIP() << nobody->problem();
        command += nobody->command("0 2>&1");
    } else {
        command += VZ_CAMTEST " 0 2>&1";
    }
    const auto run = platform::testing::run_program(command);
    ::close(master);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("Serial port, " + port + "...\nError: Port 0 (" + port +
                           ") could not be opened: Permission denied.\n"
                           "Only root and the group dialout may open the machine's serial "
                           "devices: join it with\n  sudo adduser $USER dialout\nand log in "
                           "again.\nWithout a camera attached"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Communication timeout"), std::string::npos) << run.out;
}

// The E-link write of `command` to the command register, and the greeting that follows it once
// the controller restarts.
std::vector<uint8_t> command_then_greeting(uint8_t command) {
    std::vector<uint8_t> frame{0x61, 0x00, 0x08, command};
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, 3);
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(0x01);
    return frame;
}

// The conveyer controller's device goes away (its pseudo-terminal's other end closes) while
// camtest opens it, resets it and reads from it: camtest ends at once with the port and the
// system's reason, exit code 1, and neither waits for the restart (no progress line, no
// time-out) nor blames the camera, the plug-in's name or the rate.
TEST(Camtest, ADeviceThatGoesAwayIsToldAtOnceByItsReason) {
    const struct {
        const char* what;
        const char* args;
        std::vector<uint8_t> hang_up_on;
        const char* before; // what camtest said before the error line
    } cases[] = {
        {"during the open (the name read)", "0", {0xA2, 0x02, 0x10}, "..."},
        {"during a reset", "0 Reset 1", command_then_greeting(255), "Type : [Command]"},
        {"during a factory reset", "0 FactoryReset 1", command_then_greeting(253),
         "Type : [Command]"},
        {"during a read", "0 ConveyerMode", {0xA1, 0x06, 0x00}, "Has Child: 'Max' (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto conveyer = std::make_unique<simulators::conveyer::Conveyer>();
        auto* controller = conveyer.get();
        simulators::testing::PtyDevice line(
            std::move(conveyer), [controller] { return controller->device().baud(); },
            c.hang_up_on);
        ASSERT_FALSE(line.path().empty());
        const auto run = platform::testing::run_program("env SERLINK_PORTS=" + line.path() +
                                                        " SERLINK_SIMULATED= " VZ_CAMTEST " " +
                                                        c.args + " 2>&1");
        EXPECT_TRUE(line.hung_up()) << run.out;
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find(std::string(c.before) + "\nError: Port 0 (" + line.path() +
                               "): the device went away: Input/output error\n"),
                  std::string::npos)
            << run.out;
        for (const char* wrong : {"still running", "timeout", "Unknown Error code",
                                  "could not load DLL", "Bad return code", "Baudrate"})
            EXPECT_EQ(run.out.find(wrong), std::string::npos) << wrong << "\n" << run.out;
    }
}

// A name in SERLINK_SIMULATED that is no simulated device is told once, with where the names
// are listed; the devices it does know are offered.
TEST(Camtest, AnUnknownSimulatedNamePointsToTheList) {
    const Output r = camtest("trundle,nosuchcamera", "0 CameraName", true);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("serlink: SERLINK_SIMULATED names \"nosuchcamera\", which is no "
                         "simulated device of this program (camsim --list lists the names)\n"),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\nNumber of Ports: 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nValue: Conveyer Control\n"), std::string::npos) << r.out;
}

// A model plug-in from build/plugins, chosen by vzcam from the simulated camera's greeting.
TEST(Camtest, ReadsAndWritesTheTimingOfAModelCamera) {
    const std::string ports =
        "Number of Ports: 1\n"
        "Port 0: Manufacturer: Simulated, Simulated camera (tesk_k5_g9), mBytes 9, nBytes 29, "
        "ver. 1, type 2\n\n"
        "Opening camera on port: Port 0: Simulated, Simulated camera (tesk_k5_g9)...\n";
    const struct {
        const char* args;
        int exit_code;
        const char* tail;
    } cases[] = {
        {"0 ExposureTime", 0,
         "Type : Float\nHas Child: 'Min'\nHas Child: 'Max'\nHas Child: 'EVT_frame_rate'\n"
         "Has Child: 'EVT_frame_rate_max'\nHas Child: 'EVT_frame_rate_cfr'\n"
         "Has Child: 'EVT_frame_time'\nHas Child: 'EVT_trigger_burst_trigger_period_time'\n"
         "Value: 10.0000\nExposureTime = 10.0000 (Float, min:0.0100 max:279.0000, RW)\n"},
        {"0 ExposureTime 5.5", 0,
         "Type : Float\nWarning: Setting of this property affected another property\n"
         "Value: 5.5000\nExposureTime = 5.5000 (Float, min:0.0100 max:279.0000, RW)\n"},
        {"0 FrameRate", 0,
         "Type : String\nValue: 46.57\nFrameRate = 46.57 (String, RO, inactive)\n"
         "Warning: Property is inactive, value setting causes no effect\n"
         "Warning: Property is inactive in the camera's present settings\n"},
        {"0 FrameRate 40", 1,
         "Type : String\nError: Property access error, Property is read- or "
         "write only\n"},
        {"0 CameraName", 0,
         "Type : String\nValue: Tesk-K5-g9\nCameraName = Tesk-K5-g9 (String, RO)\n"},
        // A comma or stray text is refused rather than written as 5 or 5.5, under any locale,
        // with the form it takes.
        {"0 ExposureTime 5,5", 1,
         "Type : Float\nType expected: 3, was: 0\nPropName: ExposureTime\n"
         "Error: Property type mismatch\n"
         "ExposureTime takes a number such as 5.5 (a decimal point, not a comma), not \"5,5\".\n"},
        {"0 ExposureTime 5.5abc", 1,
         "Type : Float\nType expected: 3, was: 0\nPropName: ExposureTime\n"
         "Error: Property type mismatch\n"
         "ExposureTime takes a number such as 5.5 (a decimal point, not a comma), not "
         "\"5.5abc\".\n"},
        {"0 ExposureTime 9999", 1,
         "Type : Float\nError: Invalid value range\n"
         "ExposureTime takes values from 0.0100 to 279.0000, not 9999.\n"},
        {"0 Window.W many", 1,
         "Type : Signed Integer\nType expected: 2, was: 0\nPropName: W\n"
         "Error: Property type mismatch\n"
         "Window.W takes a whole number (such as 100, #100 or 0x64), not \"many\".\n"},
    };
    for (const auto& c : cases) {
        const Output r = camtest("tesk_k5_g9", c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
        EXPECT_EQ(r.out, ports + kLine + c.tail) << c.args;
    }
}

// A file property that cannot use its file names the file and the reason.
TEST(Camtest, AFilePropertyNamesItsFileAndWhyItCannotBeUsed) {
    const platform::testing::TempDir dir;
    const std::string folder = dir.path.string();
    const struct {
        std::string args;
        std::string line;
    } cases[] = {
        {"0 LUT.FileRead1 " + folder + "/nosuch.lut",
         "LUT.FileRead1 could not read \"" + folder +
             "/nosuch.lut\": No such file or directory.\n"},
        {"0 LUT.FileRead1 " + folder,
         "LUT.FileRead1 could not read \"" + folder + "\": a folder, not a file.\n"},
        {"0 LUT.FileSave1 " + folder + "/nosuch/table.lut",
         "LUT.FileSave1 could not write \"" + folder + "/nosuch/table.lut\": its folder " + folder +
             "/nosuch: No such file or directory.\n"},
        {"0 LUT.FileSave1 " + folder,
         "LUT.FileSave1 could not write \"" + folder + "\": a folder, not a file.\n"},
        // Two links that point at each other: the system's reason, as for any other failure.
        {"0 LUT.FileSave1 " + folder + "/loop.lut",
         "LUT.FileSave1 could not write \"" + folder +
             "/loop.lut\": Too many levels of symbolic links.\n"},
        {"0 LUT.FileRead1 " + folder + "/loop.lut",
         "LUT.FileRead1 could not read \"" + folder +
             "/loop.lut\": Too many levels of symbolic links.\n"},
    };
    std::filesystem::create_symlink(dir.path / "other.lut", dir.path / "loop.lut");
    std::filesystem::create_symlink(dir.path / "loop.lut", dir.path / "other.lut");
    for (const auto& c : cases) {
        const Output r = camtest("tesk_k5_g9", c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args;
        EXPECT_NE(r.out.find("\nError: Unknown file, or file access\n" + c.line), std::string::npos)
            << c.args << "\n"
            << r.out;
    }
}

} // namespace

// The conveyer controller of the expected firmware on its own port type, and the simulated 3D
// camera behind a EURESYS board answering the names of the 3D suite.
TEST(Camtest, ConveyerAndThe3DCameraOfTheCatalog) {
    const std::string ports =
        "Number of Ports: 2\n"
        "Port 0: Manufacturer: Simulated, Simulated camera (trundle), mBytes 9, nBytes 26, ver. "
        "1, type 7\n"
        "Port 1: Manufacturer: EURESYS S.A., Simulated camera (cam3d_euresys), mBytes 12, "
        "nBytes 32, ver. 1, type 2\n\n";
    const std::string conveyer =
        "Opening camera on port: Port 0: Simulated, Simulated camera (trundle)...\n";
    const std::string camera =
        "Opening camera on port: Port 1: EURESYS S.A., Simulated camera (cam3d_euresys)...\n";
    const std::string bounded = "Type : Signed Integer\nHas Child: 'Min'\nHas Child: 'Max'\n";
    const std::string range = " (Signed Integer, min:1 max:2048, RW)\n";
    const struct {
        const char* args;
        std::string expected;
    } cases[] = {
        {"0 Header.Typecode",
         conveyer + kLine +
             "Type : Signed Integer\nValue: 106\nHeader.Typecode = 106 (Signed Integer, RO)\n"},
        {"0 FPGARevision.Major",
         conveyer + kLine +
             "Type : Signed Integer\nValue: 1\nFPGARevision.Major = 1 (Signed Integer, RO)\n"},
        {"1 CameraName", camera + kLine +
                             "Type : String\nValue: 3D laser camera F4\n"
                             "CameraName = 3D laser camera F4 (String, RO)\n"},
        {"1 Peak0.3DH", camera + kLine + bounded + "Value: 512\nPeak0.3DH = 512" + range},
        {"1 Window_H", camera + kLine + bounded + "Value: 512\nWindow_H = 512" + range},
        {"1 Window.W.Max",
         camera + kLine +
             "Type : Signed Integer\nValue: 2048\nWindow.W.Max = 2048 (Signed Integer, RO)\n"},
        {"1 PeakDetector_Mode", camera + kLine +
                                    "Type : Mode\nHas Child: '2D' (0)\nHas Child: '2D3D' (1)\n"
                                    "Has Child: '3D' (2)\nHas Child: 'Min' (0)\n"
                                    "Has Child: 'Max' (2)\nValue: #1\n"
                                    "PeakDetector_Mode = #1 (Mode, min:#0 max:#2, RW)\n"},
    };
    for (const auto& c : cases) {
        const Output r = camtest("trundle,cam3d_euresys", c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(r.out, ports + c.expected) << c.args;
    }
}
