#pragma once
// The datagrams between the box finder and the boxes, byte for byte.
#include "boxfinder/box_entry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace boxfinder {

constexpr size_t kBoxDatagramSize = 64;

using Datagram = std::vector<uint8_t>;

// "Who?" or "Get?" followed by zero bytes, 64 bytes.
Datagram BoxQuery(const char (&text)[5]);

// Applies a capability reply ('#' first) to an entry: capabilities, netmask, update port and
// MAC address as far as the bits and the reply's length allow. False when it is no such reply.
bool ApplyCapabilityReply(const uint8_t* reply, size_t size, iKLXBox& entry);

// The description a box sends in answer to "Who?", at most 63 characters; nothing when the
// datagram is no description reply. A reply is a text of at least one character and no control
// characters, its first not '#', ended by a zero byte; a box with a longer text sends more than
// the 64 bytes read (`longer`), and then the 64 bytes are all text.
std::optional<std::string> ReadDescriptionReply(const uint8_t* reply, size_t size, bool longer);

// "CIP!": 44 bytes with a netmask for boxes that take one, otherwise 64 bytes whose netmask field
// is zero. `address` in host byte order, `netmask` in network byte order.
Datagram ChangeIpDatagram(const iKLXBox& box, uint32_t address, uint32_t netmask);

// "Res!" and the description, 64 bytes.
Datagram ResetDatagram(const iKLXBox& box);

// The 300-byte BOOTP reply that re-addresses a serial device server. `address` in host byte
// order, `netmask` in network byte order; without a netmask no options are written.
Datagram BootpReply(const MacAddress& mac, uint32_t address, uint32_t netmask);

} // namespace boxfinder
