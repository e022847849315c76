// Force-IP against a responder: the MAC and addresses sent, the acknowledgement read, and refusals
// and silence reported.
#include "platform/gige/gvcp.h"
#include "platform/gige/testing.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace platform::gige;
namespace sim = platform::gige::testing;

namespace {

// The tests call gvcp::force_ip against a UDP socket that a background thread serves on the GVCP
// port, then check both the status it returns and the raw bytes that arrived. The responder stores
// a request before it acknowledges it, so a test reads the bytes only after force_ip has returned.
// This flag is set before the tests run, and each of them skips when it is false.
const bool g_private_network = sim::enter_private_network();

// A device side of force-IP: answers one request and keeps what it was asked.
class ForceIpResponder {
public:
    // The socket is bound before the thread starts, so a request sent right after construction
    // waits in the socket's queue. A failed bind shows only through bound(), which a test checks
    // before it sends.
    explicit ForceIpResponder(std::uint16_t answer_status) : status_(answer_status) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(gvcp::kPort);
        a.sin_addr.s_addr = INADDR_ANY;
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        thread_ = std::thread([this] { run(); });
    }
    // Joining before the close keeps run() from polling a closed descriptor. The 20 ms poll limits
    // how long an idle thread takes to see stop_.
    ~ForceIpResponder() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    bool bound() const { return bound_; }
    std::vector<std::uint8_t> request() { return request_; }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            std::uint8_t buf[600];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            // The signed comparison also drops a failed recvfrom, which gives -1. Eight bytes are
            // needed because the acknowledgement copies bytes 6 and 7.
            if (n < 8 || buf[3] != gvcp::kForceIpCmd)
                continue;
            request_.assign(buf, buf + n);
            // The status goes out high byte first: 0x8006 becomes 0x80, 0x06. The two zeros before
            // the echoed bytes 6 and 7 announce an empty payload.
            std::uint8_t ack[8] = {static_cast<std::uint8_t>(status_ >> 8),
                                   static_cast<std::uint8_t>(status_),
                                   0,
                                   gvcp::kForceIpAck,
                                   0,
                                   0,
                                   buf[6],
                                   buf[7]};
            sendto(fd_, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
    int fd_ = -1;
    bool bound_ = false;
    std::uint16_t status_;
    std::atomic<bool> stop_{false};
    std::vector<std::uint8_t> request_;
    std::thread thread_;
};

TEST(Gvcp, ForceIpSendsMacAndAddressesAndReadsTheAcknowledge) {
    if (!g_private_network)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    ForceIpResponder responder(0);
    ASSERT_TRUE(responder.bound());
    const std::array<std::uint8_t, 6> mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xEF};
    ASSERT_EQ(gvcp::force_ip(mac, inet_addr("192.168.7.20"), inet_addr("255.255.255.0"),
                             inet_addr("192.168.7.1"), 1000),
              status::ok);
    const auto r = responder.request();
    // A fatal check, since the lines below index into the request.
    ASSERT_EQ(r.size(), gvcp::kHeaderSize + gvcp::kForceIpPayload);
    EXPECT_EQ(r[0], 0x42);
    EXPECT_EQ(0, std::memcmp(r.data() + 8 + 2, mac.data(), 6));
    const std::uint8_t ip[4] = {192, 168, 7, 20}, mask[4] = {255, 255, 255, 0},
                       gw[4] = {192, 168, 7, 1};
    // inet_addr yields network byte order, so the address must appear in the payload in its
    // written order, 192 first.
    EXPECT_EQ(0, std::memcmp(r.data() + 8 + 20, ip, 4));
    EXPECT_EQ(0, std::memcmp(r.data() + 8 + 36, mask, 4));
    EXPECT_EQ(0, std::memcmp(r.data() + 8 + 52, gw, 4));
}

TEST(Gvcp, ForceIpReportsARefusalAndASilence) {
    if (!g_private_network)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    const std::array<std::uint8_t, 6> mac{1, 2, 3, 4, 5, 6};
    {
        ForceIpResponder responder(0x8006);
        ASSERT_TRUE(responder.bound());
        EXPECT_EQ(gvcp::force_ip(mac, 1, 2, 3, 1000), 0x8006);
    }
    // The responder's scope has ended and its socket is closed, so nothing answers and the call
    // has to end by its 100 ms limit.
    EXPECT_EQ(gvcp::force_ip(mac, 1, 2, 3, 100), status::timeout);
}

} // namespace
