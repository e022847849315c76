// The packet-ring source: a memory-mapped ring of blocks sized from the link's rate, a socket
// filter for the stream's packets, and the ring grown after a loss.
#include "datagram_source.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace vazi::detail {
namespace {

// The kernel hands the ring over a block at a time (one wake-up each), and hands a block over
// part full when its time-out runs out: while the reader lags behind a slow sender, each block
// holds that time-out's packets only. Blocks of a 128th of the ring keep the ring's room at 128
// time-outs at least; on a link that says how fast it is, blocks of what it carries in one
// time-out (up to 2 MiB), in a ring of 32 of them at least, take a frame in fewer wake-ups.
constexpr std::size_t kMinBlock = 128u << 10, kMaxBlock = 4u << 20;
constexpr std::size_t kMaxLinkBlock = 2u << 20, kMinBlocks = 32;
constexpr std::size_t kMinRing = 4 << 20;
constexpr std::size_t kMaxRing = 512u << 20;
constexpr std::size_t kMaxGrowthOnLoss = 128u << 20;
// A block that is not full is handed over after this long, which bounds the delay of a
// frame's last packets. A camera that takes longer than this to send a frame has it handed
// over in pieces of one time-out each (a wake-up each): 4 ms keeps that to two or three for a
// megabyte frame on a 1 Gbit/s link, one or two on faster ones.
constexpr unsigned kBlockTimeoutMs = 4;

// The interface holding `ip`; empty when none does.
std::string interface_of(std::uint32_t ip) {
    ifaddrs* list = nullptr;
    if (ip == 0 || getifaddrs(&list) != 0)
        return {};
    std::string name;
    for (const ifaddrs* a = list; a != nullptr && name.empty(); a = a->ifa_next)
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == ip)
            name = a->ifa_name;
    freeifaddrs(list);
    return name;
}

// What the link can carry, bytes a second; 0 where it does not say (loopback).
double link_bytes_per_second(const std::string& name) {
    std::ifstream in("/sys/class/net/" + name + "/speed");
    long megabits = 0;
    return !name.empty() && (in >> megabits) && megabits > 0 ? megabits * 125000.0 : 0.0;
}

// IPv4 UDP to destination:port (from source when set), unfragmented; the packet starts at its
// IP header (a cooked packet socket).
std::vector<sock_filter> stream_filter(const RingFilter& f) {
    const std::uint32_t destination = ntohl(f.destination), source = ntohl(f.source);
    std::vector<sock_filter> p;
    auto op = [&](std::uint16_t code, std::uint32_t k, std::uint8_t jt = 0, std::uint8_t jf = 0) {
        p.push_back({code, jt, jf, k});
    };
    // Jumps are patched to the final "drop" once its place is known.
    std::vector<std::size_t> to_drop;
    auto expect = [&](std::uint32_t value) {
        to_drop.push_back(p.size());
        op(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 0);
    };
    op(BPF_LD | BPF_B | BPF_ABS, 9); // protocol
    expect(IPPROTO_UDP);
    op(BPF_LD | BPF_W | BPF_ABS, 16);
    expect(destination);
    if (source != 0) {
        op(BPF_LD | BPF_W | BPF_ABS, 12);
        expect(source);
    }
    op(BPF_LD | BPF_H | BPF_ABS, 6); // flags and fragment offset
    to_drop.push_back(p.size());
    op(BPF_JMP | BPF_JSET | BPF_K, 0x3FFF, 0, 0); // jt: a fragment
    op(BPF_LDX | BPF_B | BPF_MSH, 0);             // X = IP header length
    op(BPF_LD | BPF_H | BPF_IND, 2);              // UDP destination port
    expect(f.port);
    op(BPF_RET | BPF_K, 0x40000); // whole packet
    const std::size_t drop = p.size();
    op(BPF_RET | BPF_K, 0);
    for (std::size_t at : to_drop) {
        const auto jump = static_cast<std::uint8_t>(drop - at - 1);
        if ((p[at].code & 0xF0) == BPF_JSET)
            p[at].jt = jump;
        else
            p[at].jf = jump;
    }
    return p;
}

