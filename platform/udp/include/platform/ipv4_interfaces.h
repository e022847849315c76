#pragma once
// The host's IPv4 interfaces that are up, one entry for each of their addresses: what a broadcast
// search (GigE Vision discovery, the box finder's) sends through, one datagram per interface.
//
// Threads and ownership: ipv4_interfaces() may run on several threads at once; the list it
// returns is the caller's.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Ipv4Interface {
    std::string name;
    unsigned index = 0;   // the system's interface index
    uint32_t address = 0; // network byte order
    uint32_t netmask = 0; // network byte order
    // The link carries broadcasts (not loopback, not a point-to-point link): a datagram to the
    // limited broadcast sent through it reaches every device on the link.
    bool can_broadcast = false;
    uint32_t broadcast = 0; // the address's broadcast address, network byte order; 0: none given
    std::array<uint8_t, 6> mac{};
    bool loopback = false;
};

// Every address of every IPv4 interface that is up, in the system's order; empty when the system
// lists none.
std::vector<Ipv4Interface> ipv4_interfaces();

} // namespace platform
