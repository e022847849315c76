// Packets into blocks: complete blocks, and every fault a network or a device can produce giving
// an incomplete or dropped block without a byte written outside the buffer.
#include "vazi/gvsp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vazi::gvsp;

namespace {

using Packet = std::vector<std::uint8_t>;

// Builds the eight-byte standard header: two zero bytes, the block ID high byte first, the format,
// then the low 24 bits of the packet ID, also high byte first. Block 65535 gives FF FF, packet 3
// gives 00 00 03.
Packet header(std::uint16_t block, std::uint8_t format, std::uint32_t id) {
    return {0,
            0,
            static_cast<std::uint8_t>(block >> 8),
            static_cast<std::uint8_t>(block),
            format,
            static_cast<std::uint8_t>(id >> 16),
            static_cast<std::uint8_t>(id >> 8),
            static_cast<std::uint8_t>(id)};
}
// A leader is packet 0 of its block. Body bytes 4 to 11 carry the timestamp as two 32-bit halves,
// 1 and 2, read back as 0x100000002, and bytes 12 to 15 the pixel type. Only the lowest byte of
// width and height is written, so neither may exceed 255. The default 4 by 2 at one byte a pixel
// fills the default 8-byte buffer of feed() exactly.
Packet leader(std::uint16_t block, std::uint32_t width = 4, std::uint32_t height = 2) {
    Packet p = header(block, kLeader, 0);
    std::uint8_t body[36] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0x01, 0x08, 0x00, 0x01};
    body[19] = static_cast<std::uint8_t>(width);
    body[23] = static_cast<std::uint8_t>(height);
    p.insert(p.end(), body, body + 36);
    return p;
}
Packet payload(std::uint16_t block, std::uint32_t id, std::size_t n, std::uint8_t value) {
    Packet p = header(block, kPayload, id);
    p.insert(p.end(), n, value);
    return p;
}
// The trailer's packet ID is one past the last payload, which is how the expected number of
// packets becomes known: ID 3 means that packets 0, 1 and 2 came before it.
Packet trailer(std::uint16_t block, std::uint32_t id) {
    Packet p = header(block, kTrailer, id);
    p.insert(p.end(), 8, 0);
    return p;
}
// The same block in extended-ID form: 64-bit block ID, 32-bit packet ID.
Packet extended(const Packet& standard, std::uint64_t block) {
    // The top bit of the format byte marks the extended form. The 16-bit block ID of the standard
    // packet is discarded, since `block` replaces it.
    Packet p = {0, 0, 0, 0, static_cast<std::uint8_t>(0x80 | standard[4]), 0, 0, 0};
    for (int i = 7; i >= 0; --i)
        p.push_back(static_cast<std::uint8_t>(block >> (8 * i)));
    // The 24-bit packet ID is widened with a zero top byte, which makes the header 8 + 8 + 4 = 20
    // bytes.
    p.insert(p.end(), {0, standard[5], standard[6], standard[7]});
    p.insert(p.end(), standard.begin() + 8, standard.end());
    return p;
}

// The targets in `blocks` point into `memory`, so the two must stay together: a copy's blocks
// would still point into the memory of the original.
struct Assembled {
    std::vector<Block> blocks;
    std::vector<std::uint8_t> memory;
    AssemblerCounts counts;
};

// Feeds the packets into an assembler with `buffers` buffers of `size` bytes, each with a guard
// zone behind it that must stay untouched.
Assembled feed(const std::vector<Packet>& packets, std::size_t size = 8, int buffers = 4) {
    constexpr std::size_t kGuard = 64;
    Assembled run;
    // Sized once, before the assembler receives pointers into it; growing it later would leave
    // them dangling.
    run.memory.assign((size + kGuard) * buffers, 0xEE);
    int next = 0;
    Assembler a(
        [&](Target& t) {
            // Buffers are never reused here, so `buffers` is also the greatest number of blocks
            // that can get one in a run.
            if (next == buffers)
                return false;
            t.data = run.memory.data() + next * (size + kGuard);
            std::memset(t.data, 0, size);
            t.size = size;
            t.tag = static_cast<std::uintptr_t>(++next);
            return true;
        },
        [&](const Block& b) { run.blocks.push_back(b); });
    for (const auto& p : packets)
        a.packet(p.data(), p.size());
    // Hands over a block still open after the last packet, such as one that has only its leader.
    // It must come before the counts are read.
    a.flush();
    run.counts = a.counts();
    for (int i = 0; i < buffers; ++i)
        for (std::size_t g = 0; g < kGuard; ++g)
            EXPECT_EQ(run.memory[i * (size + kGuard) + size + g], 0xEE) << "guard overwritten";
    return run;
}

TEST(Gvsp, CompleteBlockInOrderAndOutOfOrder) {
    // 0: in order; 1: payloads swapped; 2: the trailer overtook the last payload packet.
    for (int order : {0, 1, 2}) {
        SCOPED_TRACE(order);
        std::vector<Packet> p = {leader(5), payload(5, 1, 4, 0xA1), payload(5, 2, 4, 0xA2),
                                 trailer(5, 3)};
        if (order == 1)
            std::swap(p[1], p[2]);
        if (order == 2)
            std::swap(p[2], p[3]);
        // Block 6 never gets more than its leader, yet it is handed over by the flush, hence two
        // blocks below.
        p.push_back(leader(6)); // the next block begins
        Assembled r = feed(p);
        ASSERT_EQ(r.blocks.size(), 2u);
        const Block& b = r.blocks[0];
        EXPECT_TRUE(b.complete);
        EXPECT_EQ(b.missing_packets, 0u);
        EXPECT_EQ(b.block_id, 5u);
        EXPECT_EQ(b.width, 4u);
        EXPECT_EQ(b.height, 2u);
        EXPECT_EQ(b.pixel_type, 0x01080001u);
        EXPECT_EQ(b.timestamp, 0x100000002u);
        EXPECT_EQ(b.acquired, 8u);
        // Out of order, packet 2 came first and set the stride: still at 4 bytes each.
        EXPECT_EQ(b.target.data[0], 0xA1);
        // Packet 2 starts at (2 - 1) * 4 = 4, so byte 7 is its last.
        EXPECT_EQ(b.target.data[7], 0xA2);
    }
}

