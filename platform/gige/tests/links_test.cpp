// Discovery and action commands over real links: two veth pairs into a device namespace of the
// test's own, the host ends on separate subnets. One device answers on its subnet, one from a
// foreign address to the limited broadcast; both count what reaches them.
#include "platform/gige/gvcp.h"
#include "platform/gige/testing.h"
#include "platform/namespaces.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform::gige;
namespace sim = platform::gige::testing;

namespace {

// The tests run discovery and action commands from the host ends of two veth pairs, while one
// thread inside a second network namespace plays the devices at the other ends. That thread finds
// out which link a request came in on, counts it for each device configured there and sends the
// answer out by the same link. The fixture builds the links and starts the thread before each
// test, so the counters begin at zero. The tests then compare the counters with what the gvcp
// calls returned.
const bool g_private_network = sim::enter_private_network();

// True only if the shell command exits with 0. Its output is discarded, so a failure shows in the
// result alone.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a device of the namespace answers as, per link it listens on.
struct LinkDevice {
    const char* link; // interface in the device namespace
    const char* ip;   // address the device reports and answers from
    std::uint8_t mac_last;
    bool to_broadcast; // answers to the limited broadcast instead of the sender
};

// Devices in a namespace of their own, answering discovery and counting action commands.
class DeviceNamespace {
public:
    DeviceNamespace() {
        ok_ = ns_.ok() && run("ip link add vzh1 type veth peer name vzd1 netns " + ns_.path()) &&
              run("ip link add vzh2 type veth peer name vzd2 netns " + ns_.path()) &&
              run("ip addr add 10.31.1.1/24 brd + dev vzh1") &&
              run("ip addr add 10.31.2.1/24 brd + dev vzh2") && run("ip link set vzh1 up") &&
              run("ip link set vzh2 up") &&
              // As on a plant PC: the first link carries the default route.
              run("ip route add default dev vzh1") &&
              inside("ip addr add 10.31.1.50/24 dev vzd1") &&
              inside("ip addr add 10.99.0.7/24 dev vzd2") && inside("ip link set vzd1 up") &&
              inside("ip link set vzd2 up") && inside("ip link set lo up");
    }
    ~DeviceNamespace() {
        stop();
        // Deleting one end of a veth pair removes its peer too, so nothing has to be deleted
        // inside the namespace. After a partial setup these commands may fail, and their results
        // are ignored.
        run("ip link del vzh1");
        run("ip link del vzh2");
    }
    bool ok() const { return ok_; }
    std::string problem() const {
        return ns_.ok() ? "cannot make the veth links into it" : ns_.problem();
    }

    void start(std::vector<LinkDevice> devices) {
        devices_ = std::move(devices);
        std::atomic<int> ready{0};
        // A socket belongs to the network namespace of the thread that creates it, so the thread
        // enters the namespace first and opens the socket itself.
        thread_ = std::thread([this, &ready] {
            if (!ns_.enter()) {
                ready = -1;
                return;
            }
            fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int one = 1;
            setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
            // Makes recvmsg report the arrival interface of each datagram, which serve() needs to
            // tell the links apart on a single socket.
            setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_port = htons(gvcp::kPort);
            if (bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
                ready = -1;
                return;
            }
            ready = 1;
            serve();
        });
        // ready lives on this stack frame and the thread holds a reference to it, so start() must
        // not return before the thread has written its one value. After that the socket is bound,
        // and requests are queued even if serve() has not yet polled.
        while (ready == 0)
            std::this_thread::yield();
        ASSERT_EQ(ready, 1);
    }
    // Works also when start() never ran, and a second call does nothing: the thread is then not
    // joinable and fd_ is -1. The join comes first because the thread uses fd_.
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }
    unsigned discoveries(unsigned device) const { return discoveries_[device]; }
    unsigned actions(unsigned device) const { return actions_[device]; }

private:
    void serve() {
        std::vector<unsigned> index;
        // Interface indexes are looked up in the calling thread's namespace, so this has to run on
        // the thread that entered it.
        for (const auto& d : devices_)
            index.push_back(if_nametoindex(d.link));
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            std::uint8_t buf[600];
            sockaddr_in from{};
            iovec iov{buf, sizeof buf};
            alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
            msghdr msg{};
            msg.msg_name = &from;
            msg.msg_namelen = sizeof from;
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = recvmsg(fd_, &msg, 0);
            if (n < 8 || buf[0] != 0x42)
                continue;
            unsigned on = 0;
            for (cmsghdr* cm = CMSG_FIRSTHDR(&msg); cm != nullptr; cm = CMSG_NXTHDR(&msg, cm))
                if (cm->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info{};
                    std::memcpy(&info, CMSG_DATA(cm), sizeof info);
                    on = static_cast<unsigned>(info.ipi_ifindex);
                }
            // There is no break after a match, because several devices may share a link. A
            // discovery request arriving on vzd2 is counted and answered for entries 1 and 2.
            for (std::size_t k = 0; k < devices_.size(); ++k) {
                if (index[k] != on)
                    continue;
                const std::uint16_t command = static_cast<std::uint16_t>(buf[2] << 8 | buf[3]);
                if (command == gvcp::kActionCmd) {
                    ++actions_[k];
                    answer(devices_[k], index[k], from, buf, gvcp::kActionAck, 0);
                } else if (command == gvcp::kDiscoveryCmd) {
                    ++discoveries_[k];
                    answer(devices_[k], index[k], from, buf, gvcp::kDiscoveryAck,
                           gvcp::kDiscoveryAckPayload);
                }
            }
        }
    }
    void answer(const LinkDevice& d, unsigned link, sockaddr_in to, const std::uint8_t* request,
                std::uint16_t ack, std::size_t payload) {
        // The zeroed header leaves the status at 0, success. Length and command are written high
        // byte first, and bytes 6 and 7 repeat the request's so that the sender can match the
        // answer. An action acknowledgement has payload 0 and is the header alone.
        std::vector<std::uint8_t> p(gvcp::kHeaderSize + payload, 0);
        p[2] = static_cast<std::uint8_t>(ack >> 8);
        p[3] = static_cast<std::uint8_t>(ack);
        p[5] = static_cast<std::uint8_t>(payload);
        p[4] = static_cast<std::uint8_t>(payload >> 8);
        p[6] = request[6];
        p[7] = request[7];
        in_addr ip{};
        inet_pton(AF_INET, d.ip, &ip);
        if (payload != 0) {
            std::uint8_t* q = p.data() + gvcp::kHeaderSize;
            const std::uint8_t mac[6] = {0x00, 0x11, 0x1C, 0x00, 0x00, d.mac_last};
            std::memcpy(q + 10, mac, 2);
            std::memcpy(q + 12, mac + 2, 4);
            std::memcpy(q + 36, &ip, 4);
            const std::uint32_t mask = htonl(0xFFFFFF00);
            std::memcpy(q + 52, &mask, 4);
            std::snprintf(reinterpret_cast<char*>(q + 104), 32, "link device %u", d.mac_last);
        }
        // to is a copy, so only the address changes here: the answer still goes to the requester's
        // port, and the next device sees the original sender.
        if (d.to_broadcast)
            to.sin_addr.s_addr = INADDR_BROADCAST;
        iovec iov{p.data(), p.size()};
        alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr msg{};
        msg.msg_name = &to;
        msg.msg_namelen = sizeof to;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* cm = CMSG_FIRSTHDR(&msg);
        cm->cmsg_level = IPPROTO_IP;
        cm->cmsg_type = IP_PKTINFO;
        cm->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(link);
        info.ipi_spec_dst = ip;
        std::memcpy(CMSG_DATA(cm), &info, sizeof info);
        sendmsg(fd_, &msg, 0);
    }

    // The commands that set up the devices' side.
    bool inside(const std::string& command) { return ns_.run(command + " >/dev/null 2>&1"); }

    platform::testing::NetworkNamespace ns_;
    bool ok_ = false;
    int fd_ = -1;
    std::vector<LinkDevice> devices_;
    std::atomic<bool> stop_{false};
    // Indexed by position in devices_, which limits start() to four devices. They are atomic
    // because the test thread reads them while serve() may still be counting.
    std::atomic<unsigned> discoveries_[4]{}, actions_[4]{};
    std::thread thread_;
};

