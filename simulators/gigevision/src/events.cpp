// Sending one event or event-data command to the message channel's address, and waiting for its
// acknowledgement.
#include "gigevision/events.h"

#include "platform/gige/fake_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace simulators::gigevision {

namespace {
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
    const uint32_t port = fake.read_register(0x0B00) & 0xFFFF;
    const uint32_t destination = fake.read_register(0x0B10);
    if (port == 0 || destination == 0)
        return false;
    static uint16_t request = 0;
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
    std::vector<uint8_t> packet = {0x42, 0x01};
    Put16(packet, e.with_data ? 0x00C2 : 0x00C0);
    Put16(packet, static_cast<uint32_t>(body.size()));
    Put16(packet, id);
    packet.insert(packet.end(), body.begin(), body.end());

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from_address.c_str(), &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(destination);
    bool acked = false;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >
            0) {
        pollfd p{fd, POLLIN, 0};
        uint8_t answer[64];
        while (!acked && poll(&p, 1, static_cast<int>(timeout_ms)) > 0) {
            const ssize_t n = recv(fd, answer, sizeof answer, 0);
            acked = n >= 8 && answer[2] == 0 && answer[3] == packet[3] + 1 &&
                    answer[6] == packet[6] && answer[7] == packet[7];
        }
    }
    close(fd);
    return acked;
}

} // namespace simulators::gigevision
