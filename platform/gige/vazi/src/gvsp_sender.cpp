#include "vazi/testing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace vazi::testing {

namespace {
void put32(std::vector<std::uint8_t>& p, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        p.push_back(static_cast<std::uint8_t>(v >> shift));
}
} // namespace

GvspSender::GvspSender(std::uint16_t port, const std::string& from, const std::string& to)
    : port_(port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (fd_ < 0 || inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
        inet_pton(AF_INET, to.c_str(), &to_ip_) != 1 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }
}

GvspSender::~GvspSender() {
    if (fd_ >= 0)
        close(fd_);
}

void GvspSender::send_block(std::uint16_t block, std::uint32_t width, std::uint32_t height,
                            std::uint32_t pixel_type, const std::vector<std::uint8_t>& data,
                            std::size_t packet_payload, const std::vector<std::uint32_t>& skip,
                            std::uint64_t timestamp) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = to_ip_;
    auto send = [&](std::uint8_t format, std::uint32_t id, const std::vector<std::uint8_t>& body) {
        if (std::find(skip.begin(), skip.end(), id) != skip.end())
            return;
        std::vector<std::uint8_t> p = {0, 0, static_cast<std::uint8_t>(block >> 8),
                                       static_cast<std::uint8_t>(block)};
        put32(p, (std::uint32_t{format} << 24) | (id & 0xFFFFFF));
        p.insert(p.end(), body.begin(), body.end());
        sendto(fd_, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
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
    send(1, 0, leader);
    std::uint32_t id = 1;
    for (std::size_t at = 0; at < data.size(); at += packet_payload, ++id) {
        const std::size_t n = std::min(packet_payload, data.size() - at);
        send(3, id,
             {data.begin() + static_cast<std::ptrdiff_t>(at),
              data.begin() + static_cast<std::ptrdiff_t>(at + n)});
    }
    std::vector<std::uint8_t> trailer = {0, 0, 0, 1};
    put32(trailer, height);
    send(2, id, trailer);
}

} // namespace vazi::testing
