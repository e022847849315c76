#pragma once
// Runs a shell command line and collects what it writes to standard output, for tests of whole
// programs.
#include <climits>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::testing {

struct ProgramRun {
    std::string out;
    int exitCode = -1; // -1: it could not start or did not end normally
};

inline ProgramRun run_program(const std::string& command) {
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

// The path of the running program, for a test that runs its own program with other arguments;
// "" when it cannot be read.
inline std::string this_program() {
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The last line of a program's output, without its line end.
inline std::string last_line(const std::string& out) {
    std::string text = out;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

} // namespace platform::testing
