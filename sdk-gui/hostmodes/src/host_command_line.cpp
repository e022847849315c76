// sdkgui_host's command line on the shared parser.
#include "host_command_line.h"

#include "platform/command_line.h"

#include <cstdio>
#include <vector>

std::optional<int> readHostCommand(int argc, char** argv, const std::string& usage,
                                   HostCommand& command) {
    // The last field of the row starts null and is read back below as the option's value.
    vz_option options[] = {{"--screenshot", nullptr, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
    std::vector<std::string> operands;
    if (const auto code = platform::parse_command_line(argc, argv, "sdkgui_host", usage.c_str(),
                                                       options, 0, 2, &operands))
        return code;
    if (operands.empty()) {
        std::fprintf(stderr, "sdkgui_host: no MODE given\n%s", usage.c_str());
        return 2;
    }
    command.mode = operands[0];
    // Copies only the pointer, so the text behind it must outlive `command`.
    command.screenshot = options[0].value;
    if (operands.size() > 1) {
        // Compares the exact text, so "01" or "2" ends with code 2, by which point mode and
        // screenshot are already set. Without this operand, kind keeps the caller's value, 0 by
        // default.
        if (operands[1] != "0" && operands[1] != "1") {
            std::fprintf(stderr, "sdkgui_host: the window kind is 0 or 1, not \"%s\"\n%s",
                         operands[1].c_str(), usage.c_str());
            return 2;
        }
        command.kind = operands[1] == "1" ? 1 : 0;
    }
    return std::nullopt;
}

// Called by main when runViewerMode returns a negative number; 2 matches the code for a wrong
// command line.
int unknownMode(const HostCommand& command, const std::string& usage) {
    std::fprintf(stderr, "sdkgui_host: unknown mode \"%s\"\n%s", command.mode.c_str(),
                 usage.c_str());
    return 2;
}
