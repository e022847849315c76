// The shared BitFlow acquisition on simulated boards.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "drivers/bitflow_acquisition.h"
#include "platform/bitflow_sim.h"

using orv3d::driver::BitflowAcquisition;
namespace bf = bitflow;

namespace {

// The using declarations make these base members callable from the tests, and the constructor
// attaches a ring at once, so a test starts with a board in place.
class Acquisition : public BitflowAcquisition {
public:
    Acquisition(int board, int buffers, int mode) : BitflowAcquisition(buffers, mode) {
        // The ring gets the same buffer count and mode as the base, so the two cannot disagree.
        attach(std::make_unique<bf::CircularInterface>(board, buffers, mode, 0));
    }
    using BitflowAcquisition::changeFrameSize;
    using BitflowAcquisition::closeBoard;
    using BitflowAcquisition::endErrorWatch;
    using BitflowAcquisition::ring;
};

// Polls up to 2000 times with a 1 ms sleep, because the error may be shown only after the raising
// call has returned. Running out of tries is not reported here; the caller's next expectation
// fails instead.
void WaitForShownErrors(size_t n) {
    for (int i = 0; i < 2000 && bf::sim::Inspect().shown_errors.size() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST(BitflowAcquisition, StartAndStopUseTheControlOptionAndWaitsHaveNoLimit) {
    bf::sim::Reset();
    Acquisition a(0, 4, bf::ErrorModeIgnore);
    // Read before any start, so the unlimited wait must already be set by construction.
    EXPECT_EQ(bf::sim::Inspect().last_timeout, bf::InfiniteTimeout);
    EXPECT_EQ(a.startAcquisition(), 0);
    EXPECT_EQ(bf::sim::Inspect().last_control_command, bf::CirStart);
    EXPECT_EQ(bf::sim::Inspect().last_control_option, 512);
    EXPECT_EQ(a.stopAcquisition(), 0);
    EXPECT_EQ(bf::sim::Inspect().last_control_command, bf::CirStop);
    bf::sim::Control().failNext("cirControl", bf::ErrBadArgument);
    EXPECT_THROW(a.startAcquisition(), bf::BFException); // SDK exceptions pass through
}

TEST(BitflowAcquisition, FrameSizeChangesKeepTheRingUsable) {
    bf::sim::Reset();
    Acquisition a(0, 2, bf::ErrorModeIgnore);
    // Taken after construction, so that only the setup made by the size change is counted.
    const int setups = bf::sim::Inspect().setups;
    EXPECT_EQ(a.changeFrameSize(1024, 100), BitflowAcquisition::FrameSizeResult::Done);
    EXPECT_EQ(bf::sim::Inspect().width, 1024u);
    EXPECT_EQ(bf::sim::Inspect().setups, setups + 1);
    EXPECT_TRUE(a.ring().isSetup());

    EXPECT_EQ(a.changeFrameSize(1002, 50), BitflowAcquisition::FrameSizeResult::Refused);
    const auto asked = bf::sim::Inspect().frame_size_requests;
    // Stops the test when fewer than two requests exist, since size() - 2 is unsigned and would
    // wrap to a huge index.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[asked.size() - 2], std::make_pair(1002u, 50u));
    EXPECT_EQ(asked.back(), std::make_pair(1024u, 100u)); // the previous size asked back
    EXPECT_EQ(bf::sim::Inspect().width, 1024u);
    EXPECT_EQ(bf::sim::Inspect().height, 100u);
    EXPECT_TRUE(a.ring().isSetup());

    // Unlike a refused size, which leaves the ring set up at 1024 by 100, a failing setup leaves
    // it unusable.
    bf::sim::Control().failNext("setup", bf::ErrBadArgument);
    EXPECT_EQ(a.changeFrameSize(64, 2), BitflowAcquisition::FrameSizeResult::SetupFailed);
    EXPECT_FALSE(a.ring().isSetup());
}

TEST(BitflowAcquisition, TheWatchShowsARingErrorAlsoAfterASizeChange) {
    bf::sim::Reset();
    {
        Acquisition a(1, 2, bf::ErrorModeStop);
        // The size change comes before the error, so the test shows that the watch still works
        // after it.
        ASSERT_EQ(a.changeFrameSize(64, 2), BitflowAcquisition::FrameSizeResult::Done);
        bf::sim::RaiseRingError(bf::ErrRingOverflow);
        WaitForShownErrors(1);
        EXPECT_EQ(bf::sim::Inspect().shown_errors, std::vector<int>{bf::ErrRingOverflow});
    }
    // The block above has ended, so the destructor must have closed the board by now.
    EXPECT_EQ(bf::sim::Inspect().open_boards, 0);
    // Ending the watch and closing are safe to repeat; the destructor does both.
    Acquisition b(0, 2, bf::ErrorModeIgnore);
    b.endErrorWatch();
    b.endErrorWatch();
    b.closeBoard();
    EXPECT_EQ(bf::sim::Inspect().open_boards, 0);
    // There was no reset since the first ring, so the one error counted is still that ring's;
    // closing the second adds none.
    EXPECT_EQ(bf::sim::Inspect().shown_errors.size(), 1u);
}
