// The shared runtime-5 board record on a simulated card.
#include <gtest/gtest.h>

#include <fstream>

#include "drivers/halvrt5_board.h"
#include "platform/corvlib5_sim.h"
#include "platform/temp_dir.h"

using orv3d::driver::HalvRT5Board;

TEST(HalvRT5Board, PortsAreChosenMarkedAndReleased) {
    HalvRT5Board board;
    // The methods ending in Locked take no lock themselves and expect the caller to hold this
    // mutex. The boards in the loop are local to one thread and go without.
    std::lock_guard<std::mutex> lock(board.mutex());
    struct Case {
        int32_t port;
        bool or_other;
        int32_t in_use; // -1: none
        int32_t chosen;
    } cases[] = {
        {0, false, -1, 0}, {1, true, -1, 1},  {0, true, 0, 1},    {0, false, 0, -1},
        {1, true, 1, 0},   {2, true, -1, -1}, {-1, true, -1, -1},
    };
    // With port 0 in use, or_other gives 1 - 0 = 1, and without it -1. Ports 2 and -1 are refused
    // by the range check before a neighbour is considered.
    for (const Case& c : cases) {
        HalvRT5Board b;
        if (c.in_use >= 0)
            b.markInUseLocked(c.in_use);
        EXPECT_EQ(b.choosePortLocked(c.port, c.or_other), c.chosen)
            << c.port << " " << c.or_other << " " << c.in_use;
    }
    board.markInUseLocked(0);
    board.markInUseLocked(1);
    EXPECT_EQ(board.choosePortLocked(0, true), -1);
    EXPECT_FALSE(board.unusedLocked());
}

TEST(HalvRT5Board, ReleaseChannelAndTheRuntimesBoardGoingAtTheEnd) {
    corvlib5::sim::Reset();
    platform::testing::TempDir dir("halvrt5-board");
    const std::string mcf = dir / "card.mcf";
    std::ofstream(mcf) << "card\n";
    const int open_before = corvlib5::sim::Inspect().open_cards;
    {
        HalvRT5Board board;
        {
            // This lock must end before unused() and releaseChannel() below, which lock the same
            // non-recursive mutex themselves.
            std::lock_guard<std::mutex> lock(board.mutex());
            board.setRuntimeLocked(cv5_init_config(mcf.c_str(), 0));
            ASSERT_NE(board.runtime(), nullptr);
            board.markInUseLocked(1);
        }
        EXPECT_FALSE(board.unused());
        board.releaseChannel(1);
        board.releaseChannel(5); // no such port: nothing happens
        EXPECT_TRUE(board.unused());
        // Releasing the last port only clears its mark; the card stays open until closeLocked() or
        // the destructor.
        EXPECT_EQ(corvlib5::sim::Inspect().open_cards, open_before + 1);
        {
            std::lock_guard<std::mutex> lock(board.mutex());
            board.markInUseLocked(0);
            // Frees the runtime, sets it to null so that it is not freed a second time, and clears
            // the marks of both ports.
            board.closeLocked();
            EXPECT_EQ(board.runtime(), nullptr);
            EXPECT_TRUE(board.unusedLocked());
        }
        EXPECT_EQ(corvlib5::sim::Inspect().open_cards, open_before);
        // Declared after the board and therefore destroyed first, so the mutex is free again when
        // the board's destructor locks it.
        std::lock_guard<std::mutex> lock(board.mutex());
        board.setRuntimeLocked(cv5_init_config(mcf.c_str(), 0));
    }
    EXPECT_EQ(corvlib5::sim::Inspect().open_cards, open_before); // released with the record
}
