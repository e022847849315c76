// GigE Vision stream packets (GVSP) made into blocks: the layer's own receiver for the roles the
// core does not serve (a chosen local port, a multicast group, reception without control of the
// device). Exposed for the stream's tests and its fuzz target; streams use it through PvStreamGEV.
//
// A block is leader (packet 0), payload packets 1..n-1 and trailer (packet n). Payload packet k
// lands at (k - 1) x the payload size of the stream's full packets; every write is checked against
// the target buffer. A block is complete when its leader, trailer and every payload packet came;
// a block that a newer one replaces, or that goes idle, is handed over incomplete. Packets of a
// block already handed over (stale), headers too short to read and packet IDs past the trailer or
// the buffer are dropped and make the block they belong to incomplete; nothing is written outside
// the buffer.
//
// An assembler is used by one thread at a time.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vazi::gvsp {

inline constexpr std::uint8_t kLeader = 1;
inline constexpr std::uint8_t kTrailer = 2;
inline constexpr std::uint8_t kPayload = 3;
inline constexpr std::uint16_t kPayloadImage = 0x0001;
inline constexpr std::uint16_t kPayloadRaw = 0x0002;

struct Header {
    std::uint16_t status = 0;
    std::uint64_t block_id = 0;
    std::uint8_t format = 0;
    std::uint32_t packet_id = 0;
    bool extended = false; // 64-bit block and 32-bit packet IDs
    std::size_t size = 0;  // bytes of header before the packet's data
};

// False when `size` bytes cannot hold the header they announce.
VZ_EXPORT bool parse_header(const std::uint8_t* packet, std::size_t size, Header& header);

// Where a block is written: a buffer of the receiver's owner.
struct Target {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uintptr_t tag = 0;
};

// A block handed over.
struct Block {
    Target target;
    bool complete = false;
    bool too_small = false; // data went past the buffer
    std::size_t acquired = 0;
    std::uint64_t block_id = 0, timestamp = 0;
    std::uint16_t payload_type = 0;
    std::uint32_t pixel_type = 0, width = 0, height = 0, offset_x = 0, offset_y = 0;
    std::uint16_t padding_x = 0, padding_y = 0;
    std::uint32_t missing_packets = 0;
};

struct AssemblerCounts {
    std::uint64_t complete = 0, incomplete = 0;
    std::uint64_t no_buffer = 0; // blocks dropped for want of a target
    std::uint64_t stale = 0, malformed = 0, out_of_range = 0;
    std::uint64_t missing_packets = 0;
};

class VZ_EXPORT Assembler {
public:
    // `take` gives a target for a new block (false: none free, the block is dropped); `deliver`
    // receives every block handed over.
    using Take = std::function<bool(Target&)>;
    using Deliver = std::function<void(const Block&)>;
    Assembler(Take take, Deliver deliver);

    void packet(const std::uint8_t* data, std::size_t size);
    // Hands over the open block, incomplete (the stream went quiet, or is closing).
    void flush();
    // Forgets the open block without handing it over (its target is taken back).
    void abandon();
    bool block_open() const { return open_; }
    const AssemblerCounts& counts() const { return counts_; }

private:
    bool is_stale(std::uint64_t id) const;
    void start(std::uint64_t id);
    void finish();
    void leader(const Header& h, const std::uint8_t* p, std::size_t n);
    void payload(const Header& h, const std::uint8_t* p, std::size_t n);
    void trailer(const Header& h);
    void mark(std::uint32_t packet_id);
    bool all_payloads_seen() const;

    Take take_;
    Deliver deliver_;
    AssemblerCounts counts_;
    bool open_ = false, have_target_ = false, dropping_ = false;
    bool any_finished_ = false, extended_ = false;
    std::uint64_t last_finished_ = 0;
    Block block_;
    bool leader_seen_ = false, fault_ = false;
    std::uint32_t trailer_id_ = 0;   // 0: no trailer yet
    std::size_t stride_ = 0;         // data bytes of a full payload packet, kept across blocks
    std::vector<std::uint8_t> seen_; // payload packets received (1), by packet ID
    std::uint32_t seen_count_ = 0;
};

} // namespace vazi::gvsp
