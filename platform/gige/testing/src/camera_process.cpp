// The fake camera program started, paused, resumed and killed for fault tests (see
// camera_process.h).
#include "platform/gige/camera_process.h"
#include "platform/gige/fake_camera.h"
#include "platform/gige/gvcp.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Starts the external camera program as a child process and asks for discoveries until one is
// answered, so a constructed object is either running or carries a problem text. The pid steers
// the rest: signals go out just while it is positive, and ending the child sets it back to -1.
extern char** environ;

namespace platform::gige::testing {

namespace {
constexpr const char* kProgram = "arv-fake-gv-camera-0.8";
// Discoveries asked of a starting camera before it counts as not started (each waits 200 ms).
constexpr int kStartTries = 50;
} // namespace

CameraProcess::CameraProcess(const std::string& address) {
    const std::string xml = sim_camera_xml_path();
    if (xml.empty()) {
        problem_ = "no description of the simulated camera";
        return;
    }
    std::vector<std::string> args = {kProgram, "-i", address, "-g", xml};
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay unchanged until the spawn has read
    // them.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, kProgram, nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        problem_ = std::string(kProgram) + " cannot be started";
        return;
    }
    for (int i = 0; i < kStartTries && !running_; ++i) {
        std::vector<gvcp::DiscoveredDevice> found;
        running_ = gvcp::discover(found, 200) == status::ok && !found.empty();
    }
    if (!running_)
        problem_ = std::string(kProgram) + " did not answer a discovery";
}

CameraProcess::~CameraProcess() {
    kill();
}

void CameraProcess::pause() {
    if (pid_ > 0)
        ::kill(pid_, SIGSTOP);
}

void CameraProcess::resume() {
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

void CameraProcess::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    // Reaps the child, so no zombie stays; the pid is then forgotten, since the system may give it
    // to another process.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    running_ = false;
}

} // namespace platform::gige::testing
