#pragma once
// The ways out of the host that a search takes, sending on each, and which of them an answer came
// by. May run on several threads at once.
#include "boxfinder/box_network.h"
#include "platform/udp_socket.h"

#include <span>
#include <string>
#include <vector>

namespace boxfinder {

// With the limited broadcast: each interface of the host that carries broadcasts, once, with its
// first address; the routing's way when there is none (a host without a network, where the send
// then fails with the system's reason), marked no_broadcast_interface. With any other address:
// the routing's way alone.
std::vector<SearchPath> SearchPaths(const BoxNetwork& network);

// Sends one datagram to the network's broadcast address and `port` by `path`, leaving from the
// path's address: "" when it went whole, otherwise the reason as the system gives it.
std::string SendBy(const platform::UdpSocket& socket, std::span<const uint8_t> bytes,
                   const BoxNetwork& network, const SearchPath& path, uint16_t port);

// What a failed send on a host without a broadcast interface adds: that none other than loopback
// broadcasts, and what to do (connect one, or see the search on klxfinder_demo's simulated
// boxes).
extern const char kNoBroadcastInterface[];

// "Failed sendto()" with the interface's name when the path has one, ": " and the reason; for
// the routing's way on a host without a broadcast interface, a line of kNoBroadcastInterface
// after it.
std::string SendFailure(const SearchPath& path, const std::string& why);

// The path of `paths` that an answer came by: the interface it came in on or, for an answer from
// this host itself (which comes in on loopback), the interface whose address it was sent to; the
// routing's way when nothing else matches. `got` needs a socket opened with packet_info.
SearchPath AnsweredBy(const std::vector<SearchPath>& paths,
                      const platform::UdpSocket::Received& got);

// "eth1 (192.168.7.1/24)", or for the routing's way the address sent to.
std::string DescribePath(const SearchPath& path, const BoxNetwork& network);

} // namespace boxfinder
