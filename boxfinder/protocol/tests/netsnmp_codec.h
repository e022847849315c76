#pragma once
// net-snmp's own encoder and decoder, as an independent check of the finder's BER code.
#include "boxfinder/box_entry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace netsnmp_codec {

struct Binding {
    std::string oid;     // dotted, without the final dot
    uint8_t type = 0x05; // ASN.1 tag of the value
    std::string value;   // raw bytes
};

struct Message {
    long version = 0; // 0: version 1, 1: version 2c
    std::string community;
    int command = 0;
    long request_id = 0;
    long error_status = 0;
    long error_index = 0;
    std::vector<Binding> bindings;
};

// An SNMP message (version 1 or 2c) encoded by net-snmp.
std::vector<uint8_t> encode(const Message& m);
// A message decoded by net-snmp; nullopt when it refuses it.
std::optional<Message> decode(const std::vector<uint8_t>& bytes);

// The reply of a serial device server: description, MAC and optionally a netmask.
std::vector<uint8_t> serial_server_reply(const std::string& description, const std::string& mac,
                                         std::optional<std::string> netmask,
                                         long request_id = 0x12344711, int command = 0xA2);

} // namespace netsnmp_codec
