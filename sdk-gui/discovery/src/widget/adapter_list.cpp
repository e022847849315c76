// The Ethernet adapters from the host's interfaces, or from a source a test installs.
#include "adapter_list.h"

#include "platform/gige/gvcp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>

#include <mutex>
#include <set>
#include <string>

namespace {

// Supplies the adapter list, from an installed source if there is one, otherwise from the host's
// interfaces. systemAdapters filters what host_interfaces reports by the names ethernetNames
// collects, so if getifaddrs fails the list is empty. The source is shared by the process and
// guarded by the mutex.
std::mutex g_mutex;
std::function<std::vector<NetworkAdapter>()> g_source;

// Names of the interfaces whose link layer is Ethernet.
std::set<std::string> ethernetNames() {
    std::set<std::string> names;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return names;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An entry may have no address; the AF_PACKET ones carry the hardware type.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_hatype == ARPHRD_ETHER)
            names.insert(a->ifa_name);
    }
    freeifaddrs(list);
    return names;
}

} // namespace

std::vector<NetworkAdapter> systemAdapters() {
    const std::set<std::string> ethernet = ethernetNames();
    std::vector<NetworkAdapter> out;
    std::set<std::string> seen;
    for (const auto& host : platform::gige::gvcp::host_interfaces()) {
        // insert reports false for a name seen before, so an interface with several addresses is
        // listed once, with its first.
        if (host.loopback || !ethernet.count(host.name) || !seen.insert(host.name).second)
            continue;
        NetworkAdapter a;
        a.description = QString::fromStdString(host.name);
        a.mac = host.mac;
        char ip[INET_ADDRSTRLEN] = {};
        in_addr addr{};
        // Assigned without conversion, so host.ip has to be in network byte order.
        addr.s_addr = host.ip;
        inet_ntop(AF_INET, &addr, ip, sizeof ip);
        a.ip = QString::fromLatin1(ip);
        out.push_back(a);
    }
    return out;
}

std::vector<NetworkAdapter> networkAdapters() {
    std::function<std::vector<NetworkAdapter>()> source;
    {
        std::lock_guard lock(g_mutex);
        // Copied under the lock and called outside it, so a source may itself call
        // setNetworkAdapterSource without a deadlock.
        source = g_source;
    }
    return source ? source() : systemAdapters();
}

void setNetworkAdapterSource(std::function<std::vector<NetworkAdapter>()> source) {
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}
