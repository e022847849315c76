// Messages encoded and decoded through net-snmp's PDU functions, for comparison with our BER code.
#include "netsnmp_codec.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace netsnmp_codec {

namespace {

// Each piece between dots goes through strtoul, so "1.3.6" gives {1, 3, 6}. An empty piece becomes
// 0, so a leading dot would add a false first arc.
std::vector<oid> parse_oid(const std::string& dotted) {
    std::vector<oid> arcs;
    std::stringstream in(dotted);
    std::string arc;
    while (std::getline(in, arc, '.'))
        arcs.push_back(std::strtoul(arc.c_str(), nullptr, 10));
    return arcs;
}

// The inverse of parse_oid: dots go only between arcs, so a decoded name compares equal to the
// dotted text it was encoded from.
std::string oid_text(const oid* arcs, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += (i ? "." : "") + std::to_string(arcs[i]);
    return text;
}

} // namespace

std::vector<uint8_t> encode(const Message& m) {
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = m.version;
    netsnmp_pdu* pdu = snmp_pdu_create(m.command);
    pdu->version = m.version;
    pdu->reqid = m.request_id;
    pdu->errstat = m.error_status;
    pdu->errindex = m.error_index;
    // On the heap because snmp_free_pdu releases the community together with the PDU. The extra
    // byte keeps the allocation above zero bytes for an empty community.
    pdu->community = static_cast<u_char*>(std::malloc(m.community.size() + 1));
    std::memcpy(pdu->community, m.community.data(), m.community.size());
    pdu->community_len = m.community.size();
    for (const Binding& b : m.bindings) {
        const std::vector<oid> name = parse_oid(b.oid);
        // net-snmp copies name and value into the PDU, so both may go out of scope after the call.
        snmp_pdu_add_variable(pdu, name.data(), name.size(), b.type, b.value.data(),
                              b.value.size());
    }
    size_t size = 4096, used = 0;
    // snmp_build may enlarge the buffer and then changes packet and size, so the buffer must come
    // from malloc and be released through the updated pointer.
    auto* packet = static_cast<u_char*>(std::malloc(size));
    // Stays empty when snmp_build fails; that is the caller's only sign of it.
    std::vector<uint8_t> out;
    if (snmp_build(&packet, &size, &used, &session, pdu) == 0) {
        // net-snmp may build from the end of the buffer backwards.
        const u_char* start = packet[0] == 0x30 && used <= size ? packet : packet + size - used;
        out.assign(start, start + used);
    }
    std::free(packet);
    snmp_free_pdu(pdu);
    return out;
}

std::optional<Message> decode(const std::vector<uint8_t>& bytes) {
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = SNMP_DEFAULT_VERSION; // the message's own
    // Zeroed, so that snmp_free_pdu finds null pointers for whatever a refused message left unset.
    netsnmp_pdu* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
    pdu->version = SNMP_DEFAULT_VERSION;
    std::vector<uint8_t> copy = bytes;
    std::optional<Message> out;
    if (snmp_parse(nullptr, &session, pdu, copy.data(), copy.size()) == 0) {
        Message m;
        m.version = pdu->version;
        m.community.assign(reinterpret_cast<const char*>(pdu->community), pdu->community_len);
        m.command = pdu->command;
        m.request_id = pdu->reqid;
        m.error_status = pdu->errstat;
        m.error_index = pdu->errindex;
        for (netsnmp_variable_list* v = pdu->variables; v != nullptr; v = v->next_variable) {
            // The raw val_len bytes are taken whatever the type. An octet string or address comes
            // out as sent, an integer as the host's own long.
            m.bindings.push_back(
                {oid_text(v->name, v->name_length), v->type,
                 std::string(reinterpret_cast<const char*>(v->val.string), v->val_len)});
        }
        out = m;
    }
    snmp_free_pdu(pdu);
    return out;
}

std::vector<uint8_t> serial_server_reply(const std::string& description, const std::string& mac,
                                         std::optional<std::string> netmask, long request_id,
                                         int command) {
    Message m;
    m.community = "gormel";
    m.command = command;
    m.request_id = request_id;
    // The order in which the finder asks: description, location, name, MAC, then the netmask,
    // which is left out altogether when none is given.
    m.bindings = {{"1.3.6.1.2.1.1.1.0", ASN_OCTET_STR, description},
                  {"1.3.6.1.2.1.1.6.0", ASN_OCTET_STR, "hall 2"},
                  {"1.3.6.1.2.1.1.5.0", ASN_OCTET_STR, "ds-7"},
                  {"1.3.6.1.2.1.2.2.1.6.1", ASN_OCTET_STR, mac}};
    if (netmask)
        m.bindings.push_back({"1.3.6.1.2.1.4.20.1.3", ASN_IPADDRESS, *netmask});
    return encode(m);
}

} // namespace netsnmp_codec
