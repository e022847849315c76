// The UDP socket's options, its sending from a chosen local address and what receive reports.
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

using platform::ipv4_address;
using platform::UdpSocket;

namespace {

// Sends real datagrams between sockets on loopback and checks both what arrives and which errno a
// refused call leaves. The usual path is to bind a receiver to port 0, read the chosen port with
// local_port, send to it, wait in readable and then call receive, which does not wait by itself.
// Address constants are in host byte order and pass through ipv4_address or network_address before
// they reach a socket call.
constexpr uint32_t kLoopback = INADDR_LOOPBACK;   // 127.0.0.1
constexpr uint32_t kSecondLoopback = 0x7f000002u; // 127.0.0.2, another local address on lo

// Port 0 lets the kernel pick a free port, so tests need no fixed number. The checks are EXPECT
// because a fatal ASSERT returns no value and cannot be used in a function that has to return the
// socket.
UdpSocket bound_socket(const UdpSocket::Options& options, uint32_t address, uint16_t port = 0) {
    UdpSocket s = UdpSocket::open(options);
    EXPECT_TRUE(s.valid());
    EXPECT_TRUE(s.bind(ipv4_address(address, port))) << "errno " << errno;
    return s;
}

// Loopback delivers at once; the bound only keeps a broken run from hanging.
bool readable(const UdpSocket& s) {
    pollfd p{s.fd(), POLLIN, 0};
    // poll gives the number of ready descriptors, so a timeout (0) and an error (-1) both count as
    // not readable.
    return ::poll(&p, 1, 2000) == 1;
}

in_addr network_address(uint32_t host_order) {
    return in_addr{htonl(host_order)};
}

} // namespace

TEST(UdpSocket, ReuseAndBroadcastOptionsDecideWhatTheSystemAllows) {
    // Linux lets UDP sockets share a port only when each of them set SO_REUSEADDR, so the first
    // socket needs the option as much as the second.
    const UdpSocket first = bound_socket({.reuse_address = true}, INADDR_ANY);
    const uint16_t port = first.local_port();
    ASSERT_NE(port, 0);

    UdpSocket sharing = UdpSocket::open({.reuse_address = true});
    EXPECT_TRUE(sharing.bind(ipv4_address(INADDR_ANY, port))) << "errno " << errno;
    // Lacks the option, so its bind fails although the two sockets already on the port both allow
    // sharing.
    UdpSocket plain = UdpSocket::open({});
    EXPECT_FALSE(plain.bind(ipv4_address(INADDR_ANY, port)));
    EXPECT_EQ(errno, EADDRINUSE);
    EXPECT_EQ(plain.local_port(), 0) << "a socket that could not bind reports no port";

    // Through loopback, which has a route for the broadcast on any machine.
    const unsigned loopback_index = ::if_nametoindex("lo");
    const std::vector<uint8_t> bytes{1, 2, 3};
    const sockaddr_in everyone = ipv4_address(INADDR_BROADCAST, port);
    // The quiet and loud sockets differ only in SO_BROADCAST, without which Linux refuses a
    // broadcast destination with EACCES.
    const UdpSocket quiet = UdpSocket::open({});
    EXPECT_FALSE(quiet.send_from(everyone, bytes, network_address(INADDR_ANY), loopback_index));
    EXPECT_EQ(errno, EACCES);
    const UdpSocket loud = UdpSocket::open({.broadcast = true});
    EXPECT_TRUE(loud.send_from(everyone, bytes, network_address(INADDR_ANY), loopback_index))
        << "errno " << errno;
}

TEST(UdpSocket, SendsFromTheChosenAddressAndReceiveNamesSenderAndInterface) {
    const unsigned loopback_index = ::if_nametoindex("lo");
    ASSERT_NE(loopback_index, 0u);
    const UdpSocket with_info = bound_socket({.packet_info = true}, kLoopback);
    const UdpSocket without_info = bound_socket({}, kLoopback);
    // Bound to no particular address, so the source a receiver sees is decided by send_from, while
    // the port is fixed and can be compared below.
    const UdpSocket sender = bound_socket({}, INADDR_ANY);

    struct Case {
        const UdpSocket* receiver;
        uint32_t source;    // host byte order; INADDR_ANY lets the routing choose
        unsigned interface; // 0: any
        uint32_t seen_from;
        unsigned seen_interface;
        uint32_t seen_destination; // host byte order
    };
    const Case cases[] = {
        {&with_info, kSecondLoopback, 0, kSecondLoopback, loopback_index, kLoopback},
        {&with_info, kSecondLoopback, loopback_index, kSecondLoopback, loopback_index, kLoopback},
        {&with_info, INADDR_ANY, 0, kLoopback, loopback_index, kLoopback},
        {&without_info, kSecondLoopback, 0, kSecondLoopback, 0, INADDR_ANY},
    };
    const std::vector<uint8_t> bytes{0x42, 0x01, 0x00, 0x02, 0xff};
    for (const Case& c : cases) {
        const sockaddr_in to = ipv4_address(kLoopback, c.receiver->local_port());
        ASSERT_TRUE(sender.send_from(to, bytes, network_address(c.source), c.interface))
            << "errno " << errno;
        ASSERT_TRUE(readable(*c.receiver));
        std::vector<uint8_t> buffer(64);
        const auto got = c.receiver->receive(buffer);
        ASSERT_TRUE(got.has_value()) << "errno " << errno;
        // Cuts the 64-byte buffer to the five bytes received, so the comparison covers length as
        // well as content.
        buffer.resize(got->size);
        EXPECT_EQ(buffer, bytes);
        EXPECT_EQ(ntohl(got->from.sin_addr.s_addr), c.seen_from);
        EXPECT_EQ(ntohs(got->from.sin_port), sender.local_port());
        EXPECT_EQ(got->interface_index, c.seen_interface);
        EXPECT_EQ(ntohl(got->destination.s_addr), c.seen_destination);
        EXPECT_FALSE(got->truncated);
    }
}

