// The GetRequest for the five objects a serial device server reports, and its reply: accepted
// only with our request id, a serial server's description and a six-byte MAC address.
#include "boxfinder/snmp_request.h"

#include "boxfinder/ber_writer.h"

#include <cstring>

namespace boxfinder {

namespace {

// Builds an SNMP request and reads the MAC address and netmask from the decoded reply. The two
// halves are tied together by kSnmpRequestId, which SnmpGetRequest writes and
// ReadSerialServerReply demands back. The reader works on a flat list in which sequences and the
// PDU do not appear, so it finds the header by position and the values by their place right after
// an object identifier.
constexpr uint8_t kGetRequest = 0xA0;
constexpr uint8_t kGetResponse = 0xA2;
constexpr uint8_t kIpAddress = 0x40;

// Decoded identifiers end in a dot and the constants do not: "1.3.6" matches "1.3.6." but, because
// of the size check, not "1.3.6.1.".
bool is_oid(const BerElement& e, std::string_view dotted) {
    return e.tag == 0x06 && e.has_value && e.value.size() == dotted.size() + 1 &&
           e.value.compare(0, dotted.size(), dotted) == 0 && e.value.back() == '.';
}

} // namespace

std::vector<uint8_t> SnmpGetRequest(std::string_view community) {
    using namespace ber;
    Bytes bindings;
    for (const char* oid : {kSysDescr, kSysLocation, kSysName, kIfPhysAddress, kIpAdEntNetMask}) {
        // In a request each identifier is paired with a NULL, holding the place where the agent
        // puts the value.
        const Bytes b = sequence(concat({object_identifier(oid), null()}));
        bindings.insert(bindings.end(), b.begin(), b.end());
    }
    // The two zeros after the request id are the error status and error index.
    const Bytes pdu =
        element(kGetRequest,
                concat({integer4(kSnmpRequestId), integer(0), integer(0), sequence(bindings)}));
    return sequence(concat({integer(0), octet_string(community), pdu}));
}

// The parent tag tells a response from a request with the same id. A missing netmask is tolerated,
// a missing description or MAC is not.
std::optional<SerialServerReply> ReadSerialServerReply(const BerElementList& elements) {
    // version, community, then the request id inside the response PDU
    if (elements.size() < 3 || elements[2].tag != 0x02 || elements[2].parent_tag != kGetResponse ||
        !elements[2].has_value || static_cast<uint32_t>(elements[2].integer) != kSnmpRequestId)
        return std::nullopt;
    std::optional<std::string> description;
    std::optional<MacAddress> mac;
    SerialServerReply reply;
    // Stepping by one rather than two keeps a pair recognisable even if an element before it is
    // out of place; the tag check passes over header fields and values.
    for (size_t i = 0; i + 1 < elements.size(); ++i) {
        const BerElement& oid = elements[i];
        const BerElement& value = elements[i + 1];
        if (oid.tag != 0x06 || !value.has_value)
            continue;
        if (value.tag == 0x04 && is_oid(oid, kSysDescr)) {
            description = value.value;
        } else if (value.tag == 0x04 && is_oid(oid, kIfPhysAddress)) {
            // A wrong size refuses the whole reply, not just this field, and guards the fixed-size
            // copy below.
            if (value.value.size() != 6)
                return std::nullopt;
            MacAddress m;
            std::memcpy(m.data(), value.value.data(), 6);
            mac = m;
        } else if (value.tag == kIpAddress && is_oid(oid, kIpAdEntNetMask)) {
            if (value.value.size() != 4)
                return std::nullopt;
            // Copied byte for byte, so the netmask stays in network order.
            std::memcpy(&reply.netmask, value.value.data(), 4);
        }
    }
    // Only the start must match, so a model or revision may follow the text.
    if (!description || !mac ||
        description->compare(0, kSerialServerDescription.size(), kSerialServerDescription) != 0)
        return std::nullopt;
    reply.mac = *mac;
    return reply;
}

} // namespace boxfinder