class Links : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp returns at once and keeps the test body from running, so the tests can
        // use ns_ without a check.
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        ns_ = std::make_unique<DeviceNamespace>();
        if (!ns_->ok())
            GTEST_SKIP() << "cannot make a device namespace with veth links: " << ns_->problem();
        // Device 1 also answers on the second link, to the limited broadcast: one entry still.
        ns_->start({{"vzd1", "10.31.1.50", 1, false},
                    {"vzd2", "10.99.0.7", 2, true},
                    {"vzd2", "10.31.1.50", 1, true}});
    }
    std::unique_ptr<DeviceNamespace> ns_;
};

TEST_F(Links, DiscoverySendsOnceAndMatchesEachAnswerToItsInterface) {
    std::vector<gvcp::DiscoveredDevice> found;
    ASSERT_EQ(gvcp::discover(found, 300), status::ok);
    // A second broadcast down the same link would make this 2.
    EXPECT_EQ(ns_->discoveries(0), 1u);
    EXPECT_EQ(ns_->discoveries(1), 1u);
    // Three answers come back, but entries 0 and 2 report the same MAC and address and count as
    // one device. It must stay attached to vzh1, although its other answer came in on vzh2.
    ASSERT_EQ(found.size(), 2u);
    for (const auto& d : found) {
        char ip[INET_ADDRSTRLEN], host[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &d.ip, ip, sizeof ip);
        inet_ntop(AF_INET, &d.host.ip, host, sizeof host);
        if (d.mac[5] == 1) {
            EXPECT_STREQ(ip, "10.31.1.50");
            EXPECT_STREQ(host, "10.31.1.1");
            EXPECT_EQ(d.host.name, "vzh1");
        } else {
            // Foreign address, answered to the limited broadcast: the interface it came in on.
            EXPECT_STREQ(ip, "10.99.0.7");
            EXPECT_STREQ(host, "10.31.2.1");
            EXPECT_EQ(d.host.name, "vzh2");
        }
    }
}

TEST_F(Links, OneActionCommandActsOnceAndIsAcknowledgedOnce) {
    const gvcp::ActionCommand action{0x10, 0x20, 0x01, false, 0};
    std::vector<gvcp::ActionAck> acks;
    ASSERT_EQ(gvcp::send_action(action, {if_nametoindex("vzh1")}, 300, 0, true, acks), status::ok);
    EXPECT_EQ(ns_->actions(0), 1u);
    // Only vzh1 was named for sending, so nothing may reach the device on the other link.
    EXPECT_EQ(ns_->actions(1), 0u);
    ASSERT_EQ(acks.size(), 1u);
    char ip[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &acks[0].ip, ip, sizeof ip);
    EXPECT_STREQ(ip, "10.31.1.50");
}

} // namespace
