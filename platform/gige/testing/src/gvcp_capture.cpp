// GigE Vision control commands on the loopback interface (see testing.h).
#include "big_endian.h"
#include "platform/gige/testing.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::gige::testing {

namespace {
// Listens on loopback with a packet socket and sorts the GigE Vision write commands it sees into
// two lists, one for memory and one for registers. No thread runs: the kernel queues packets from
// the bind on, and each query first empties that queue through receive(), then returns a copy of
// the list so far. Without a socket the read fails at once and both lists stay empty.
constexpr std::uint16_t kGvcpPort = 3956;
constexpr std::uint16_t kWriteRegisterCommand = 0x0082;
constexpr std::uint16_t kWriteMemoryCommand = 0x0086;
} // namespace

GvcpCapture::GvcpCapture() {
    // SOCK_DGRAM strips the link header, so a packet begins with its IP header; non-blocking lets
    // receive() stop once the queue is empty.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_IP));
    if (fd < 0)
        return;
    // Room for what else loopback carries between two reads.
    const int room = 8 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    sockaddr_ll on{};
    on.sll_family = AF_PACKET;
    on.sll_protocol = htons(ETH_P_IP);
    on.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    if (on.sll_ifindex == 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&on), sizeof on) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

GvcpCapture::~GvcpCapture() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::vector<GvcpCapture::MemoryWrite> GvcpCapture::memory_writes() {
    receive();
    return writes_;
}

std::vector<GvcpCapture::RegisterWrite> GvcpCapture::register_writes() {
    receive();
    return register_writes_;
}

void GvcpCapture::receive() {
    std::uint8_t packet[65536];
    for (;;) {
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            break;
        // Loopback shows each packet going out and coming in: the device's side is the second.
        if (from.sll_pkttype == PACKET_OUTGOING || n < static_cast<ssize_t>(sizeof(iphdr)))
            continue;
        const auto* ip = reinterpret_cast<const iphdr*>(packet);
        // The header length counts 32-bit words: 5 means 20 bytes, more when options follow.
        const std::size_t ip_bytes = ip->ihl * 4u;
        if (ip->protocol != IPPROTO_UDP || static_cast<std::size_t>(n) < ip_bytes + sizeof(udphdr))
            continue;
        const auto* udp = reinterpret_cast<const udphdr*>(packet + ip_bytes);
        const std::uint8_t* gvcp = packet + ip_bytes + sizeof(udphdr);
        const std::size_t size = static_cast<std::size_t>(n) - ip_bytes - sizeof(udphdr);
        if (ntohs(udp->dest) != kGvcpPort || size < 12 || gvcp[0] != 0x42)
            continue;
        const std::uint32_t command = big_endian(gvcp + 2, 2);
        // The length field comes from the packet, so it is cut to the bytes that came after the
        // 8-byte header: no read goes past the datagram.
        const std::size_t payload = std::min<std::size_t>(big_endian(gvcp + 4, 2), size - 8);
        if (command == kWriteRegisterCommand) {
            // Address and value pairs.
            for (std::size_t at = 0; at + 8 <= payload; at += 8)
                register_writes_.push_back(
                    {big_endian(gvcp + 8 + at, 4), big_endian(gvcp + 12 + at, 4)});
            continue;
        }
        if (command != kWriteMemoryCommand || payload < 4)
            continue;
        MemoryWrite w;
        w.address = big_endian(gvcp + 8, 4);
        // The payload begins with the 4-byte address: a payload of 12 gives 8 data bytes, one of 4
        // an empty write.
        w.data.assign(gvcp + 12, gvcp + 8 + payload);
        writes_.push_back(std::move(w));
    }
}

} // namespace platform::gige::testing
