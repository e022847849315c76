// A camera that went silent without a word (powered off, cable pulled): its control port takes
// every command and answers none, so that a test can count the requests a host still sends it.
#pragma once

#include "platform/udp_socket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::gige::testing {

// Binds the GigE Vision control port (3956) of `address` once the camera that served there has
// let go of it (a FakeGigeCamera destroyed), and takes the commands sent to it. Nothing answers,
// and the host's datagrams do not bounce (no port unreachable), as on a network whose camera
// died. One thread at a time.
class SilentCamera {
public:
    struct Request {
        std::uint16_t command = 0; // 0x0080 read register, 0x0082 write register, 0x0084 read
                                   // memory, 0x0086 write memory, ...
        std::uint16_t id = 0;      // the request ID, which a request sent again keeps
        std::uint32_t address = 0; // the first register or memory address, 0 for others
    };

    explicit SilentCamera(const std::string& address = "127.0.0.1");
    ~SilentCamera();
    SilentCamera(const SilentCamera&) = delete;
    SilentCamera& operator=(const SilentCamera&) = delete;

    bool listening() const { return socket_.valid(); }
    // Every request received since the camera went silent, in order, each once however often it
    // was sent: the host's retries of one request are one request.
    std::vector<Request> requests();
    // The requests a host makes for its caller: register and memory accesses, less the
    // heartbeat (reads of the control channel privilege register 0x0A00) that the host's own
    // thread keeps sending while it holds the camera.
    std::vector<Request> caller_requests();

private:
    void receive();

    UdpSocket socket_;
    std::vector<Request> requests_;
};

} // namespace platform::gige::testing
