// The simulated cameras' sender of GVSP leader, payload and trailer packets from a chosen address
// and port.
#include "vazi/simulated_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>

namespace vazi::simulated {

namespace {
void put32(std::vector<std::uint8_t>& p, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        p.push_back(static_cast<std::uint8_t>(v >> shift));
}
} // namespace

GvspSender::GvspSender(std::uint16_t port, const std::string& from, const std::string& to)
    : port_(port) {
    in_addr local{};
    socket_ = platform::UdpSocket::open({});
    if (!socket_.valid() || inet_pton(AF_INET, from.c_str(), &local) != 1 ||
        inet_pton(AF_INET, to.c_str(), &to_ip_) != 1 ||
        !socket_.bind(platform::ipv4_address(ntohl(local.s_addr), 0)))
        socket_ = platform::UdpSocket();
}

GvspSender::~GvspSender() = default;

void GvspSender::send_block(std::uint16_t block, std::uint32_t width, std::uint32_t height,
                            std::uint32_t pixel_type, const std::vector<std::uint8_t>& data,
                            std::size_t packet_payload, const std::vector<std::uint32_t>& skip,
                            std::uint64_t timestamp) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = to_ip_;
    // Headers apart from the data, so that payload packets point into the caller's bytes.
    std::vector<std::vector<std::uint8_t>> heads;
    std::vector<iovec> parts;    // two a packet: header, body
    std::vector<std::size_t> of; // the first part of each packet sent
    auto add = [&](std::uint8_t format, std::uint32_t id, const std::uint8_t* body, std::size_t n) {
        if (std::find(skip.begin(), skip.end(), id) != skip.end())
            return;
        std::vector<std::uint8_t> h = {0, 0, static_cast<std::uint8_t>(block >> 8),
                                       static_cast<std::uint8_t>(block)};
        put32(h, (std::uint32_t{format} << 24) | (id & 0xFFFFFF));
        heads.push_back(std::move(h));
        of.push_back(parts.size());
        parts.push_back({nullptr, 0});
        parts.push_back({const_cast<std::uint8_t*>(body), n});
    };
    std::vector<std::uint8_t> leader = {0, 0, 0, 1};
    put32(leader, static_cast<std::uint32_t>(timestamp >> 32));
    put32(leader, static_cast<std::uint32_t>(timestamp));
    put32(leader, pixel_type);
    put32(leader, width);
    put32(leader, height);
    put32(leader, 0);
    put32(leader, 0);
    put32(leader, 0); // paddings
    add(1, 0, leader.data(), leader.size());
    std::uint32_t id = 1;
    for (std::size_t at = 0; at < data.size(); at += packet_payload, ++id)
        add(3, id, data.data() + at, std::min(packet_payload, data.size() - at));
    std::vector<std::uint8_t> trailer = {0, 0, 0, 1};
    put32(trailer, height);
    add(2, id, trailer.data(), trailer.size());
    // In batches: one system call for many packets, as fast as the network takes them.
    std::vector<mmsghdr> messages(heads.size());
    for (std::size_t i = 0; i < heads.size(); ++i) {
        parts[of[i]] = {heads[i].data(), heads[i].size()};
        msghdr& m = messages[i].msg_hdr;
        m.msg_name = &to;
        m.msg_namelen = sizeof to;
        m.msg_iov = &parts[of[i]];
        m.msg_iovlen = 2;
    }
    constexpr std::size_t kBatch = 64;
    for (std::size_t at = 0; at < messages.size();) {
        const auto n = static_cast<unsigned>(std::min(kBatch, messages.size() - at));
        // Many packets a call: beyond what the shared socket set-up sends one at a time.
        const int sent = sendmmsg(socket_.fd(), messages.data() + at, n, 0);
        // A packet refused (nobody listening yet) is lost as on a network; the rest go on.
        at += sent > 0 ? static_cast<std::size_t>(sent) : 1;
    }
}

} // namespace vazi::simulated
