// The box search (queries to the boxes' port on every way out, answers matched to entries by
// address) and the SNMP search of serial device servers, each reading until a quiet window passes.
#include "boxfinder/discovery.h"

#include "boxfinder/ber_reader.h"
#include "boxfinder/box_datagrams.h"
#include "boxfinder/net_socket.h"
#include "boxfinder/search_paths.h"
#include "boxfinder/snmp_request.h"
#include "platform/clock.h"
#include "platform/udp_socket.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <string>

namespace boxfinder {

namespace {

constexpr int kReceiveBuffer = 0x10000;
constexpr size_t kSnmpReplyMax = 1500;

using platform::UdpSocket;

iKLXBox* find_entry(BoxList& list, uint32_t address) {
    for (auto& entry : list) {
        if (entry->address == address)
            return entry.get();
    }
    return nullptr;
}

// A search's queries, each sent by every path. A send that fails is told once for each path, with
// the system's reason (the next query by the same path would only fail the same way), and keeps
// no other path from sending; a path by which a query went counts as searched.
class Sender {
public:
    Sender(const UdpSocket& s, const BoxNetwork& network, const ErrorSink& fail,
           const std::vector<SearchPath>& paths, std::vector<bool>& searched)
        : socket_(s), network_(network), fail_(fail), paths_(paths), searched_(searched),
          told_(paths.size(), false) {}
    void send(const Datagram& d, uint16_t port) {
        for (size_t k = 0; k < paths_.size(); ++k) {
            const std::string why = SendBy(socket_, d, network_, paths_[k], port);
            if (why.empty()) {
                searched_[k] = true;
            } else if (!told_[k]) {
                fail_(SendFailure(paths_[k], why) + "\n");
                told_[k] = true;
            }
        }
    }

private:
    const UdpSocket& socket_;
    const BoxNetwork& network_;
    const ErrorSink& fail_;
    const std::vector<SearchPath>& paths_;
    std::vector<bool>& searched_;
    std::vector<bool> told_;
};

// One datagram read into `buffer` (what does not fit is cut off), received within a quiet window
// and the query's overall bound; nothing after a quiet window or when the socket fails.
std::optional<UdpSocket::Received> receive(const UdpSocket& s, uint64_t window_ms,
                                           const platform::clock::Deadline& limit,
                                           std::span<uint8_t> buffer) {
    const uint64_t wait_ms = std::min(window_ms, limit.remaining_ms());
    if (wait_ms == 0 || wait_readable(s.fd(), wait_ms) != WaitResult::ready)
        return std::nullopt;
    return s.receive(buffer);
}

// Only what comes from the boxes' port and reads as a box's answer counts; the rest (noise, a
// stray datagram) is no box. A new box keeps the path its answer came by.
void take_box_reply(BoxList& list, const BoxNetwork& network, const std::vector<SearchPath>& paths,
                    const uint8_t* reply, const UdpSocket::Received& got) {
    if (ntohs(got.from.sin_port) != network.box_port)
        return;
    const size_t n = got.size;
    iKLXBox* known = find_entry(list, got.from.sin_addr.s_addr);
    if (n > 0 && reply[0] == '#') {
        if (known != nullptr)
            ApplyCapabilityReply(reply, n, *known);
        return;
    }
    if (known != nullptr)
        return;
    std::optional<std::string> description = ReadDescriptionReply(reply, n, got.truncated);
    if (!description)
        return;
    auto box = std::make_unique<KLXBox>(network);
    box->address = got.from.sin_addr.s_addr;
    box->description = std::move(*description);
    box->found_on = AnsweredBy(paths, got);
    list.push_back(std::move(box));
}

// The searches by the given paths, their failures told to `fail`; `searched` (one flag per path)
// marks those a query went by. The entries keep `network` for their commands.
void search_boxes(BoxList& list, const BoxNetwork& network, const ErrorSink& fail,
                  const std::vector<SearchPath>& paths, std::vector<bool>& searched) {
    UdpSocket s =
        UdpSocket::open({.broadcast = true, .packet_info = true, .receive_buffer = kReceiveBuffer});
    if (!s.valid()) {
        fail("Failed socket() (" + std::to_string(errno) + ")");
        return;
    }
    if (!s.bind(platform::ipv4_address(INADDR_ANY, network.local_port))) {
        fail("Failed bind() (" + std::to_string(errno) + ")");
        return;
    }
    Sender sender(s, network, fail, paths, searched);
    sender.send(BoxQuery("Who?"), network.box_port);
    bool asked_capabilities = false;
    platform::clock::Deadline limit(network.search_limit_ms);
    for (;;) {
        uint8_t reply[kBoxDatagramSize];
        const auto got = receive(s, network.receive_window_ms, limit, reply);
        if (got) {
            take_box_reply(list, network, paths, reply, *got);
            continue;
        }
        if (asked_capabilities)
            return;
        asked_capabilities = true;
        limit = platform::clock::Deadline(network.search_limit_ms);
        sender.send(BoxQuery("Get?"), network.box_port);
    }
}

int search_servers(BoxList& list, const BoxNetwork& network, const ErrorSink& fail,
                   const std::vector<SearchPath>& paths, std::string_view community,
                   std::vector<bool>& searched) {
    UdpSocket s =
        UdpSocket::open({.broadcast = true, .packet_info = true, .receive_buffer = kReceiveBuffer});
    if (!s.valid()) {
        fail("Failed socket() (" + std::to_string(errno) + ")");
        return -1;
    }
    Sender(s, network, fail, paths, searched).send(SnmpGetRequest(community), network.snmp_port);
    std::vector<uint8_t> reply(kSnmpReplyMax);
    const platform::clock::Deadline limit(network.search_limit_ms);
    for (;;) {
        const auto got = receive(s, network.receive_window_ms, limit, reply);
        if (!got)
            return 0;
        // Only the agents' port answers; anything else on this socket is not a reply.
        if (ntohs(got->from.sin_port) != network.snmp_port ||
            find_entry(list, got->from.sin_addr.s_addr))
            continue;
        BerElementList elements;
        if (ReadBerElement(reply.data(), got->size, elements) != 0)
            continue;
        if (const auto server = ReadSerialServerReply(elements)) {
            auto entry = std::make_unique<Droskel>(network, got->from.sin_addr.s_addr,
                                                   server->netmask, server->mac);
            entry->found_on = AnsweredBy(paths, *got);
            list.push_back(std::move(entry));
        }
    }
}

ErrorSink sink_of(const BoxNetwork& network) {
    return [&network](const std::string& text) { network.fail(text); };
}

} // namespace

void DiscoverBoxes(BoxList* list, const BoxNetwork& network) {
    if (list == nullptr)
        return;
    const std::vector<SearchPath> paths = SearchPaths(network);
    std::vector<bool> searched(paths.size(), false);
    search_boxes(*list, network, sink_of(network), paths, searched);
}

int DiscoverSerialServers(BoxList* list, const BoxNetwork& network, std::string_view community) {
    if (list == nullptr)
        return -1;
    const std::vector<SearchPath> paths = SearchPaths(network);
    std::vector<bool> searched(paths.size(), false);
    return search_servers(*list, network, sink_of(network), paths, community, searched);
}

std::vector<SearchPath> DiscoverAll(BoxList* list, const BoxNetwork& network,
                                    std::string_view community) {
    if (list == nullptr)
        return {};
    // Only the searches' failures are told once; the entries tell their commands' own.
    std::set<std::string> told;
    const ErrorSink once = [&network, &told](const std::string& text) {
        if (told.insert(text).second)
            network.fail(text);
    };
    const std::vector<SearchPath> paths = SearchPaths(network);
    std::vector<bool> searched(paths.size(), false);
    search_boxes(*list, network, once, paths, searched);
    search_servers(*list, network, once, paths, community, searched);
    std::vector<SearchPath> out;
    for (size_t k = 0; k < paths.size(); ++k)
        if (searched[k])
            out.push_back(paths[k]);
    return out;
}

} // namespace boxfinder
