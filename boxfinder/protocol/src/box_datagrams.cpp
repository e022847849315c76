// The queries, commands and replies of the box protocol, and the BOOTP reply that gives a serial
// device server its address, laid out at their fixed offsets.
#include "boxfinder/box_datagrams.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace boxfinder {

namespace {

// Both offsets lie inside the description's room, which starts at byte 4, so a change of address
// overwrites the description from its 33rd character on.
constexpr size_t kNewAddressOffset = 36;
constexpr size_t kNetmaskOffset = 40;
constexpr size_t kChangeIpWithNetmaskSize = 44;

constexpr size_t kBootpSize = 300;

void put_be32(uint8_t* at, uint32_t host_order) {
    const uint32_t n = htonl(host_order);
    std::memcpy(at, &n, 4);
}

// For values already in network byte order, such as the netmasks here; put_be32 would swap them on
// a little-endian host.
void put_raw32(uint8_t* at, uint32_t network_order) {
    std::memcpy(at, &network_order, 4);
}

// A command tag followed by the box's description and its zero byte, cut to 64 bytes.
Datagram command_with_description(const char (&tag)[5], const iKLXBox& box) {
    Datagram d(kBoxDatagramSize, 0);
    std::memcpy(d.data(), tag, 4);
    // The buffer is already zeroed, so a description shorter than 60 bytes is terminated without
    // further work; one of 60 or more fills the datagram to its end.
    const size_t n = std::min(box.description.size(), kBoxDatagramSize - 4);
    std::memcpy(d.data() + 4, box.description.data(), n);
    return d;
}

} // namespace

Datagram BoxQuery(const char (&text)[5]) {
    Datagram d(kBoxDatagramSize, 0);
    std::memcpy(d.data(), text, 4);
    return d;
}

// Each optional field needs both its capability bit and enough bytes; otherwise the entry keeps
// what it had. False, with the entry untouched, for anything that is not a '#' reply of at least
// two bytes.
bool ApplyCapabilityReply(const uint8_t* reply, size_t size, iKLXBox& entry) {
    if (size < 2 || reply[0] != '#')
        return false;
    entry.capabilities = reply[1];
    entry.answered = true;
    if (entry.has(kHasNetmask) && size > 7)
        std::memcpy(&entry.netmask, reply + 4, 4);
    // Low byte first, unlike the addresses: 34 12 is port 0x1234.
    if (entry.has(kCanUpdate) && size > 9)
        entry.update_port = static_cast<uint16_t>(reply[8] | (reply[9] << 8));
    if (entry.has(kHasMac) && size >= 16)
        std::memcpy(entry.mac.data(), reply + 10, 6);
    return true;
}

// `longer` says that the datagram was cut off to fit the buffer. Only then may the text lack its
// zero byte, and only when it fills the whole buffer.
std::optional<std::string> ReadDescriptionReply(const uint8_t* reply, size_t size, bool longer) {
    size = std::min(size, kBoxDatagramSize);
    const uint8_t* end = std::find(reply, reply + size, uint8_t{0});
    const bool terminated = end != reply + size;
    // An empty reply has `end == reply`, which is tested first so that reply[0] is not read.
    if (end == reply || reply[0] == '#' || !(terminated || (longer && size == kBoxDatagramSize)))
        return std::nullopt;
    // Control characters: not a text. Bytes above 0x7F pass (a description in an 8-bit code).
    if (std::any_of(reply, end, [](uint8_t c) { return c < 0x20 || c == 0x7F; }))
        return std::nullopt;
    const size_t n = std::min<size_t>(static_cast<size_t>(end - reply), kBoxDatagramSize - 1);
    return std::string(reinterpret_cast<const char*>(reply), n);
}

// Takes `address` in host byte order but `netmask` in network byte order. With a netmask the
// datagram is cut to 44 bytes, ending right after it; without one it keeps its full size, with
// zeros in the netmask's place.
Datagram ChangeIpDatagram(const iKLXBox& box, uint32_t address, uint32_t netmask) {
    Datagram d = command_with_description("CIP!", box);
    put_be32(d.data() + kNewAddressOffset, address);
    if (box.has(kHasNetmask)) {
        put_raw32(d.data() + kNetmaskOffset, netmask);
        d.resize(kChangeIpWithNetmaskSize);
    } else {
        put_raw32(d.data() + kNetmaskOffset, 0);
    }
    return d;
}

Datagram ResetDatagram(const iKLXBox& box) {
    return command_with_description("Res!", box);
}

Datagram BootpReply(const MacAddress& mac, uint32_t address, uint32_t netmask) {
    Datagram d(kBootpSize, 0);
    d[0] = 2; // reply
    d[1] = 1; // Ethernet
    d[2] = 6;
    // A fixed transaction id: the reply is sent unasked, so there is no request to copy one from.
    const uint8_t xid[4] = {0x08, 0xBB, 0xCC, 0x02};
    std::memcpy(d.data() + 4, xid, 4);
    put_be32(d.data() + 16, address);
    put_be32(d.data() + 20, 0xFFFFFFFFu);
    std::memcpy(d.data() + 28, mac.data(), mac.size());
    // The options area begins at byte 236 with its magic cookie. A zero netmask leaves cookie and
    // option out, and the area stays all zeros.
    if (netmask != 0) {
        const uint8_t cookie[4] = {99, 130, 83, 99};
        std::memcpy(d.data() + 236, cookie, 4);
        d[240] = 1; // subnet mask
        d[241] = 4;
        put_raw32(d.data() + 242, netmask);
    }
    return d;
}

} // namespace boxfinder
