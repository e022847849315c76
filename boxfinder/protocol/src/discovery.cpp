#include "boxfinder/discovery.h"

#include "boxfinder/ber_reader.h"
#include "boxfinder/box_datagrams.h"
#include "boxfinder/net_socket.h"
#include "boxfinder/snmp_request.h"
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace boxfinder {

namespace {

constexpr int kReceiveBuffer = 0x10000;
constexpr size_t kSnmpReplyMax = 1500;

iKLXBox* find_entry(BoxList& list, uint32_t address) {
    for (auto& entry : list) {
        if (entry->address == address)
            return entry.get();
    }
    return nullptr;
}

bool send_to(const Socket& s, const std::vector<uint8_t>& d, uint32_t address, uint16_t port) {
    const sockaddr_in to = make_address(address, port);
    return ::sendto(s.fd(), d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(d.size());
}

// One datagram of at most `size` bytes; -1 after a quiet window, at the query's overall bound, or
// when the socket fails.
ssize_t receive(const Socket& s, uint64_t window_ms, const platform::clock::Deadline& limit,
                uint8_t* buffer, size_t size, sockaddr_in& from) {
    const uint64_t wait_ms = std::min(window_ms, limit.remaining_ms());
    if (wait_ms == 0 || wait_readable(s.fd(), wait_ms) != WaitResult::ready)
        return -1;
    socklen_t from_size = sizeof from;
    const ssize_t n =
        ::recvfrom(s.fd(), buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    return n < 0 ? -1 : n;
}

void take_box_reply(BoxList& list, const BoxNetwork& network, const uint8_t* reply, size_t n,
                    uint32_t from) {
    iKLXBox* known = find_entry(list, from);
    const bool capability_reply = n > 0 && reply[0] == '#';
    if (known != nullptr) {
        if (capability_reply)
            ApplyCapabilityReply(reply, n, *known);
        return;
    }
    if (capability_reply)
        return;
    auto box = std::make_unique<KLXBox>(network);
    box->address = from;
    box->description = DescriptionFromReply(reply, n);
    list.push_back(std::move(box));
}

} // namespace

void DiscoverBoxes(BoxList* list, const BoxNetwork& network) {
    if (list == nullptr)
        return;
    Socket s = make_udp_socket(kReceiveBuffer);
    if (!s.valid()) {
        network.fail("Failed socket() (" + std::to_string(errno) + ")");
        return;
    }
    const sockaddr_in local = make_address(INADDR_ANY, network.local_port);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        network.fail("Failed bind() (" + std::to_string(errno) + ")");
        return;
    }
    if (!send_to(s, BoxQuery("Who?"), network.broadcast, network.box_port))
        network.fail("Failed sendto()\n");
    bool asked_capabilities = false;
    platform::clock::Deadline limit(network.search_limit_ms);
    for (;;) {
        uint8_t reply[kBoxDatagramSize];
        sockaddr_in from{};
        const ssize_t n = receive(s, network.receive_window_ms, limit, reply, sizeof reply, from);
        if (n >= 0) {
            take_box_reply(*list, network, reply, static_cast<size_t>(n), from.sin_addr.s_addr);
            continue;
        }
        if (asked_capabilities)
            return;
        asked_capabilities = true;
        limit = platform::clock::Deadline(network.search_limit_ms);
        if (!send_to(s, BoxQuery("Get?"), network.broadcast, network.box_port))
            network.fail("Failed sendto()\n");
    }
}

int DiscoverSerialServers(BoxList* list, const BoxNetwork& network, std::string_view community) {
    if (list == nullptr)
        return -1;
    Socket s = make_udp_socket(kReceiveBuffer);
    if (!s.valid()) {
        network.fail("Failed socket() (" + std::to_string(errno) + ")");
        return -1;
    }
    if (!send_to(s, SnmpGetRequest(community), network.broadcast, network.snmp_port))
        network.fail("Failed sendto()\n");
    std::vector<uint8_t> reply(kSnmpReplyMax);
    const platform::clock::Deadline limit(network.search_limit_ms);
    for (;;) {
        sockaddr_in from{};
        const ssize_t n =
            receive(s, network.receive_window_ms, limit, reply.data(), reply.size(), from);
        if (n < 0)
            return 0;
        // Only the agents' port answers; anything else on this socket is not a reply.
        if (ntohs(from.sin_port) != network.snmp_port || find_entry(*list, from.sin_addr.s_addr))
            continue;
        BerElementList elements;
        if (ReadBerElement(reply.data(), static_cast<size_t>(n), elements) != 0)
            continue;
        if (const auto server = ReadSerialServerReply(elements)) {
            list->push_back(std::make_unique<Droskel>(network, from.sin_addr.s_addr,
                                                      server->netmask, server->mac));
        }
    }
}

} // namespace boxfinder
