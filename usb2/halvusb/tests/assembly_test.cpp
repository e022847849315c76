// Frame assembly scripts: packets in, frames, counters and debug lines out.
#include "../src/assembler.h"
#include "../src/buffers.h"
#include "../src/ring.h"

#include "fixture.h"

using namespace halvusb;
using halvusb::testing::DebugLines;

namespace {

// Wraps a hand-built stream state, so the assembly functions run without a device or driver: one
// kernel buffer, cut into `slots` slots of `frame_size` bytes, on a stream marked as running.
// Eight slots are enough for these scripts, which deliver three frames at most.
struct Assembler {
    std::unique_ptr<Fs> fs = std::make_unique<Fs>();
    explicit Assembler(uint32_t frame_size, uint32_t slots = 8) {
        AllocateKBuffer(fs->buffers[0], frame_size * slots);
        fs->buffer_count = 1;
        EXPECT_EQ(carve_slots(*fs, frame_size), STATUS_SUCCESS);
        fs->stream_running = true;
        fs->timeout_ms = 0;
    }
    ~Assembler() { free_all_buffers(*fs); }
    std::vector<UsbFrameEvent> frames() {
        std::vector<UsbFrameEvent> out;
        // Takes events until one has a negative index, which means nothing is queued. Each slot is
        // released at once, but its bytes are still read afterwards through slot(). That works
        // because no script feeds more packets after calling frames().
        for (UsbFrameEvent e; (e = test_for_event(*fs)).index >= 0;) {
            out.push_back(e);
            release_slot(*fs, static_cast<uint32_t>(e.index));
        }
        return out;
    }
    const uint8_t* slot(int32_t index) const { return fs->slots[index].system; }
};

// A standard sub-packet: `fill` data bytes and its flags word.
struct Sub {
    uint16_t flags;
    uint8_t fill = 0x11;
};

// Lays out one packet of 1024-byte sub-packets: 1022 data bytes, then the flags word with its low
// byte first at offsets 1022 and 1023. The vector's length is the packet size, so three
// sub-packets make 3072 bytes and two make 2048.
std::vector<uint8_t> standard_packet(const std::vector<Sub>& subs) {
    std::vector<uint8_t> p(1024 * subs.size());
    for (size_t k = 0; k < subs.size(); ++k) {
        std::memset(p.data() + 1024 * k, subs[k].fill, 1022);
        p[1024 * k + 1022] = static_cast<uint8_t>(subs[k].flags);
        p[1024 * k + 1023] = static_cast<uint8_t>(subs[k].flags >> 8);
    }
    return p;
}

// Start, end and idle bits of the flags word. The low bits count 16-bit words in the last
// sub-packet: E | 0x1FF is 511 words, or 1022 bytes, and E alone adds nothing.
constexpr uint16_t S = 0x4000, E = 0x8000, I = 0x2000;

// One script with its expected outcome. `packets` holds one inner list for each packet, `lengths`
// stays empty when no frame may be delivered, and a null `line` means that the debug output is not
// checked.
struct StandardCase {
    const char* name;
    uint32_t frame_size;
    std::vector<std::vector<Sub>> packets;
    std::vector<int32_t> lengths; // of the delivered frames
    uint32_t pictures, lost;
    const char* line;
};

} // namespace

TEST(StandardAssembly, Scripts) {
    // Sizes follow from the sub-packets: {S}, {0}, {E} gives 1022 + 1022 + 0 = 2044 bytes. The
    // first frame end after the start of streaming is not counted as a picture, so the script with
    // two ends expects 1 and the one with three expects 2.
    const StandardCase cases[] = {
        {"idle sub-packets are ignored whatever else they carry",
         2044,
         {{{S}, {I | E | 3}, {I | S}}, {{E | 0x1FF}, {I}, {I}}},
         {2044},
         1,
         0,
         nullptr},
        {"word count 0x1FF carries 1022 bytes",
         2044,
         {{{S}, {E | 0x1FF}, {I}}},
         {2044},
         1,
         0,
         nullptr},
        {"word count 0 completes with the bytes so far",
         2044,
         {{{S}, {0}, {E}}},
         {2044},
         1,
         0,
         nullptr},
        {"one byte over is lost",
         2043,
         {{{S}, {E | 0x1FF}, {I}}},
         {},
         1,
         1,
         "FRAME IS OVERSIZED (2044 > 2043)\n"},
        {"one byte under is delivered",
         2045,
         {{{S}, {E | 0x1FF}, {I}}},
         {2044},
         1,
         0,
         "FRAME IS TOO SHORT (2044 < 2045)\n"},
        {"too many sub-packets lose the frame",
         1022,
         {{{S}, {0}, {E | 1}}},
         {},
         1,
         1,
         "FRAME IS OVERSIZED (2044 > 1022)\n"},
        {"a 2048-byte packet abandons the frame",
         4088,
         {{{S}, {0}}, {{0}, {E | 0x1FF}, {I}}},
         {},
         1,
         0,
         nullptr},
        {"frames wait for their start",
         2044,
         {{{0}, {E | 4}, {S}}, {{E | 0x1FF}, {I}, {I}}},
         {2044},
         1,
         0,
         nullptr},
        {"a second frame end while skipping counts a lost frame",
         2044,
         {{{E | 1}, {E | 1}, {E | 1}}},
         {},
         2,
         2,
         "LOST FRAME DETECTED\n"},
    };
    // Each script gets its own assembler and its own line collector, since counters, sync state
    // and debug lines would otherwise carry over into the next one.
    for (const StandardCase& c : cases) {
        DebugLines lines;
        Assembler a(c.frame_size);
        for (const auto& subs : c.packets) {
            const auto p = standard_packet(subs);
            SplitIsoPacket(*a.fs, static_cast<uint32_t>(p.size()), p.data());
        }
        std::vector<int32_t> lengths;
        for (const UsbFrameEvent& e : a.frames())
            lengths.push_back(e.length);
        EXPECT_EQ(lengths, c.lengths) << c.name;
        const Statistics s = statistics(*a.fs);
        // The two counters are checked separately because they move independently: an oversized
        // frame counts as both a picture and a lost frame, while the one abandoned over a
        // 2048-byte packet counts only as a picture.
        EXPECT_EQ(s.pictures, c.pictures) << c.name;
        EXPECT_EQ(s.lost, c.lost) << c.name;
        if (c.line) {
            EXPECT_TRUE(lines.contains(c.line)) << c.name;
        }
    }
}

