#pragma once
// The SNMP version 1 GetRequest that finds serial device servers, and the reading of their
// replies.
#include "boxfinder/ber_reader.h"
#include "boxfinder/box_entry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boxfinder {

constexpr uint32_t kSnmpRequestId = 0x12344711;
constexpr char kDefaultCommunity[] = "gormel";

// The object identifiers asked for, in request order.
constexpr const char* kSysDescr = "1.3.6.1.2.1.1.1.0";
constexpr const char* kSysLocation = "1.3.6.1.2.1.1.6.0";
constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";
constexpr const char* kIfPhysAddress = "1.3.6.1.2.1.2.2.1.6.1";
constexpr const char* kIpAdEntNetMask = "1.3.6.1.2.1.4.20.1.3";

// The text every accepted device server's system description begins with.
constexpr std::string_view kSerialServerDescription = "AK-NORD, SERIAL DEVICE SERVER, XT-MACRO";

// 102 bytes for a 6-character community; longer communities lengthen it.
std::vector<uint8_t> SnmpGetRequest(std::string_view community);

struct SerialServerReply {
    MacAddress mac{};
    uint32_t netmask = 0; // network byte order, 0 when the reply has none
};

// The device server a reply describes: only a GetResponse to our request id, with the
// device-server description and a 6-byte MAC address (a netmask, when present, must be 4 bytes).
std::optional<SerialServerReply> ReadSerialServerReply(const BerElementList& elements);

} // namespace boxfinder
