// Whether this process may receive GigE Vision streams through a packet socket.
#pragma once

#include "platform/export.h"

namespace platform::gige {

// Asked each time, by opening one and closing it again: the right to (CAP_NET_RAW) can differ
// between threads and change while the process runs. Where it is missing, streams are received
// through a UDP socket.
VZ_EXPORT bool packet_sockets_allowed();

} // namespace platform::gige
