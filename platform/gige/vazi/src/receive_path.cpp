// Choosing the receive path: whether packet sockets are allowed (asked each time), readiness
// waits with a wake-up, and the socket buffer a frame rate needs.
#include "datagram_source.h"

#include "platform/gige/packet_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace vazi::detail {
namespace {
constexpr std::size_t kFrames = 4;
constexpr double kSeconds = 0.05;
constexpr std::size_t kMinBytes = 4 << 20;
} // namespace

bool packet_sockets_allowed() {
    return platform::gige::packet_sockets_allowed();
}

bool wait_readable(int fd, int wake, int timeout_ms) {
    pollfd pfd[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    if (poll(pfd, 2, timeout_ms) <= 0)
        return false;
    if ((pfd[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        (void)!read(wake, &count, sizeof count);
    }
    if ((pfd[0].revents & POLLERR) != 0) {
        // Taken, so that the descriptor does not stay ready (an ICMP answer, an interface that
        // went down).
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    }
    return (pfd[0].revents & POLLIN) != 0;
}

std::size_t receive_buffer_bytes(std::size_t frame_bytes, double bytes_per_second) {
    const auto for_rate = static_cast<std::size_t>(std::max(0.0, bytes_per_second) * kSeconds);
    return std::max({kMinBytes, frame_bytes * kFrames, for_rate});
}

} // namespace vazi::detail
