// vzc_camera_demo's command line: the usage with the connection texts it takes, and the slips it
// refuses before it touches the network. Its streaming and the files it prints are exercised on
// the fake GigE Vision camera by scripts/run-demo's test.
#include "platform/run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CameraDemo, CommandLine) {
    const struct {
        const char* args;
        int exit_code;
        const char* line; // a line of its output
    } cases[] = {
        {"--help", 0, "Usage: vzc_camera_demo [-n FRAMES] [-o FOLDER] [CONNECTION]"},
        {"-h", 0,
         "    ip,192.168.0.20        the camera with this IP address (of several, the "
         "last found)"},
        {"--help", 0, "    mac,00:11:1c:00:12:34  the camera with this MAC address"},
        {"--help", 0, "    sn,12345678            the GigE Vision camera with this serial number"},
        {"--help", 0,
         "    deviceid,ID            the USB3 Vision camera with this device "
         "identifier"},
        {"--help", 0,
         "    file,PATH              a parameter file of such keys and values (\"ip "
         "192.168.0.20\"),"},
        {"127.0.0.1", 2,
         "vzc_camera_demo: a connection text is key,value (for example ip,127.0.0.1)"},
        {"-n 0 ip,127.0.0.1", 2, "vzc_camera_demo: -n needs a number of frames from 1 to 100000"},
        {"-n x ip,127.0.0.1", 2, "vzc_camera_demo: -n needs a number of frames from 1 to 100000"},
        {"--frames ip,127.0.0.1", 2, "vzc_camera_demo: unknown option"},
        {"ip,1.2.3.4 ip,1.2.3.5", 2, "vzc_camera_demo: one connection text only"},
    };
    for (const auto& c : cases) {
        const auto run =
            platform::testing::run_program(std::string(VZ_CAMERA_DEMO " ") + c.args + " 2>&1");
        EXPECT_EQ(run.exitCode, c.exit_code) << c.args;
        EXPECT_NE(("\n" + run.out).find("\n" + std::string(c.line) + "\n"), std::string::npos)
            << c.args << "\n"
            << run.out;
        if (c.exit_code == 2)
            EXPECT_EQ(run.out.find("discovery"), std::string::npos) << c.args;
    }
}

} // namespace
