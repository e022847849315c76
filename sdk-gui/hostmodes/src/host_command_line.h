// The command line of sdkgui_host: MODE, a window kind 0|1 for the modes that take one, and
// --screenshot FILE, read on the project's one convention.
#pragma once

#include <optional>
#include <string>

struct HostCommand {
    std::string mode;
    int kind = 0;
    const char* screenshot = nullptr;
};

// The exit code when the host should end now (help, or a wrong command line), else nothing
// with `command` filled in.
std::optional<int> readHostCommand(int argc, char** argv, const std::string& usage,
                                   HostCommand& command);

// 2, after naming a mode that no part of the host runs.
int unknownMode(const HostCommand& command, const std::string& usage);
