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
    // Bits 30..28: 0 transmitter, 1 receiver, 2 transceiver, 3 peripheral.
    std::uint32_t deviceMode = 0;
    std::string manufacturer, model, version, manufacturerInfo, serial, userName;
    HostInterface host; // interface the answer came in on
};

// Broadcasts a discovery request once on every up interface (or only the one with interface
// index only_interface when not 0) and collects the answers for timeout_ms, those sent to the
// limited broadcast included. Each answer belongs to the interface whose subnet holds the device,
// else to the one it came in on; a device that answers on several paths is listed once, by its
// reachable path where it has one.
VZ_EXPORT Status discover(std::vector<DiscoveredDevice>& out, std::uint32_t timeout_ms,
                          unsigned only_interface = 0);

// Broadcasts a force-IP request for the device with the given MAC address and waits up to
// timeout_ms for its acknowledge. Addresses in network byte order.
VZ_EXPORT Status force_ip(const std::array<std::uint8_t, 6>& mac, std::uint32_t ip,
                          std::uint32_t mask, std::uint32_t gateway, std::uint32_t timeout_ms,
                          unsigned only_interface = 0);

// An action command: devices whose device key equals it, whose group key equals it and whose
// group mask shares a bit with it act on it (at `time` on their clock when scheduled).
struct ActionCommand {
    std::uint32_t device_key = 0, group_key = 0, group_mask = 0;
    bool scheduled = false;
    std::uint64_t time = 0;
};
struct ActionAck {
    std::uint32_t ip = 0;     // network byte order, the answering device
    std::uint16_t status = 0; // 0, or one of the action statuses below
};
inline constexpr std::uint16_t kActionStatusLate = 0x8016;
inline constexpr std::uint16_t kActionStatusOverflow = 0x8015;
inline constexpr std::uint16_t kActionStatusNoReferenceTime = 0x8013;
inline constexpr std::size_t kMaxActionAcks = 1024;

// Broadcasts the action command on the interfaces with the given interface indices and, when
// acknowledgements are asked for, collects them for timeout_ms (or until `expected` came, when
// not 0; never more than kMaxActionAcks). Only acknowledges of this request count.
VZ_EXPORT Status send_action(const ActionCommand& action, const std::vector<unsigned>& interfaces,
                             std::uint32_t timeout_ms, std::uint32_t expected, bool want_acks,
                             std::vector<ActionAck>& acks);
// The status an action acknowledge of request `id` carries; false for a packet that is none.
VZ_EXPORT bool read_action_ack(const std::uint8_t* packet, std::size_t size, std::uint16_t id,
                               std::uint16_t& status);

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
inline constexpr std::uint16_t kActionCmd = 0x0100;
inline constexpr std::uint16_t kActionAck = 0x0101;
inline constexpr std::size_t kActionPayload = 12; // + 8 for the scheduled time

} // namespace platform::gige::gvcp
