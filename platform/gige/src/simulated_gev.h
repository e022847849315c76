// The simulated GigE Vision camera of the embedded default: with VZ_GEV_SIMULATED=1 the core
// starts one simulated camera in the process on 127.0.0.1 before the first discovery and
// discovers on the loopback interface only, so programs run without a camera attached.
#pragma once

#include "platform/gige/simulated.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::gige::simulated {

// What the selecting variable `name` (VZ_GEV_SIMULATED, VZ_U3V_SIMULATED) holds; a value it
// does not take is told once on standard error, with `without` ("no simulated USB3 Vision
// devices"), and read as unset.
std::optional<std::uint32_t> selected(const char* name, const char* without);

// The addresses announced with offer_address, in network byte order.
std::vector<std::uint32_t> offered_addresses();
// Starts the camera once per process; later calls do nothing. False when it cannot listen.
bool ensure_gev_camera();

} // namespace platform::gige::simulated
