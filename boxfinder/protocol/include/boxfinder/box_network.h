#pragma once
// Where the box finder's datagrams go and how long it listens. The defaults are the network's
// fixed ports and the IPv4 broadcast address; tests point them at loopback.
#include <cstdint>
#include <functional>
#include <string>

namespace boxfinder {

// Receives each failure text in place of a message box; may be called on any thread.
using ErrorSink = std::function<void(const std::string& text)>;

struct BoxNetwork {
    uint32_t broadcast = 0xFFFFFFFFu; // host byte order
    uint16_t box_port = 49152;        // boxes listen here
    uint16_t local_port = 49153;      // the box search listens here
    uint16_t snmp_port = 161;         // serial device servers' agents
    uint16_t bootp_client_port = 68;  // serial device servers take their new address here
    uint64_t receive_window_ms = 250; // a search ends after this long without a datagram
    // ... and each of its queries listens at most this long in all, so that a host that keeps
    // sending to the finder's ports cannot hold a search open for ever.
    uint64_t search_limit_ms = 3000;
    ErrorSink report;

    void fail(const std::string& text) const {
        if (report)
            report(text);
    }
};

} // namespace boxfinder
