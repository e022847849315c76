#include "platform/demo_command_line.h"
#include "platform/gui_command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
            std::printf("%s", usage);
            return 0;
        }
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !platform_without_display(argc, argv)) {
        std::fprintf(stderr, "%s: no display to show the windows on (DISPLAY is not set)\n",
                     program);
        return 1;
    }
    return std::nullopt;
}

std::optional<int> refuse_unknown_options(int argc, char** argv, const char* program,
                                          const char* usage, int first) {
    for (int i = first; i < argc; ++i)
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "%s: unknown option \"%s\"\n%s", program, argv[i], usage);
            return 2;
        }
    return std::nullopt;
}

} // namespace platform

extern "C" int vz_demo_command_line(int argc, char** argv, const char* program, const char* usage) {
    if (argc < 2)
        return -1;
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s", usage);
        return 0;
    }
    std::fprintf(stderr, "%s: unknown argument \"%s\"\n%s", program, argv[1], usage);
    return 2;
}
