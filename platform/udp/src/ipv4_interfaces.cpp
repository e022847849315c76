// The host's up IPv4 interfaces from getifaddrs, with each interface's hardware address.
#include "platform/ipv4_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

uint32_t address_of(const sockaddr* a) {
    return a == nullptr ? 0 : reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr;
}

} // namespace

std::vector<Ipv4Interface> ipv4_interfaces() {
    std::vector<Ipv4Interface> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    // Only for the hardware addresses; without it the interfaces are still listed.
    const int query = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        if ((a->ifa_flags & IFF_UP) == 0)
            continue;
        Ipv4Interface i;
        i.name = a->ifa_name;
        i.index = ::if_nametoindex(a->ifa_name);
        i.address = address_of(a->ifa_addr);
        i.netmask = address_of(a->ifa_netmask);
        // The union holds the far end's address instead on a point-to-point link, and for an
        // address given no broadcast address the C library puts the address itself there.
        i.can_broadcast = (a->ifa_flags & IFF_BROADCAST) != 0;
        if (i.can_broadcast && address_of(a->ifa_broadaddr) != i.address)
            i.broadcast = address_of(a->ifa_broadaddr);
        i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        if (query >= 0) {
            ifreq request{};
            std::strncpy(request.ifr_name, a->ifa_name, IFNAMSIZ - 1);
            if (::ioctl(query, SIOCGIFHWADDR, &request) == 0)
                std::memcpy(i.mac.data(), request.ifr_hwaddr.sa_data, i.mac.size());
        }
        out.push_back(std::move(i));
    }
    if (query >= 0)
        ::close(query);
    ::freeifaddrs(list);
    return out;
}

} // namespace platform
