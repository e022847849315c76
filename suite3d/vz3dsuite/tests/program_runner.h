#pragma once
// VZ3DSuite started as another process for the tests that drive it as a user does: its
// environment (the test's own folders in front of the inherited one), its end, and its windows
// found by title on the test's display.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "x11_windows.h"

extern char** environ;

namespace suite3d_test {

namespace clk = platform::clock;

// How long a start or an end may take on a loaded machine; the waits poll in small steps (real
// time: the program is another process).
inline constexpr uint64_t kLimitMs = 60000;
inline constexpr uint64_t kStepMs = 20;
inline const char* const kTitle = "VZ3DSuite 2.50";

class Program {
public:
    // `errors`: a file that takes the program's standard error (else it is the test's).
    // `command`: a shell command that ends in the program (run as another user, say), in place of
    // the program itself; it must exec all the way, so that the process is the program's.
    explicit Program(const std::vector<std::string>& environment, const std::string& errors = "",
                     const std::string& command = "") {
        std::vector<std::string> env = environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const std::string& mine : environment)
                replaced = replaced || mine.rfind(key + "=", 0) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = command.empty() ? VZ_SUITE_PROGRAM : "/bin/sh";
        std::string dash_c = "-c", exec = "exec " + command;
        char* argv[] = {program.data(), command.empty() ? nullptr : dash_c.data(), exec.data(),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!errors.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // Waits for the end of the run; its exit status, or -1 when it did not end in time.
    int wait_exit() {
        for (const clk::Deadline deadline(kLimitMs); !deadline.expired(); clk::sleep_ms(kStepMs))
            if (!running())
                return status_;
        return -1;
    }
    bool running() {
        if (exited_)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_)
            return true;
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

inline std::optional<unsigned long> WaitForWindow(X11Windows& x, Program& program) {
    for (const clk::Deadline deadline(kLimitMs); !deadline.expired() && program.running();
         clk::sleep_ms(kStepMs))
        if (auto w = x.find(kTitle, program.pid()))
            return w;
    return std::nullopt;
}

// Runs xdotool on the test's display; true when it succeeded.
inline bool Xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::optional<unsigned long> WaitForTitle(X11Windows& x, Program& program,
                                                 const std::string& title) {
    for (const clk::Deadline deadline(kLimitMs); !deadline.expired() && program.running();
         clk::sleep_ms(kStepMs))
        if (auto w = x.find(title, program.pid()))
            return w;
    return std::nullopt;
}

} // namespace suite3d_test
