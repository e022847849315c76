// What a stream receives through: the core's stream (the controlling host's automatic unicast
// destination) or the layer's own GVSP receiver (a chosen local port, a multicast group, or
// reception from a device another host controls). Both take the owner's buffers by tag and hand
// them back filled.
#pragma once

#include "platform/gige.h"
#include "vazi/result.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vazi::detail {

class StreamReceiver {
public:
    virtual ~StreamReceiver() = default;
    // A buffer of `size` bytes at `memory` (or the receiver's own memory when null).
    virtual void add_buffer(std::size_t size, void* memory, std::uintptr_t tag) = 0;
    // Drops every buffer not handed out, filled ones not yet taken included.
    virtual void clear_buffers() = 0;
    // The next filled buffer within `timeout_ms`: ok, grab_error (incomplete), header_mismatch
    // (past the buffer) or timeout, also as soon as `give_up` holds (asked again at each wake()).
    // `dropped_before`: the blocks dropped for want of a buffer between the block handed out
    // before and this one.
    virtual platform::gige::Status pop(std::uint32_t timeout_ms, platform::gige::Frame& frame,
                                       std::uint64_t& dropped_before,
                                       const std::function<bool()>& give_up) = 0;
    // Makes a waiting pop look at its `give_up` again; from any thread.
    virtual void wake() = 0;
    // Gives back a buffer handed out with a handle (the core's own buffers).
    virtual void requeue(const platform::gige::Frame& frame) = 0;
    // Lets go of a buffer handed out without giving it back (its memory is no longer the
    // receiver's to fill).
    virtual void discard(const platform::gige::Frame&) {}
    // The underruns are blocks dropped for want of a buffer: those already handed out as
    // `dropped_before`, and those since (the core's stream tells them by its packets).
    virtual platform::gige::StreamStatistics statistics() const = 0;
    // A statistics reset: blocks dropped before it are not handed out with a later block, and
    // the block IDs start again; from any thread.
    virtual void restart_counts() = 0;
    virtual std::uint16_t port() const = 0;
    virtual void set_packet_resend(bool) {}
    virtual void set_packet_timeout(std::uint32_t) {}
    // How long an incomplete block is kept waiting for packets.
    virtual void set_frame_retention(std::uint32_t) {}
    // Whether packets come through a packet socket's ring rather than a socket's reads.
    virtual bool fast_path() const = 0;
};

// `packet_socket`: the core was asked for its packet-socket reception. `gige`: a GigE Vision
// stream, whose core counts underruns by packet.
std::unique_ptr<StreamReceiver> wrap_core_stream(std::unique_ptr<platform::gige::Stream> core,
                                                 bool packet_socket, bool gige);

struct GvspReceiverOptions {
    std::uint32_t device_ip = 0; // network byte order; packets from elsewhere are dropped
    std::uint32_t local_ip = 0;  // network byte order; 0: the interface toward the device
    std::uint32_t group = 0;     // network byte order multicast group, 0 for unicast
    std::uint16_t port = 0;      // 0: any free port (unicast only)
};
// Null with the reason in `result` when the socket cannot be set up.
std::unique_ptr<StreamReceiver> open_gvsp_receiver(const GvspReceiverOptions& options,
                                                   PvResult& result);

} // namespace vazi::detail