bool attach(int fd, std::vector<sock_filter> code) {
    sock_fprog prog{static_cast<unsigned short>(code.size()), code.data()};
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog) == 0;
}

struct Ring {
    int fd = -1;
    std::uint8_t* memory = nullptr;
    std::size_t block_size = 0, blocks = 0, size = 0, next = 0;

    Ring() = default;
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;
    ~Ring() {
        if (memory != nullptr)
            munmap(memory, size);
        if (fd >= 0)
            close(fd);
    }

    // All but the bind: the costly part (the kernel clears the ring's memory), which may run
    // on another thread while the previous ring is still read.
    bool prepare(const RingFilter& filter, std::size_t bytes, double link_rate) {
        // Protocol 0 takes no packets until the bind, when filter and ring are in place.
        fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const int version = TPACKET_V3, on = 1;
        if (!attach(fd, stream_filter(filter)) ||
            setsockopt(fd, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0)
            return false;
        // A sender on this host (loopback) would be seen twice.
        setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &on, sizeof on);
        std::size_t total = std::clamp(bytes, kMinRing, kMaxRing);
        block_size = std::clamp(std::bit_floor(total / 128), kMinBlock, kMaxBlock);
        if (const auto per_timeout = static_cast<std::size_t>(link_rate * kBlockTimeoutMs / 1000);
            per_timeout > block_size) {
            // The power of two nearest to it.
            block_size = std::max(
                block_size, std::min(std::bit_floor(per_timeout + per_timeout / 2), kMaxLinkBlock));
            total = std::min(std::max(total, kMinBlocks * block_size), kMaxRing);
        }
        blocks = (total + block_size - 1) / block_size;
        tpacket_req3 req{};
        req.tp_block_size = static_cast<unsigned>(block_size);
        req.tp_block_nr = static_cast<unsigned>(blocks);
        req.tp_frame_size = 2048;
        req.tp_frame_nr = static_cast<unsigned>(blocks * (block_size / 2048));
        req.tp_retire_blk_tov = kBlockTimeoutMs;
        if (setsockopt(fd, SOL_PACKET, PACKET_RX_RING, &req, sizeof req) != 0)
            return false;
        size = blocks * block_size;
        void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED)
            return false;
        memory = static_cast<std::uint8_t*>(m);
        return true;
    }

    bool start(const RingFilter& filter) const {
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(ETH_P_IP);
        at.sll_ifindex = static_cast<int>(if_nametoindex(interface_of(filter.local_ip).c_str()));
        return bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }

    tpacket_block_desc* block(std::size_t i) const {
        return reinterpret_cast<tpacket_block_desc*>(memory + i * block_size);
    }
    bool ready() const {
        return (__atomic_load_n(&block(next)->hdr.bh1.block_status, __ATOMIC_ACQUIRE) &
                TP_STATUS_USER) != 0;
    }

    // The packets of the next block the kernel has handed over; 0 when none has.
    std::size_t take(const DatagramSink& sink) {
        if (!ready())
            return 0;
        tpacket_block_desc* b = block(next);
        const std::uint32_t count = b->hdr.bh1.num_pkts;
        auto* at = reinterpret_cast<std::uint8_t*>(b) + b->hdr.bh1.offset_to_first_pkt;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto* h = reinterpret_cast<const tpacket3_hdr*>(at);
            deliver(at + h->tp_net, h->tp_snaplen, sink);
            at += h->tp_next_offset;
        }
        __atomic_store_n(&b->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
        next = (next + 1) % blocks;
        return count;
    }

    // Packets the kernel found no room for since the last call.
    std::uint64_t dropped() const {
        tpacket_stats_v3 stats{};
        socklen_t length = sizeof stats;
        if (getsockopt(fd, SOL_PACKET, PACKET_STATISTICS, &stats, &length) != 0)
            return 0;
        return stats.tp_drops;
    }

    static void deliver(const std::uint8_t* ip, std::size_t size, const DatagramSink& sink) {
        if (size < 20)
            return;
        const std::size_t header = std::size_t{ip[0] & 0x0Fu} * 4;
        if (header < 20 || size < header + 8)
            return;
        const std::uint8_t* udp = ip + header;
        const std::size_t length = (std::size_t{udp[4]} << 8) | udp[5];
        if (length < 8 || header + length > size)
            return; // cut short
        std::uint32_t from = 0;
        std::memcpy(&from, ip + 12, sizeof from);
        sink(udp + 8, length - 8, from);
    }
};

