#pragma once
// A UDP socket on its own thread that records every datagram and may answer it from any local
// address (127.0.0.2 and upward stand for further devices). The base of the simulated boxes,
// the SNMP agent and the BOOTP listener. Its calls may run on any thread.
#include "boxfinder/net_socket.h"
#include "platform/udp_socket.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace boxfinder::simulated {

using Bytes = std::vector<uint8_t>;

struct ReceivedDatagram {
    uint32_t from_address = 0; // host byte order
    uint16_t from_port = 0;
    Bytes bytes;
};

struct Answer {
    uint32_t from_address = 0; // host byte order: the local address it leaves from
    Bytes bytes;
};

class UdpResponder {
public:
    // Listens on all addresses at `port` (0: a free port), sharing the port with other
    // listeners, so that broadcasts reach each of them.
    explicit UdpResponder(uint16_t port = 0);
    virtual ~UdpResponder();
    UdpResponder(const UdpResponder&) = delete;
    UdpResponder& operator=(const UdpResponder&) = delete;

    uint16_t port() const { return port_; }
    bool listening() const { return socket_.valid(); }

    std::vector<ReceivedDatagram> received() const;
    // Waits (on the process clock) until at least `count` datagrams have come.
    bool wait_received(size_t count, uint64_t timeout_ms) const;

    // Sends `bytes` from `from_address` (host byte order) and this socket's port.
    bool send_from(uint32_t from_address, uint32_t to_address, uint16_t to_port,
                   const Bytes& bytes) const;

protected:
    // Starts the thread; call at the end of the derived constructor.
    void start();
    // Stops the thread; call first in the derived destructor.
    void stop();
    // The answers to one datagram, sent back to its sender.
    virtual std::vector<Answer> answer(const ReceivedDatagram& datagram) = 0;

private:
    void run();

    platform::UdpSocket socket_;
    Socket wake_;
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ReceivedDatagram> received_;
};

// A UDP port nobody listens on right now.
uint16_t free_udp_port();

} // namespace boxfinder::simulated
