// Test support of the vAZI layer.
#pragma once

#include "platform/export.h"

#include <cstdint>

class PvDevice;

namespace vazi::testing {
// Reports a loss of the device's link as the core would when control of the device is lost
// (without waiting for heartbeats to fail).
VZ_EXPORT void simulate_link_loss(PvDevice* device);
// Makes the layer act as in a process without the right to open packet sockets (streams opened
// from then on receive through sockets), or as it finds again.
VZ_EXPORT void deny_packet_sockets(bool denied);
} // namespace vazi::testing

#include "platform/udp_socket.h"

#include <memory>
#include <string>
#include <vector>

class PvGenParameterArray;

namespace vazi::testing {
// Sends GVSP blocks as a device would, from `from` to `to`:`port` over UDP (leader, payload
// packets of `packet_payload` bytes, trailer), leaving out the packet IDs in `skip`. The packets
// of a block go out in batches, as fast as the network takes them.
class VZ_EXPORT GvspSender {
public:
    GvspSender(std::uint16_t port, const std::string& from = "127.0.0.1",
               const std::string& to = "127.0.0.1");
    ~GvspSender();
    GvspSender(const GvspSender&) = delete;
    GvspSender& operator=(const GvspSender&) = delete;

    bool ready() const { return socket_.valid(); }
    void send_block(std::uint16_t block_id, std::uint32_t width, std::uint32_t height,
                    std::uint32_t pixel_type, const std::vector<std::uint8_t>& data,
                    std::size_t packet_payload = 1400, const std::vector<std::uint32_t>& skip = {},
                    std::uint64_t timestamp = 9);

private:
    platform::UdpSocket socket_;
    std::uint32_t to_ip_ = 0;
    std::uint16_t port_;
};
} // namespace vazi::testing

namespace vazi::testing {
// A device's small file system behind the GenICam file access features (see vazi/gen_file.h),
// as a parameter array of its own: each file with its contents and the modes it allows.
class VZ_EXPORT SimulatedFileSystem {
public:
    struct File {
        std::string name;
        std::vector<std::uint8_t> contents;
        bool readable = true, writable = true;
    };
    explicit SimulatedFileSystem(std::vector<File> files, std::uint32_t buffer_size = 16);
    ~SimulatedFileSystem();
    SimulatedFileSystem(const SimulatedFileSystem&) = delete;
    SimulatedFileSystem& operator=(const SimulatedFileSystem&) = delete;

    PvGenParameterArray* parameters();
    std::vector<std::uint8_t> contents(const std::string& name) const;
    // Operations executed so far ("Open", "Read", ...).
    std::vector<std::string> operations() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<PvGenParameterArray> array_;
};
} // namespace vazi::testing
