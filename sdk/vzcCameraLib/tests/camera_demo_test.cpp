// vzc_camera_demo as a user runs it: the usage with the connection texts it takes and the slips
// it refuses before it touches the network; the camera list; connection texts and cameras it
// cannot connect, explained; the status lines and the summary of a lossy stream ended by Ctrl-C,
// with the camera stopped before it is let go; Ctrl-C and SIGTERM at the moments after a camera
// died; a camera lost while it streams; frames that cannot be saved on a full disk. The frames
// and files it prints are exercised on the fake GigE Vision camera by scripts/run-demo's test as
// well.
#include "platform/gige/gvcp.h"
#include "platform/gige/testing.h"
#include "platform/run_program.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool private_network() {
    static const bool entered = platform::gige::testing::enter_private_network();
    return entered;
}

// How long the demo may take from a stop signal to its end: a second and a half, and under the
// thread sanitizer also the second its runtime sleeps in every process's exit.
#if defined(__SANITIZE_THREAD__)
constexpr double kStopBound = 1.5 + 1.0;
#else
constexpr double kStopBound = 1.5;
#endif

// One run of the demo with `args`, its output read line by line as it comes. `on_line` sees each
// line with the output so far and may answer a signal to send the demo once (as Ctrl-C sends
// SIGINT); the time from that signal to the demo's end is kept.
struct DemoRun {
    std::string out;
    int status = -1;
    int signal = 0;          // the signal sent, 0 when none was
    double after_signal = 0; // seconds from the signal to the end
};

DemoRun
run_demo(const std::string& args,
         const std::function<int(const std::string& line, const std::string& out)>& on_line) {
    const platform::testing::TempDir dir("vzc-demo-run");
    const std::string pid_file = dir / "pid";
    // The shell becomes `timeout` (which hands the signals on to the demo) and leaves its process
    // id behind; the time-out only guards the test run against a demo that never stops.
    const std::string command =
        "echo $$ > " + pid_file + "; exec timeout 60 " VZ_CAMERA_DEMO " " + args + " 2>&1";
    DemoRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::chrono::steady_clock::time_point signalled;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        run.out += line;
        if (run.signal != 0)
            continue;
        if (const int signal = on_line(line, run.out); signal != 0) {
            pid_t demo = 0;
            std::ifstream(pid_file) >> demo;
            if (demo <= 0)
                break;
            run.signal = signal;
            signalled = std::chrono::steady_clock::now();
            ::kill(demo, signal);
        }
    }
    run.status = ::pclose(pipe);
    if (run.signal != 0)
        run.after_signal =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    return run;
}

