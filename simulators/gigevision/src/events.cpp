// Sending one event or event-data command to the message channel's address, and waiting for its
// acknowledgement.
#include "gigevision/events.h"

#include "platform/gige/fake_camera.h"
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

namespace simulators::gigevision {

namespace {
// Builds one GVCP command by hand and sends it over a socket opened for that call. SendEvent takes
// the destination from the fake camera's registers, appends the fields in network byte order
// through Put16 and Put32, and then waits for the reply that belongs to its request.
void Put16(std::vector<uint8_t>& p, uint32_t v) {
    p.push_back(static_cast<uint8_t>(v >> 8));
    p.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& p, uint32_t v) {
    Put16(p, v >> 16);
    Put16(p, v & 0xFFFF);
}
} // namespace

bool SendEvent(platform::gige::testing::FakeGigeCamera& fake, const std::string& from_address,
               const SimulatedEvent& e, uint32_t timeout_ms) {
    // The port sits in the low 16 bits of its register. A zero port or address means that the host
    // has opened no message channel.
    const uint32_t port = fake.read_register(0x0B00) & 0xFFFF;
    const uint32_t destination = fake.read_register(0x0B10);
    if (port == 0 || destination == 0)
        return false;
    static uint16_t request = 0;
    // Request ID 0 is skipped when the counter wraps: 65535 is followed by 1.
    const uint16_t id = static_cast<uint16_t>(++request == 0 ? ++request : request);
    std::vector<uint8_t> body;
    Put16(body, 0);
    Put16(body, e.id);
    Put16(body, e.channel);
    Put16(body, e.block_id);
    Put32(body, static_cast<uint32_t>(e.timestamp >> 32));
    Put32(body, static_cast<uint32_t>(e.timestamp));
    if (e.with_data)
        body.insert(body.end(), e.data.begin(), e.data.end());
    // The second byte asks for an acknowledgement. The length that follows counts the body without
    // this 8-byte header: 16 for an event without data.
    std::vector<uint8_t> packet = {0x42, 0x01};
    Put16(packet, e.with_data ? 0x00C2 : 0x00C0);
    Put16(packet, static_cast<uint32_t>(body.size()));
    Put16(packet, id);
    packet.insert(packet.end(), body.begin(), body.end());

    platform::UdpSocket socket = platform::UdpSocket::open({});
    if (!socket.valid())
        return false;
    in_addr local{};
    inet_pton(AF_INET, from_address.c_str(), &local);
    const sockaddr_in to = platform::ipv4_address(destination, static_cast<uint16_t>(port));
    bool acked = false;
    // Port 0 lets the system pick a free port, while the address stays the device's.
    if (socket.bind(platform::ipv4_address(ntohl(local.s_addr), 0)) && socket.send(to, packet)) {
        pollfd p{socket.fd(), POLLIN, 0};
        uint8_t answer[64];
        while (!acked && poll(&p, 1, static_cast<int>(timeout_ms)) > 0) {
            const auto got = socket.receive(answer);
            // An acknowledgement's code is the command's plus one, 0x00C1 for 0x00C0, and it
            // repeats the request ID. Other datagrams are passed over.
            acked = got && got->size >= 8 && answer[2] == 0 && answer[3] == packet[3] + 1 &&
                    answer[6] == packet[6] && answer[7] == packet[7];
        }
    }
    return acked;
}

} // namespace simulators::gigevision
