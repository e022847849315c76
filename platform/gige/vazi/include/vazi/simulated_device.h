// The device side of the simulated GigE Vision cameras: a sender of GVSP blocks as a camera sends
// them, and a camera's small file system behind the GenICam file access features. The simulated
// cameras of VZ_GEV_SIMULATED=1, the demos and the tests stand on them.
//
// Threads and ownership: an object is used by one thread at a time; the caller owns it, and a
// FileSystem owns the parameter array it hands out.
#pragma once

#include "platform/export.h"
#include "platform/udp_socket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PvGenParameterArray;

namespace vazi::simulated {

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

// A device's small file system behind the GenICam file access features (see vazi/gen_file.h),
// as a parameter array of its own: each file with its contents and the modes it allows.
class VZ_EXPORT FileSystem {
public:
    struct File {
        std::string name;
        std::vector<std::uint8_t> contents;
        bool readable = true, writable = true;
    };
    explicit FileSystem(std::vector<File> files, std::uint32_t buffer_size = 16);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    PvGenParameterArray* parameters();
    std::vector<std::uint8_t> contents(const std::string& name) const;
    // Operations executed so far ("Open", "Read", ...).
    std::vector<std::string> operations() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<PvGenParameterArray> array_;
};

} // namespace vazi::simulated
