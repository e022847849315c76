#pragma once
// An IPv4 UDP socket with the set-up our protocol code and simulated devices share: broadcast,
// address reuse, multicast groups, the receiving interface of each datagram, and datagrams sent
// from a chosen local address and interface (IP_PKTINFO). The host's up IPv4 interfaces, which
// broadcasts go out through, are listed by platform/ipv4_interfaces.h.
//
// Threads and ownership: a UdpSocket owns its descriptor and closes it when it goes; it may be
// moved, not copied. Its const calls (send, send_from, receive) may run on several threads at once,
// as the system's socket calls may; open, bind, join_group and moves need the socket to themselves.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace platform {

// An IPv4 socket address from an address and a port in host byte order.
sockaddr_in ipv4_address(uint32_t address, uint16_t port);

class UdpSocket {
public:
    struct Options {
        bool broadcast = false;     // may send to broadcast addresses
        bool reuse_address = false; // shares its port with other sockets that ask the same
        bool packet_info = false;   // receive() reports the interface a datagram came in on
        int receive_buffer = 0;     // the receive buffer in bytes; 0 keeps the system's
    };

    // A datagram read by receive(): its size (at most the buffer's), its sender, whether it was
    // longer than the buffer, and with packet_info the interface it came in on and the address it
    // was sent to (without packet_info 0 and INADDR_ANY).
    struct Received {
        size_t size = 0;
        sockaddr_in from{};
        bool truncated = false;
        unsigned interface_index = 0;
        in_addr destination{}; // network byte order
    };

    UdpSocket() = default; // no socket
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // A new socket with `options`; invalid, with errno kept, when the system refuses one.
    static UdpSocket open(const Options& options);

    // Binds to `local`; false with errno kept.
    bool bind(const sockaddr_in& local);
    // The port the socket is bound to (host byte order); 0 when it is not bound.
    uint16_t local_port() const;
    // Receives the datagrams of the multicast `group` that come in on the interface with the
    // address `interface_address` (both network byte order); false with errno kept.
    bool join_group(in_addr group, in_addr interface_address);

    // Sends one datagram to `to` whole from the socket's own address (the one it is bound to, or
    // the routing's choice); false with errno kept when it did not go whole.
    bool send(const sockaddr_in& to, std::span<const uint8_t> bytes) const;
    // Sends one datagram to `to` whole, leaving from `source` (network byte order; INADDR_ANY
    // lets the routing choose) through the interface `interface_index` (0: any). False with errno
    // kept when it did not go whole.
    bool send_from(const sockaddr_in& to, std::span<const uint8_t> bytes, in_addr source,
                   unsigned interface_index = 0) const;

    // Reads one datagram into `buffer` (what does not fit is cut off) without waiting when none
    // is there; nothing, with errno kept, when none could be read.
    std::optional<Received> receive(std::span<uint8_t> buffer) const;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor to the caller, who closes it; the socket is left without one.
    int release() { return std::exchange(fd_, -1); }

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace platform