// The ID needs more than 16 bits, so a block ID cut to the standard width would fail here.
TEST(Gvsp, ExtendedIdsAssembleTheSame) {
    Assembled r =
        feed({extended(leader(0), 0x1234567890ull), extended(payload(0, 1, 8, 7), 0x1234567890ull),
              extended(trailer(0, 2), 0x1234567890ull)});
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_TRUE(r.blocks[0].complete);
    EXPECT_EQ(r.blocks[0].block_id, 0x1234567890ull);
}

TEST(Gvsp, FaultsGiveIncompleteOrDroppedBlocks) {
    // The leader counts as a packet: in "trailer first", ID 3 calls for packets 0, 1 and 2 and
    // only 1 came, so two are missing. A block can also be incomplete with none missing, as when a
    // payload's ID is not below the trailer's.
    const struct {
        const char* what;
        std::vector<Packet> packets;
        std::size_t blocks;    // handed over
        bool first_complete;   // the first one handed over
        std::uint32_t missing; // its missing packets
    } cases[] = {
        {"lost payload", {leader(1), payload(1, 1, 4, 1), trailer(1, 3)}, 1, false, 1},
        {"lost leader", {payload(1, 1, 4, 1), payload(1, 2, 4, 1), trailer(1, 3)}, 1, false, 1},
        // The leader and payload 2 never came.
        {"trailer first", {trailer(1, 3), payload(1, 1, 4, 1)}, 1, false, 2},
        {"id beyond the frame",
         {leader(1), payload(1, 1, 4, 1), payload(1, 2, 4, 1), trailer(1, 2)},
         1,
         false,
         0},
        {"payload past the buffer",
         {leader(1), payload(1, 1, 4, 1), payload(1, 3, 4, 1), payload(1, 2, 4, 1), trailer(1, 4)},
         1,
         false,
         1},
        {"packet larger than the buffer",
         {leader(1), payload(1, 1, 9, 1), trailer(1, 2)},
         1,
         false,
         1},
        {"newer block replaces an open one",
         {leader(1), payload(1, 1, 4, 1), leader(2), payload(2, 1, 4, 2), payload(2, 2, 4, 2),
          trailer(2, 3)},
         2,
         false,
         1},
        {"stale block dropped",
         {leader(2), payload(2, 1, 8, 1), trailer(2, 2), payload(2, 1, 8, 9), leader(1),
          payload(1, 1, 8, 9)},
         1,
         true,
         0},
        {"short headers dropped",
         {Packet{0, 0, 0}, Packet{0, 0, 0, 1, 0x81, 0, 0, 0, 0}, leader(1), payload(1, 1, 8, 1),
          trailer(1, 2)},
         1,
         true,
         0},
        {"unknown packet format",
         {header(1, 7, 1), leader(1), payload(1, 1, 8, 1), trailer(1, 2)},
         1,
         true,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Assembled r = feed(c.packets);
        // Must stop the test on a mismatch, because the lines after it index the first block; the
        // remaining cases are then not run.
        ASSERT_EQ(r.blocks.size(), c.blocks);
        EXPECT_EQ(r.blocks[0].complete, c.first_complete);
        EXPECT_EQ(r.blocks[0].missing_packets, c.missing);
    }
}

TEST(Gvsp, PastTheBufferIsFlaggedTooSmall) {
    // Packet 1 fills all 8 bytes, so packet 2 would start at offset 8, just past the end. The
    // acquired size stays at 8.
    Assembled r = feed({leader(1), payload(1, 1, 8, 1), payload(1, 2, 8, 1), trailer(1, 3)}, 8);
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_TRUE(r.blocks[0].too_small);
    EXPECT_EQ(r.blocks[0].acquired, 8u);
    EXPECT_GT(r.counts.out_of_range, 0u);
}

TEST(Gvsp, BlocksWithoutAFreeBufferAreDroppedAndCounted) {
    std::vector<Packet> p;
    for (std::uint16_t id = 1; id <= 3; ++id)
        p.insert(p.end(), {leader(id), payload(id, 1, 8, 1), trailer(id, 2)});
    // Block 1 takes the only buffer. Blocks 2 and 3 bring three packets each but add one each to
    // `no_buffer`: it counts blocks, not packets.
    Assembled r = feed(p, 8, 1);
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.counts.no_buffer, 2u);
    EXPECT_EQ(r.counts.complete, 1u);
}

// ID 1 after 65535 must pass for a newer block although it is the smaller number, whereas 1 after
// 2 is stale and dropped, as in the fault cases above.
TEST(Gvsp, BlockIdsWrapPast65535) {
    Assembled r = feed({leader(65535), payload(65535, 1, 8, 1), trailer(65535, 2), leader(1),
                        payload(1, 1, 8, 2), trailer(1, 2)});
    ASSERT_EQ(r.blocks.size(), 2u);
    EXPECT_TRUE(r.blocks[1].complete);
    EXPECT_EQ(r.blocks[1].block_id, 1u);
}

} // namespace