int exit_code(const DemoRun& run) {
    return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

bool has_line(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// A device that answers discovery as a camera at 127.0.0.1 and nothing else: its control port
// stays silent, as behind a firewall or with another host's traffic in the way.
class DiscoveryOnlyCamera {
public:
    DiscoveryOnlyCamera() {
        namespace gvcp = platform::gige::gvcp;
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(gvcp::kPort);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
        thread_ = std::thread([this] { serve(); });
    }
    ~DiscoveryOnlyCamera() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    bool bound() const { return bound_; }

private:
    void serve() {
        namespace gvcp = platform::gige::gvcp;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            std::uint8_t request[64];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd_, request, sizeof request, 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 8 || request[3] != gvcp::kDiscoveryCmd)
                continue; // control requests go unanswered
            std::uint8_t ack[gvcp::kHeaderSize + gvcp::kDiscoveryAckPayload] = {};
            ack[3] = gvcp::kDiscoveryAck;
            ack[5] = gvcp::kDiscoveryAckPayload;
            ack[6] = request[6];
            ack[7] = request[7];
            std::uint8_t* d = ack + gvcp::kHeaderSize;
            d[15] = 0x42; // MAC 00:00:00:00:00:42
            const std::uint32_t ip = htonl(INADDR_LOOPBACK);
            std::memcpy(d + 36, &ip, 4);
            std::memcpy(d + 216, "SILENT01", 8);
            ::sendto(fd_, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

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
    if (!private_network())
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
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    platform::gige::testing::FakeGigeCamera camera;
    ASSERT_TRUE(camera.running());
    // A FIFO and a folder where the parameter file belongs: refused at once, for what they are
    // (the explanation opens nothing that could block on a FIFO).
    const platform::testing::TempDir dir("vzc-demo-files");
    const std::string fifo = dir / "camera.txt", folder = dir / "camera.d";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    // Parameter files that name no camera, and one that names a camera not on the network.
    const std::string empty = dir / "empty.txt", junk = dir / "junk.txt", absent = dir / "ip.txt";
    { std::ofstream(empty) << ""; }
    { std::ofstream(junk) << "colour red\nsize 3\n\x01\x02 \xff\n"; }
    { std::ofstream(absent) << "ip 10.1.2.3\n"; }
    const std::string example = " (a parameter file holds lines such as \"ip 192.168.0.20\")";
    const std::string unmatched = "  no camera found matches";
    const struct {
        std::string connection;
        std::string line;
        std::string absent = {}; // the start of a line it must not print
    } cases[] = {
        {"'ip,127.0.0.1|colour,red'",
         "connect: the connection text \"ip,127.0.0.1|colour,red\" has a key other than ip, "
         "mac, sn, deviceid and file (vzc_camera_demo --help)"},
        {"'file,/nonexistent/camera.txt'",
         "connect: cannot read /nonexistent/camera.txt: No such file or directory"},
        {"'file," + fifo + "'", "connect: cannot read " + fifo + ": not a regular file"},
        {"'file," + folder + "'", "connect: cannot read " + folder + ": Is a directory"},
        {"'file," + empty + "'", "  " + empty + " is empty: it names no camera" + example,
         unmatched},
        {"'file," + junk + "'",
         "  " + junk +
             " names no camera: it has none of the keys ip, mac, sn and deviceid with "
             "a value" +
             example,
         unmatched},
        {"'file," + absent + "'",
         unmatched + " \"file," + absent + "\" (vzc_camera_demo --list shows them)"},
        {"'ip,10.1.2.3|file," + empty + "'",
         unmatched + " \"ip,10.1.2.3|file," + empty + "\" (vzc_camera_demo --list shows them)",
         "  " + empty},
        // Keys in any case, as the library reads them.
        {"'IP,10.1.2.3|File," + empty + "'",
         unmatched + " \"IP,10.1.2.3|File," + empty + "\" (vzc_camera_demo --list shows them)",
         "  " + empty},
        {"'FILE,/nonexistent/camera.txt'",
         "connect: cannot read /nonexistent/camera.txt: No such file or directory"},
    };
    for (const auto& c : cases) {
        // Ended by `timeout` should it block, so that a hang shows as a failure.
        const auto run = platform::testing::run_program("timeout 60 " VZ_CAMERA_DEMO " " +
                                                        c.connection + " 2>&1");
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_TRUE(has_line(run.out, c.line)) << run.out;
        if (!c.absent.empty()) {
            EXPECT_EQ(("\n" + run.out).find("\n" + c.absent), std::string::npos) << run.out;
        }
    }
}

// A camera that answers discovery but not on its control port: the failed connect says what to
// check, beside the library's code; SIGTERM while the connect waits for the camera ends the demo
// as asked, within the stop bound.
TEST(CameraDemo, ExplainsACameraThatDoesNotAnswerOnItsControlPort) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    const DiscoveryOnlyCamera camera;
    ASSERT_TRUE(camera.bound());
    const auto run =
        platform::testing::run_program("timeout 60 " VZ_CAMERA_DEMO " ip,127.0.0.1 2>&1");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(has_line(run.out, "connect: 0x8061C008 STATUS_TIMEOUT (STATUS_TIMEOUT)"))
        << run.out;
    EXPECT_TRUE(has_line(run.out,
                         "  the camera did not answer on its control port (UDP 3956): check that "
                         "this host reaches its address (its network and subnet; vzc_camera_demo "
                         "--list shows where it was found), that no other program holds control "
                         "of it, and that no firewall drops its answers"))
        << run.out;

    const DemoRun stopped =
        run_demo("ip,127.0.0.1", [](const std::string& line, const std::string&) {
            return line.rfind("0: GigE Vision ", 0) == 0 ? SIGTERM : 0;
        });
    ASSERT_EQ(stopped.signal, SIGTERM) << stopped.out;
    EXPECT_EQ(exit_code(stopped), 143) << stopped.out;
    EXPECT_LT(stopped.after_signal, kStopBound) << stopped.out;
}

// A camera another application holds: the refusal says so beside the library's code, once the
// take-over's own retries are over.
TEST(CameraDemo, NamesAnotherApplicationThatHoldsTheCamera) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    platform::gige::testing::FakeGigeCamera camera;
    ASSERT_TRUE(camera.running());
    const platform::gige::testing::ControlHolder holder;
    ASSERT_TRUE(holder.holds());
    const auto run =
        platform::testing::run_program("timeout 60 " VZ_CAMERA_DEMO " ip,127.0.0.1 2>&1");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("another application controls the camera"), std::string::npos)
        << run.out;
    EXPECT_TRUE(has_line(run.out, "connect: 0x80618006 GENCP_ACCESS_DENIED (GenCP access denied.)"))
        << run.out;
}

