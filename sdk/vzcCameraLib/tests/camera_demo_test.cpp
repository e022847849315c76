// vzc_camera_demo's command line: the usage with the connection texts it takes, and the slips it
// refuses before it touches the network. Its streaming and the files it prints are exercised on
// the fake GigE Vision camera by scripts/run-demo's test.
#include "platform/gige/testing.h"
#include "platform/run_program.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
        if (c.exit_code == 2) {
            EXPECT_EQ(run.out.find("discovery"), std::string::npos) << c.args;
        }
    }
}

// A camera killed while the demo streams: the demo stops with a failure, without saving a
// configuration or claiming that anything after the loss succeeded.
TEST(CameraDemo, StopsWithAFailureWhenTheCameraIsLost) {
    static const bool private_network = platform::gige::testing::enter_private_network();
    if (!private_network)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    auto camera = std::make_unique<platform::gige::testing::FakeGigeCamera>();
    ASSERT_TRUE(camera->running());
    camera->set_frame_size(64, 32);
    const auto dir =
        std::filesystem::temp_directory_path() / ("vzc-demo-lost-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The outer time-out only guards the test run against a demo that never stops.
    const std::string command =
        "timeout 60 " VZ_CAMERA_DEMO " -n 100000 -o " + dir.string() + " ip,127.0.0.1 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        out += line;
        if (camera && out.find("camera_demo_3.bmp") != std::string::npos)
            camera.reset();
    }
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_NE(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(WEXITSTATUS(status), 124) << "the demo did not stop\n" << out;
    EXPECT_EQ(camera, nullptr) << out;
    EXPECT_EQ(out.find("load config"), std::string::npos) << out;
    EXPECT_EQ(out.find("camera_demo.cfg"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "camera_demo.cfg"));
    std::filesystem::remove_all(dir);
}

} // namespace
