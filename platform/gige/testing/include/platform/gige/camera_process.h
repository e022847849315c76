// Aravis's fake GigE Vision camera as a program of its own (arv-fake-gv-camera-0.8), for tests
// that pause it (SIGSTOP, SIGCONT) or kill it as a camera that falls silent or dies would.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform::gige::testing {

// Starts the camera on `address` with the simulated camera's description and waits until it
// answers a discovery; stops it (killed) when destroyed. Run it inside the test's private network.
// One thread at a time.
class CameraProcess {
public:
    explicit CameraProcess(const std::string& address = "127.0.0.1");
    ~CameraProcess();
    CameraProcess(const CameraProcess&) = delete;
    CameraProcess& operator=(const CameraProcess&) = delete;

    // The program is there and answered; problem() says why not.
    bool running() const { return running_; }
    const std::string& problem() const { return problem_; }

    // Silent while paused: the camera keeps its state (its controller among it) and answers
    // again when resumed, as a camera whose link was down for a while.
    void pause();
    void resume();
    // Gone for good.
    void kill();

private:
    pid_t pid_ = -1;
    bool running_ = false;
    std::string problem_;
};

} // namespace platform::gige::testing
