// Per-block packet counts from a stream's counters at each block's start and close, for blocks
// that close one by one and for blocks that overlap while lost packets are asked for again.
#include "block_accounting.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using platform::gige::detail::BlockAccounting;

namespace {

TEST(BlockAccounting, ExpectedPacketsAreLeaderPayloadAndTrailer) {
    EXPECT_EQ(BlockAccounting::expected_packets(2048, 540), 6u); // 540 x 3 + 428
    EXPECT_EQ(BlockAccounting::expected_packets(2160, 540), 6u); // exactly four
    EXPECT_EQ(BlockAccounting::expected_packets(1, 540), 3u);
    EXPECT_EQ(BlockAccounting::expected_packets(2048, 0), 0u); // packet size unknown
}

// One event of the stream's thread: a block starts or the oldest one closes, with the count of
// packets taken for blocks at that moment.
struct Event {
    bool start;
    std::uint64_t taken;
    int buffer = 0;
    bool complete = false;
    std::uint64_t core_missing = 0;
};

TEST(BlockAccounting, CountsThePacketsEachBlockDidNotTake) {
    const struct {
        const char* what;
        std::vector<Event> events;
        std::vector<std::optional<std::uint32_t>> missing; // of buffers 1, 2 in order
    } cases[] = {
        // 6 packets a block. Block 1 takes 1..5, closed when block 2 starts with packet 6.
        {"closed by the next block",
         {{true, 1}, {true, 6}, {false, 6, 1, false, 5}, {false, 11, 2, true}},
         {1u, std::nullopt}},
        // Block 1 takes 1..4 and is closed by its time-out before block 2 starts.
        {"closed by its time-out",
         {{true, 1}, {false, 4, 1, false, 2}, {true, 5}, {false, 10, 2, false, 6}},
         {2u, 1u}},
        // Block 1 took 3 packets before block 2 began, then its resent packets came: the core's
        // own figure (from the first hole on) holds the count to what it can be at most.
        {"overlapping blocks",
         {{true, 1}, {true, 4}, {false, 10, 1, false, 1}, {false, 11, 2, false, 6}},
         {1u, 1u}},
        // Every packet came but the block is incomplete all the same (a packet of a wrong ID).
        {"incomplete with every packet", {{true, 1}, {false, 6, 1, false, 0}}, {1u}},
        // A close whose start was not seen has no count.
        {"start not seen", {{false, 5, 1, false, 3}}, {std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BlockAccounting a;
        int buffers[3] = {};
        for (const Event& e : c.events) {
            if (e.start)
                a.started(e.taken);
            else
                a.closed(&buffers[e.buffer], e.taken, 6, e.complete, e.core_missing);
        }
        for (std::size_t i = 0; i < c.missing.size(); ++i)
            EXPECT_EQ(a.take_missing(&buffers[i + 1], 0), c.missing[i]) << "buffer " << i + 1;
    }
}

TEST(BlockAccounting, ARecordIsTakenOnceAndForgottenWithThePool) {
    BlockAccounting a;
    int buffer = 0;
    a.started(1);
    a.closed(&buffer, 3, 6, false, 4);
    EXPECT_EQ(a.total_missing(), 3u);
    EXPECT_EQ(a.take_missing(&buffer, 0), 3u);
    EXPECT_EQ(a.take_missing(&buffer, 0), std::nullopt);
    a.started(4);
    a.closed(&buffer, 8, 6, false, 2);
    a.forget();
    EXPECT_EQ(a.take_missing(&buffer, 0), std::nullopt);
    EXPECT_EQ(a.total_missing(), 4u);
}

} // namespace
