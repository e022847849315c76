#include "klxfinder/device_view.h"

#include "boxfinder/net_socket.h"

#include <arpa/inet.h>

namespace klxfinder {

using namespace boxfinder;

DeviceRow RowOf(const iKLXBox& entry) {
    return {dotted_address(entry.address), entry.description,
            entry.has(kHasMac) ? format_mac(entry.mac) : std::string()};
}

DeviceActions ActionsOf(const iKLXBox& entry, bool archive_available) {
    DeviceActions a;
    a.reset = entry.has(kCanReset);
    a.change_ip = entry.has(kCanChangeIp);
    a.tcp_display = entry.has(kHasTcpDisplay) && archive_available;
    a.web_browser = entry.has(kHasWebPage);
    a.firmware_update = entry.has(kCanUpdate);
    return a;
}

bool ParseDottedAddress(const std::string& text, uint32_t& host_order) {
    in_addr a{};
    // inet_pton takes exactly four decimal parts, nothing before or after.
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    host_order = ntohl(a.s_addr);
    return true;
}

} // namespace klxfinder
