#pragma once
// The command-line rules the programs of the USB2 line share, on the project's one convention
// (platform/command_line.h): -h/--help prints the usage and ends with 0, an unknown option or an
// argument too many with 2, and a VZ_USB2_SIMULATED that is not a board count is named and
// refused (2) instead of being dropped. Call before any toolkit or board is touched.
#include "platform/command_line.h"
#include "platform/wdm/host.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace usb2cli {

inline constexpr int kUsageError = 2;

// Nothing when VZ_USB2_SIMULATED is unset, empty or a board count the host takes; else the
// message.
inline std::optional<std::string> simulated_boards_problem() {
    auto asked = platform::wdm::simulated_boards_requested();
    if (asked.problem.empty())
        return std::nullopt;
    return std::move(asked.problem);
}

// The checks every program makes first: the exit code to end with, or nothing to go on with the
// options' values in `options` (ended by a NULL name, or NULL for none) and at most
// `max_operands` operands in `operands`.
inline std::optional<int> check_command_line(int argc, char** argv, const char* program,
                                             const char* usage, vz_option* options = nullptr,
                                             int max_operands = 0,
                                             std::vector<std::string>* operands = nullptr) {
    if (const auto code = platform::parse_command_line(argc, argv, program, usage, options, 0,
                                                       max_operands, operands))
        return code;
    if (const auto problem = simulated_boards_problem()) {
        std::fprintf(stderr, "%s: %s\n", program, problem->c_str());
        return kUsageError;
    }
    return std::nullopt;
}

} // namespace usb2cli