// A plain send leaves from the address the socket is bound to; send_from with INADDR_ANY lets the
// routing choose even then.
TEST(UdpSocket, SendLeavesFromTheBoundAddress) {
    // Receiver and sender sit on different loopback addresses; with the same one, the two sends
    // below would look alike.
    const UdpSocket receiver = bound_socket({}, kLoopback);
    const UdpSocket sender = bound_socket({}, kSecondLoopback);
    const sockaddr_in to = ipv4_address(kLoopback, receiver.local_port());
    const std::vector<uint8_t> bytes{9, 8, 7};
    std::vector<uint8_t> buffer(8);
    ASSERT_TRUE(sender.send(to, bytes)) << "errno " << errno;
    ASSERT_TRUE(readable(receiver));
    auto got = receiver.receive(buffer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size, bytes.size());
    EXPECT_EQ(ntohl(got->from.sin_addr.s_addr), kSecondLoopback);
    EXPECT_EQ(ntohs(got->from.sin_port), sender.local_port());

    ASSERT_TRUE(sender.send_from(to, bytes, network_address(INADDR_ANY)));
    ASSERT_TRUE(readable(receiver));
    got = receiver.receive(buffer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(ntohl(got->from.sin_addr.s_addr), kLoopback);
}

TEST(UdpSocket, ReceiveReturnsAtOnceWhenNothingCameAndCutsWhatDoesNotFit) {
    const UdpSocket receiver = bound_socket({}, kLoopback);
    std::vector<uint8_t> buffer(4);
    // Nothing has been sent yet, so a receive that waited would hang the test here.
    EXPECT_FALSE(receiver.receive(buffer).has_value());
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);

    // Never bound explicitly; the kernel assigns a port on the first send.
    const UdpSocket sender = UdpSocket::open({});
    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(sender.send_from(ipv4_address(kLoopback, receiver.local_port()), bytes,
                                 network_address(INADDR_ANY)));
    ASSERT_TRUE(readable(receiver));
    const auto got = receiver.receive(buffer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size, 4u);
    EXPECT_TRUE(got->truncated);
    EXPECT_EQ(buffer, std::vector<uint8_t>({1, 2, 3, 4}));
    EXPECT_FALSE(receiver.receive(buffer).has_value()) << "the rest of the datagram is gone";
}

TEST(UdpSocket, JoinsAMulticastGroupOnAnInterfaceAndRefusesAnAddressThatIsNone) {
    const unsigned loopback_index = ::if_nametoindex("lo");
    ASSERT_NE(loopback_index, 0u);
    constexpr uint32_t kGroup = 0xEFFF0007u; // 239.255.0.7
    UdpSocket member = bound_socket({.reuse_address = true}, kGroup);
    ASSERT_TRUE(member.join_group(network_address(kGroup), network_address(kLoopback)))
        << "errno " << errno;
    const std::vector<uint8_t> bytes{7, 7, 7};
    const UdpSocket sender = UdpSocket::open({});
    // Names lo by index so the datagram leaves on the interface where the group was joined,
    // whatever the machine's multicast route is. The sender itself needs no membership.
    ASSERT_TRUE(sender.send_from(ipv4_address(kGroup, member.local_port()), bytes,
                                 network_address(kLoopback), loopback_index))
        << "errno " << errno;
    ASSERT_TRUE(readable(member));
    std::vector<uint8_t> buffer(8);
    const auto got = member.receive(buffer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size, bytes.size());

    UdpSocket other = UdpSocket::open({});
    EXPECT_FALSE(other.join_group(network_address(kLoopback), network_address(kLoopback)));
    EXPECT_EQ(errno, EINVAL);
}
