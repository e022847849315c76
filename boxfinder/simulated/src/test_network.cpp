// The namespaces of the broadcast tests: the broadcast route added over rtnetlink, and a thread
// of its own in a namespace without routes.
#include "boxfinder/simulated/test_network.h"

#include "platform/private_network.h"

#include <arpa/inet.h>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace boxfinder::simulated {

namespace {

void add_attribute(nlmsghdr* msg, unsigned short type, const void* data, size_t size) {
    auto* attr =
        reinterpret_cast<rtattr*>(reinterpret_cast<char*>(msg) + NLMSG_ALIGN(msg->nlmsg_len));
    attr->rta_type = type;
    attr->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(attr), data, size);
    msg->nlmsg_len = NLMSG_ALIGN(msg->nlmsg_len) + RTA_ALIGN(attr->rta_len);
}

// "255.255.255.255/32 dev lo src 127.0.0.1" in the main table, through rtnetlink.
bool add_broadcast_route() {
    const unsigned index = if_nametoindex("lo");
    if (index == 0)
        return false;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    alignas(nlmsghdr) char buffer[256] = {};
    auto* msg = reinterpret_cast<nlmsghdr*>(buffer);
    msg->nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    msg->nlmsg_type = RTM_NEWROUTE;
    msg->nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_REPLACE | NLM_F_ACK;
    msg->nlmsg_seq = 1;
    auto* route = static_cast<rtmsg*>(NLMSG_DATA(msg));
    route->rtm_family = AF_INET;
    route->rtm_dst_len = 32;
    route->rtm_table = RT_TABLE_MAIN;
    route->rtm_protocol = RTPROT_STATIC;
    route->rtm_scope = RT_SCOPE_LINK;
    route->rtm_type = RTN_UNICAST;
    const in_addr_t destination = htonl(INADDR_BROADCAST);
    const in_addr_t source = htonl(INADDR_LOOPBACK);
    const int device = static_cast<int>(index);
    add_attribute(msg, RTA_DST, &destination, sizeof destination);
    add_attribute(msg, RTA_PREFSRC, &source, sizeof source);
    add_attribute(msg, RTA_OIF, &device, sizeof device);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool ok = ::sendto(fd, msg, msg->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                       sizeof kernel) == static_cast<ssize_t>(msg->nlmsg_len);
    if (ok) {
        alignas(nlmsghdr) char answer[512];
        const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
        ok = n >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) &&
             reply->nlmsg_type == NLMSG_ERROR &&
             static_cast<const nlmsgerr*>(NLMSG_DATA(reply))->error == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

bool enter_broadcast_network() {
    static const bool ready = platform::enter_private_network() && add_broadcast_route();
    return ready;
}

bool run_without_routes(const std::function<void()>& fn) {
    bool entered = false;
    // The namespace belongs to the new thread alone; the process keeps its own.
    std::thread([&] {
        entered = ::unshare(CLONE_NEWNET) == 0;
        if (entered)
            fn();
    }).join();
    return entered;
}

std::string broadcast_network_problem() {
    if (!platform::in_private_network())
        return platform::private_network_problem();
    return enter_broadcast_network() ? std::string()
                                     : "the broadcast route on loopback cannot be added";
}

} // namespace boxfinder::simulated
