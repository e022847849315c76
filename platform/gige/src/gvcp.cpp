#include "platform/gige/gvcp.h"

#include "platform/clock.h"
#include "simulated_gev.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::gige::gvcp {

namespace {

class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    int fd() const { return fd_; }

private:
    int fd_;
};

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v >> 16));
    put16(p + 2, static_cast<std::uint16_t>(v));
}
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t get32_raw(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // network byte order kept
}
std::string text_field(const std::uint8_t* p, std::size_t n) {
    const auto* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, n));
}

std::vector<HostInterface> selected(unsigned only_interface) {
    auto all = host_interfaces();
    if (only_interface != 0)
        std::erase_if(all, [&](const HostInterface& i) { return i.index != only_interface; });
    if (simulated::gev_enabled())
        std::erase_if(all, [](const HostInterface& i) { return !i.loopback; });
    return all;
}

struct BoundSocket {
    Socket socket;
    HostInterface host;
};

std::vector<BoundSocket> open_sockets(const std::vector<HostInterface>& hosts) {
    std::vector<BoundSocket> out;
    for (const auto& host : hosts) {
        Socket s;
        if (s.fd() < 0)
            continue;
        int one = 1;
        setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = host.ip;
        if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            continue;
        out.push_back({std::move(s), host});
    }
    return out;
}

