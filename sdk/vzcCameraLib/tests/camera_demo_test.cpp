// vzc_camera_demo as a user runs it: the usage with the connection texts it takes and the slips
// it refuses before it touches the network; the camera list; the status lines and the summary of
// a lossy stream ended by Ctrl-C, and Ctrl-C right after the camera died; a camera lost while it
// streams. The frames and files it prints are exercised on the fake GigE Vision camera by
// scripts/run-demo's test as well.
#include "platform/gige/testing.h"
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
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
        {"--frames ip,127.0.0.1", 2, "vzc_camera_demo: unknown option \"--frames\""},
        {"ip,1.2.3.4 ip,1.2.3.5", 2, "vzc_camera_demo: unexpected argument \"ip,1.2.3.5\""},
        {"-n", 2, "vzc_camera_demo: option \"-n\" needs a value"},
        {"--list ip,127.0.0.1", 2, "vzc_camera_demo: --list takes nothing else"},
        {"--help", 0, "       vzc_camera_demo --list"},
        // The frames' folder, before any camera is looked for.
        {"-o /nonexistent/frames ip,127.0.0.1", 2,
         "vzc_camera_demo: cannot save the frames in the folder /nonexistent/frames: No such "
         "file or directory"},
        {"-o /dev/null ip,127.0.0.1", 2,
         "vzc_camera_demo: cannot save the frames in the folder /dev/null: not a folder"},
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

TEST(CameraDemo, ListsTheCamerasWithoutConnecting) {
    static const bool private_network = platform::gige::testing::enter_private_network();
    if (!private_network)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    {
        // Nobody on the network: the failure says how to get a simulated camera.
        const auto run = platform::testing::run_program(VZ_CAMERA_DEMO " --list 2>&1");
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("VZ_GEV_SIMULATED=1"), std::string::npos) << run.out;
    }
    platform::gige::testing::FakeGigeCamera camera;
    ASSERT_TRUE(camera.running());
    const auto run = platform::testing::run_program(VZ_CAMERA_DEMO " --list 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("0: GigE Vision "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" ip 127.0.0.1 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" sn VZSIM0001 "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("connected"), std::string::npos) << run.out;
}

// A connection text that cannot work is explained, not answered with a bare code.
TEST(CameraDemo, ExplainsAConnectionTextThatCannotWork) {
    static const bool private_network = platform::gige::testing::enter_private_network();
    if (!private_network)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    platform::gige::testing::FakeGigeCamera camera;
    ASSERT_TRUE(camera.running());
    // A FIFO and a folder where the parameter file belongs: refused at once, for what they are
    // (the explanation opens nothing that could block on a FIFO).
    const platform::testing::TempDir dir("vzc-demo-files");
    const std::string fifo = dir / "camera.txt", folder = dir / "camera.d";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    const struct {
        std::string connection;
        std::string line;
    } cases[] = {
        {"'ip,127.0.0.1|colour,red'",
         "connect: the connection text \"ip,127.0.0.1|colour,red\" has a key other than ip, "
         "mac, sn, deviceid and file (vzc_camera_demo --help)"},
        {"'file,/nonexistent/camera.txt'",
         "connect: cannot read /nonexistent/camera.txt: No such file or directory"},
        {"'file," + fifo + "'", "connect: cannot read " + fifo + ": not a regular file"},
        {"'file," + folder + "'", "connect: cannot read " + folder + ": Is a directory"},
    };
    for (const auto& c : cases) {
        // Ended by `timeout` should it block, so that a hang shows as a failure.
        const auto run = platform::testing::run_program("timeout 60 " VZ_CAMERA_DEMO " " +
                                                        c.connection + " 2>&1");
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(("\n" + run.out).find("\n" + c.line + "\n"), std::string::npos) << run.out;
    }
}