// A stream that loses packets: a status line a second while it streams, and on Ctrl-C a clean
// end with the summary of what came, the incomplete frames and their missing packets counted. The
// camera is told to stop before its stream channel is closed and its control given back.
TEST(CameraDemo, StatusLinesAndASummaryOnCtrlC) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    platform::gige::testing::FakeGigeCamera camera;
    ASSERT_TRUE(camera.running());
    camera.set_frame_size(64, 32);
    camera.set_lost_ratio(0.2);
    platform::testing::TempDir dir("vzc-demo-interrupted");
    platform::gige::testing::GvcpCapture capture;
    // The first status line: the stream runs, so interrupt it as Ctrl-C does.
    const DemoRun run =
        run_demo("-n 100000 -o " + dir.path.string() + " ip,127.0.0.1",
                 [](const std::string& line, const std::string&) {
                     return std::regex_search(line, std::regex("frames/s")) ? SIGINT : 0;
                 });
    const std::string& out = run.out;
    ASSERT_EQ(run.signal, SIGINT) << out;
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
    EXPECT_EQ(exit_code(run), 130) << out;
    // Ended between two frames: every frame it named as written is whole, and no configuration
    // was saved after the user stopped it.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "camera_demo.cfg"));
    EXPECT_EQ(out.find("freeze"), std::string::npos) << out;
    ASSERT_TRUE(capture.ok()) << "no packet socket on the loopback interface";
    // The fake camera's acquisition register, its stream channel's port and the control channel
    // privilege, as the camera saw them written.
    constexpr std::uint32_t kAcquisition = 0x124, kStreamPort = 0x0D00, kControl = 0x0A00;
    const auto writes = capture.register_writes();
    const auto written = [&](std::uint32_t address, std::uint32_t value) {
        return std::find_if(writes.begin(), writes.end(), [&](const auto& w) {
            return w.address == address && w.value == value;
        });
    };
    const auto stop = written(kAcquisition, 0), closed = written(kStreamPort, 0),
               released = written(kControl, 0);
    ASSERT_NE(stop, writes.end()) << "the camera was not told to stop";
    ASSERT_NE(closed, writes.end());
    ASSERT_NE(released, writes.end());
    EXPECT_LT(stop, closed);
    EXPECT_LT(closed, released);
}

