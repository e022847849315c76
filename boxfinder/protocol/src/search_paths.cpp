// The search's ways out: the host's broadcast interfaces or the routing's way, the sends through
// them, and the matching of an answer to the way it came by.
#include "boxfinder/search_paths.h"

#include "boxfinder/net_socket.h"

#include <netinet/in.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <system_error>

namespace boxfinder {

// Chooses the interfaces a search broadcasts on, sends through them and traces an answer back to
// one of them. SearchPaths returns at least one path, because an empty choice is replaced by a
// routed one. SendBy gives an empty text on success and otherwise a reason, which SendFailure
// turns into the message for the user. AnsweredBy works on the same list of paths that was used
// for sending.
const char kNoBroadcastInterface[] =
    "No network interface of this PC other than loopback can broadcast, so the search reaches "
    "no device. Connect the PC to the devices' network (an interface that is up with an IPv4 "
    "address) and search again, or run klxfinder_demo to see the search find simulated boxes.";

std::vector<SearchPath> SearchPaths(const BoxNetwork& network) {
    std::vector<SearchPath> paths;
    // Only the limited broadcast address is spread over the interfaces; a specific address, such
    // as a loopback one in a test, takes the routed way.
    const bool every_interface = network.broadcast == INADDR_BROADCAST && network.interfaces;
    if (every_interface) {
        for (const platform::Ipv4Interface& i : network.interfaces()) {
            // An interface with two addresses can appear twice under one index; the first entry
            // wins, so the interface is not asked twice.
            const bool listed = std::any_of(paths.begin(), paths.end(), [&](const SearchPath& p) {
                return p.index == i.index;
            });
            if (i.can_broadcast && i.index != 0 && !listed)
                paths.push_back({i.name, i.index, i.address, i.netmask});
        }
    }
    // The flag is set only when interfaces were looked for and none qualified, which makes
    // SendFailure add its advice.
    if (paths.empty())
        paths.push_back({.no_broadcast_interface = every_interface});
    return paths;
}

std::string SendBy(const platform::UdpSocket& socket, std::span<const uint8_t> bytes,
                   const BoxNetwork& network, const SearchPath& path, uint16_t port) {
    const sockaddr_in to = platform::ipv4_address(network.broadcast, port);
    // Cleared first so that a stale errno cannot pass for the reason when the send failed without
    // a system error.
    errno = 0;
    const bool sent = path.routed()
                          ? socket.send(to, bytes)
                          : socket.send_from(to, bytes, in_addr{path.address}, path.index);
    if (sent)
        return {};
    return errno != 0 ? std::system_category().message(errno) : "the datagram was not sent whole";
}

std::string SendFailure(const SearchPath& path, const std::string& why) {
    if (path.no_broadcast_interface)
        return "Failed sendto(): " + why + "\n" + kNoBroadcastInterface;
    return path.routed() ? "Failed sendto(): " + why
                         : "Failed sendto() on " + path.name + ": " + why;
}

SearchPath AnsweredBy(const std::vector<SearchPath>& paths,
                      const platform::UdpSocket::Received& got) {
    // The arrival interface decides first. The destination address is the second try, for example
    // when a device on this host itself answers and the datagram arrives on another interface.
    for (const SearchPath& p : paths)
        if (!p.routed() && p.index == got.interface_index)
            return p;
    for (const SearchPath& p : paths)
        if (!p.routed() && p.address == got.destination.s_addr)
            return p;
    return {};
}

std::string DescribePath(const SearchPath& path, const BoxNetwork& network) {
    // network.broadcast is in host order and needs htonl, while path.address is already in network
    // order.
    if (path.routed())
        return dotted_address(htonl(network.broadcast));
    return path.name + " (" + dotted_address(path.address) + "/" +
           std::to_string(std::popcount(path.netmask)) + ")";
}

} // namespace boxfinder
