// The simulated boxes' answers to queries and commands, the SNMP agents' replies built from
// their served objects, and the BOOTP listener.
#include "boxfinder/simulated/fake_devices.h"

#include "boxfinder/ber_reader.h"
#include "boxfinder/ber_writer.h"
#include "boxfinder/snmp_request.h"

#include <algorithm>
#include <cstring>

namespace boxfinder::simulated {

// Builds the datagrams that the simulated devices send back. The UdpResponder base hands a
// received datagram to answer(), which goes through the configured devices and returns one Answer
// per device that has something to say, sent from that device's address. For SNMP,
// SerialServerAnswer checks and unpacks the request, answer_get looks up the objects asked for,
// and response wraps the result in its BER layers. The device lists are set before the thread
// starts and are only read afterwards.
Bytes CapabilityReply(uint8_t capabilities, uint32_t netmask, uint16_t update_port,
                      const MacAddress& mac, size_t length) {
    // The fields end at byte 16. The final resize cuts them for a shorter length, so 12 loses the
    // last four MAC bytes, and a longer length is filled with zeros.
    Bytes full(64, 0);
    full[0] = '#';
    full[1] = capabilities;
    std::memcpy(full.data() + 4, &netmask, 4);
    // Low byte first: port 0x1234 is stored as 0x34, 0x12. The netmask above is copied unchanged
    // because it is already in network order.
    full[8] = static_cast<uint8_t>(update_port);
    full[9] = static_cast<uint8_t>(update_port >> 8);
    std::memcpy(full.data() + 10, mac.data(), 6);
    full.resize(length);
    return full;
}

FakeBoxNetwork::FakeBoxNetwork(std::vector<FakeBox> boxes, uint16_t port)
    : UdpResponder(port), boxes_(std::move(boxes)) {
    // Started last because the thread calls the overridden answer(), which needs this object and
    // boxes_ complete.
    start();
}

FakeBoxNetwork::~FakeBoxNetwork() {
    // The thread has to end before boxes_ is destroyed and answer() falls back to the pure virtual
    // of the base.
    stop();
}

std::vector<Answer> FakeBoxNetwork::answer(const ReceivedDatagram& datagram) {
    std::vector<Answer> answers;
    // Compares only the first four bytes, so a longer datagram with the same start matches as
    // well, while a shorter one never does.
    const auto is = [&](const char* query) {
        return datagram.bytes.size() >= 4 && std::memcmp(datagram.bytes.data(), query, 4) == 0;
    };
    for (const FakeBox& box : boxes_) {
        // Tested before the description, so a box that has both sends only other_answer. A box
        // without an answer to the query stays silent.
        if (is("Who?") && box.other_answer) {
            answers.push_back({box.address, *box.other_answer});
        } else if (is("Who?") && box.description) {
            Bytes text(box.description->begin(), box.description->end());
            text.push_back(0);
            answers.push_back({box.address, text});
        } else if (is("Get?") && box.capability_reply) {
            answers.push_back({box.address, *box.capability_reply});
        }
    }
    return answers;
}

namespace {

constexpr uint8_t kGetRequest = 0xA0;
constexpr uint8_t kGetResponse = 0xA2;
constexpr uint8_t kSequence = 0x30;
// The version field on the wire is one less than the version's number for version 1, and 1 stands
// for 2c.
constexpr long kVersion1 = 0;
constexpr long kVersion2c = 1;
constexpr int kNoSuchName = 2;
// These two are tags that take the place of a value inside a binding, not error statuses like
// kNoSuchName.
constexpr uint8_t kNoSuchObject = 0x80;
constexpr uint8_t kNoSuchInstance = 0x81;

struct ServedObject {
    std::string oid;
    std::string type; // the object type the instance belongs to
    Bytes value;      // encoded
};

std::vector<ServedObject> served_objects(const FakeSerialServer& server) {
    using namespace ber;
    // The mask is already in network order, so its four bytes in memory serve directly as the
    // content of the IpAddress (tag 0x40).
    const auto* mask = reinterpret_cast<const uint8_t*>(&server.netmask);
    return {
        {kSysDescr, "1.3.6.1.2.1.1.1", octet_string(server.description)},
        {kSysLocation, "1.3.6.1.2.1.1.6", octet_string("")},
        {kSysName, "1.3.6.1.2.1.1.5", octet_string("ds")},
        {kIfPhysAddress, "1.3.6.1.2.1.2.2.1.6",
         octet_string(std::string_view(reinterpret_cast<const char*>(server.mac.data()),
                                       server.mac.size()))},
        {kIpAdEntNetMask, kIpAdEntNetMask, element(0x40, Bytes(mask, mask + 4))},
    };
}

// Expects bindings as encoded bindings laid end to end, without their outer sequence, which is
// added here. The index counts from 1, and 0 goes with status 0.
Bytes response(long version, std::string_view community, int32_t request_id, int status, int index,
               const Bytes& bindings) {
    using namespace ber;
    const Bytes pdu =
        element(kGetResponse,
                concat({integer(request_id), integer(status), integer(index), sequence(bindings)}));
    return sequence(concat({integer(static_cast<int32_t>(version)), octet_string(community), pdu}));
}

// The answer to a GetRequest for `asked` (dotted identifiers).
Bytes answer_get(const FakeSerialServer& server, long version, std::string_view community,
                 int32_t request_id, const std::vector<std::string>& asked) {
    using namespace ber;
    const std::vector<ServedObject> objects = served_objects(server);
    Bytes bindings;
    for (size_t i = 0; i < asked.size(); ++i) {
        const std::string& oid = asked[i];
        const auto served = std::find_if(objects.begin(), objects.end(),
                                         [&](const ServedObject& o) { return o.oid == oid; });
        Bytes value;
        if (served != objects.end()) {
            value = served->value;
        } else if (version == kVersion1) {
            // Version 1 has no error per binding, so the first unserved object discards the values
            // gathered so far. Asking for sysDescr.0 and then sysDescr.5 gives index 2, with both
            // identifiers sent back with null values.
            Bytes unchanged;
            for (const std::string& a : asked) {
                const Bytes b = sequence(concat({object_identifier(a), null()}));
                unchanged.insert(unchanged.end(), b.begin(), b.end());
            }
            return response(version, community, request_id, kNoSuchName, static_cast<int>(i + 1),
                            unchanged);
        } else {
            // The added dot keeps 1.3.6.1.2.1.1.10 from counting as an instance of
            // 1.3.6.1.2.1.1.1. The bare type itself counts as served too.
            const bool of_a_served_type =
                std::any_of(objects.begin(), objects.end(), [&](const ServedObject& o) {
                    return oid == o.type || oid.rfind(o.type + ".", 0) == 0;
                });
            value = element(of_a_served_type ? kNoSuchInstance : kNoSuchObject, {});
        }
        const Bytes b = sequence(concat({object_identifier(oid), value}));
        bindings.insert(bindings.end(), b.begin(), b.end());
    }
    return response(version, community, request_id, 0, 0, bindings);
}

} // namespace

Bytes SerialServerResponse(const FakeSerialServer& server, uint32_t request_id,
                           std::string_view community) {
    // All five objects are served, so the noSuchName branch is not reached. An id above 0x7FFFFFFF
    // becomes negative: 0xFFFFFFFF is encoded as -1.
    return answer_get(server, kVersion1, community, static_cast<int32_t>(request_id),
                      {kSysDescr, kSysLocation, kSysName, kIfPhysAddress, kIpAdEntNetMask});
}

std::optional<Bytes> SerialServerAnswer(const FakeSerialServer& server, const Bytes& message) {
    // version, community, request id, error status and index, then identifier and value of each
    // binding, all inside their sequences
    BerElementList e;
    // Five fixed elements come first and the bindings follow in pairs, so the rest must be even. A
    // request with no bindings passes and gets an empty list back.
    if (ReadBerElement(message.data(), message.size(), e) != 0 || e.size() < 5 ||
        e[0].tag != 0x02 || !e[0].has_value || e[0].parent_tag != kSequence || e[1].tag != 0x04 ||
        !e[1].has_value || e[1].parent_tag != kSequence || (e.size() - 5) % 2 != 0)
        return std::nullopt;
    // The parent tag is what tells a GetRequest from other SNMP messages, whose fields have the
    // same layout.
    for (size_t i = 2; i < 5; ++i)
        if (e[i].tag != 0x02 || !e[i].has_value || e[i].parent_tag != kGetRequest)
            return std::nullopt;
    const long version = e[0].integer;
    if (version != kVersion1 && version != kVersion2c)
        return std::nullopt;
    std::vector<std::string> asked;
    for (size_t i = 5; i < e.size(); i += 2) {
        // Only the identifier's type is checked; the value beside it may be of any type and is
        // ignored.
        if (e[i].tag != 0x06 || !e[i].has_value || e[i].parent_tag != kSequence ||
            e[i + 1].parent_tag != kSequence)
            return std::nullopt;
        asked.push_back(e[i].value.substr(0, e[i].value.size() - 1)); // without the last dot
    }
    return answer_get(server, version, e[1].value, e[2].integer, asked);
}

FakeSnmpAgent::FakeSnmpAgent(std::vector<FakeSerialServer> servers, uint16_t port)
    : UdpResponder(port), servers_(std::move(servers)) {
    start();
}

FakeSnmpAgent::~FakeSnmpAgent() {
    stop();
}

std::vector<Answer> FakeSnmpAgent::answer(const ReceivedDatagram& datagram) {
    // As a real agent: only a GetRequest is answered (a scripted reply too).
    std::vector<Answer> answers;
    for (const FakeSerialServer& server : servers_) {
        // The request is checked even when a scripted reply is set; the answer built here then
        // only decides whether that reply goes out.
        if (auto a = SerialServerAnswer(server, datagram.bytes))
            answers.push_back(
                {server.address, server.reply.empty() ? std::move(*a) : server.reply});
    }
    return answers;
}

BootpListener::BootpListener(uint16_t port) : UdpResponder(port) {
    // Even with nothing to answer, the thread is needed to receive and record the datagrams.
    start();
}

BootpListener::~BootpListener() {
    stop();
}

} // namespace boxfinder::simulated
