// The process's UDP sockets as the kernel sees them, for the sockets the core opens without
// handing them out: a stream's socket (to size its buffer before acquisition) and a device's
// control channel socket (to end its requests once the device is lost).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::gige::detail {

struct UdpSocket {
    int fd = -1;
    ino_t inode = 0;
    std::uint32_t address = 0; // local IPv4 address, network byte order
    std::uint16_t port = 0;    // local port, host byte order
};

// Every IPv4 UDP socket the process holds now.
std::vector<UdpSocket> udp_sockets();

// The one socket in `after` that `before` lacks and that is bound to `address` (network byte
// order); nothing when there is none or there are several.
std::optional<UdpSocket> one_new_socket(const std::vector<UdpSocket>& before,
                                        const std::vector<UdpSocket>& after, std::uint32_t address);

// Ends sending on the socket, so that every request sent through it fails at once (instead of
// waiting out its answer time-out once per retry), when its descriptor still is that socket.
void shut_down(const UdpSocket& socket);

} // namespace platform::gige::detail
