// Where a stream receives from, as a configuration stores it: a restored stream that is not
// open yet still names its device ("DeviceIPAddress", "DeviceGUID", "Channel"), so that a
// receive-only host can open it again.
#pragma once

#include "vazi/stream.h"

#include <cstdint>
#include <string>

namespace vazi::detail {

struct StreamSource {
    std::string ip;   // dotted; empty when none
    std::string guid; // empty when none
    std::uint16_t channel = 0;
};

// The source of an open stream; empty when it is closed.
StreamSource stream_source(PvStream& stream);
// Remembers the source on a closed stream (an open one keeps its own).
void remember_stream_source(PvStream& stream, const StreamSource& source);

} // namespace vazi::detail
