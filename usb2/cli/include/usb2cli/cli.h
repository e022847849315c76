#pragma once
// The command-line rules the programs of the USB2 line share: -h/--help prints the usage and
// ends with 0, an unknown option with 2, and a VZ_USB2_SIMULATED that is not a board count is
// named and refused (2) instead of being dropped. Call before any toolkit or board is touched.
#include "platform/wdm/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace usb2cli {

inline constexpr int kUsageError = 2;

inline bool is_help(const char* arg) {
    return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

// Nothing when VZ_USB2_SIMULATED is unset, empty or a board count the host takes; else the
// message.
inline std::optional<std::string> simulated_boards_problem() {
    auto asked = platform::wdm::simulated_boards_requested();
    if (asked.problem.empty())
        return std::nullopt;
    return std::move(asked.problem);
}

// The checks every program makes first: the exit code to end with, or nothing to go on.
// `usage` is printed for --help (to stdout) and after a refusal (to stderr); options this
// program takes are left to it, and every other argument starting with '-' is refused.
template <class TakesOption>
std::optional<int> check_command_line(int argc, char** argv, const char* program, const char* usage,
                                      TakesOption takes_option) {
    for (int i = 1; i < argc; ++i) {
        if (is_help(argv[i])) {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0' && !takes_option(argv[i])) {
            std::fprintf(stderr, "%s: unknown option '%s'\n%s", program, argv[i], usage);
            return kUsageError;
        }
    }
    if (const auto problem = simulated_boards_problem()) {
        std::fprintf(stderr, "%s: %s\n", program, problem->c_str());
        return kUsageError;
    }
    return std::nullopt;
}

} // namespace usb2cli
