// sdkgui_host with the viewer-stack modes only, where the feature browser's host is absent.
#include "host_command_line.h"
#include "viewer_modes.h"

#include <string>

int main(int argc, char** argv) {
    const std::string usage =
        std::string("Usage: sdkgui_host MODE [0|1] [--screenshot FILE]\n") + kViewerModesUsage;
    HostCommand command;
    if (const auto code = readHostCommand(argc, argv, usage, command))
        return *code;
    const int r = runViewerMode(command.mode.c_str(), command.kind, command.screenshot);
    return r >= 0 ? r : unknownMode(command, usage);
}
