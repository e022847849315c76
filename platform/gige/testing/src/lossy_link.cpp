// The lossy stream link: the camera pointed at a port of its own, and every packet passed on to
// the host except those to drop, with those to hold sent after the next one.
#include "big_endian.h"
#include "platform/gige/testing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform::gige::testing {

namespace {
constexpr std::uint32_t kStreamPort = 0x0d00, kStreamAddress = 0x0d18; // channel 0
} // namespace

struct LossyStreamLink::Impl {
    std::vector<Packet> drop, hold;
    int in = -1, out = -1;
    bool ok = false;
    sockaddr_in destination{};
    std::atomic<std::uint64_t> first_id{0};
    std::atomic<unsigned> dropped{0};
    std::atomic<unsigned> passed{0}; // blocks
    // The block IDs of the last packets passed on.
    std::uint64_t last_passed = 0, before_last_passed = 0;
    std::atomic<bool> stop{false};
    std::thread thread;

    static bool listed(const std::vector<Packet>& list, unsigned block, std::uint32_t packet) {
        return std::any_of(list.begin(), list.end(), [&](const Packet& p) {
            return p.block == block && (p.packet == kEveryPacket || p.packet == packet);
        });
    }

    void send(const std::vector<std::uint8_t>& d, std::uint64_t id) {
        sendto(out, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
               sizeof destination);
        // A block's packets come one after another; a held one goes on just after the next, so
        // the block before the last may come again.
        if (passed == 0 || (id != last_passed && id != before_last_passed))
            ++passed;
        if (id != last_passed) {
            before_last_passed = last_passed;
            last_passed = id;
        }
    }

    void run() {
        bool started = false;
        std::vector<std::uint8_t> held;
        std::uint64_t held_id = 0;
        while (!stop) {
            pollfd p{in, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            std::vector<std::uint8_t> d(65536);
            const ssize_t n = recv(in, d.data(), d.size(), 0);
            if (n < 8)
                continue;
            d.resize(static_cast<std::size_t>(n));
            // Standard header: block ID at 2, packet ID at 5; extended (bit 7 of byte 4): 64-bit
            // block ID at 8, 32-bit packet ID at 16.
            const bool extended = (d[4] & 0x80) != 0 && d.size() >= 20;
            const std::uint64_t id = extended ? big_endian<std::uint64_t>(&d[8], 8)
                                              : big_endian<std::uint64_t>(&d[2], 2);
            const std::uint32_t packet = extended ? big_endian(&d[16], 4) : big_endian(&d[5], 3);
            if (!started) {
                started = true;
                first_id = id;
            }
            const auto block = static_cast<unsigned>(
                extended ? id - first_id : static_cast<std::uint16_t>(id - first_id));
            if (listed(drop, block, packet)) {
                ++dropped;
            } else if (held.empty() && listed(hold, block, packet)) {
                held = std::move(d);
                held_id = id;
            } else {
                send(d, id);
                if (!held.empty()) {
                    send(held, held_id);
                    held.clear();
                }
            }
        }
    }
};

LossyStreamLink::LossyStreamLink(FakeGigeCamera& camera, std::vector<Packet> drop,
                                 std::vector<Packet> hold, const std::string& camera_address)
    : impl_(std::make_unique<Impl>()) {
    impl_->drop = std::move(drop);
    impl_->hold = std::move(hold);
    const std::uint32_t port_register = camera.read_register(kStreamPort);
    impl_->destination.sin_family = AF_INET;
    impl_->destination.sin_port = htons(static_cast<std::uint16_t>(port_register & 0xFFFF));
    impl_->destination.sin_addr.s_addr = htonl(camera.read_register(kStreamAddress));

    impl_->in = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    impl_->out = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = impl_->destination.sin_addr; // where the camera sends
    sockaddr_in from{};
    from.sin_family = AF_INET;
    socklen_t length = sizeof local;
    // Room for every packet of several blocks while the link is off the CPU.
    const int buffer = 8 << 20;
    setsockopt(impl_->in, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    impl_->ok = (port_register & 0xFFFF) != 0 &&
                inet_pton(AF_INET, camera_address.c_str(), &from.sin_addr) == 1 &&
                bind(impl_->in, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                getsockname(impl_->in, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                bind(impl_->out, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0;
    if (!impl_->ok)
        return;
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
    camera.write_register(kStreamPort, (port_register & 0xFFFF0000u) | ntohs(local.sin_port));
}

LossyStreamLink::~LossyStreamLink() {
    impl_->stop = true;
    if (impl_->thread.joinable())
        impl_->thread.join();
    for (const int fd : {impl_->in, impl_->out})
        if (fd >= 0)
            close(fd);
}

bool LossyStreamLink::ok() const {
    return impl_->ok;
}

std::uint64_t LossyStreamLink::first_block_id() const {
    return impl_->first_id;
}

unsigned LossyStreamLink::dropped() const {
    return impl_->dropped;
}

unsigned LossyStreamLink::blocks_passed() const {
    return impl_->passed;
}

} // namespace platform::gige::testing
