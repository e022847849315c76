#include "boxfinder/simulated/fake_devices.h"

#include "boxfinder/ber_reader.h"
#include "boxfinder/ber_writer.h"
#include "boxfinder/snmp_request.h"

#include <cstring>

namespace boxfinder::simulated {

Bytes CapabilityReply(uint8_t capabilities, uint32_t netmask, uint16_t update_port,
                      const MacAddress& mac, size_t length) {
    Bytes full(64, 0);
    full[0] = '#';
    full[1] = capabilities;
    std::memcpy(full.data() + 4, &netmask, 4);
    full[8] = static_cast<uint8_t>(update_port);
    full[9] = static_cast<uint8_t>(update_port >> 8);
    std::memcpy(full.data() + 10, mac.data(), 6);
    full.resize(length);
    return full;
}

FakeBoxNetwork::FakeBoxNetwork(std::vector<FakeBox> boxes, uint16_t port)
    : UdpResponder(port), boxes_(std::move(boxes)) {
    start();
}

FakeBoxNetwork::~FakeBoxNetwork() {
    stop();
}

std::vector<Answer> FakeBoxNetwork::answer(const ReceivedDatagram& datagram) {
    std::vector<Answer> answers;
    const auto is = [&](const char* query) {
        return datagram.bytes.size() >= 4 && std::memcmp(datagram.bytes.data(), query, 4) == 0;
    };
    for (const FakeBox& box : boxes_) {
        if (is("Who?") && box.description) {
            Bytes text(box.description->begin(), box.description->end());
            text.push_back(0);
            answers.push_back({box.address, text});
        } else if (is("Get?") && box.capability_reply) {
            answers.push_back({box.address, *box.capability_reply});
        }
    }
    return answers;
}

Bytes SerialServerResponse(const FakeSerialServer& server, uint32_t request_id,
                           std::string_view community) {
    using namespace ber;
    const auto binding = [](const char* oid, const Bytes& value) {
        return sequence(concat({object_identifier(oid), value}));
    };
    Bytes bindings = concat(
        {binding(kSysDescr, octet_string(server.description)),
         binding(kSysLocation, octet_string("")), binding(kSysName, octet_string("ds")),
         binding(kIfPhysAddress,
                 octet_string(std::string_view(reinterpret_cast<const char*>(server.mac.data()),
                                               server.mac.size())))});
    if (server.netmask != 0) {
        const Bytes mask =
            binding(kIpAdEntNetMask,
                    element(0x40, Bytes(reinterpret_cast<const uint8_t*>(&server.netmask),
                                        reinterpret_cast<const uint8_t*>(&server.netmask) + 4)));
        bindings.insert(bindings.end(), mask.begin(), mask.end());
    }
    const Bytes pdu = element(0xA2, concat({integer(static_cast<int32_t>(request_id)), integer(0),
                                            integer(0), sequence(bindings)}));
    return sequence(concat({integer(0), octet_string(community), pdu}));
}

FakeSnmpAgent::FakeSnmpAgent(std::vector<FakeSerialServer> servers, uint16_t port)
    : UdpResponder(port), servers_(std::move(servers)) {
    start();
}

FakeSnmpAgent::~FakeSnmpAgent() {
    stop();
}

std::vector<Answer> FakeSnmpAgent::answer(const ReceivedDatagram& datagram) {
    // As a real agent: only a GetRequest is answered, with the request's own id and community
    // (a client drops an answer whose id it did not ask with).
    BerElementList request;
    if (ReadBerElement(datagram.bytes.data(), datagram.bytes.size(), request) != 0 ||
        request.size() < 3 || request[0].tag != 0x02 || request[1].tag != 0x04 ||
        request[2].tag != 0x02 || request[2].parent_tag != 0xA0)
        return {};
    const std::string& community = request[1].value;
    const auto request_id = static_cast<uint32_t>(request[2].integer);
    std::vector<Answer> answers;
    for (const FakeSerialServer& server : servers_) {
        answers.push_back({server.address, server.reply.empty()
                                               ? SerialServerResponse(server, request_id, community)
                                               : server.reply});
    }
    return answers;
}

BootpListener::BootpListener(uint16_t port) : UdpResponder(port) {
    start();
}

BootpListener::~BootpListener() {
    stop();
}

} // namespace boxfinder::simulated
