// The frame source: bytes that encode their frame number, standard and sequenced packets, the
// frame period, and faults that change what is sent.
#include "usb2board/frames.h"

#include "platform/clock.h"

#include <algorithm>

namespace usb2board {

uint8_t frame_byte(uint32_t frame, uint32_t i) {
    // The first four bytes are the frame number, low byte first. The i >> 8 term below shifts the
    // pattern in each 256-byte block, so data displaced by 256 bytes does not match. Byte 300 of
    // frame 7 is 217 + 300 + 1 = 518, stored as 6.
    if (i < 4)
        return static_cast<uint8_t>(frame >> (8 * i));
    return static_cast<uint8_t>(frame * 31 + i + (i >> 8));
}

bool check_frame(const uint8_t* data, uint32_t length, uint32_t frame) {
    for (uint32_t i = 0; i < length; ++i)
        if (data[i] != frame_byte(frame, i))
            return false;
    return true;
}

void FrameSource::start(uint32_t frame_size, uint32_t width, uint32_t first) {
    running_ = true;
    frame_size_ = frame_size;
    width_ = width;
    frame_ = first;
    sequence_ = 0; // the board starts its packet numbers anew with each run
    pending_.clear();
    idle_next_ = false;
    // Zero lets the first frame start at once, whatever the clock says. Faults are kept over a
    // start, so they can be added before it.
    next_start_ms_ = 0;
    // Must come after frame_ and frame_size_ are set, since it looks up the size faults of that
    // frame.
    next_frame();
}

bool FrameSource::frame_may_start() {
    // A source with faults keeps its packets back to back: the faults name frames and packets
    // in the order a driver meets them, not times.
    if (frame_period_ms_ == 0 || sent_ != 0 || !faults_.empty())
        return true;
    const uint64_t now = platform::clock::now_ms();
    if (now < next_start_ms_)
        return false;
    // Counted from the actual start, so a frame that begins late moves the following ones too.
    next_start_ms_ = now + frame_period_ms_;
    return true;
}

void FrameSource::stop() {
    running_ = false;
    pending_.clear();
}

const Fault* FrameSource::fault(FaultKind kind) const {
    for (const Fault& f : faults_)
        if (f.kind == kind && f.frame == frame_)
            return &f;
    return nullptr;
}

uint32_t FrameSource::status_now() const {
    const Fault* f = fault(FaultKind::PacketStatus);
    return f && f->packet == packet_ ? f->status : 0;
}

void FrameSource::next_frame() {
    sent_ = 0;
    packet_ = 0;
    short_sent_ = false;
    // Size faults change the frame by 2 bytes, one whole word, because the end flag counts words.
    size_now_ = frame_size_;
    if (fault(FaultKind::Oversize))
        size_now_ += 2;
    if (fault(FaultKind::Undersize))
        size_now_ -= 2;
}

namespace {

void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}

} // namespace

std::vector<uint8_t> FrameSource::sub_packet(bool* frame_done) {
    std::vector<uint8_t> sp(1024, 0);
    *frame_done = false;
    if (!running_) {
        put16(sp, 1022, 0x2000);
        return sp;
    }
    // The toggle runs only while the current frame has this fault, so idle sub-packets alternate
    // with data. An idle one leaves sent_ alone and no frame byte is lost.
    if (fault(FaultKind::IdleSubPackets) && (idle_next_ = !idle_next_)) {
        put16(sp, 1022, 0x2000);
        return sp;
    }
    const uint32_t n = std::min<uint32_t>(1022, size_now_ - sent_);
    for (uint32_t i = 0; i < n; ++i)
        sp[i] = frame_byte(frame_, sent_ + i);
    uint16_t flags = sent_ == 0 ? 0x4000 : 0;
    // The first sub-packet carries only the start flag. A frame of 2144 bytes gives 0x4000, 0 and
    // 0x8000 | 50; one that fits in 1022 bytes gets its end flag in a second sub-packet with word
    // count 0.
    if (sent_ + n >= size_now_ && sent_ > 0) {
        flags = static_cast<uint16_t>(0x8000 | (n / 2));
        *frame_done = true;
    }
    put16(sp, 1022, flags);
    sent_ += n;
    return sp;
}

Packet FrameSource::standard_packet() {
    Packet p;
    if (running_)
        p.status = status_now();
    const bool shorten = running_ && fault(FaultKind::ShortIsoPacket) && !short_sent_;
    const int count = shorten ? 2 : 3;
    ++packet_; // a frame that ends in this packet starts the count anew
    for (int k = 0; k < count; ++k) {
        bool done = false;
        const auto sp = sub_packet(&done);
        p.bytes.insert(p.bytes.end(), sp.begin(), sp.end());
        // The loop goes on after a frame ends, so the next frame can begin in the same packet.
        if (done) {
            ++frame_;
            next_frame();
        }
    }
    if (shorten)
        short_sent_ = true;
    return p;
}

Packet FrameSource::sequenced_packet() {
    // A packet held back by a swap goes out before anything new is built.
    if (!pending_.empty()) {
        Packet p = std::move(pending_.front());
        pending_.pop_front();
        return p;
    }
    Packet p;
    p.bytes.assign(width_, 0);
    if (!running_ || !frame_may_start()) {
        put16(p.bytes, width_ - 2, 0xC000); // ignored by the assembler
        return p;
    }
    const uint32_t room = width_ - 4;
    // Saved because next_frame resets packet_, while the drop and swap checks below still need
    // this packet's number.
    const uint32_t index = packet_;
    p.status = status_now();
    const uint32_t n = std::min(room, size_now_ - sent_);
    for (uint32_t i = 0; i < n; ++i)
        p.bytes[i] = frame_byte(frame_, sent_ + i);
    uint16_t flags = sent_ == 0 ? 0x4000 : 0;
    const bool last = sent_ + n >= size_now_ && sent_ > 0;
    if (last)
        flags = static_cast<uint16_t>(0x8000 | (n / 2));
    const Fault* repeat = fault(FaultKind::RepeatSequence);
    const bool repeated = repeat && repeat->packet == index;
    // Adding 127 modulo 128 steps back by one. The counter then stays put, so a repeat at packet 2
    // gives 0, 1, 1, 2.
    const uint8_t seq = repeated ? static_cast<uint8_t>((sequence_ + 127) & 0x7F) : sequence_;
    if (!repeated)
        sequence_ = static_cast<uint8_t>((sequence_ + 1) & 0x7F);
    p.bytes[width_ - 4] = seq;
    put16(p.bytes, width_ - 2, flags);
    sent_ += n;
    ++packet_;
    // Looked up before next_frame, as fault() matches against the current frame_.
    const Fault* drop = fault(FaultKind::DropPacket);
    const Fault* swap = fault(FaultKind::SwapPackets);
    if (last) {
        ++frame_;
        next_frame();
    }
    // The dropped packet has already used its sequence number and its bytes, so the receiver sees
    // a gap such as 0, 2, 3.
    if (drop && drop->packet == index)
        return sequenced_packet();
    if (swap && swap->packet == index) {
        // The following packet is built and sent first, and this one waits in pending_: 0, 2, 1,
        // 3.
        Packet second = sequenced_packet();
        pending_.push_back(std::move(p));
        return second;
    }
    return p;
}

} // namespace usb2board
