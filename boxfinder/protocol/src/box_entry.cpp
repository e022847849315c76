#include "boxfinder/box_entry.h"

#include "boxfinder/box_datagrams.h"
#include "boxfinder/net_socket.h"

#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>

namespace boxfinder {

namespace {

// One datagram from an unbound socket to the broadcast address; false when it was not sent.
// Either failure is told through the network's sink, a failed send with `send_failure`.
bool send_broadcast(const BoxNetwork& network, uint16_t port, const Datagram& d,
                    const char* send_failure) {
    Socket s = make_udp_socket();
    if (!s.valid()) {
        network.fail("Failed socket() (" + std::to_string(errno) + ")");
        return false;
    }
    const sockaddr_in to = make_address(network.broadcast, port);
    const ssize_t sent =
        ::sendto(s.fd(), d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent != static_cast<ssize_t>(d.size())) {
        network.fail(send_failure);
        return false;
    }
    return true;
}

} // namespace

bool KLXBox::Reset() {
    return send_broadcast(network_, network_.box_port, ResetDatagram(*this), "Failed sendto()");
}

bool KLXBox::ChangeIP(uint32_t new_address, uint32_t new_netmask) {
    return send_broadcast(network_, network_.box_port,
                          ChangeIpDatagram(*this, new_address, new_netmask), "Failed sendto()");
}

Droskel::Droskel(BoxNetwork network, uint32_t device_address, uint32_t device_netmask,
                 const MacAddress& device_mac)
    : network_(std::move(network)) {
    answered = true;
    address = device_address;
    netmask = device_netmask;
    capabilities = kCapabilities;
    description = "Droskel";
    mac = device_mac;
}

bool Droskel::ChangeIP(uint32_t new_address, uint32_t new_netmask) {
    return send_broadcast(network_, network_.bootp_client_port,
                          BootpReply(mac, new_address, new_netmask), "Failed sendto()\n");
}

std::string format_mac(const MacAddress& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

} // namespace boxfinder
