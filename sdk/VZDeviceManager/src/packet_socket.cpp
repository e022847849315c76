// The packet-socket check of the device's GigE Vision streams.
#include "packet_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <linux/if_packet.h>

namespace vzdevice {

bool packet_socket_allowed() {
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace vzdevice
