#pragma once
// zentavo started as a user starts it, for the tests that drive the program from outside: in a
// folder of its own, with the test's environment less the toolkit's platform choice, the
// variables given set and the ones named unset; or another program of the viewer's (a test's
// host of one of its windows) with its arguments.
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

// The child's process number, -1 when it could not be started.
inline pid_t spawn_zentavo(const std::string& folder, const std::vector<std::string>& set,
                           const std::vector<std::string>& unset = {},
                           std::string program = ZENTAVO, std::vector<std::string> arguments = {}) {
    auto named = [](const std::string& entry, const std::string& name) {
        return entry.rfind(name + "=", 0) == 0;
    };
    std::vector<std::string> env = set;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool keep = !named(entry, "QT_QPA_PLATFORM");
        for (const std::string& s : set)
            keep = keep && !named(entry, s.substr(0, s.find('=')));
        for (const std::string& u : unset)
            keep = keep && !named(entry, u);
        if (keep)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{program.data()};
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}
