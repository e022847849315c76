#pragma once
// A program stopped by a signal in the middle of its run, for tests of what it leaves behind: it
// is started with TMPDIR set to a test's folder, and once the folders it makes for its run are
// there (a name beginning with each prefix given), it is paused, sent the signal and let go on,
// so that the signal meets it mid-run however loaded the machine is. The test program links
// platform_clock.
#include "platform/clock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace platform::testing {

struct SignalledRun {
    bool started = false;
    bool folders_seen = false; // the run's folders were there when the signal was sent
    bool ended = false;        // within the limit (else it was killed)
    int status = 0;            // waitpid's
};

// Whether a name in `folder` begins with each of `prefixes`.
inline bool has_folders(const std::filesystem::path& folder,
                        const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes) {
        bool found = false;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            found = found || e.path().filename().string().rfind(prefix, 0) == 0;
        if (!found)
            return false;
    }
    return true;
}

inline SignalledRun run_and_signal(const std::string& program,
                                   const std::vector<std::string>& environment,
                                   const std::filesystem::path& tmpdir,
                                   const std::vector<std::string>& prefixes, int sig,
                                   uint64_t limit_ms = 60000) {
    SignalledRun run;
    std::vector<std::string> env = environment;
    env.push_back("TMPDIR=" + tmpdir.string());
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return run;
    run.started = true;
    for (const clock::Deadline d(limit_ms); !run.folders_seen && !d.expired(); clock::sleep_ms(5)) {
        run.folders_seen = has_folders(tmpdir, prefixes);
        if (::waitpid(pid, &run.status, WNOHANG) == pid) {
            run.ended = true;
            return run; // ended before its folders were seen
        }
    }
    ::kill(pid, SIGSTOP);
    ::kill(pid, sig);
    ::kill(pid, SIGCONT);
    for (const clock::Deadline d(limit_ms); !run.ended && !d.expired(); clock::sleep_ms(10))
        run.ended = ::waitpid(pid, &run.status, WNOHANG) == pid;
    if (!run.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &run.status, 0);
    }
    return run;
}

} // namespace platform::testing
