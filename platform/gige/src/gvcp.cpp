// Discovery and force-IP on the host's up IPv4 interfaces: one broadcast socket per interface,
// answers matched to the interface they came in on, devices merged, acknowledgements read.
#include "platform/gige/gvcp.h"

#include "platform/clock.h"
#include "platform/ipv4_interfaces.h"
#include "platform/udp_socket.h"
#include "simulated_gev.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::gige::gvcp {

namespace {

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

// One socket for every interface: bound to the wildcard address, so that answers sent to the
// limited broadcast (by a device outside the interface's subnet) arrive as well as unicast ones,
// and sending through a chosen interface with IP_PKTINFO.
struct Channel {
    UdpSocket socket;
    std::vector<HostInterface> hosts; // the interfaces selected, every address of each
};

bool open_channel(Channel& c, std::vector<HostInterface> hosts) {
    c.socket = UdpSocket::open({.broadcast = true, .packet_info = true});
    if (!c.socket.valid() || hosts.empty() || !c.socket.bind(ipv4_address(INADDR_ANY, 0)))
        return false;
    c.hosts = std::move(hosts);
    return true;
}

void send_through(const Channel& c, const HostInterface& host, std::uint32_t to_ip,
                  const std::uint8_t* packet, std::size_t size) {
    sockaddr_in to = ipv4_address(INADDR_ANY, kPort);
    to.sin_addr.s_addr = to_ip;
    c.socket.send_from(to, {packet, size}, in_addr{host.ip}, host.index);
}

// One datagram per interface, to the limited broadcast: it reaches devices of every subnet on
// the link, and a second copy to the subnet broadcast would make a device act twice on an
// action command. An interface with several addresses sends from its first one.
void send_broadcast(const Channel& c, const std::uint8_t* packet, std::size_t size) {
    std::vector<unsigned> sent;
    for (const auto& host : c.hosts) {
        if (std::find(sent.begin(), sent.end(), host.index) != sent.end())
            continue;
        sent.push_back(host.index);
        send_through(c, host, INADDR_BROADCAST, packet, size);
        // Loopback carries no broadcast outside a network of its own: the simulated camera
        // listens on the loopback address itself.
        if (host.loopback && simulated::gev_enabled()) {
            send_through(c, host, htonl(INADDR_LOOPBACK), packet, size);
            for (const std::uint32_t ip : simulated::offered_addresses())
                send_through(c, host, ip, packet, size);
        }
    }
}

// The interface an answer from `sender` belongs to: the address whose subnet holds the sender
// (the narrowest such subnet), else the first address of the interface it came in on.
const HostInterface* host_for(const Channel& c, std::uint32_t sender, unsigned arrived_on) {
    const HostInterface* best = nullptr;
    for (const auto& h : c.hosts)
        if ((sender & h.mask) == (h.ip & h.mask) &&
            (best == nullptr || ntohl(h.mask) > ntohl(best->mask)))
            best = &h;
    if (best != nullptr)
        return best;
    for (const auto& h : c.hosts)
        if (h.index == arrived_on)
            return &h;
    return nullptr;
}

// Waits on the channel until the deadline; calls on_packet(host, bytes, size, sender) for each
// datagram from a host of the channel; stops early when on_packet returns true.
template <typename Fn>
void receive_until(Channel& c, clock::Deadline& deadline, Fn&& on_packet) {
    pollfd fd{c.socket.fd(), POLLIN, 0};
    std::uint8_t buffer[1500];
    while (!deadline.expired()) {
        const int slice = static_cast<int>(std::min<std::uint64_t>(deadline.remaining_ms(), 20));
        const int ready = ::poll(&fd, 1, std::max(slice, 1));
        if (ready <= 0 || (fd.revents & POLLIN) == 0) {
            if (clock::is_virtual())
                clock::sleep_ms(static_cast<std::uint64_t>(std::max(slice, 1)));
            continue;
        }
        const auto got = c.socket.receive(buffer);
        if (!got || got->size == 0)
            continue;
        const HostInterface* host = host_for(c, got->from.sin_addr.s_addr, got->interface_index);
        if (host != nullptr && on_packet(*host, buffer, got->size, got->from))
            return;
    }
}

bool reachable(const DiscoveredDevice& d) {
    return (d.ip & d.host.mask) == (d.host.ip & d.host.mask);
}

// One entry per device (its MAC and address): an answer that reaches us over a second path
// replaces the first only when the device is reachable there and was not on the first.
void merge_device(std::vector<DiscoveredDevice>& out, DiscoveredDevice dev) {
    for (auto& o : out)
        if (o.mac == dev.mac && o.ip == dev.ip) {
            if (!reachable(o) && reachable(dev))
                o = std::move(dev);
            return;
        }
    out.push_back(std::move(dev));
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
    for (const auto& i : ipv4_interfaces())
        out.push_back({i.name, i.index, i.address, i.netmask, i.broadcast, i.mac, i.loopback});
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
    Channel channel;
    if (!open_channel(channel, selected(only_interface)))
        return status::cannot_create_socket;
    const std::uint16_t id = next_request_id();
    // Flag 0x10: a device outside our subnet may answer to the limited broadcast.
    std::uint8_t packet[kHeaderSize] = {0x42, 0x11};
    put16(packet + 2, kDiscoveryCmd);
    put16(packet + 4, 0);
    put16(packet + 6, id);
    send_broadcast(channel, packet, sizeof packet);

    clock::Deadline deadline(timeout_ms);
    receive_until(
        channel, deadline,
        [&](const HostInterface& host, const std::uint8_t* p, std::size_t n, const sockaddr_in&) {
            DiscoveredDevice dev;
            if (!read_discovery_ack(p, n, id, dev))
                return false;
            dev.host = host;
            merge_device(out, std::move(dev));
            return false;
        });
    return status::ok;
}

Status force_ip(const std::array<std::uint8_t, 6>& mac, std::uint32_t ip, std::uint32_t mask,
                std::uint32_t gateway, std::uint32_t timeout_ms, unsigned only_interface) {
    Channel channel;
    if (!open_channel(channel, selected(only_interface)))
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
    send_broadcast(channel, packet, sizeof packet);

    Status result = status::timeout;
    clock::Deadline deadline(timeout_ms);
    receive_until(channel, deadline,
                  [&](const HostInterface&, const std::uint8_t* p, std::size_t n,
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
    Channel channel;
    if (!open_channel(channel, std::move(hosts)))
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
    send_broadcast(channel, packet, kHeaderSize + payload);
    if (!want_acks)
        return status::ok;
    clock::Deadline deadline(timeout_ms);
    receive_until(
        channel, deadline,
        [&](const HostInterface&, const std::uint8_t* p, std::size_t n, const sockaddr_in& from) {
            std::uint16_t result = 0;
            if (!read_action_ack(p, n, id, result))
                return false;
            // A device that took the command on two links answers twice: it counts once.
            if (std::any_of(acks.begin(), acks.end(),
                            [&](const ActionAck& a) { return a.ip == from.sin_addr.s_addr; }))
                return false;
            acks.push_back({from.sin_addr.s_addr, result});
            return acks.size() >= kMaxActionAcks || (expected != 0 && acks.size() >= expected);
        });
    return status::ok;
}

} // namespace platform::gige::gvcp
