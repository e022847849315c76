// GigE Vision control protocol operations that need no connection: discovery of the devices on
// the host's IPv4 interfaces and forcing a device's IP configuration by its MAC address.
#pragma once

#include "platform/export.h"
#include "platform/gige/status.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::gige::gvcp {

inline constexpr std::uint16_t kPort = 3956;

struct HostInterface {
    std::string name;
    unsigned index = 0;          // interface index of the system
    std::uint32_t ip = 0;        // network byte order
    std::uint32_t mask = 0;      // network byte order
    std::uint32_t broadcast = 0; // network byte order, 0 when the interface has none
    std::array<std::uint8_t, 6> mac{};
    bool loopback = false;
};

// Up IPv4 interfaces of the host.
VZ_EXPORT std::vector<HostInterface> host_interfaces();

struct DiscoveredDevice {
    std::uint32_t ip = 0;         // network byte order
    std::uint32_t subnetMask = 0; // network byte order
    std::uint32_t gateway = 0;    // network byte order
    std::array<std::uint8_t, 6> mac{};
    std::uint32_t ipConfigCurrent = 0;
    std::string manufacturer, model, version, manufacturerInfo, serial, userName;
    HostInterface host; // interface the answer came in on
};

// Broadcasts a discovery request on every up interface (or only the one with interface index
// only_interface when not 0) and collects the answers for timeout_ms.
VZ_EXPORT Status discover(std::vector<DiscoveredDevice>& out, std::uint32_t timeout_ms,
                          unsigned only_interface = 0);

// Broadcasts a force-IP request for the device with the given MAC address and waits up to
// timeout_ms for its acknowledge. Addresses in network byte order.
VZ_EXPORT Status force_ip(const std::array<std::uint8_t, 6>& mac, std::uint32_t ip,
                          std::uint32_t mask, std::uint32_t gateway, std::uint32_t timeout_ms,
                          unsigned only_interface = 0);

// Reads a discovery acknowledge of request `id` (all but the host it came in on); false for a
// packet that is none.
VZ_EXPORT bool read_discovery_ack(const std::uint8_t* packet, std::size_t size, std::uint16_t id,
                                  DiscoveredDevice& device);
// The status a force-IP acknowledge of request `id` carries; false for a packet that is none.
VZ_EXPORT bool read_force_ip_ack(const std::uint8_t* packet, std::size_t size, std::uint16_t id,
                                 Status& status);

// Wire formats, exposed for responders in tests.
inline constexpr std::uint16_t kDiscoveryCmd = 0x0002;
inline constexpr std::uint16_t kDiscoveryAck = 0x0003;
inline constexpr std::uint16_t kForceIpCmd = 0x0004;
inline constexpr std::uint16_t kForceIpAck = 0x0005;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kDiscoveryAckPayload = 248;
inline constexpr std::size_t kForceIpPayload = 56;

} // namespace platform::gige::gvcp
