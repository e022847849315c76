// GVSP packets parsed and assembled into blocks: leaders, payloads and trailers by packet ID,
// stale and abandoned blocks, and missing packets marked.
#include "vazi/gvsp.h"

#include <algorithm>
#include <cstring>

namespace vazi::gvsp {
namespace {

// Turns raw stream packets into finished blocks. packet() parses the header, turns stale IDs away,
// opens a block with a buffer from take_ and passes the body to leader(), payload() or trailer().
// Payloads are copied straight to the place their packet ID gives, in whatever order they come.
// finish() counts what is missing and hands a block that had a buffer to deliver_; it runs when
// the block is full, when another block or ID mode begins, or on flush(). One block is open at a
// time and nothing here locks, so callers must serialize their calls.
std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t be32(const std::uint8_t* p) {
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would
    // shift into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}
std::uint64_t be64(const std::uint8_t* p) {
    return (std::uint64_t{be32(p)} << 32) | be32(p + 4);
}

constexpr std::size_t kStandardHeader = 8;
constexpr std::size_t kExtendedHeader = 20;
// How far back a block ID counts as an old block's rather than a new one (16-bit IDs wrap).
constexpr std::uint64_t kStaleWindow = 64;

} // namespace

bool parse_header(const std::uint8_t* packet, std::size_t size, Header& header) {
    if (packet == nullptr || size < kStandardHeader)
        return false;
    header.status = be16(packet);
    header.extended = (packet[4] & 0x80) != 0;
    header.format = packet[4] & 0x0F;
    if (header.extended) {
        if (size < kExtendedHeader)
            return false;
        header.block_id = be64(packet + 8);
        header.packet_id = be32(packet + 16);
        header.size = kExtendedHeader;
    } else {
        header.block_id = be16(packet + 2);
        // The word's top byte holds the ID mode and the format, so it is masked off: bytes 03 00
        // 00 05 give format 3 and packet 5.
        header.packet_id = be32(packet + 4) & 0x00FFFFFF;
        header.size = kStandardHeader;
    }
    return true;
}

Assembler::Assembler(Take take, Deliver deliver)
    : take_(std::move(take)), deliver_(std::move(deliver)) {}

bool Assembler::is_stale(std::uint64_t id) const {
    auto behind = [this](std::uint64_t a, std::uint64_t ref) {
        if (extended_)
            return a < ref && ref - a <= kStaleWindow;
        // 16-bit IDs run from 1 to 65535 and skip 0, hence the modulus 65535. With block 2 as
        // reference, 65534 is 3 behind and stale; with 65535 as reference, 1 is 65534 behind and
        // so counts as new.
        const std::uint64_t d = (ref + 0xFFFF - a) % 0xFFFF;
        return d >= 1 && d <= kStaleWindow;
    };
    if (open_)
        return behind(id, block_.block_id);
    // Once a block is finished its own ID is stale too, or a late packet would open it again and
    // take a second buffer.
    return any_finished_ && (id == last_finished_ || behind(id, last_finished_));
}

void Assembler::start(std::uint64_t id) {
    open_ = true;
    block_ = Block{};
    block_.block_id = id;
    leader_seen_ = fault_ = false;
    trailer_id_ = 0;
    seen_count_ = 0;
    have_target_ = take_ && take_(block_.target) && block_.target.data != nullptr;
    // Room for every packet the buffer can place, so that no packet grows the list.
    seen_.assign(have_target_ && stride_ != 0 ? block_.target.size / stride_ + 2 : 0, 0);
    // A block without a buffer still opens, so that its further packets are recognized and it
    // counts once in no_buffer rather than once a packet.
    dropping_ = !have_target_;
    if (dropping_)
        ++counts_.no_buffer;
}

void Assembler::finish() {
    if (!open_)
        return;
    open_ = false;
    any_finished_ = true;
    last_finished_ = block_.block_id;
    if (dropping_)
        return;
    std::uint32_t missing = leader_seen_ ? 0 : 1;
    const std::uint32_t payloads = trailer_id_ != 0 ? trailer_id_ - 1 : 0;
    std::uint32_t seen_in_range = 0;
    for (std::size_t id = 1; id < seen_.size(); ++id) {
        if (!seen_[id])
            continue;
        if (trailer_id_ != 0 && id > payloads)
            fault_ = true; // payload past the trailer's end
        else
            ++seen_in_range;
    }
    // With the trailer at ID 11 there are 10 payloads; 8 seen and no leader make 1 + 2 = 3
    // missing. IDs past the end were left out of the count, so the subtraction cannot go below
    // zero.
    if (trailer_id_ != 0)
        missing += payloads - seen_in_range;
    else
        ++missing; // the trailer, and whatever came after the last packet seen
    block_.missing_packets = missing;
    block_.complete = missing == 0 && !fault_ && !block_.too_small;
    if (block_.complete)
        ++counts_.complete;
    else
        ++counts_.incomplete;
    counts_.missing_packets += missing;
    // Comes last, so that the callback sees the counts with this block in them.
    deliver_(block_);
}

void Assembler::flush() {
    finish();
}

// Closes the block without delivering or counting it. Its ID is remembered, so packets still on
// the way are stale and do not open it anew.
void Assembler::abandon() {
    if (open_)
        last_finished_ = block_.block_id;
    any_finished_ = any_finished_ || open_;
    open_ = false;
}

void Assembler::packet(const std::uint8_t* data, std::size_t size) {
    Header h;
    if (!parse_header(data, size, h)) {
        ++counts_.malformed;
        return;
    }
    if (h.format != kLeader && h.format != kTrailer && h.format != kPayload) {
        ++counts_.malformed;
        return;
    }
    if (h.extended != extended_) {
        // A change of ID mode starts over.
        finish();
        extended_ = h.extended;
        // IDs of the two modes cannot be compared, so the last finished one no longer serves as a
        // reference.
        any_finished_ = false;
    }
    if (is_stale(h.block_id)) {
        ++counts_.stale;
        return;
    }
    if (!open_ || h.block_id != block_.block_id) {
        finish();
        start(h.block_id);
    }
    const std::uint8_t* body = data + h.size;
    // Cannot wrap: parse_header accepts no packet shorter than its header.
    const std::size_t n = size - h.size;
    switch (h.format) {
    case kLeader:
        leader(h, body, n);
        break;
    case kPayload:
        payload(h, body, n);
        break;
    default:
        trailer(h);
        break;
    }
}

void Assembler::leader(const Header& h, const std::uint8_t* p, std::size_t n) {
    if (h.packet_id != 0 || n < 4) {
        ++counts_.malformed;
        fault_ = true;
        return;
    }
    block_.payload_type = be16(p + 2);
    const std::uint16_t kind = block_.payload_type & 0x3FFF;
    if (kind == kPayloadImage) {
        // The image fields end with the padding at bytes 34 and 35, so 36 bytes are needed.
        if (n < 36) {
            ++counts_.malformed;
            fault_ = true;
            return;
        }
        block_.pixel_type = be32(p + 12);
        block_.width = be32(p + 16);
        block_.height = be32(p + 20);
        block_.offset_x = be32(p + 24);
        block_.offset_y = be32(p + 28);
        block_.padding_x = be16(p + 32);
        block_.padding_y = be16(p + 34);
    }
    if (n >= 12)
        block_.timestamp = be64(p + 4);
    leader_seen_ = true;
}

void Assembler::mark(std::uint32_t packet_id) {
    if (packet_id >= seen_.size())
        seen_.resize(packet_id + 1, 0);
    // Adds 0 for a packet already marked, so duplicates do not make a block look full.
    seen_count_ += 1u - seen_[packet_id];
    seen_[packet_id] = 1;
}

void Assembler::payload(const Header& h, const std::uint8_t* p, std::size_t n) {
    if (h.packet_id == 0 || (trailer_id_ != 0 && h.packet_id >= trailer_id_)) {
        ++counts_.out_of_range;
        fault_ = true;
        return;
    }
    if (n == 0)
        return;
    // The largest payload seen is taken as the packet size and kept across blocks; a shorter last
    // packet must not shrink it, since offsets are multiples of it. Dropped blocks teach it too.
    if (n > stride_) {
        if (seen_count_ > 0 && stride_ != 0)
            fault_ = true; // placed at another packet size
        stride_ = n;
    }
    if (dropping_)
        return;
    const std::uint64_t offset = std::uint64_t{h.packet_id - 1} * stride_;
    // At a stride of 1400, packet 3 goes to offset 2800. The offset is checked first so that the
    // subtraction after it cannot wrap.
    if (offset >= block_.target.size || n > block_.target.size - offset) {
        ++counts_.out_of_range;
        block_.too_small = true;
        return;
    }
    std::memcpy(block_.target.data + offset, p, n);
    // The furthest byte written, not a sum: late packets do not lower it, and gaps before it are
    // included.
    block_.acquired = std::max<std::size_t>(block_.acquired, static_cast<std::size_t>(offset + n));
    mark(h.packet_id);
    if (trailer_id_ != 0 && all_payloads_seen())
        finish(); // the last late packet the trailer was waiting for
}

bool Assembler::all_payloads_seen() const {
    // The trailer's ID is one past the last payload's, so a trailer with ID 1 needs no payload at
    // all.
    return leader_seen_ && trailer_id_ != 0 && seen_count_ >= trailer_id_ - 1;
}

void Assembler::trailer(const Header& h) {
    if (h.packet_id == 0) {
        ++counts_.malformed;
        fault_ = true;
        return;
    }
    trailer_id_ = h.packet_id;
    // A trailer that overtook payload packets leaves the block open for them: they still find
    // their place until the next block begins or the retention time runs out.
    if (dropping_ || all_payloads_seen())
        finish();
}

} // namespace vazi::gvsp
