#include "boxfinder/simulated/udp_responder.h"

#include "platform/clock.h"

#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace boxfinder::simulated {

UdpResponder::UdpResponder(uint16_t port) {
    Socket s = make_udp_socket(1 << 20);
    if (!s.valid())
        return;
    const int on = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = make_address(INADDR_ANY, port);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return;
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
    wake_ = Socket(::eventfd(0, EFD_CLOEXEC));
    socket_ = std::move(s);
}

UdpResponder::~UdpResponder() {
    stop();
}

void UdpResponder::start() {
    if (socket_.valid() && wake_.valid())
        thread_ = std::thread([this] { run(); });
}

void UdpResponder::stop() {
    if (!thread_.joinable())
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.fd(), &one, sizeof one);
    thread_.join();
}

void UdpResponder::run() {
    Bytes buffer(65536);
    for (;;) {
        pollfd fds[2] = {{socket_.fd(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = ::recvfrom(socket_.fd(), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0)
            continue;
        ReceivedDatagram d{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port),
                           Bytes(buffer.begin(), buffer.begin() + n)};
        for (const Answer& a : answer(d))
            send_from(a.from_address, d.from_address, d.from_port, a.bytes);
        {
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(d));
        }
        changed_.notify_all();
    }
}

std::vector<ReceivedDatagram> UdpResponder::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool UdpResponder::wait_received(size_t count, uint64_t timeout_ms) const {
    std::unique_lock lock(mutex_);
    return platform::clock::wait_for(lock, changed_, timeout_ms,
                                     [&] { return received_.size() >= count; });
}

bool UdpResponder::send_from(uint32_t from_address, uint32_t to_address, uint16_t to_port,
                             const Bytes& bytes) const {
    sockaddr_in to = make_address(to_address, to_port);
    // A broadcast search is sent from no address yet; its answer goes back to this host.
    if (to_address == INADDR_ANY)
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec part{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(from_address);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    return ::sendmsg(socket_.fd(), &msg, 0) == static_cast<ssize_t>(bytes.size());
}

uint16_t free_udp_port() {
    Socket s = make_udp_socket();
    const sockaddr_in any = make_address(INADDR_ANY, 0);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (!s.valid() || ::bind(s.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&bound), &size) != 0)
        return 0;
    return ntohs(bound.sin_port);
}

} // namespace boxfinder::simulated