namespace {

constexpr uint32_t W = 1024;

struct Seq {
    uint8_t sequence;
    uint16_t flags;
    uint8_t fill = 0;
};

// Places the packets at a fixed distance of 1024 bytes. Each has 1020 data bytes, the sequence
// number at offset 1020, a zero byte, and the flags word with its low byte first at 1022.
std::vector<uint8_t> sequenced(const std::vector<Seq>& packets) {
    std::vector<uint8_t> d(W * packets.size(), 0);
    for (size_t k = 0; k < packets.size(); ++k) {
        uint8_t* p = d.data() + W * k;
        std::memset(p, packets[k].fill, W - 4);
        p[W - 4] = packets[k].sequence;
        p[W - 2] = static_cast<uint8_t>(packets[k].flags);
        p[W - 1] = static_cast<uint8_t>(packets[k].flags >> 8);
    }
    return d;
}

// `position` and `frames_remaining` seed the stream state before the packets go in. `frames` holds
// one list for each delivered frame, so {{1, 1}, {2, 2}} means two frames of two pieces each.
struct SequencedCase {
    const char* name;
    uint32_t position; // reorder position at the start
    int32_t frames_remaining;
    std::vector<Seq> packets;
    std::vector<std::vector<uint8_t>> frames; // fill byte of each 1020-byte piece
    const char* line;
};

} // namespace

TEST(SequencedAssembly, Scripts) {
    // 510 words make 1020 bytes, so the last packet of a frame is full and every frame length is a
    // multiple of 1020.
    const uint16_t end2 = E | (1020 / 2);
    // In the repeated-number script, 0 and 1 move the position to 2, and the second 1 then no
    // longer fits. The position skips to 3, the damaged frame is dropped although its end packet 3
    // arrives in order, and delivery resumes with the frame made of 4 and 5.
    const SequencedCase cases[] = {
        {"in order", 0, -1, {{0, S, 1}, {1, 0, 2}, {2, end2, 3}}, {{1, 2, 3}}, nullptr},
        {"5 then 4 at position 4 is assembled as 4, 5",
         4,
         -1,
         {{5, 0, 2}, {4, S, 1}, {6, end2, 3}},
         {{1, 2, 3}},
         nullptr},
        {"start and end together are ignored",
         0,
         -1,
         {{0, S | E, 9}, {0, S, 1}, {1, end2, 2}},
         {{1, 2}},
         nullptr},
        {"a repeated sequence number skips one position",
         0,
         -1,
         {{0, S, 1}, {1, 0, 2}, {1, 0, 2}, {3, end2, 3}, {4, S, 4}, {5, end2, 5}},
         {{4, 5}},
         "Overflow in buffered packet numbers (seqnr = 1, IsoPktPos = 2)"},
        {"frame count 3 delivers three frames",
         0,
         3,
         {{0, S, 1},
          {1, end2, 1},
          {2, S, 2},
          {3, end2, 2},
          {4, S, 3},
          {5, end2, 3},
          {6, S, 4},
          {7, end2, 4}},
         {{1, 1}, {2, 2}, {3, 3}},
         nullptr},
    };
    for (const SequencedCase& c : cases) {
        DebugLines lines;
        Assembler a(4 * 1020);
        a.fs->pkt_pos = c.position;
        // The last position is the one before the start. Sequence numbers wrap after 127, so
        // position 0 is preceded by 127 and position 4 by 3.
        a.fs->last_pos = static_cast<int16_t>(c.position == 0 ? 127 : c.position - 1);
        a.fs->frames_remaining = c.frames_remaining;
        const auto d = sequenced(c.packets);
        ProcessSequencedPackets(*a.fs, d.data(), static_cast<uint32_t>(d.size()),
                                static_cast<uint32_t>(c.packets.size()), W);
        std::vector<std::vector<uint8_t>> frames;
        for (const UsbFrameEvent& e : a.frames()) {
            std::vector<uint8_t> fills;
            // Samples the first byte of each 1020-byte piece, which is enough to show the order
            // because a packet's data is all one value.
            for (int32_t off = 0; off < e.length; off += 1020)
                fills.push_back(a.slot(e.index)[off]);
            frames.push_back(fills);
        }
        EXPECT_EQ(frames, c.frames) << c.name;
        if (c.line) {
            EXPECT_TRUE(lines.contains(c.line)) << c.name;
        }
    }
}
