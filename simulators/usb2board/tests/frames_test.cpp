// The frame source: start, end and word count in the standard format, sequenced frames decoding
// to their numbers, the frame period, and faults on demand.
#include "usb2board/frames.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace usb2board;

namespace {

uint16_t flags_at(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Reassembles the frames a source sends in the sequenced format (in arrival order).
std::vector<std::vector<uint8_t>> sequenced_frames(FrameSource& s, int packets,
                                                   std::vector<uint8_t>* sequences = nullptr) {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> current;
    for (int i = 0; i < packets; ++i) {
        const Packet p = s.sequenced_packet();
        const uint32_t w = static_cast<uint32_t>(p.bytes.size());
        const uint16_t f = flags_at(p.bytes, w - 2);
        if (sequences)
            sequences->push_back(p.bytes[w - 4]);
        if (f & 0x4000)
            current.clear();
        if (f & 0x8000) {
            current.insert(current.end(), p.bytes.begin(), p.bytes.begin() + 2 * (f & 0x1FF));
            frames.push_back(current);
        } else {
            current.insert(current.end(), p.bytes.begin(), p.bytes.begin() + w - 4);
        }
    }
    return frames;
}

} // namespace

TEST(FrameSource, StandardFormatCarriesStartEndAndWordCount) {
    FrameSource s;
    s.start(1022 * 2 + 100, 1024, 7);
    const Packet p = s.standard_packet();
    ASSERT_EQ(p.bytes.size(), 3072u);
    EXPECT_EQ(flags_at(p.bytes, 1022), 0x4000);
    EXPECT_EQ(flags_at(p.bytes, 2046), 0x0000);
    EXPECT_EQ(flags_at(p.bytes, 3070), 0x8000 | 50);
    EXPECT_TRUE(check_frame(p.bytes.data(), 1022, 7));
    EXPECT_EQ(p.bytes[2048], frame_byte(7, 2044));
    EXPECT_EQ(s.frames_sent(), 8u);
    s.stop();
    EXPECT_EQ(flags_at(s.standard_packet().bytes, 1022), 0x2000);
}

TEST(FrameSource, SequencedFramesDecodeToTheirFrameNumbers) {
    FrameSource s;
    s.start(4000, 1024);
    std::vector<uint8_t> seq;
    const auto frames = sequenced_frames(s, 12, &seq);
    ASSERT_EQ(frames.size(), 3u);
    for (uint32_t f = 0; f < 3; ++f) {
        ASSERT_EQ(frames[f].size(), 4000u);
        EXPECT_TRUE(check_frame(frames[f].data(), 4000, f));
    }
    for (size_t i = 0; i < seq.size(); ++i)
        EXPECT_EQ(seq[i], i);
}

// With a frame period the sequenced frames start that far apart on the clock, ignored packets
// filling the time between them; a source with faults sends them back to back all the same.
TEST(FrameSource, AFramePeriodSpacesTheFramesUnlessFaultsAreSet) {
    platform::clock::VirtualClockScope clock;
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "with a fault" : "without faults");
        FrameSource s;
        s.set_frame_period(5);
        if (faulty)
            s.add_fault({FaultKind::PacketStatus, 50, 0, 0x10000000});
        s.start(3000, 1024); // three packets a frame
        const uint64_t t0 = clock.now();
        std::vector<uint64_t> starts;
        int ignored = 0;
        for (int i = 0; i < 12; ++i, clock.advance(1)) {
            const Packet p = s.sequenced_packet();
            const uint16_t f = flags_at(p.bytes, p.bytes.size() - 2);
            if (f == 0xC000)
                ++ignored;
            else if (f & 0x4000)
                starts.push_back(clock.now() - t0);
        }
        EXPECT_EQ(starts,
                  faulty ? std::vector<uint64_t>({0, 3, 6, 9}) : std::vector<uint64_t>({0, 5, 10}));
        EXPECT_EQ(ignored, faulty ? 0 : 4);
    }
}

TEST(FrameSource, FaultsChangeWhatIsSent) {
    struct Case {
        Fault fault;
        std::vector<uint8_t> sequences; // of the first 6 packets, frames of 4 packets
        size_t frame1_size;
    };
    const Case cases[] = {
        {{FaultKind::SwapPackets, 0, 1}, {0, 2, 1, 3, 4, 5}, 4000},
        {{FaultKind::RepeatSequence, 0, 2}, {0, 1, 1, 2, 3, 4}, 4000},
        {{FaultKind::DropPacket, 0, 1}, {0, 2, 3, 4, 5, 6}, 4000},
        {{FaultKind::Oversize, 1}, {0, 1, 2, 3, 4, 5}, 4002},
    };
    for (const Case& c : cases) {
        FrameSource s;
        s.add_fault(c.fault);
        s.start(4000, 1024);
        std::vector<uint8_t> seq;
        const auto frames = sequenced_frames(s, 9, &seq);
        seq.resize(6);
        EXPECT_EQ(seq, c.sequences) << static_cast<int>(c.fault.kind);
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames[1].size(), c.frame1_size);
    }
}
