// Address texts of the layer: IPv4 dotted quads and ':'-separated lower-case MAC addresses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vazi::detail {

// `ip` in network byte order.
std::string ip_text(std::uint32_t ip);
// Network byte order; nullopt when the text is no dotted quad.
std::optional<std::uint32_t> parse_ip(const std::string& text);
std::string mac_text(const std::array<std::uint8_t, 6>& mac);
std::string lower(std::string text);

// The host interface (network byte order) through which `camera_ip` is reached: the one whose
// subnet holds it, the loopback interface for a loopback address, else the first interface.
std::uint32_t host_for(std::uint32_t camera_ip);

} // namespace vazi::detail
