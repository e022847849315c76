// Frames assembled from standard and sequenced packets, oversized and broken frames lost, and
// packets put back in order.
#include "assembler.h"

#include "ring.h"

#include "platform/debuglog.h"

#include <cstring>

namespace halvusb {

using platform::debug_output;
using platform::debug_printf;

namespace {

uint16_t read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The caller holds ring_lock. at_frame_end tells lose_frame_locked whether the frame's last packet
// has already gone by.
void oversized_locked(Fs& fs, uint32_t total, bool at_frame_end) {
    debug_printf("FRAME IS OVERSIZED (%d > %d)\n", static_cast<int>(total),
                 static_cast<int>(fs.max_frame_length));
    lose_frame_locked(fs, at_frame_end);
}

} // namespace

void AssembleFrame(Fs& fs, uint16_t flags, const uint8_t* data) {
    std::lock_guard lock(fs.ring_lock);
    const uint32_t max = fs.max_frame_length;
    if (flags & kFlagFrameEnd) {
        // The low nine bits count 16-bit words, so 510 means 1020 bytes.
        const uint32_t n = 2u * (flags & 0x1FF);
        // With skip set no frame is being filled. If lost_countable is clear, this end packet just
        // sets it; otherwise the end counts as a picture and as a loss.
        if (fs.skip) {
            if (fs.lost_countable) {
                ++fs.picture_counter;
                ++fs.lost_frames;
                debug_output("LOST FRAME DETECTED\n");
            } else {
                fs.lost_countable = true;
            }
            return;
        }
        // A short frame is reported but still completed; exactly max bytes is neither short nor
        // oversized.
        if (fs.act_len + n < max)
            debug_printf("FRAME IS TOO SHORT (%d < %d)\n", static_cast<int>(fs.act_len + n),
                         static_cast<int>(max));
        if (fs.act_len + n <= max) {
            std::memcpy(fs.iso_buf_pnt, data, n);
            frame_complete_locked(fs, n);
        } else {
            oversized_locked(fs, fs.act_len + n, true);
        }
        return;
    }
    // A start flag matters just while skipping; in the middle of a frame the packet is taken as
    // plain data. The start packet carries data too, which is copied below once skip is clear.
    if (fs.skip && (flags & kFlagFrameStart))
        frame_start_locked(fs);
    if (fs.skip)
        return;
    if (fs.act_len + kSubPacketData <= max) {
        std::memcpy(fs.iso_buf_pnt, data, kSubPacketData);
        fs.iso_buf_pnt += kSubPacketData;
        fs.act_len += kSubPacketData;
    } else {
        oversized_locked(fs, fs.act_len + kSubPacketData, false);
    }
}

void abandon_frame(Fs& fs) {
    std::lock_guard lock(fs.ring_lock);
    abandon_frame_locked(fs);
}

void SplitIsoPacket(Fs& fs, uint32_t length, const uint8_t* data) {
    uint32_t looked = 0;
    for (uint32_t offset = 0; offset < 3 * kSubPacket && length > offset + 2;
         offset += kSubPacket) {
        ++looked;
        const uint16_t flags = read16(data + offset + kSubPacketData);
        if (!(flags & kFlagIdle))
            AssembleFrame(fs, flags, data + offset);
    }
    // Idle sub-packets count as looked at. Fewer than three means the transfer came short, so the
    // frame is given up after the sub-packets that did arrive were handled.
    if (looked < 3)
        abandon_frame(fs);
}

void ProcessSequencedPackets(Fs& fs, const uint8_t* data, uint32_t length, uint32_t count,
                             uint32_t width) {
    // The trailer takes 4 bytes and the lengths are unsigned, so width - 4 would wrap for a
    // smaller width.
    if (width < 8)
        return;
    for (uint32_t i = 1; i <= count; ++i) {
        if ((i - 1) * width + 2 >= length)
            break;
        const uint8_t* packet = data + (i - 1) * width;
        // A packet cut short by the transfer has no trailer of its own.
        if ((i - 1) * width + width > length)
            break;
        const uint8_t* trailer = packet + width - 4;
        const uint16_t flags = read16(trailer + 2);
        if ((flags & (kFlagFrameEnd | kFlagFrameStart)) == (kFlagFrameEnd | kFlagFrameStart))
            continue;
        const uint32_t s = trailer[0] & 0x7F;
        std::unique_lock lock(fs.ring_lock);
        // The last delivered number coming round again means the awaited one never came. With 10
        // delivered and 11 missing, 12 to 127 and 0 to 9 are waiting; the next 10 moves pkt_pos on
        // to 12 and sets skip, so the frame with the hole is not completed.
        if (static_cast<int32_t>(s) == fs.last_pos) {
            debug_printf("IsoUsb_ProcessTransfer: Overflow in buffered packet numbers (seqnr = "
                         "%d, IsoPktPos = %d)\n",
                         static_cast<int>(s), static_cast<int>(fs.pkt_pos));
            fs.last_pos = static_cast<int16_t>(fs.pkt_pos);
            fs.pkt_pos = (fs.pkt_pos + 1) % 128;
            fs.skip = true;
        }
        fs.seq_words[s] = read16(trailer);
        fs.flag_words[s] = flags;
        // The pointer is kept, not the bytes: a packet waiting for an earlier one needs its
        // transfer buffer intact until it is delivered, possibly in a later call.
        fs.packet_addresses[s] = packet;
        // Delivers the unbroken run from pkt_pos on: if 6 and 7 are waiting, the arrival of 5
        // passes on 5, 6 and 7 and stops at 8.
        while (fs.packet_addresses[fs.pkt_pos]) {
            const uint8_t* p = fs.packet_addresses[fs.pkt_pos];
            const uint16_t f = fs.flag_words[fs.pkt_pos];
            fs.packet_addresses[fs.pkt_pos] = nullptr;
            fs.last_pos = static_cast<int16_t>(fs.pkt_pos);
            fs.pkt_pos = (fs.pkt_pos + 1) % 128;
            // AssembleSequencedFrame takes ring_lock itself, so it is let go here. p and f were
            // copied out first because the tables may change meanwhile.
            lock.unlock();
            AssembleSequencedFrame(fs, f, p, width);
            lock.lock();
        }
    }
}

void AssembleSequencedFrame(Fs& fs, uint16_t flags, const uint8_t* data, uint32_t width) {
    std::lock_guard lock(fs.ring_lock);
    // At 0 packets are dropped here, before a start packet could begin another frame.
    if (fs.frames_remaining == 0)
        return;
    const uint32_t max = fs.max_frame_length;
    if (flags & kFlagFrameEnd) {
        const uint32_t n = 2u * (flags & 0x1FF);
        // Unlike in AssembleFrame, the end of a skipped frame is not counted as a loss here.
        if (fs.skip)
            return;
        if (fs.act_len + n <= max) {
            if (!fs.iso_buf_pnt) {
                debug_output("Fs->IsoBufPnt IS NULL !!!!!!!!!!!! (B)\n");
                debug_printf("ActLen = %08X, ActFrame = %d, Addr = %08X\n", fs.act_len,
                             static_cast<int>(fs.act_frame), 0u);
            } else {
                std::memcpy(fs.iso_buf_pnt, data, n);
            }
            frame_complete_locked(fs, n);
        } else {
            oversized_locked(fs, fs.act_len + n, true);
        }
        return;
    }
    if (fs.skip && (flags & kFlagFrameStart))
        frame_start_locked(fs);
    if (fs.skip)
        return;
    // All but the 4 trailer bytes is data: 1020 bytes of a 1024-byte packet.
    const uint32_t n = width - 4;
    if (fs.act_len + n <= max) {
        if (!fs.iso_buf_pnt) {
            debug_output("Fs->IsoBufPnt IS NULL !!!!!!!!!!!! (A)\n");
            debug_printf("ActLen = %08X, ActFrame = %d, Addr = %08X\n", fs.act_len,
                         static_cast<int>(fs.act_frame), 0u);
            return;
        }
        std::memcpy(fs.iso_buf_pnt, data, n);
        fs.iso_buf_pnt += n;
        fs.act_len += n;
    } else {
        oversized_locked(fs, fs.act_len + n, false);
    }
}

} // namespace halvusb