// A stream that loses packets: a status line a second while it streams, and on Ctrl-C a clean
// end with the summary of what came, the incomplete frames and their missing packets counted.
TEST(CameraDemo, StatusLinesAndASummaryOnCtrlC) {
    static const bool private_network = platform::gige::testing::enter_private_network();
    if (!private_network)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    platform::gige::testing::FakeGigeCamera camera;
    ASSERT_TRUE(camera.running());
    camera.set_frame_size(64, 32);
    camera.set_lost_ratio(0.2);
    platform::testing::TempDir dir("vzc-demo-interrupted");
    // The shell becomes `timeout` (which hands a SIGINT on to the demo) and leaves its process
    // id behind; the outer time-out only guards the test run against a demo that never stops.
    const std::string pid_file = dir / "pid";
    const std::string command = "echo $$ > " + pid_file +
                                "; exec timeout 60 " VZ_CAMERA_DEMO " -n 100000 -o " +
                                dir.path.string() + " ip,127.0.0.1 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char line[4096];
    bool interrupted = false;
    pid_t demo = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        out += line;
        // The first status line: the stream runs, so interrupt it as Ctrl-C does.
        if (!interrupted && std::regex_search(line, std::regex("frames/s"))) {
            interrupted = true;
            std::ifstream(pid_file) >> demo;
            ASSERT_GT(demo, 0);
            ::kill(demo, SIGINT);
        }
    }
    const int status = ::pclose(pipe);
    ASSERT_TRUE(interrupted) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m,
                                  std::regex("vzc_camera_demo: [0-9.]+ frames/s, [0-9.]+ MB/s, "
                                             "([0-9]+) incomplete\n")))
        << out;
    ASSERT_TRUE(std::regex_search(out, m,
                                  std::regex("vzc_camera_demo: ([0-9]+) frames completed, "
                                             "([0-9]+) incomplete, ([0-9]+) missing packets "
                                             "\\(interrupted\\)\n")))
        << out;
    const long completed = std::stol(m[1]), incomplete = std::stol(m[2]);
    const long missing = std::stol(m[3]);
    EXPECT_GT(completed, 0) << out;
    EXPECT_GT(incomplete, 0) << out;
    EXPECT_GE(missing, incomplete) << out;
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 130) << out;
    // Ended between two frames: every frame it named as written is whole, and no configuration
    // was saved after the user stopped it.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "camera_demo.cfg"));
}

// Ctrl-C right after the camera died, before anything noticed: the demo ends as asked (130)
// without waiting out the transport for a camera that cannot answer.
TEST(CameraDemo, CtrlCAfterTheCameraDiedEndsAtOnce) {
    static const bool private_network = platform::gige::testing::enter_private_network();
    if (!private_network)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    auto camera = std::make_unique<platform::gige::testing::FakeGigeCamera>();
    ASSERT_TRUE(camera->running());
    camera->set_frame_size(64, 32);
    platform::testing::TempDir dir("vzc-demo-lost-interrupted");
    const std::string pid_file = dir / "pid";
    // The outer time-out only guards the test run against a demo that never stops.
    const std::string command = "echo $$ > " + pid_file +
                                "; exec timeout 60 " VZ_CAMERA_DEMO " -n 100000 -o " +
                                dir.path.string() + " ip,127.0.0.1 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char line[4096];
    std::chrono::steady_clock::time_point interrupted;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        out += line;
        if (camera && out.find("camera_demo_3.bmp") != std::string::npos) {
            camera.reset();
            pid_t demo = 0;
            std::ifstream(pid_file) >> demo;
            ASSERT_GT(demo, 0);
            interrupted = std::chrono::steady_clock::now();
            ::kill(demo, SIGINT);
        }
    }
    const int status = ::pclose(pipe);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
    ASSERT_EQ(camera, nullptr) << out;
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 130) << out;
    EXPECT_NE(out.find(" (interrupted)\n"), std::string::npos) << out;
    // The image wait under way (the library's image time-out, 1 s) and the disconnect (half a
    // second); a stop command or a closing request waiting out the transport's retries would
    // add 2.5 s each.
    EXPECT_LT(seconds, 2.5) << out;
    EXPECT_FALSE(std::filesystem::exists(dir.path / "camera_demo.cfg"));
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
