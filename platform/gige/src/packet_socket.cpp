// The packet-socket check shared by the core, the vAZI layer and the device manager.
#include "platform/gige/packet_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <linux/if_packet.h>

namespace platform::gige {

bool packet_sockets_allowed() {
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace platform::gige
