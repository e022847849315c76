// Socket waits through platform/clock (advancing a virtual clock instead of sleeping) and
// addresses in both byte orders.
#include "boxfinder/net_socket.h"

#include "platform/clock.h"
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace boxfinder {

namespace clock = platform::clock;

// Waits on a descriptor until it is ready, fails or runs out of time, and turns IPv4 addresses
// into the forms the callers use. Both public waits share wait_for, which measures on
// platform/clock, so a test can pass a long timeout in little real time. The descriptor is only
// borrowed by the waits; reset closes it and stores -1, so a repeated reset does nothing.
void Socket::reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

namespace {

WaitResult wait_for(int fd, short events, uint64_t timeout_ms) {
    const clock::Deadline deadline(timeout_ms);
    for (;;) {
        uint64_t slice = deadline.remaining_ms();
        // In virtual time each poll blocks for the grace at most, so the rest of the timeout costs
        // no real waiting.
        if (clock::is_virtual())
            slice =
                std::min<uint64_t>(slice, static_cast<uint64_t>(clock::virtual_grace().count()));
        pollfd p{fd, events, 0};
        // The cap keeps the cast to int from going negative, which poll takes as no timeout; a
        // longer wait just goes round the loop again.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<uint64_t>(slice, 1u << 30)));
        // POLLERR and POLLHUP also count as ready, so the caller meets the actual error in its
        // next socket call.
        if (r > 0)
            return (p.revents & POLLNVAL) ? WaitResult::error : WaitResult::ready;
        if (r < 0 && errno != EINTR)
            return WaitResult::error;
        // Nothing came within the grace: jumping to the deadline makes the expiry check below end
        // the wait.
        if (r == 0 && clock::is_virtual())
            clock::advance_virtual_to(clock::now_ms() + deadline.remaining_ms());
        if (deadline.expired())
            return WaitResult::timeout;
    }
}

} // namespace

WaitResult wait_readable(int fd, uint64_t timeout_ms) {
    return wait_for(fd, POLLIN, timeout_ms);
}

WaitResult wait_writable(int fd, uint64_t timeout_ms) {
    return wait_for(fd, POLLOUT, timeout_ms);
}

sockaddr_in make_address(uint32_t address, uint16_t port) {
    return platform::ipv4_address(address, port);
}

std::string dotted_address(uint32_t network_order) {
    in_addr a{};
    a.s_addr = network_order;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

} // namespace boxfinder
