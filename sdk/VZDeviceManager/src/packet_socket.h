// Whether this process may receive GigE Vision streams through a packet socket.
#pragma once

namespace vzdevice {

// Asked each time: the right to open one (CAP_NET_RAW) can differ between threads and change
// while the process runs. Where it is missing the camera library receives through a UDP socket.
bool packet_socket_allowed();

} // namespace vzdevice
