#pragma once
// The environment variables that select simulated devices, and the values each one takes:
//   VZ_GEV_SIMULATED   1: simulated GigE Vision cameras inside the program
//   VZ_U3V_SIMULATED   1 to 20 simulated USB3 Vision devices
//   VZ_USB2_SIMULATED  1 to 16 simulated USB2 boards
//   VZ_CAM3D_MODEL     F2, F3, F4, F5, F6 or F7: the type of the simulated 3D cameras
// Unset, empty or 0 selects nothing (the default; 0 is the switches' off). Any other value is
// refused by name rather than read as unset or as the default: every program ends with 2 on it
// (the shared command-line parser checks them all), and a library that reads one says so once on
// standard error and goes on as without it. Any thread; nothing is kept between calls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Selection {
    // The count, or the value's place in the variable's list (F2 = 0 .. F7 = 5); nothing when
    // the variable is unset, empty, 0 or refused.
    std::optional<uint32_t> value;
    // A refused value, by name: "VZ_U3V_SIMULATED='abc' is not a number of simulated USB3
    // Vision devices (1 to 20; 0, empty or unset selects none)"; "" otherwise.
    std::string problem;
};

// What the variable `name` (one of the four above) holds now.
Selection read_selecting_variable(std::string_view name);

// The problem of the first of the four that holds a value it does not take, or "".
std::string selecting_variables_problem();

} // namespace platform
