// The responder's thread: polls the socket and a wake-up event, records each datagram, sends the
// answers from the addresses they name; and a free UDP port for tests.
#include "boxfinder/simulated/udp_responder.h"

#include "platform/clock.h"
#include "platform/udp_socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace boxfinder::simulated {

// Answers UDP datagrams on a thread of its own, between start() and stop(). The constructor opens
// and binds the socket; run() then turns each datagram into a ReceivedDatagram, sends what
// answer() gives for it and adds it to received_. That list is shared with the test's thread under
// mutex_, and changed_ wakes wait_received().
UdpResponder::UdpResponder(uint16_t port) {
    platform::UdpSocket s = platform::UdpSocket::open(
        {.broadcast = true, .reuse_address = true, .receive_buffer = 1 << 20});
    if (!s.valid() || !s.bind(platform::ipv4_address(INADDR_ANY, port)))
        return;
    port_ = s.local_port();
    wake_ = Socket(::eventfd(0, EFD_CLOEXEC));
    socket_ = std::move(s);
}

UdpResponder::~UdpResponder() {
    stop();
}

// Does nothing when the constructor could not bind, since socket_ is set only after that.
void UdpResponder::start() {
    if (socket_.valid() && wake_.valid())
        thread_ = std::thread([this] { run(); });
}

// May be called again, as the destructor does after an explicit stop. The event is not read back,
// so a stop is final: a thread started later would return at its first poll.
void UdpResponder::stop() {
    if (!thread_.joinable())
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.fd(), &one, sizeof one);
    thread_.join();
}

void UdpResponder::run() {
    // Larger than the largest UDP payload over IPv4 (65507 bytes), so no datagram is cut off.
    Bytes buffer(65536);
    for (;;) {
        pollfd fds[2] = {{socket_.fd(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        const auto got = socket_.receive(buffer);
        if (!got)
            continue;
        ReceivedDatagram d{
            ntohl(got->from.sin_addr.s_addr), ntohs(got->from.sin_port),
            Bytes(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got->size))};
        // Answers go out before the datagram is recorded, so a test woken by wait_received() knows
        // that the sends have been tried. It also has to come before the move of d below.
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

// Counts all datagrams since construction, as nothing empties the list.
bool UdpResponder::wait_received(size_t count, uint64_t timeout_ms) const {
    std::unique_lock lock(mutex_);
    return platform::clock::wait_for(lock, changed_, timeout_ms,
                                     [&] { return received_.size() >= count; });
}

bool UdpResponder::send_from(uint32_t from_address, uint32_t to_address, uint16_t to_port,
                             const Bytes& bytes) const {
    // A broadcast search is sent from no address yet; its answer goes back to this host.
    const uint32_t to = to_address == INADDR_ANY ? INADDR_LOOPBACK : to_address;
    // The addresses of a ReceivedDatagram are in host byte order, hence the htonl() here.
    return socket_.send_from(platform::ipv4_address(to, to_port), bytes,
                             in_addr{htonl(from_address)});
}

// Port 0 lets the system pick. The number is not reserved once the function returns, so bind it
// soon; 0 means that no port was found.
uint16_t free_udp_port() {
    platform::UdpSocket s = platform::UdpSocket::open({.broadcast = true});
    if (!s.valid() || !s.bind(platform::ipv4_address(INADDR_ANY, 0)))
        return 0;
    return s.local_port();
}

} // namespace boxfinder::simulated
