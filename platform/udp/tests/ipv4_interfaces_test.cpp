// The host's up IPv4 interfaces as the broadcast searches see them, on links made in a network
// namespace of the test program's own.
#include "platform/ipv4_interfaces.h"
#include "platform/namespaces.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Before any thread starts. The socket tests beside these run on loopback, brought up here.
const std::string g_no_network = [] {
    std::string why = platform::testing::enter_namespaces(CLONE_NEWNET);
    if (why.empty() && !run("ip link set lo up"))
        why = "cannot bring up loopback in the private network namespace";
    return why;
}();

uint32_t address(const char* dotted) {
    return inet_addr(dotted);
}

std::string mac_text(const std::array<uint8_t, 6>& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

TEST(Ipv4Interfaces, ListsEachAddressOfTheLinksThatAreUp) {
    if (!g_no_network.empty())
        GTEST_SKIP() << g_no_network;
    // vzu0: two addresses, the second given no broadcast address; vzu1: up without an IPv4
    // address; vzu2: an address, but down.
    ASSERT_TRUE(run("ip link add vzu0 address 02:00:0a:3d:00:01 type veth peer name vzu1") &&
                run("ip link add vzu2 type veth peer name vzu3") &&
                run("ip addr add 10.61.0.1/24 brd + dev vzu0") &&
                run("ip addr add 10.62.0.1/16 dev vzu0") &&
                run("ip addr add 10.63.0.1/24 brd + dev vzu2") && run("ip link set vzu0 up") &&
                run("ip link set vzu1 up"))
        << "cannot make the veth links";

    const struct {
        const char* name;
        const char* address;
        const char* netmask;
        bool can_broadcast;
        const char* broadcast; // nullptr: none
        bool loopback;
        const char* mac;
    } expected[] = {
        {"lo", "127.0.0.1", "255.0.0.0", false, nullptr, true, "00:00:00:00:00:00"},
        {"vzu0", "10.61.0.1", "255.255.255.0", true, "10.61.0.255", false, "02:00:0a:3d:00:01"},
        {"vzu0", "10.62.0.1", "255.255.0.0", true, nullptr, false, "02:00:0a:3d:00:01"},
    };
    const auto listed = platform::ipv4_interfaces();
    ASSERT_EQ(listed.size(), std::size(expected));
    for (size_t k = 0; k < listed.size(); ++k) {
        const auto& e = expected[k];
        const auto& i = listed[k];
        SCOPED_TRACE(e.address);
        EXPECT_EQ(i.name, e.name);
        EXPECT_EQ(i.index, ::if_nametoindex(e.name));
        EXPECT_EQ(i.address, address(e.address));
        EXPECT_EQ(i.netmask, address(e.netmask));
        EXPECT_EQ(i.can_broadcast, e.can_broadcast);
        EXPECT_EQ(i.broadcast, e.broadcast ? address(e.broadcast) : 0u);
        EXPECT_EQ(i.loopback, e.loopback);
        EXPECT_EQ(mac_text(i.mac), e.mac);
    }
}

} // namespace
