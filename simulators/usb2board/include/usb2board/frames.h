#pragma once
// The board's picture data as it crosses the USB: frames whose bytes encode their frame number,
// cut into the standard format (1024-byte sub-packets: 1022 data bytes and a flags word) or the
// sequenced format (packets of the packet width: data, sequence byte, spare byte, flags word),
// with faults on demand.
//
// One FrameSource is used from one thread at a time (the board locks it).
#include <cstdint>
#include <deque>
#include <vector>

namespace usb2board {

// Byte `i` of frame `frame`: the first four bytes are the frame number, little-endian.
uint8_t frame_byte(uint32_t frame, uint32_t i);
// Whether `data` holds exactly frame `frame` of `length` bytes.
bool check_frame(const uint8_t* data, uint32_t length, uint32_t frame);

enum class FaultKind {
    DropPacket,     // the packet at `packet` of the frame is not sent
    SwapPackets,    // the packets at `packet` and `packet` + 1 are sent the other way round
    RepeatSequence, // the packet at `packet` carries the previous packet's sequence number
    Oversize,       // the frame is sent 2 bytes longer
    Undersize,      // the frame is sent 2 bytes shorter
    IdleSubPackets, // an idle sub-packet before each sub-packet of the frame (standard format)
    ShortIsoPacket, // the frame's first isochronous packet is 2048 bytes long
    PacketStatus,   // the frame's packet `packet` (or its transaction) reports `status`
};

struct Fault {
    FaultKind kind;
    uint32_t frame;
    uint32_t packet = 0;
    uint32_t status = 0;
};

struct Packet {
    std::vector<uint8_t> bytes;
    uint32_t status = 0; // USB status of an isochronous packet; error bits of a transaction
};

class FrameSource {
public:
    // Frames of `frame_size` bytes from frame `first` on; `width` is the sequenced packet width.
    void start(uint32_t frame_size, uint32_t width, uint32_t first = 0);
    void stop();
    bool running() const { return running_; }
    void add_fault(const Fault& fault) { faults_.push_back(fault); }
    // The shortest time on the process clock from one frame's start to the next (0: none) in
    // the sequenced format; a source with faults is never paced, its faults name packets.
    void set_frame_period(uint64_t ms) { frame_period_ms_ = ms; }
    uint32_t frames_sent() const { return frame_; }

    // One isochronous packet of the standard format (three sub-packets; idle ones when stopped).
    Packet standard_packet();
    // One packet of the sequenced format; a stopped source sends ignored packets.
    Packet sequenced_packet();

private:
    void next_frame();
    const Fault* fault(FaultKind kind) const;
    uint32_t status_now() const;
    std::vector<uint8_t> sub_packet(bool* frame_done);

    // Whether the next frame may start now (the frame period has passed).
    bool frame_may_start();

    bool running_ = false;
    uint64_t frame_period_ms_ = 0;
    uint64_t next_start_ms_ = 0;
    uint32_t frame_size_ = 0;
    uint32_t width_ = 1024;
    uint32_t frame_ = 0;
    uint32_t sent_ = 0;     // bytes of the current frame sent
    uint32_t packet_ = 0;   // packets of the current frame sent
    uint32_t size_now_ = 0; // bytes of the current frame
    uint8_t sequence_ = 0;
    bool idle_next_ = false;
    bool short_sent_ = false;
    std::deque<Packet> pending_;
    std::vector<Fault> faults_;
};

} // namespace usb2board
