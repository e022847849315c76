// The watch behind Device::bound_release: ends a control channel's sending when a release runs
// past its bound.
#pragma once

#include "platform/gige.h"
#include "udp_sockets.h"

#include <cstdint>
#include <optional>

namespace platform::gige::detail {

// A bound that watches nothing: for devices without a control channel to end.
ReleaseBound no_release_bound();
// Watches the release on a thread of its own; ends `socket`'s sending once `answer_ms` have
// passed on the real clock before the bound is let go.
ReleaseBound release_bound(const UdpSocket& socket, std::uint32_t answer_ms);

} // namespace platform::gige::detail
