#pragma once
// The minimal BER reader for SNMP replies: the primitive elements of a message in the order
// they occur. Every length is checked against the bytes given, so no message reads past them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boxfinder {

struct BerElement {
    uint8_t tag = 0;
    // As the element list defines it: 4 for an INTEGER, the byte count + 1 for an OCTET STRING,
    // the text length + 1 for an OBJECT IDENTIFIER, the byte count for other classes, 0 without
    // a value.
    uint32_t length = 0;
    bool has_value = false;
    int32_t integer = 0;    // INTEGER
    std::string value;      // OCTET STRING bytes, OBJECT IDENTIFIER text, or the raw bytes
    uint8_t parent_tag = 0; // the innermost constructed element around it (0: none)
};

using BerElementList = std::vector<BerElement>;

// 0 with the list, or -1 for a message that cannot be read (high tag numbers, indefinite or
// over-long lengths, lengths past the message, malformed object identifiers).
int ReadBerElement(const uint8_t* bytes, size_t length, BerElementList& out);

} // namespace boxfinder