// Ctrl-C or SIGTERM after the camera died, at the moments a user may press it: right at the
// loss (a frame may be under way, and nothing has noticed), when the frames have stopped (the
// image time-out) and while the demo lets the silent camera go. Each time the demo ends as asked
// (130, 143) within a second and a half, without a stop command or a closing request waiting
// out the transport's retries, and saves no configuration.
TEST(CameraDemo, StopSignalsAfterTheCameraDiedEndTheRunInTime) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    // The frame wait that ran out, and the line before the release.
    const std::string time_out = ": 0x8101C008 ", letting_go = "the stream failed";
    const struct {
        int signal;
        std::string moment; // the line the signal follows; empty: right at the loss
    } cases[] = {{SIGINT, ""}, {SIGTERM, ""}, {SIGINT, time_out}, {SIGTERM, letting_go}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal) +
                     (" after " + (c.moment.empty() ? "the loss" : c.moment)));
        auto camera = std::make_unique<platform::gige::testing::FakeGigeCamera>();
        ASSERT_TRUE(camera->running());
        camera->set_frame_size(64, 32);
        platform::testing::TempDir dir("vzc-demo-lost-interrupted");
        const DemoRun run = run_demo(
            "-n 100000 -o " + dir.path.string() + " ip,127.0.0.1",
            [&](const std::string& line, const std::string& out) {
                if (camera && out.find("camera_demo_3.bmp") != std::string::npos) {
                    camera.reset();
                    if (c.moment.empty())
                        return c.signal;
                }
                return !camera && !c.moment.empty() && line.find(c.moment) != std::string::npos
                           ? c.signal
                           : 0;
            });
        ASSERT_EQ(camera, nullptr) << run.out;
        ASSERT_EQ(run.signal, c.signal) << run.out;
        EXPECT_EQ(exit_code(run), 128 + c.signal) << run.out;
        // A signal before the summary shows in it.
        if (c.moment.empty()) {
            EXPECT_NE(run.out.find(" (interrupted)\n"), std::string::npos) << run.out;
        }
        EXPECT_LT(run.after_signal, kStopBound) << run.out;
        EXPECT_FALSE(std::filesystem::exists(dir.path / "camera_demo.cfg"));
    }
}

// A camera killed while the demo streams: the demo stops with a failure, without saving a
// configuration or claiming that anything after the loss succeeded.
TEST(CameraDemo, StopsWithAFailureWhenTheCameraIsLost) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    auto camera = std::make_unique<platform::gige::testing::FakeGigeCamera>();
    ASSERT_TRUE(camera->running());
    camera->set_frame_size(64, 32);
    platform::testing::TempDir dir("vzc-demo-lost");
    const DemoRun run =
        run_demo("-n 100000 -o " + dir.path.string() + " ip,127.0.0.1",
                 [&](const std::string&, const std::string& out) {
                     if (camera && out.find("camera_demo_3.bmp") != std::string::npos)
                         camera.reset();
                     return 0;
                 });
    const std::string& out = run.out;
    EXPECT_NE(exit_code(run), 0) << out;
    EXPECT_NE(exit_code(run), 124) << "the demo did not stop\n" << out;
    EXPECT_EQ(camera, nullptr) << out;
    EXPECT_EQ(out.find("load config"), std::string::npos) << out;
    EXPECT_EQ(out.find("camera_demo.cfg"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir.path / "camera_demo.cfg"));
}

// A frame that cannot be saved on a full disk ends the run with the failed save and the system's
// reason, not as a failed stream; the camera is stopped and let go as after any run.
TEST(CameraDemo, AFrameThatCannotBeSavedIsNamedWithItsReason) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    platform::testing::TempDir dir("vzc-demo-full");
    const platform::testing::SmallFileSystem disk(dir.path);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();
    platform::testing::fill_file_system(dir.path);
    platform::gige::testing::FakeGigeCamera camera;
    ASSERT_TRUE(camera.running());
    camera.set_frame_size(64, 32);
    const DemoRun run = run_demo("-n 3 -o " + dir.path.string() + " ip,127.0.0.1",
                                 [](const std::string&, const std::string&) { return 0; });
    const std::string& out = run.out;
    EXPECT_EQ(exit_code(run), 1) << out;
    EXPECT_TRUE(has_line(out, "cannot save " + dir.path.string() +
                                  "/camera_demo_1.bmp: No space left on device"))
        << out;
    EXPECT_TRUE(has_line(out, "the frame could not be saved (No space left on device): the "
                              "configuration is not saved"))
        << out;
    EXPECT_EQ(out.find("the stream failed"), std::string::npos) << out;
    EXPECT_EQ(out.find("freeze"), std::string::npos) << out;
}

} // namespace
