// The core's test support: the private network namespace and the control holder.
#include "platform/gige/testing.h"

#include "platform/namespaces.h"

#include <arpa/inet.h>
#include <arv.h>
#include <cstring>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::gige::testing {

namespace {
bool g_private = false;
// Asked for from static initialisers of other files: made on first use.
std::string& problem() {
    static std::string text = "the private network namespace was not asked for";
    return text;
}
} // namespace

bool enter_private_network() {
    if (g_private)
        return true;
    problem() = platform::testing::enter_namespaces(CLONE_NEWNET);
    if (!problem().empty())
        return false;
    problem() = "the loopback interface of the private network namespace cannot be set up";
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
        // Multicast groups reach the receivers on loopback.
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
    g_private = ok;
    if (ok)
        problem().clear();
    return ok;
}

bool in_private_network() {
    return g_private;
}

std::string private_network_problem() {
    return g_private ? std::string() : "needs a private network namespace: " + problem();
}

ControlHolder::ControlHolder(const std::string& address) {
    GInetAddress* camera = g_inet_address_new_from_string(address.c_str());
    if (camera == nullptr)
        return;
    GInetAddress* host = g_inet_address_new_from_string("127.0.0.1");
    ArvDevice* device = arv_gv_device_new(host, camera, nullptr);
    g_object_unref(host);
    g_object_unref(camera);
    device_ = device;
}

ControlHolder::~ControlHolder() {
    if (device_ != nullptr)
        g_object_unref(static_cast<ArvDevice*>(device_));
}

bool ControlHolder::holds() const {
    return device_ != nullptr && arv_gv_device_is_controller(ARV_GV_DEVICE(device_));
}

} // namespace platform::gige::testing
