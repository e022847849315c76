// The command lines of the GUI programs and of the demos that take no arguments, on the shared
// parser.
#include "platform/command_line.h"
#include "platform/demo_command_line.h"
#include "platform/gui_command_line.h"
#include "platform/selecting_variables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0;
}

// A platform that draws without a display server: offscreen, a frame buffer, a VNC server...
bool platform_without_display(int argc, char** argv) {
    if (set("QT_QPA_PLATFORM") && std::strncmp(std::getenv("QT_QPA_PLATFORM"), "xcb", 3) != 0 &&
        std::strncmp(std::getenv("QT_QPA_PLATFORM"), "wayland", 7) != 0)
        return true;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 && std::strncmp(argv[i + 1], "xcb", 3) != 0)
            return true;
    return false;
}

} // namespace

std::optional<int> check_gui_command_line(int argc, char** argv, const char* program,
                                          const char* usage) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
    if (const std::string problem = selecting_variables_problem(); !problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
        return 2;
    }
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !platform_without_display(argc, argv)) {
        std::fprintf(stderr,
                     "%s: no display to show the windows on (DISPLAY is not set; without a "
                     "screen, run it under xvfb-run -a or with QT_QPA_PLATFORM=offscreen)\n",
                     program);
        return 1;
    }
    return std::nullopt;
}

std::optional<int> refuse_unknown_arguments(int argc, char** argv, const char* program,
                                            const char* usage, int max_operands) {
    return parse_command_line(argc, argv, program, usage, nullptr, 0, max_operands);
}

} // namespace platform

extern "C" int vz_demo_command_line(int argc, char** argv, const char* program, const char* usage) {
    std::vector<const char*> operands(static_cast<std::size_t>(argc) + 1);
    int count = 0;
    return vz_parse_command_line(argc, argv, program, usage, nullptr, 0, 0, 0, operands.data(),
                                 &count);
}
