// The commands of list entries, each one broadcast datagram: reset and new address for a box, a
// BOOTP reply for a serial device server, each out where the entry answered; failed sends go to
// the network's sink.
#include "boxfinder/box_entry.h"

#include "boxfinder/box_datagrams.h"
#include "boxfinder/search_paths.h"
#include "platform/udp_socket.h"

#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>

namespace boxfinder {

namespace {

// One datagram from an unbound socket to the broadcast address, out where the entry answered;
// false when it was not sent. Either failure is told through the network's sink, a failed send as
// "Failed sendto()" (with the interface's name) and the system's reason, and `line_end` after it.
bool send_broadcast(const BoxNetwork& network, const SearchPath& path, uint16_t port,
                    const Datagram& d, const char* line_end) {
    const platform::UdpSocket s = platform::UdpSocket::open({.broadcast = true});
    if (!s.valid()) {
        network.fail("Failed socket() (" + std::to_string(errno) + ")");
        return false;
    }
    const std::string why = SendBy(s, d, network, path, port);
    if (!why.empty()) {
        network.fail(SendFailure(path, why) + line_end);
        return false;
    }
    return true;
}

} // namespace

bool KLXBox::Reset() {
    return send_broadcast(network_, found_on, network_.box_port, ResetDatagram(*this), "");
}

bool KLXBox::ChangeIP(uint32_t new_address, uint32_t new_netmask) {
    return send_broadcast(network_, found_on, network_.box_port,
                          ChangeIpDatagram(*this, new_address, new_netmask), "");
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
    return send_broadcast(network_, found_on, network_.bootp_client_port,
                          BootpReply(mac, new_address, new_netmask), "\n");
}

std::string format_mac(const MacAddress& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

} // namespace boxfinder
