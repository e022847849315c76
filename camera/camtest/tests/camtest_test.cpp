// camtest's output for a listing, a read, a write and an unknown property, compared with the
// expected text, against the simulated fixture camera and conveyer controller.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Output {
    std::string out;
    int exit_code;
};

// Runs camtest with the simulated ports `simulated` and `args`; standard output only.
Output camtest(const std::string& simulated, const std::string& args) {
    const std::string command = "env SERLINK_PORTS= SERLINK_SIMULATED=" + simulated +
                                " VZ_PLUGIN_PATH=" VZ_FIXTURE_DIR " " VZ_CAMTEST " " + args +
                                " 2>/dev/null";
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
                         "Value: #0\n");
}

TEST(Camtest, PortNumberBeyondTheListOpensPortOneAndInactiveReadsWarn) {
    const Output r = camtest("vzfixture,trundle", "7 Position.Value");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kPorts + kOpenConveyer + kLine +
                         "Type : Signed Integer\n"
                         "Has Child: 'Min'\n"
                         "Has Child: 'Max'\n"
                         "Value: 0\n"
                         "Warning: Property is inactive, value setting causes no effect\n");
}

TEST(Camtest, WritesAndReportsWhatTheWriteReturned) {
    const struct {
        const char* args;
        const char* tail;
    } cases[] = {
        {"1 TrigWidth 0.5", "Type : Float\n"},
        {"1 LaserIntensity 6000", "Type : Float\nError: Invalid value range\n"},
        {"1 Position.Value 5",
         "Type : Signed Integer\nWarning: Property is inactive, value setting causes no effect\n"},
    };
    for (const auto& c : cases) {
        const Output r = camtest("vzfixture,trundle", c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(r.out, kPorts + kOpenConveyer + kLine + c.tail) << c.args;
    }
}

TEST(Camtest, UnknownPropertyAndUnusablePort) {
    Output r = camtest("vzfixture,trundle", "Nonexistent");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kPorts + kOpenFixture + kLine + "Property not found or bad index\n");
    r = camtest("", "");
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.out, "Number of Ports: 0\n\n"
                     "Opening camera on port: Port 0: , ...\n"
                     "Error: Communication timeout\n");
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
        const char* tail;
    } cases[] = {
        {"0 ExposureTime",
         "Type : Float\nHas Child: 'Min'\nHas Child: 'Max'\nHas Child: 'EVT_frame_rate'\n"
         "Has Child: 'EVT_frame_rate_max'\nHas Child: 'EVT_frame_rate_cfr'\n"
         "Has Child: 'EVT_frame_time'\nHas Child: 'EVT_trigger_burst_trigger_period_time'\n"
         "Value: 10.0000\n"},
        {"0 ExposureTime 5.5",
         "Type : Float\nWarning: Setting of this property affected another property\n"},
        {"0 FrameRate", "Type : String\nValue: 46.57\nWarning: Property is inactive, value "
                        "setting causes no effect\n"},
        {"0 FrameRate 40", "Type : String\nError: Property access error, Property is read- or "
                           "write only\n"},
        {"0 CameraName", "Type : String\nValue: Tesk-K5-g9\n"},
    };
    for (const auto& c : cases) {
        const Output r = camtest("tesk_k5_g9", c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(r.out, ports + kLine + c.tail) << c.args;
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
    const struct {
        const char* args;
        std::string expected;
    } cases[] = {
        {"0 Header.Typecode", conveyer + kLine + "Type : Signed Integer\nValue: 106\n"},
        {"0 FPGARevision.Major", conveyer + kLine + "Type : Signed Integer\nValue: 1\n"},
        {"1 CameraName", camera + kLine + "Type : String\nValue: 3D laser camera F4\n"},
        {"1 Peak0.3DH", camera + kLine + bounded + "Value: 512\n"},
        {"1 Window_H", camera + kLine + bounded + "Value: 512\n"},
        {"1 Window.W.Max", camera + kLine + "Type : Signed Integer\nValue: 2048\n"},
        {"1 PeakDetector_Mode", camera + kLine +
                                    "Type : Mode\nHas Child: '2D' (0)\nHas Child: '2D3D' (1)\n"
                                    "Has Child: '3D' (2)\nHas Child: 'Min' (0)\n"
                                    "Has Child: 'Max' (2)\nValue: #1\n"},
    };
    for (const auto& c : cases) {
        const Output r = camtest("trundle,cam3d_euresys", c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(r.out, ports + c.expected) << c.args;
    }
}
