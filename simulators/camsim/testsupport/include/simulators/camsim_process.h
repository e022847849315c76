#pragma once
// camsim started for a test: its pseudo-terminals by device name and the SERLINK_PORTS value it
// prints, ended by SIGTERM when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace simulators::testing {

class CamsimProcess {
public:
    // `program` run with `arguments` (options, then device names), in this process's environment.
    CamsimProcess(const std::string& program, const std::vector<std::string>& arguments) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> args{program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (pid_ > 0)
            read_paths();
    }
    ~CamsimProcess() {
        if (pid_ > 0)
            end(SIGTERM);
        if (out_ >= 0)
            ::close(out_);
    }
    CamsimProcess(const CamsimProcess&) = delete;
    CamsimProcess& operator=(const CamsimProcess&) = delete;

    // Sends `signal` and returns camsim's exit status.
    int end(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    // The pseudo-terminal of device `name`, "" when camsim serves none of that name.
    std::string path(const std::string& name) const {
        const auto it = paths_.find(name);
        return it == paths_.end() ? std::string() : it->second;
    }
    const std::string& ports() const { return ports_; } // the SERLINK_PORTS value it printed
    pid_t pid() const { return pid_; }

private:
    // Reads camsim's "name: path" lines up to its SERLINK_PORTS line (or its end).
    void read_paths() {
        std::string text;
        char buffer[512];
        while (text.find("SERLINK_PORTS=") == std::string::npos ||
               text.find('\n', text.find("SERLINK_PORTS=")) == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0)
                return;
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            text.append(buffer, static_cast<size_t>(n));
        }
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            if (line.rfind("SERLINK_PORTS=", 0) == 0)
                ports_ = line.substr(14);
            else if (const size_t colon = line.find(": "); colon != std::string::npos)
                paths_[line.substr(0, colon)] = line.substr(colon + 2);
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::map<std::string, std::string> paths_;
    std::string ports_;
};

} // namespace simulators::testing
