// The UDP socket set-up, multicast groups, sending from a chosen address and receiving with the
// arrival interface.
#include "platform/udp_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace platform {

// Wraps one IPv4 datagram descriptor: open creates it and applies the options, bind gives it a
// local address, and the send and receive calls then work on it. The object owns the descriptor
// and closes it, with -1 standing for none. Ports and addresses in a sockaddr_in or in_addr are in
// network byte order; ipv4_address converts from host order, so 0x7f000001 becomes 127.0.0.1.
sockaddr_in ipv4_address(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Leaves -1 in the source, so its destructor skips the close and the descriptor keeps a single
// owner.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // A self-move must not close the descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UdpSocket UdpSocket::open(const Options& options) {
    UdpSocket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.valid())
        return s;
    const int on = 1;
    if (options.broadcast)
        ::setsockopt(s.fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Has to be set before bind, which is when the kernel checks for a port already in use.
    if (options.reuse_address)
        ::setsockopt(s.fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (options.packet_info)
        ::setsockopt(s.fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    if (options.receive_buffer > 0)
        ::setsockopt(s.fd_, SOL_SOCKET, SO_RCVBUF, &options.receive_buffer,
                     sizeof options.receive_buffer);
    return s;
}

bool UdpSocket::bind(const sockaddr_in& local) {
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

// After a bind to port 0 this is the port the kernel picked; 0 means unbound or a failed query.
uint16_t UdpSocket::local_port() const {
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
        return 0;
    return ntohs(bound.sin_port);
}

bool UdpSocket::join_group(in_addr group, in_addr interface_address) {
    ip_mreq request{};
    request.imr_multiaddr = group;
    request.imr_interface = interface_address;
    return ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

bool UdpSocket::send(const sockaddr_in& to, std::span<const uint8_t> bytes) const {
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(bytes.size());
}

// Source and interface travel in an IP_PKTINFO control message, so they hold for this datagram
// alone and the binding is unchanged.
bool UdpSocket::send_from(const sockaddr_in& to, std::span<const uint8_t> bytes, in_addr source,
                          unsigned interface_index) const {
    iovec part{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr_in*>(&to);
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // CMSG_FIRSTHDR returns null unless msg_control and msg_controllen are already set.
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(interface_index);
    info.ipi_spec_dst = source;
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    return ::sendmsg(fd_, &msg, 0) == static_cast<ssize_t>(bytes.size());
}

std::optional<UdpSocket::Received> UdpSocket::receive(std::span<uint8_t> buffer) const {
    Received r;
    iovec part{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    msg.msg_name = &r.from;
    msg.msg_namelen = sizeof r.from;
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_DONTWAIT returns at once even on a blocking descriptor. An empty queue is an error here,
    // whereas n = 0 is a valid empty datagram.
    const ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
    if (n < 0)
        return std::nullopt;
    r.size = static_cast<size_t>(n);
    // Six bytes arriving in a four-byte buffer give size 4 and truncated true.
    r.truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            r.interface_index = static_cast<unsigned>(info.ipi_ifindex);
            r.destination = info.ipi_addr;
        }
    return r;
}

} // namespace platform
