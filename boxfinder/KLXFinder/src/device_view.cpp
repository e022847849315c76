// The rows and actions the dialogs show of an entry. Texts a box sent are shown with control and
// direction-changing characters replaced, so no box can disguise its row.
#include "klxfinder/device_view.h"

#include "boxfinder/net_socket.h"

#include <arpa/inet.h>

namespace klxfinder {

using namespace boxfinder;

std::string ShownText(const std::string& text) {
    static const std::string kReplacement = "\xEF\xBF\xBD";
    const auto byte = [&](size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned b = byte(i);
        size_t hidden = 0; // bytes of a character that is not shown as it is
        if (b < 0x20 || b == 0x7F)
            hidden = 1;
        else if (b == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F)
            hidden = 2; // C1 controls
        else if (b == 0xD8 && byte(i + 1) == 0x9C)
            hidden = 2; // U+061C arabic letter mark
        else if (b == 0xE2 && byte(i + 1) == 0x80 &&
                 (byte(i + 2) == 0x8E || byte(i + 2) == 0x8F ||
                  (byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE)))
            hidden = 3; // U+200E, U+200F, U+202A..U+202E
        else if (b == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9)
            hidden = 3; // U+2066..U+2069
        if (hidden) {
            shown += kReplacement;
            i += hidden;
        } else {
            shown += text[i++];
        }
    }
    return shown;
}

DeviceRow RowOf(const iKLXBox& entry) {
    return {dotted_address(entry.address), ShownText(entry.description),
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
