// Test support for the GigE Vision / USB3 Vision core: a private network namespace for tests
// that broadcast or listen on fixed ports, lossy links, captured commands and a second
// controller, beside the simulated camera and action responder of platform/gige/fake_camera.h and
// platform/gige/action_responder.h.
#pragma once

#include "platform/gige/action_responder.h"
#include "platform/gige/fake_camera.h"
#include "platform/private_network.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::gige::testing {

// The private network namespace (platform/private_network.h), so that nothing leaves the machine
// and parallel test processes do not share port 3956. Enter it before any thread is started (for
// instance from a static initialiser); private_network_problem() says why not, for a skip.
using platform::enter_private_network;
using platform::in_private_network;
using platform::private_network_problem;

// Keeps every GLib warning, critical and error message of any domain given while it lives (the
// messages still go to the standard error stream), for tests that fail on them: the core's
// library reports its misuse (an accessor called on a buffer that has no such part) this way and
// goes on. Messages may come from any thread; one object at a time.
class GlibWarnings {
public:
    GlibWarnings();
    ~GlibWarnings();
    GlibWarnings(const GlibWarnings&) = delete;
    GlibWarnings& operator=(const GlibWarnings&) = delete;

    std::vector<std::string> messages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A link between a fake camera and the host's stream socket that loses and reorders chosen
// packets of channel 0. Made after the host opened its stream (so the camera's destination is
// set), it points the camera at a port of its own and sends every packet on to that destination
// from the camera's address, as the camera would. Blocks are counted from the first that passes
// (0) and packets by their GVSP packet ID; a held packet goes on after the next one sent.
class LossyStreamLink {
public:
    struct Packet {
        unsigned block;
        std::uint32_t packet; // kEveryPacket: each packet of the block
    };
    static constexpr std::uint32_t kEveryPacket = 0xFFFFFFFF;

    LossyStreamLink(FakeGigeCamera& camera, std::vector<Packet> drop, std::vector<Packet> hold,
                    const std::string& camera_address = "127.0.0.1");
    ~LossyStreamLink();
    LossyStreamLink(const LossyStreamLink&) = delete;
    LossyStreamLink& operator=(const LossyStreamLink&) = delete;

    bool ok() const;
    // The GVSP block ID of block 0, 0 until one came.
    std::uint64_t first_block_id() const;
    unsigned dropped() const;
    // Blocks of which a packet went on to the host: what the host was sent.
    unsigned blocks_passed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The GigE Vision memory and register write commands that devices on the loopback interface
// receive, as they are on the wire, seen through a packet socket on "lo" (the process's network
// namespace must allow one: root, or a namespace of the process's own). Loopback delivers a
// command before its acknowledgement, so once a write has been acknowledged it is among the
// writes. A command sent again (a retry) is listed again.
class GvcpCapture {
public:
    struct MemoryWrite {
        std::uint32_t address = 0;
        std::vector<std::uint8_t> data;
    };
    struct RegisterWrite {
        std::uint32_t address = 0;
        std::uint32_t value = 0;
    };

    GvcpCapture();
    ~GvcpCapture();
    GvcpCapture(const GvcpCapture&) = delete;
    GvcpCapture& operator=(const GvcpCapture&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Every memory write command received since the capture began, in order.
    std::vector<MemoryWrite> memory_writes();
    // Every register written since the capture began, in order (a command may write several).
    std::vector<RegisterWrite> register_writes();

private:
    void receive();

    int fd_ = -1;
    std::vector<MemoryWrite> writes_;
    std::vector<RegisterWrite> register_writes_;
};

// Another application holding control of the camera at `address` (a GigE Vision connection of
// its own, kept alive by its heartbeat) until it is destroyed.
class ControlHolder {
public:
    explicit ControlHolder(const std::string& address = "127.0.0.1");
    ~ControlHolder();
    ControlHolder(const ControlHolder&) = delete;
    ControlHolder& operator=(const ControlHolder&) = delete;

    bool holds() const;

private:
    void* device_ = nullptr;
};

// The simulated device that answers action commands (platform/gige/action_responder.h).
using FakeActionResponder = simulated::ActionResponder;

} // namespace platform::gige::testing