class PacketRingSource final : public DatagramSource {
public:
    PacketRingSource(const RingFilter& filter, double link_rate)
        : filter_(filter), link_rate_(link_rate) {}
    ~PacketRingSource() override {
        if (pending_.valid())
            pending_.wait();
    }

    bool open(std::size_t bytes) {
        auto ring = std::make_unique<Ring>();
        if (!ring->prepare(filter_, bytes, link_rate_) || !ring->start(filter_))
            return false;
        ring_ = std::move(ring);
        return true;
    }

    bool wait(int timeout_ms, int wake) override {
        if (ring_->ready())
            return true;
        return wait_readable(ring_->fd, wake, timeout_ms) && ring_->ready();
    }

    std::size_t drain(const DatagramSink& sink) override {
        if (pending_.valid() &&
            pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            install(pending_.get(), sink); // made on the side
        return ring_->take(sink);
    }

    void reserve(std::size_t bytes, const DatagramSink& sink, bool at_once) override {
        if (pending_.valid()) {
            if (!at_once)
                return;                    // one on its way
            install(pending_.get(), sink); // waits for it
        }
        // A full ring loses what comes, so the rate measured falls short of the sender's: more
        // room then all the same, up to a bound (a thread kept from the processor for long is
        // not helped by memory).
        if (ring_->dropped() != 0 && capacity() < kMaxGrowthOnLoss)
            bytes = std::max(bytes, capacity() + 1);
        // Doubling at least, so that a rate that creeps up rebuilds the ring a few times only;
        // a size the kernel refused is not asked for again.
        if (bytes <= capacity() || bytes <= refused_ || capacity() >= kMaxRing)
            return;
        wanted_ = std::max(bytes, 2 * capacity());
        auto make = [filter = filter_, size = wanted_, rate = link_rate_] {
            auto ring = std::make_unique<Ring>();
            return ring->prepare(filter, size, rate) ? std::move(ring) : nullptr;
        };
        if (at_once)
            install(make(), sink);
        else
            pending_ = std::async(std::launch::async, make);
    }
    std::size_t capacity() const override { return ring_->size; }

    bool packet_ring() const override { return true; }

private:
    // The larger ring takes over: from its start both rings hold what comes, so the old one is
    // read to its end first, and a packet may come twice (harmless), never not at all.
    void install(std::unique_ptr<Ring> ring, const DatagramSink& sink) {
        if (ring == nullptr || !ring->start(filter_)) {
            refused_ = wanted_;
            return;
        }
        while (ring_->take(sink) != 0) {
        }
        ring_ = std::move(ring);
    }

    RingFilter filter_;
    double link_rate_; // bytes a second, 0 where the link does not say
    std::unique_ptr<Ring> ring_;
    std::future<std::unique_ptr<Ring>> pending_;
    std::size_t wanted_ = 0, refused_ = 0;
};

} // namespace

double link_rate(std::uint32_t local_ip) {
    constexpr double kLinkRateCap = 1.28e9; // 10 Gbit/s
    return std::min(kLinkRateCap, link_bytes_per_second(interface_of(local_ip)));
}

std::unique_ptr<DatagramSource> packet_ring_source(int udp_fd, const RingFilter& filter,
                                                   std::size_t bytes) {
    if (!packet_sockets_allowed())
        return nullptr;
    // Until the stream's own rate is known, room for the link's (within reason): a ring that
    // grows while a fast stream runs loses packets meanwhile.
    const double link_rate = vazi::detail::link_rate(filter.local_ip);
    auto source = std::make_unique<PacketRingSource>(filter, link_rate);
    bytes = std::max(bytes, receive_buffer_bytes(0, link_rate));
    if (!source->open(bytes))
        return nullptr;
    // The socket only holds the port and the group: what it would queue is read from the ring.
    attach(udp_fd, {{BPF_RET | BPF_K, 0, 0, 0}});
    const int small = 4096;
    setsockopt(udp_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    return source;
}

} // namespace vazi::detail
