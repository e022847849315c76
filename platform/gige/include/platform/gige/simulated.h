// Simulated devices of VZ_GEV_SIMULATED=1: with it the core discovers on the loopback interface
// only, where its own simulated camera listens on 127.0.0.1. Devices that the process starts on
// further loopback addresses are announced here, so that discovery asks them too.
#pragma once

#include "platform/export.h"

#include <cstdint>

namespace platform::gige::simulated {

VZ_EXPORT bool gev_enabled();
// `ip` in network byte order; announcing an address twice changes nothing.
VZ_EXPORT void offer_address(std::uint32_t ip);

} // namespace platform::gige::simulated