void send_broadcast(const BoundSocket& b, const std::uint8_t* packet, std::size_t size) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    to.sin_addr.s_addr = INADDR_BROADCAST;
    ::sendto(b.socket.fd(), packet, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (b.host.broadcast != 0 && b.host.broadcast != INADDR_BROADCAST) {
        to.sin_addr.s_addr = b.host.broadcast;
        ::sendto(b.socket.fd(), packet, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Loopback carries no broadcast outside a network of its own: the simulated camera listens
    // on the loopback address itself.
    if (b.host.loopback && simulated::gev_enabled()) {
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(b.socket.fd(), packet, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        for (const std::uint32_t ip : simulated::offered_addresses()) {
            to.sin_addr.s_addr = ip;
            ::sendto(b.socket.fd(), packet, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }
}

// Waits on all sockets until the deadline; calls on_packet(socket, bytes, size) for each
// datagram; stops early when on_packet returns true.
template <typename Fn>
void receive_until(std::vector<BoundSocket>& sockets, clock::Deadline& deadline, Fn&& on_packet) {
    std::vector<pollfd> fds;
    for (auto& s : sockets)
        fds.push_back({s.socket.fd(), POLLIN, 0});
    std::uint8_t buffer[1500];
    while (!deadline.expired()) {
        const int slice = static_cast<int>(std::min<std::uint64_t>(deadline.remaining_ms(), 20));
        const int ready = ::poll(fds.data(), fds.size(), std::max(slice, 1));
        if (ready <= 0) {
            if (clock::is_virtual())
                clock::sleep_ms(static_cast<std::uint64_t>(std::max(slice, 1)));
            continue;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0)
                continue;
            sockaddr_in from{};
            socklen_t from_size = sizeof from;
            const ssize_t n = ::recvfrom(fds[i].fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &from_size);
            if (n > 0 && on_packet(sockets[i], buffer, static_cast<std::size_t>(n), from))
                return;
        }
    }
}

std::uint16_t next_request_id() {
    static std::uint16_t id = 0x4000;
    id = static_cast<std::uint16_t>(id + 1);
    if (id == 0)
        id = 1;
    return id;
}

} // namespace

std::vector<HostInterface> host_interfaces() {
    std::vector<HostInterface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    Socket query;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        if ((a->ifa_flags & IFF_UP) == 0)
            continue;
        HostInterface h;
        h.name = a->ifa_name;
        h.index = if_nametoindex(a->ifa_name);
        h.ip = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        if (a->ifa_netmask != nullptr)
            h.mask = reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
        if ((a->ifa_flags & IFF_BROADCAST) != 0 && a->ifa_broadaddr != nullptr)
            h.broadcast = reinterpret_cast<sockaddr_in*>(a->ifa_broadaddr)->sin_addr.s_addr;
        h.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        if (query.fd() >= 0) {
            ifreq req{};
            std::strncpy(req.ifr_name, a->ifa_name, IFNAMSIZ - 1);
            if (ioctl(query.fd(), SIOCGIFHWADDR, &req) == 0)
                std::memcpy(h.mac.data(), req.ifr_hwaddr.sa_data, 6);
        }
        out.push_back(std::move(h));
    }
    freeifaddrs(list);
    return out;
}

bool read_discovery_ack(const std::uint8_t* p, std::size_t n, std::uint16_t id,
                        DiscoveredDevice& dev) {
    if (n < kHeaderSize + kDiscoveryAckPayload || get16(p) != 0 || get16(p + 2) != kDiscoveryAck ||
        get16(p + 6) != id)
        return false;
    const std::uint8_t* d = p + kHeaderSize;
    std::memcpy(dev.mac.data(), d + 10, 2);
    std::memcpy(dev.mac.data() + 2, d + 12, 4);
    dev.deviceMode = ntohl(get32_raw(d + 4));
    dev.ipConfigCurrent = ntohl(get32_raw(d + 20));
    dev.ip = get32_raw(d + 36);
    dev.subnetMask = get32_raw(d + 52);
    dev.gateway = get32_raw(d + 68);
    dev.manufacturer = text_field(d + 72, 32);
    dev.model = text_field(d + 104, 32);
    dev.version = text_field(d + 136, 32);
    dev.manufacturerInfo = text_field(d + 168, 48);
    dev.serial = text_field(d + 216, 16);
    dev.userName = text_field(d + 232, 16);
    return true;
}

bool read_force_ip_ack(const std::uint8_t* p, std::size_t n, std::uint16_t id, Status& result) {
    if (n < kHeaderSize || get16(p + 2) != kForceIpAck || get16(p + 6) != id)
        return false;
    result = get16(p) == 0 ? status::ok : get16(p);
    return true;
}

Status discover(std::vector<DiscoveredDevice>& out, std::uint32_t timeout_ms,
                unsigned only_interface) {
    out.clear();
    if (simulated::gev_enabled())
        simulated::ensure_gev_camera();
    auto sockets = open_sockets(selected(only_interface));
    if (sockets.empty())
        return status::cannot_create_socket;
    const std::uint16_t id = next_request_id();
    std::uint8_t packet[kHeaderSize] = {0x42, 0x11};
    put16(packet + 2, kDiscoveryCmd);
    put16(packet + 4, 0);
    put16(packet + 6, id);
    for (const auto& s : sockets)
        send_broadcast(s, packet, sizeof packet);

    clock::Deadline deadline(timeout_ms);
    receive_until(
        sockets, deadline,
        [&](const BoundSocket& s, const std::uint8_t* p, std::size_t n, const sockaddr_in&) {
            DiscoveredDevice dev;
            if (!read_discovery_ack(p, n, id, dev))
                return false;
            dev.host = s.host;
            const bool seen = std::any_of(out.begin(), out.end(), [&](const DiscoveredDevice& o) {
                return o.mac == dev.mac && o.ip == dev.ip && o.host.index == dev.host.index;
            });
            if (!seen)
                out.push_back(std::move(dev));
            return false;
        });
    return status::ok;
}

Status force_ip(const std::array<std::uint8_t, 6>& mac, std::uint32_t ip, std::uint32_t mask,
                std::uint32_t gateway, std::uint32_t timeout_ms, unsigned only_interface) {
    auto sockets = open_sockets(selected(only_interface));
    if (sockets.empty())
        return status::cannot_create_socket;
    const std::uint16_t id = next_request_id();
    std::uint8_t packet[kHeaderSize + kForceIpPayload] = {0x42, 0x01};
    put16(packet + 2, kForceIpCmd);
    put16(packet + 4, kForceIpPayload);
    put16(packet + 6, id);
    std::uint8_t* d = packet + kHeaderSize;
    std::memcpy(d + 2, mac.data(), 2);
    std::memcpy(d + 4, mac.data() + 2, 4);
    std::memcpy(d + 20, &ip, 4);
    std::memcpy(d + 36, &mask, 4);
    std::memcpy(d + 52, &gateway, 4);
    for (const auto& s : sockets)
        send_broadcast(s, packet, sizeof packet);

    Status result = status::timeout;
    clock::Deadline deadline(timeout_ms);
    receive_until(sockets, deadline,
                  [&](const BoundSocket&, const std::uint8_t* p, std::size_t n,
                      const sockaddr_in&) { return read_force_ip_ack(p, n, id, result); });
    return result;
}

bool read_action_ack(const std::uint8_t* p, std::size_t n, std::uint16_t id,
                     std::uint16_t& status) {
    if (n < kHeaderSize || get16(p + 2) != kActionAck || get16(p + 6) != id)
        return false;
    status = get16(p);
    return true;
}

Status send_action(const ActionCommand& action, const std::vector<unsigned>& interfaces,
                   std::uint32_t timeout_ms, std::uint32_t expected, bool want_acks,
                   std::vector<ActionAck>& acks) {
    acks.clear();
    std::vector<HostInterface> hosts;
    for (const auto& h : host_interfaces())
        if (std::find(interfaces.begin(), interfaces.end(), h.index) != interfaces.end())
            hosts.push_back(h);
    auto sockets = open_sockets(hosts);
    if (sockets.empty())
        return status::cannot_create_socket;
    const std::uint16_t id = next_request_id();
    std::uint8_t packet[kHeaderSize + kActionPayload + 8] = {
        0x42, static_cast<std::uint8_t>((want_acks ? 0x01 : 0x00) | (action.scheduled ? 0x80 : 0))};
    const std::size_t payload = kActionPayload + (action.scheduled ? 8 : 0);
    put16(packet + 2, kActionCmd);
    put16(packet + 4, static_cast<std::uint16_t>(payload));
    put16(packet + 6, id);
    put32(packet + 8, action.device_key);
    put32(packet + 12, action.group_key);
    put32(packet + 16, action.group_mask);
    if (action.scheduled) {
        put32(packet + 20, static_cast<std::uint32_t>(action.time >> 32));
        put32(packet + 24, static_cast<std::uint32_t>(action.time));
    }
    for (const auto& s : sockets)
        send_broadcast(s, packet, kHeaderSize + payload);
    if (!want_acks)
        return status::ok;
    clock::Deadline deadline(timeout_ms);
    receive_until(
        sockets, deadline,
        [&](const BoundSocket&, const std::uint8_t* p, std::size_t n, const sockaddr_in& from) {
            std::uint16_t result = 0;
            if (!read_action_ack(p, n, id, result))
                return false;
            acks.push_back({from.sin_addr.s_addr, result});
            return acks.size() >= kMaxActionAcks || (expected != 0 && acks.size() >= expected);
        });
    return status::ok;
}

} // namespace platform::gige::gvcp
