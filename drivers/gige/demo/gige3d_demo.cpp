// gige3d_demo [config]: a simulated GigE 3D camera on 127.0.0.1 (in a private network namespace),
// opened through the 3D camera interface with the driver configuration `config` (default
// "ip=127.0.0.1"); ten frames are grabbed and each profile compared, point by point, with the
// profile the camera put into the frame. Exit 0 only when every point matches; 1 as well when
// the driver did not apply a configuration file the configuration names ("configfile="); 77
// when no private network namespace can be made (neither as root nor in a user namespace of its
// own).
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "gige3d/camera3d.h"
#include "platform/command_line.h"
#include "platform/private_network.h"
#include "vz3dcamera/vz3dcamera.h"

namespace {

constexpr int kFrames = 10;
constexpr unsigned kWaitMs = 5000;

int Fail(const char* what, const vz3dcam_error& e) {
    std::fprintf(stderr, "gige3d_demo: %s failed: %d %s\n", what, e.error.code, e.error.message);
    return 1;
}

// What the driver says on the standard error stream while the camera is opened, passed on as it
// comes: the driver tells a configuration file it did not use there ("Error opening file",
// "Error reading file"), and the connection goes on without it.
class DriverMessages {
public:
    DriverMessages() {
        int ends[2];
        std::fflush(stderr);
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        ::dup2(ends[1], 2);
        ::close(ends[1]);
        reader_ = std::thread([this, from = ends[0]] {
            std::string line;
            char c = 0;
            while (::read(from, &c, 1) == 1) {
                line += c;
                if (c != '\n')
                    continue;
                Pass(line);
                line.clear();
            }
            Pass(line);
            ::close(from);
        });
    }
    // The standard error stream as it was; whether the driver said that it did not use a
    // configuration file.
    bool ConfigurationNotUsed() {
        if (reader_.joinable()) {
            std::fflush(stderr);
            ::dup2(saved_, 2); // the pipe's last writer goes: the reader ends
            reader_.join();    // after passing on what was left, through saved_
            ::close(saved_);
        }
        return not_used_;
    }
    ~DriverMessages() { ConfigurationNotUsed(); }

private:
    void Pass(const std::string& line) {
        if (line.empty())
            return;
        (void)!::write(saved_, line.data(), line.size());
        not_used_ = not_used_ || line.rfind("Error opening file", 0) == 0 ||
                    line.rfind("Error reading file", 0) == 0;
    }
    int saved_ = -1;
    bool not_used_ = false;
    std::thread reader_;
};

} // namespace

const char* const kUsage =
    "Usage: gige3d_demo [config]\n"
    "  Grabs ten frames from a simulated GigE 3D camera on 127.0.0.1 (in a private network\n"
    "  namespace of its own: as root, or in a user namespace of its own as a normal user)\n"
    "  through the 3D camera interface, with the driver configuration config (default\n"
    "  \"ip=127.0.0.1\"), and compares every profile point with the camera's. A configuration\n"
    "  file it names (configfile=) that the driver does not apply ends it with exit code 1.\n";

int main(int argc, char** argv) {
    std::vector<std::string> operands;
    if (const auto code = platform::parse_command_line(argc, argv, "gige3d_demo", kUsage, nullptr,
                                                       0, 1, &operands))
        return *code;
    const std::string config = operands.empty() ? "ip=127.0.0.1" : operands[0];
    if (!platform::enter_private_network()) {
        std::fprintf(stderr, "gige3d_demo: %s\n", platform::private_network_problem().c_str());
        return 77;
    }
    simulators::gige3d::Camera3D camera;
    if (!camera.running()) {
        std::fprintf(stderr, "gige3d_demo: the simulated camera did not start\n");
        return 1;
    }
    std::printf("gige3d_demo: simulated camera \"%s\" at 127.0.0.1, driver configuration \"%s\"\n",
                camera.options().model_name.c_str(), config.c_str());

    vz3dcam_error e{};
    vz3dcam_camera* c = nullptr;
    DriverMessages driver;
    const int opened = vz3dcam_camera_new_gige(config.c_str(), &c, &e);
    const bool not_used = driver.ConfigurationNotUsed();
    if (opened != 0)
        return Fail("opening the camera", e);
    if (not_used) {
        std::fprintf(stderr,
                     "gige3d_demo: the driver did not apply the configuration file of "
                     "\"%s\" (said above)\n",
                     config.c_str());
        vz3dcam_camera_release(c, nullptr);
        return 1;
    }
    const int length = vz3dcam_camera_get_profile_length(c, &e);
    if (length <= 0 || vz3dcam_camera_grab(c, &e) != 0) {
        vz3dcam_camera_release(c, nullptr);
        return Fail("starting the grab", e);
    }
    const simulators::frames3d::Setting setting = camera.setting();
    std::vector<float> profile(static_cast<size_t>(length));
    int frames = 0;
    long matching = 0;
    for (int i = 0; i < kFrames; ++i) {
        uint64_t timestamp = 0;
        if (vz3dcam_camera_wait(c, kWaitMs, &e) != 0 ||
            vz3dcam_camera_get_profile(c, profile.data(), length, 0, 0, &e) != 0 ||
            vz3dcam_camera_get_hw_timestamp(c, &timestamp, &e) != 0) {
            std::fprintf(stderr, "gige3d_demo: frame %d: %d %s\n", i, e.error.code,
                         e.error.message);
            continue;
        }
        ++frames;
        // The camera stamps each block with its ID in steps; the ID chose the points.
        const auto points = camera.points(timestamp / camera.timestamp_step(), 0);
        int frame_matching = 0;
        for (int p = 0; p < length && p < static_cast<int>(points.size()); ++p)
            if (profile[static_cast<size_t>(p)] ==
                simulators::frames3d::ExpectedPosition(setting,
                                                       points[static_cast<size_t>(p)].peak[0]))
                ++frame_matching;
        matching += frame_matching;
        std::printf("gige3d_demo: frame %d (block %llu): %d of %d points match\n", i,
                    static_cast<unsigned long long>(timestamp / camera.timestamp_step()),
                    frame_matching, length);
    }
    vz3dcam_camera_freeze(c, nullptr);
    vz3dcam_camera_release(c, nullptr);
    std::printf("gige3d_demo: %d frames, %ld profile points match\n", frames, matching);
    return frames == kFrames && matching == static_cast<long>(kFrames) * length ? 0 : 1;
}
