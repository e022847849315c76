// A camera's control port that takes GigE Vision commands and answers none (see silent_camera.h).
#include "platform/gige/silent_camera.h"
#include "big_endian.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace platform::gige::testing {

namespace {
// Holds a camera's control port and turns the datagrams sent to it into a list of distinct
// requests, without ever sending a reply. Nothing reads the socket in the background: commands
// wait in its receive buffer until requests() drains them, and caller_requests() filters that same
// list. The list grows over the object's life and is never cleared.
constexpr std::uint16_t kGvcpPort = 3956;
constexpr std::uint8_t kCommandKey = 0x42;
constexpr std::size_t kHeaderBytes = 8;
constexpr std::uint16_t kReadRegister = 0x0080, kWriteRegister = 0x0082, kReadMemory = 0x0084,
                        kWriteMemory = 0x0086;
constexpr std::uint32_t kControlPrivilegeRegister = 0x0A00;
} // namespace

SilentCamera::SilentCamera(const std::string& address) {
    in_addr ip{};
    if (inet_pton(AF_INET, address.c_str(), &ip) != 1)
        return;
    UdpSocket socket = UdpSocket::open({.receive_buffer = 1 << 20});
    // socket_ is set just when the bind succeeds, so listening() tells whether the port is held.
    if (socket.valid() && socket.bind(ipv4_address(ntohl(ip.s_addr), kGvcpPort)))
        socket_ = std::move(socket);
}

SilentCamera::~SilentCamera() = default;

void SilentCamera::receive() {
    std::array<std::uint8_t, 1500> packet{};
    while (socket_.valid()) {
        const auto got = socket_.receive(packet);
        if (!got)
            return;
        if (got->size < kHeaderBytes || packet[0] != kCommandKey)
            continue;
        Request r;
        r.command = static_cast<std::uint16_t>(big_endian(&packet[2], 2));
        r.id = static_cast<std::uint16_t>(big_endian(&packet[6], 2));
        // A command too short to carry an address keeps 0.
        if (got->size >= kHeaderBytes + 4)
            r.address = big_endian(&packet[kHeaderBytes], 4);
        // A retry repeats the ID, command and address; an ID used again for another address counts
        // as new.
        const bool again = std::any_of(requests_.begin(), requests_.end(), [&](const Request& k) {
            return k.id == r.id && k.command == r.command && k.address == r.address;
        });
        if (!again)
            requests_.push_back(r);
    }
}

std::vector<SilentCamera::Request> SilentCamera::requests() {
    receive();
    return requests_;
}

std::vector<SilentCamera::Request> SilentCamera::caller_requests() {
    std::vector<Request> out;
    for (const Request& r : requests()) {
        const bool access = r.command == kReadRegister || r.command == kWriteRegister ||
                            r.command == kReadMemory || r.command == kWriteMemory;
        // Just reads are heartbeat: a write to 0x0A00 stays in the list.
        const bool heartbeat = r.command == kReadRegister && r.address == kControlPrivilegeRegister;
        if (access && !heartbeat)
            out.push_back(r);
    }
    return out;
}

} // namespace platform::gige::testing
