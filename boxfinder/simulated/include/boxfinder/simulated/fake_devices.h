#pragma once
// Simulated devices of the box finder's network: Kelvabox PCs answering the box protocol, SNMP
// agents of serial device servers, and a listener for BOOTP replies. Their calls may run on any
// thread.
#include "boxfinder/box_entry.h"
#include "boxfinder/simulated/udp_responder.h"

#include <functional>
#include <optional>
#include <string>

namespace boxfinder::simulated {

// 127.0.0.<n>, host byte order.
constexpr uint32_t loopback(unsigned n) {
    return 0x7F000000u | n;
}

// A capability reply of `length` bytes: '#', the capability byte, two unread bytes, the netmask
// (network byte order), the update port (little-endian) and the MAC address.
Bytes CapabilityReply(uint8_t capabilities, uint32_t netmask, uint16_t update_port,
                      const MacAddress& mac, size_t length = 16);

struct FakeBox {
    uint32_t address = loopback(2);         // host byte order
    std::optional<std::string> description; // the answer to "Who?", sent with its zero byte
    std::optional<Bytes> capability_reply;  // the answer to "Get?"
    // Sent as it stands in answer to "Who?" instead of a description: what a host that is no
    // box sends from the boxes' port.
    std::optional<Bytes> other_answer = std::nullopt;
};

// Any number of boxes behind one socket (the box port); each answers from its own address.
class FakeBoxNetwork final : public UdpResponder {
public:
    explicit FakeBoxNetwork(std::vector<FakeBox> boxes, uint16_t port = 0);
    ~FakeBoxNetwork() override;

protected:
    std::vector<Answer> answer(const ReceivedDatagram& datagram) override;

private:
    std::vector<FakeBox> boxes_;
};

// A serial device server's agent serves sysDescr.0, sysLocation.0, sysName.0, ifPhysAddress.1
// and, as the finder asks for it, the netmask column ipAdEntNetMask itself (an IpAddress).
struct FakeSerialServer {
    uint32_t address = loopback(20); // host byte order
    // A reply sent as it stands to every request, in place of the agent's own answer (for replies
    // no agent would make); empty: the agent answers what is asked.
    Bytes reply;
    std::string description = "AK-NORD, SERIAL DEVICE SERVER, XT-MACRO 4";
    MacAddress mac{0x00, 0x40, 0x9D, 0x12, 0x34, 0x56};
    uint32_t netmask = 0; // network byte order
};

// The agent's GetResponse to the finder's request, with our own BER writer.
Bytes SerialServerResponse(const FakeSerialServer& server, uint32_t request_id,
                           std::string_view community = "gormel");

// The agent's answer to an SNMP message: a GetRequest of version 1 or 2c (any community) gets
// a GetResponse with the request's id and community and the values of the objects asked for, in
// their order. An object the server does not serve makes a version 1 answer noSuchName (at its
// index, with the request's bindings); in version 2c it gets noSuchInstance when it is an
// instance of a served object type (sysDescr.5) and noSuchObject otherwise. Anything else gets
// no answer.
std::optional<Bytes> SerialServerAnswer(const FakeSerialServer& server, const Bytes& message);

// SNMP agents of serial device servers behind one socket (the SNMP port); each answers every
// request from its own address.
class FakeSnmpAgent final : public UdpResponder {
public:
    explicit FakeSnmpAgent(std::vector<FakeSerialServer> servers, uint16_t port = 0);
    ~FakeSnmpAgent() override;

protected:
    std::vector<Answer> answer(const ReceivedDatagram& datagram) override;

private:
    std::vector<FakeSerialServer> servers_;
};

// Records what arrives at the BOOTP client port; answers nothing.
class BootpListener final : public UdpResponder {
public:
    explicit BootpListener(uint16_t port = 0);
    ~BootpListener() override;

protected:
    std::vector<Answer> answer(const ReceivedDatagram&) override { return {}; }
};

} // namespace boxfinder::simulated
