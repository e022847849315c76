// The box search (queries to the boxes' port, answers matched to entries by address) and the
// SNMP search of serial device servers, each reading until a quiet window passes.
#include "boxfinder/discovery.h"

#include "boxfinder/ber_reader.h"
#include "boxfinder/box_datagrams.h"
#include "boxfinder/net_socket.h"
#include "boxfinder/snmp_request.h"
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <string>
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

// A search's queries: a send that fails is told once, with the system's reason (the next query
// of the same search would only fail the same way).
class Sender {
public:
    Sender(const Socket& s, const BoxNetwork& network) : socket_(s), network_(network) {}
    void send(const std::vector<uint8_t>& d, uint16_t port) {
        const std::string why = send_datagram(socket_, d, network_.broadcast, port);
        if (!why.empty() && !told_) {
            network_.fail("Failed sendto(): " + why + "\n");
            told_ = true;
        }
    }

private:
    const Socket& socket_;
    const BoxNetwork& network_;
    bool told_ = false;
};

struct Received {
    ssize_t size = -1;   // bytes read; -1 after a quiet window or when the socket fails
    bool longer = false; // the datagram had more bytes than were read
};

// One datagram of at most `size` bytes, received within a quiet window and the query's overall
// bound.
Received receive(const Socket& s, uint64_t window_ms, const platform::clock::Deadline& limit,
                 uint8_t* buffer, size_t size, sockaddr_in& from) {
    const uint64_t wait_ms = std::min(window_ms, limit.remaining_ms());
    if (wait_ms == 0 || wait_readable(s.fd(), wait_ms) != WaitResult::ready)
        return {};
    socklen_t from_size = sizeof from;
    // With MSG_TRUNC the result is the datagram's whole length, however much of it was read.
    const ssize_t n =
        ::recvfrom(s.fd(), buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (n < 0)
        return {};
    return {std::min(n, static_cast<ssize_t>(size)), static_cast<size_t>(n) > size};
}

// Only what comes from the boxes' port and reads as a box's answer counts; the rest (noise, a
// stray datagram) is no box.
void take_box_reply(BoxList& list, const BoxNetwork& network, const uint8_t* reply,
                    const Received& d, const sockaddr_in& from) {
    if (ntohs(from.sin_port) != network.box_port)
        return;
    const size_t n = static_cast<size_t>(d.size);
    iKLXBox* known = find_entry(list, from.sin_addr.s_addr);
    if (n > 0 && reply[0] == '#') {
        if (known != nullptr)
            ApplyCapabilityReply(reply, n, *known);
        return;
    }
    if (known != nullptr)
        return;
    std::optional<std::string> description = ReadDescriptionReply(reply, n, d.longer);
    if (!description)
        return;
    auto box = std::make_unique<KLXBox>(network);
    box->address = from.sin_addr.s_addr;
    box->description = std::move(*description);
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
    Sender sender(s, network);
    sender.send(BoxQuery("Who?"), network.box_port);
    bool asked_capabilities = false;
    platform::clock::Deadline limit(network.search_limit_ms);
    for (;;) {
        uint8_t reply[kBoxDatagramSize];
        sockaddr_in from{};
        const Received d = receive(s, network.receive_window_ms, limit, reply, sizeof reply, from);
        if (d.size >= 0) {
            take_box_reply(*list, network, reply, d, from);
            continue;
        }
        if (asked_capabilities)
            return;
        asked_capabilities = true;
        limit = platform::clock::Deadline(network.search_limit_ms);
        sender.send(BoxQuery("Get?"), network.box_port);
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
    Sender(s, network).send(SnmpGetRequest(community), network.snmp_port);
    std::vector<uint8_t> reply(kSnmpReplyMax);
    const platform::clock::Deadline limit(network.search_limit_ms);
    for (;;) {
        sockaddr_in from{};
        const Received d =
            receive(s, network.receive_window_ms, limit, reply.data(), reply.size(), from);
        if (d.size < 0)
            return 0;
        const ssize_t n = d.size;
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

void DiscoverAll(BoxList* list, const BoxNetwork& network, std::string_view community) {
    std::set<std::string> told;
    BoxNetwork once = network;
    once.report = [&network, &told](const std::string& text) {
        if (told.insert(text).second)
            network.fail(text);
    };
    DiscoverBoxes(list, once);
    DiscoverSerialServers(list, once, community);
}

} // namespace boxfinder
