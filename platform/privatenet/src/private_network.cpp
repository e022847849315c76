// The private network namespace: entered once, with the loopback interface up and multicast
// routed on it.
#include "platform/private_network.h"

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
bool g_private = false;
// Asked for from static initialisers of other files: made on first use.
std::string& problem() {
    static std::string text = "the private network namespace was not asked for";
    return text;
}

// The loopback interface up with multicast on it, and the multicast groups routed to it, so that
// receivers on loopback hear them.
bool set_up_loopback() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    if (ok) {
        req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP | IFF_RUNNING | IFF_MULTICAST);
        ok = ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    }
    if (ok) {
        rtentry route{};
        auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
        dst->sin_family = AF_INET;
        dst->sin_addr.s_addr = htonl(0xE0000000);
        auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
        mask->sin_family = AF_INET;
        mask->sin_addr.s_addr = htonl(0xF0000000);
        reinterpret_cast<sockaddr_in*>(&route.rt_gateway)->sin_family = AF_INET;
        route.rt_flags = RTF_UP;
        char device[] = "lo";
        route.rt_dev = device;
        ok = ioctl(fd, SIOCADDRT, &route) == 0;
    }
    close(fd);
    return ok;
}
} // namespace

bool enter_private_network() {
    if (g_private)
        return true;
    problem() = enter_own_namespaces(CLONE_NEWNET);
    if (!problem().empty())
        return false;
    problem() = "the loopback interface of the private network namespace cannot be set up";
    g_private = set_up_loopback();
    if (g_private)
        problem().clear();
    return g_private;
}

bool in_private_network() {
    return g_private;
}

std::string private_network_problem() {
    return g_private ? std::string() : "needs a private network namespace: " + problem();
}

} // namespace platform
