// A GUI program that a desktop test starts as a user would, in an environment of its own, and the
// waits on it (real time in short polling steps toward a bound: the program is another process).
//
// Threads: one test thread per object.
#pragma once

#include "platform/clock.h"
#include "platform/x_display.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace desktop {

// How long a start, a window or an end may take on a loaded machine.
constexpr std::uint64_t kLimitMs = 60000;
constexpr std::uint64_t kStepMs = 20;

class SpawnedProgram {
public:
    // Runs `program` with `args`; `environment` entries ("KEY=value") replace or add to the
    // test's own.
    SpawnedProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment) {
        std::vector<std::string> env = environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& mine : environment)
                replaced = replaced || mine.rfind(key, 0) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    ~SpawnedProgram() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running() {
        if (exited_ || pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_)
            return true;
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    // The exit status once the program has ended, -1 when it did not end in time.
    int waitExit(std::uint64_t limitMs = kLimitMs) {
        for (const platform::clock::Deadline d(limitMs); !d.expired();
             platform::clock::sleep_ms(kStepMs))
            if (!running())
                return status_;
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

// Polls `done` until it holds, the program ends or the limit passes.
inline bool waitFor(SpawnedProgram& program, const std::function<bool()>& done,
                    std::uint64_t limitMs = kLimitMs) {
    for (const platform::clock::Deadline d(limitMs); !d.expired();
         platform::clock::sleep_ms(kStepMs)) {
        if (done())
            return true;
        if (!program.running())
            return done();
    }
    return false;
}

// The program's window titled `title` once it is mapped.
inline std::optional<unsigned long> waitForWindow(platform::testing::X11Windows& x,
                                                  SpawnedProgram& program, const std::string& title,
                                                  std::uint64_t limitMs = kLimitMs) {
    std::optional<unsigned long> found;
    waitFor(
        program, [&] { return (found = x.find(title, program.pid())).has_value(); }, limitMs);
    return found;
}

// Until the window titled `title` is gone.
inline bool waitForWindowGone(platform::testing::X11Windows& x, SpawnedProgram& program,
                              const std::string& title, std::uint64_t limitMs = kLimitMs) {
    return waitFor(
        program, [&] { return !x.find(title, program.pid()).has_value(); }, limitMs);
}

// The whole frame on the screen and at least `minWidth` x `minHeight` of client area.
inline bool onScreen(const platform::testing::WindowGeometry& g,
                     const platform::testing::WindowGeometry& screen, int minWidth, int minHeight) {
    return g.x >= 0 && g.y >= 0 && g.x + g.width <= screen.width &&
           g.y + g.height <= screen.height && g.width >= minWidth && g.height >= minHeight;
}

} // namespace desktop
