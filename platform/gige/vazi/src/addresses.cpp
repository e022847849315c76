// Dotted-quad and MAC texts both ways, and the host address that reaches a camera.
#include "addresses.h"

#include "platform/gige/gvcp.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>

namespace vazi::detail {

// Converts IPv4 and MAC addresses to text and back, and picks the host address for reaching a
// camera.
std::string ip_text(std::uint32_t ip) {
    char text[INET_ADDRSTRLEN] = {0};
    in_addr a{};
    a.s_addr = ip;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::optional<std::uint32_t> parse_ip(const std::string& text) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return std::nullopt;
    return a.s_addr;
}

std::string mac_text(const std::array<std::uint8_t, 6>& mac) {
    // Six pairs of digits, five colons and the terminating zero make 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::uint32_t host_for(std::uint32_t camera_ip) {
    const auto hosts = platform::gige::gvcp::host_interfaces();
    for (const auto& h : hosts)
        if (h.mask != 0 && (h.ip & h.mask) == (camera_ip & h.mask))
            return h.ip;
    const bool loopback = (ntohl(camera_ip) >> 24) == 127;
    for (const auto& h : hosts)
        if (h.loopback == loopback)
            return h.ip;
    return hosts.empty() ? htonl(INADDR_LOOPBACK) : hosts.front().ip;
}

} // namespace vazi::detail
