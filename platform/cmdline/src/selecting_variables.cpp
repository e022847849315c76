// The variables that select simulated devices: one table of what each takes, read the same way
// by the command-line checks and by the libraries that act on them.
#include "platform/selecting_variables.h"

#include "platform/numbers.h"

#include <cstdlib>

namespace platform {

namespace {

struct Variable {
    const char* name;
    const char* what; // "is not <what> (<values>)"
    // A count from `min` to `max`, or (for max 0) one of `values`, ended by a null entry.
    uint32_t min;
    uint32_t max;
    const char* const* values;
};

constexpr const char* kOn[] = {"1", nullptr};
constexpr const char* kCameraTypes[] = {"F2", "F3", "F4", "F5", "F6", "F7", nullptr};

constexpr Variable kVariables[] = {
    {"VZ_GEV_SIMULATED", "a switch of the simulated GigE Vision cameras", 0, 0, kOn},
    {"VZ_U3V_SIMULATED", "a number of simulated USB3 Vision devices", 1, 20, nullptr},
    {"VZ_USB2_SIMULATED", "a number of simulated boards", 1, 16, nullptr},
    {"VZ_CAM3D_MODEL", "a simulated 3D camera type", 0, 0, kCameraTypes},
};

// Closes every refusal: a user who meant to switch the variable off learns how.
constexpr const char* kOffWords = "; 0, empty or unset selects none";

// "1 to 20", "1", "F2, F3, F4, F5, F6 or F7".
std::string accepted(const Variable& v) {
    if (v.max != 0)
        return std::to_string(v.min) + " to " + std::to_string(v.max);
    std::string text;
    for (const char* const* value = v.values; *value != nullptr; ++value) {
        if (!text.empty())
            text += value[1] == nullptr ? " or " : ", ";
        text += *value;
    }
    return text;
}

Selection read(const Variable& v) {
    const char* text = std::getenv(v.name);
    // "0" switches the simulated devices off, as unset does: scripts and tests write it so.
    if (text == nullptr || *text == '\0' || std::string_view(text) == "0")
        return {};
    if (v.max != 0) {
        const auto n = parse_unsigned(text);
        if (n && *n >= v.min && *n <= v.max)
            return {static_cast<uint32_t>(*n), {}};
    } else {
        for (uint32_t i = 0; v.values[i] != nullptr; ++i)
            if (std::string_view(text) == v.values[i])
                return {i, {}};
    }
    return {std::nullopt, std::string(v.name) + "='" + text + "' is not " + v.what + " (" +
                              accepted(v) + kOffWords + ")"};
}

} // namespace

Selection read_selecting_variable(std::string_view name) {
    for (const Variable& v : kVariables)
        if (name == v.name)
            return read(v);
    std::abort(); // a name outside the table is a fault of the caller's code
}

std::string selecting_variables_problem() {
    for (const Variable& v : kVariables)
        if (Selection s = read(v); !s.problem.empty())
            return s.problem;
    return {};
}

} // namespace platform
