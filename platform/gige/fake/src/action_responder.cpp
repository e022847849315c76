// The simulated action responder: a thread that takes action commands matching its keys and mask,
// acknowledges them with its status, and counts them.
#include "platform/gige/action_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace platform::gige::simulated {

namespace {
// Reads four bytes, most significant first: 12 34 56 78 gives 0x12345678. Each byte is widened
// before its shift, so that a first byte of 0x80 or more does not run into the sign bit of an int.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}
} // namespace

struct ActionResponder::Impl {
    int listen = -1, reply = -1;
    std::uint32_t device_key, group_key, group_mask;
    std::uint16_t status;
    std::atomic<bool> stop{false};
    std::atomic<unsigned> taken{0};
    std::atomic<std::uint64_t> last_time{0};
    std::thread thread;

    // Takes one datagram per turn, drops it at the first check that fails, and otherwise records
    // it before answering.
    void run() {
        std::uint8_t p[576];
        while (!stop) {
            pollfd pfd{listen, POLLIN, 0};
            // The 10 ms limit lets the loop look at `stop` again without traffic, so the
            // destructor's join does not wait for a packet.
            if (poll(&pfd, 1, 10) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                recvfrom(listen, p, sizeof p, 0, reinterpret_cast<sockaddr*>(&from), &len);
            // The 20 bytes are the 8-byte header and the device key, group key and group mask, so
            // the reads below stay within what was received.
            if (n < 20 || p[0] != 0x42 || p[2] != 0x01 || p[3] != 0x00)
                continue;
            // Both keys must be equal, but one common mask bit is enough: 0x6 against 0x2 passes,
            // 0x4 against 0x2 does not.
            if (be32(p + 8) != device_key || be32(p + 12) != group_key ||
                (be32(p + 16) & group_mask) == 0)
                continue;
            // The time takes bytes 20 to 27, so a command that sets the flag but is shorter than
            // 28 bytes counts as one without a time.
            const bool scheduled = (p[1] & 0x80) != 0 && n >= 28;
            // Stored before the count goes up, so a caller that sees the new count does not read
            // the time of the command before.
            last_time = scheduled ? (std::uint64_t{be32(p + 20)} << 32) | be32(p + 24) : 0;
            ++taken;
            if ((p[1] & 0x01) == 0)
                continue;
            // Status, answer code and a payload length of 0, high bytes first; bytes 6 and 7
            // repeat the request id, by which the sender matches the answer.
            const std::uint8_t ack[8] = {static_cast<std::uint8_t>(status >> 8),
                                         static_cast<std::uint8_t>(status),
                                         0x01,
                                         0x01,
                                         0,
                                         0,
                                         p[6],
                                         p[7]};
            // Sent through `reply`, which is bound to the responder's own address; `listen` is
            // bound to no particular one.
            sendto(reply, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
};

ActionResponder::ActionResponder(const std::string& address, std::uint32_t device_key,
                                 std::uint32_t group_key, std::uint32_t group_mask,
                                 std::uint16_t status)
    : impl_(std::make_unique<Impl>()) {
    impl_->device_key = device_key;
    impl_->group_key = group_key;
    impl_->group_mask = group_mask;
    impl_->status = status;
    impl_->listen = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    impl_->reply = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Both options have to be set before bind to let the port be shared.
    setsockopt(impl_->listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(impl_->listen, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(3956);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &own.sin_addr);
    // The zeroed address of `any` means every interface, which lets broadcasts in; `own` leaves
    // its port 0, so the system picks one.
    if (bind(impl_->listen, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        bind(impl_->reply, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
        close(impl_->listen);
        close(impl_->reply);
        // -1 is what running() and the destructor test: no thread was started and nothing is left
        // to close.
        impl_->listen = impl_->reply = -1;
        return;
    }
    // Started last, since run() reads the keys, the mask and the sockets without a lock.
    impl_->thread = std::thread([this] { impl_->run(); });
}

// The thread is joined before the sockets are closed, so it never polls a descriptor number that
// is already given up.
ActionResponder::~ActionResponder() {
    impl_->stop = true;
    if (impl_->thread.joinable())
        impl_->thread.join();
    if (impl_->listen >= 0) {
        close(impl_->listen);
        close(impl_->reply);
    }
}

bool ActionResponder::running() const {
    return impl_->listen >= 0;
}
unsigned ActionResponder::taken() const {
    return impl_->taken;
}
std::uint64_t ActionResponder::last_time() const {
    return impl_->last_time;
}

} // namespace platform::gige::simulated
