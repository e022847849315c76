// Which ways out a search takes for the host's interfaces, which of them an answer came by, and
// how a way is named to the user.
#include "boxfinder/search_paths.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace boxfinder;

// Addresses are kept in network byte order, as inet_addr gives them. Index 1 is taken for
// loopback, so the other interfaces need 2 or more.
platform::Ipv4Interface interface(const char* name, unsigned index, const char* address,
                                  const char* netmask, bool can_broadcast) {
    platform::Ipv4Interface i;
    i.name = name;
    i.index = index;
    i.address = inet_addr(address);
    i.netmask = inet_addr(netmask);
    i.can_broadcast = can_broadcast;
    i.loopback = index == 1;
    return i;
}

const platform::Ipv4Interface kLoopback = interface("lo", 1, "127.0.0.1", "255.0.0.0", false);
const platform::Ipv4Interface kOffice = interface("eth0", 2, "10.41.1.1", "255.255.255.0", true);
// Shares name and index with kOffice: a second address on one interface, which must not make the
// search go out there twice.
const platform::Ipv4Interface kOfficeAlias = interface("eth0", 2, "10.9.0.1", "255.255.0.0", true);
const platform::Ipv4Interface kCamera = interface("eth1", 3, "192.168.7.1", "255.255.255.0", true);
const platform::Ipv4Interface kTunnel = interface("ppp0", 4, "10.64.0.2", "255.255.255.255", false);

// "name address" for each path, "" for the routing's way, "(none broadcasts)" for it where no
// interface other than loopback carries broadcasts.
std::vector<std::string> described(const std::vector<SearchPath>& paths) {
    std::vector<std::string> out;
    for (const SearchPath& p : paths) {
        in_addr a{p.address};
        // The flag is asked first because such a path is the routing's way too. inet_ntoa reuses
        // one static buffer, and the concatenation copies it before the next call.
        out.push_back(p.no_broadcast_interface ? "(none broadcasts)"
                      : p.routed()             ? ""
                                               : p.name + " " + inet_ntoa(a));
    }
    return out;
}

TEST(SearchPaths, EachInterfaceThatCarriesBroadcastsOnceElseTheRoutingsWay) {
    const struct {
        const char* what;
        uint32_t broadcast; // host byte order
        std::vector<platform::Ipv4Interface> interfaces;
        std::vector<std::string> paths;
    } cases[] = {
        {"every broadcast interface, by its first address",
         0xFFFFFFFFu,
         {kLoopback, kOffice, kOfficeAlias, kTunnel, kCamera},
         {"eth0 10.41.1.1", "eth1 192.168.7.1"}},
        {"only loopback: the routing's way", 0xFFFFFFFFu, {kLoopback}, {"(none broadcasts)"}},
        {"only loopback and a point-to-point link",
         0xFFFFFFFFu,
         {kLoopback, kTunnel},
         {"(none broadcasts)"}},
        {"no interface at all", 0xFFFFFFFFu, {}, {"(none broadcasts)"}},
        {"an address of its own goes the routing's way alone",
         0x0A2901FFu,
         {kOffice, kCamera},
         {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoxNetwork network;
        network.broadcast = c.broadcast;
        const auto listed = c.interfaces;
        network.interfaces = [listed] { return listed; };
        const std::vector<SearchPath> paths = SearchPaths(network);
        EXPECT_EQ(described(paths), c.paths);
        if (!paths.front().routed()) {
            EXPECT_EQ(paths.front().index, 2u);
            EXPECT_EQ(paths.front().netmask, inet_addr("255.255.255.0"));
        }
    }
}

TEST(SearchPaths, AnAnswerBelongsToTheInterfaceItCameInOnOrWasSentTo) {
    BoxNetwork network;
    // kLoopback carries no broadcasts and so gives no path; eth0 and eth1 have indexes 2 and 3.
    network.interfaces = [] { return std::vector{kLoopback, kOffice, kCamera}; };
    const std::vector<SearchPath> paths = SearchPaths(network);
    const struct {
        const char* what;
        unsigned arrived_on;
        const char* sent_to;
        const char* path; // "" for the routing's way
    } cases[] = {
        {"a box's answer on its link", 3, "192.168.7.1", "eth1"},
        {"an answer to the limited broadcast", 3, "255.255.255.255", "eth1"},
        {"an answer from this host, on loopback", 1, "192.168.7.1", "eth1"},
        {"from this host to an address no search went from", 1, "127.0.0.1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::UdpSocket::Received got;
        got.interface_index = c.arrived_on;
        got.destination.s_addr = inet_addr(c.sent_to);
        EXPECT_EQ(AnsweredBy(paths, got).name, c.path);
    }
}

TEST(SearchPaths, NamesAWayAndItsFailures) {
    BoxNetwork network;
    const SearchPath camera{"eth1", 3, inet_addr("192.168.7.1"), inet_addr("255.255.255.0")};
    const SearchPath wide{"eth0", 2, inet_addr("10.9.0.1"), inet_addr("255.255.0.0")};
    EXPECT_EQ(DescribePath(camera, network), "eth1 (192.168.7.1/24)");
    EXPECT_EQ(DescribePath(wide, network), "eth0 (10.9.0.1/16)");
    EXPECT_EQ(DescribePath(SearchPath{}, network), "255.255.255.255");
    // A path without an interface is named by the broadcast address, which is in host byte order:
    // 0x7F000001 reads 127.0.0.1.
    network.broadcast = 0x7F000001u;
    EXPECT_EQ(DescribePath(SearchPath{}, network), "127.0.0.1");

    EXPECT_EQ(SendFailure(camera, "Network is unreachable"),
              "Failed sendto() on eth1: Network is unreachable");
    // Without an interface there is no name to put after sendto(), so the "on" part drops out.
    EXPECT_EQ(SendFailure(SearchPath{}, "Network is unreachable"),
              "Failed sendto(): Network is unreachable");
    // Where nothing but loopback broadcasts, the reason is followed by what to do.
    EXPECT_EQ(SendFailure(SearchPath{.no_broadcast_interface = true}, "Network is unreachable"),
              std::string("Failed sendto(): Network is unreachable\n") + kNoBroadcastInterface);
    // Only the program's name is fixed here; the rest of the advice may be reworded freely.
    EXPECT_NE(std::string(kNoBroadcastInterface).find("klxfinder_demo"), std::string::npos);
}

} // namespace
