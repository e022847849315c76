#pragma once
// Where the box finder's datagrams go and how long it listens. The defaults are the network's
// fixed ports and the IPv4 broadcast address, sent out on every interface of the host that
// carries broadcasts; tests point them at loopback or hand in interfaces of their own.
#include "platform/ipv4_interfaces.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace boxfinder {

// Receives each failure text in place of a message box; may be called on any thread.
using ErrorSink = std::function<void(const std::string& text)>;

// One way out for the finder's datagrams: an interface of this host, or (index 0) wherever the
// system's routing sends them.
struct SearchPath {
    std::string name;     // the interface's name; empty for the routing's way
    unsigned index = 0;   // the system's interface index; 0 for the routing's way
    uint32_t address = 0; // this host's address on the interface, network byte order
    uint32_t netmask = 0; // network byte order
    // The routing's way taken for the limited broadcast because no interface of the host other
    // than loopback carries broadcasts: a failed send then says so and what to do.
    bool no_broadcast_interface = false;

    bool routed() const { return index == 0; }
};

struct BoxNetwork {
    // Host byte order. The limited broadcast (the default) goes out on every interface that
    // carries broadcasts; any other address, such as a subnet's broadcast, as the routing sends it.
    uint32_t broadcast = 0xFFFFFFFFu;
    uint16_t box_port = 49152;        // boxes listen here
    uint16_t local_port = 49153;      // the box search listens here
    uint16_t snmp_port = 161;         // serial device servers' agents
    uint16_t bootp_client_port = 68;  // serial device servers take their new address here
    uint64_t receive_window_ms = 250; // a search ends after this long without a datagram
    // ... and each of its queries listens at most this long in all, so that a host that keeps
    // sending to the finder's ports cannot hold a search open for ever.
    uint64_t search_limit_ms = 3000;
    ErrorSink report;
    // The host's interfaces, listed anew at the start of each search.
    std::function<std::vector<platform::Ipv4Interface>()> interfaces = platform::ipv4_interfaces;

    void fail(const std::string& text) const {
        if (report)
            report(text);
    }
};

} // namespace boxfinder
