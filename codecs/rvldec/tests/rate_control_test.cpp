// The buffer model: adjust(), the QP pipeline, packet overhead and its timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rate_control.h"
#include "rvl_error.h"

using namespace Velzora::RVL;

namespace {

// Fills the struct directly, without the parser, so `buffer` is the size itself and not an
// exponent, even from version 5 on. With four cell columns and line factor 4, a QP line lasts 4 *
// 4 / 4 = 4 steps, and the table gives 10, 20 and 30 to the first three lines.
RvlMainHeader header(int version, int drain, std::uint32_t buffer, std::int32_t fill) {
    RvlMainHeader h;
    h.version = static_cast<std::uint16_t>(version);
    h.components = 1;
    h.width = 16; // four cell columns
    h.height = 16;
    h.lineFactor = 4;
    h.drain = static_cast<std::int16_t>(drain);
    h.bufferSize = buffer;
    h.initialFill = fill;
    h.qpTableLength = 3;
    h.qpTable[0] = 10;
    h.qpTable[1] = 20;
    h.qpTable[2] = 30;
    return h;
}

} // namespace

TEST(RvlRateControl, AdjustFollowsTheBufferFill) {
    for (int q : {0, 10, 40, 63}) {
        // A full buffer pushes these QPs to 63. For q = 10: 16192 * 54 = 874368, shifted right by
        // 14 is 53, and 10 + 53 = 63.
        EXPECT_EQ(RateControl::adjust(q, 5000, 5000), q + ((16192 * (64 - q)) >> 14)) << q;
        EXPECT_EQ(RateControl::adjust(q, 0, 5000), 0) << q;
        EXPECT_EQ(RateControl::adjust(q, 2500, 5000), q) << q; // half full: unchanged
    }
    // A fill far beyond the buffer size is still limited to 63.
    EXPECT_EQ(RateControl::adjust(0, 1 << 30, 100), 63);
    EXPECT_LT(RateControl::adjust(20, 1000, 5000), 20);
    EXPECT_GT(RateControl::adjust(20, 4000, 5000), 20);
    try {
        // With a full buffer the formula gives 16192 * -36 >> 14 = -36 and so 100 - 36 = 64, one
        // above the limit. Such a result is an error and is not clamped.
        RateControl::adjust(100, 5000, 5000);
        FAIL();
    } catch (const RvlError& e) {
        EXPECT_STREQ(e.what(), "ERROR: q > 63");
    }
}

TEST(RvlRateControl, WithoutDrainTheTableQpArrivesThreeStepsLate) {
    const RvlMainHeader h = header(7, 0, 0xFFFFFFFF, 1234);
    const std::vector<std::uint8_t> list = {0};
    RateControl rc(h, &list);
    std::vector<int> q0;
    for (int step = 0; step < 12; ++step) {
        // The QP is read before step(), so entry n is the QP in force during step n.
        q0.push_back(rc.q0());
        rc.account(500, false, 0);
        rc.step();
        // Without drain the buffer model stands still: neither the initial fill of 1234 nor the
        // 500 bits of a step show up in the fill.
        EXPECT_EQ(rc.fill(), 0);
    }
    // Lines change at steps 4 and 8, and the new QP shows three steps later, at steps 7 and 11.
    // That gives seven tens, four twenties and the first thirty.
    EXPECT_EQ(q0, (std::vector<int>{10, 10, 10, 10, 10, 10, 10, 20, 20, 20, 20, 30}));
}

TEST(RvlRateControl, PacketOverheadTiming) {
    for (int version : {5, 6}) {
        // With a drain of 1 and zero coded bits in the calls below, only the packet overhead and
        // the drain can move the fill.
        const RvlMainHeader h = header(version, 1, 1 << 20, 1000);
        const std::vector<std::uint8_t> list = {3, 0};
        RateControl rc(h, &list);
        for (int i = 0; i < 16; ++i) {
            // Each call ends one 32-bit word, so 16 of them make the 512 bits that complete the
            // chunk of subband 3, the one named by the first list entry.
            rc.account(0, true, 3); // 16 words of subband 3: the packet is read
        }
        rc.account(0, true, 5);
        rc.step();
        EXPECT_EQ(rc.listPosition(), 1u);
        EXPECT_EQ(rc.wordBits(3), 0u);
        // Subband 5 had only one word, but its chunk belongs to the same packet, so its count
        // starts again from zero too.
        EXPECT_EQ(rc.wordBits(5), 0u);
        // The packet costs 96 bits. Below version 6 they count in the same step: 1000 + 96 - 1 =
        // 1095. From version 6 on this step only drains, to 999.
        EXPECT_EQ(rc.fill(), version < 6 ? 1000 + 96 - 1 : 999) << version;
        rc.step();
        // The versions meet here: 1095 - 1 on one side, 999 + 96 - 1 on the other. Only the moment
        // of the charge differs, not its amount.
        EXPECT_EQ(rc.fill(), version < 6 ? 1094 : 1094) << version;
    }
}

TEST(RvlRateControl, ChunksAbove512KeepTheirRest) {
    const RvlMainHeader h = header(7, 1, 1 << 20, 0);
    const std::vector<std::uint8_t> list = {0, 0};
    RateControl rc(h, &list);
    for (int i = 0; i < 17; ++i) {
        rc.account(0, true, 0);
    }
    rc.step();
    // 17 words are 544 bits; the packet takes 512 and the remaining 32 count towards the next
    // chunk.
    EXPECT_EQ(rc.wordBits(0), 32u);
}

TEST(RvlRateControl, FailuresOfTheSetUpAndTheList) {
    RvlMainHeader h = header(4, 5, 0xFFFFFFFF, 0);
    const std::vector<std::uint8_t> empty;
    // With a drain, 0xFFFFFFFF means that no buffer size was given, and the constructor refuses
    // it.
    EXPECT_THROW(RateControl(h, &empty), RvlError);
    h = header(7, 0, 0, 0);
    h.lineFactor = 1; // 4 * 1 / 4 = 1 step per line
    EXPECT_NO_THROW(RateControl(h, &empty));
    h.width = 12; // 3 * 1 / 4 = 0
    // The integer division leaves zero steps per QP line, which is refused at set-up.
    EXPECT_THROW(RateControl(h, &empty), RvlError);
    h = header(7, 0, 0, 0);
    h.lineFactor = -2; // 4 / -2: two steps per line
    // An empty list passes the constructor; the failure comes with the first step, which needs an
    // entry.
    RateControl rc(h, &empty);
    try {
        rc.step();
        FAIL();
    } catch (const RvlError& e) {
        EXPECT_STREQ(e.what(), "Missing subband data");
    }
}

TEST(RvlRateControl, NegativeLineFactorDividesTheCellColumns) {
    RvlMainHeader h = header(7, 0, 0, 0);
    h.lineFactor = -2;
    const std::vector<std::uint8_t> list = {0};
    RateControl rc(h, &list);
    std::vector<int> q0;
    for (int step = 0; step < 6; ++step) {
        rc.step();
        q0.push_back(rc.q0());
    }
    // Four columns divided by 2 make lines of two steps. The QP is read after step() here, so the
    // second line, starting at step 2 and three steps late, shows first in the fifth value.
    EXPECT_EQ(q0, (std::vector<int>{10, 10, 10, 10, 20, 20}));
}

// Without drain, a band's steps at once give the QPs, word counts, list position and failures of
// the steps one by one, whatever the split into bands: random word boundaries, QP lines of
// several lengths, packets whose longest chunk is any subband (some full at once), lists that run
// out or last.
TEST(RvlRateControl, BandsOfStepsWithoutDrainMatchTheStepsOneByOne) {
    // A fixed seed makes the trials repeatable. The unsigned arithmetic wraps by definition, and
    // the shift drops the low bits, which are the weakest of such a generator.
    std::uint32_t state = 3;
    const auto random = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int trial = 0; trial < 200; ++trial) {
        RvlMainHeader h = header(trial % 2 == 0 ? 5 : 7, 0, 0xFFFFFFFF, 0);
        h.components = 3;
        h.width = 64; // 16 cell columns: QP lines of 4, 16, 32 or 8 steps
        const int lineFactors[] = {1, 4, 8, -2};
        h.lineFactor = static_cast<std::int16_t>(lineFactors[trial % 4]);
        // The longest trials have 339 steps, which is 84 full lines of 4 steps, so some run past
        // the 40 entries of the table.
        h.qpTableLength = 40;
        for (int i = 0; i < 40; ++i) {
            h.qpTable[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(random(60));
        }
        const int subbands = 48;
        const std::size_t steps = 40 + random(300);
        // The list has 0 to 39 entries, so some trials run out of it, at the latest in the first
        // step when it is empty.
        std::vector<std::uint8_t> list(random(40));
        for (auto& g : list) {
            // Favours the last of the 48 subbands, so that the upper end of the range is often the
            // longest chunk.
            g = static_cast<std::uint8_t>(random(4) == 0 ? 47 : random(subbands));
        }
        const std::uint32_t density = 1 + random(6); // a boundary in one step of `density`
        std::vector<std::uint64_t> boundaries(steps);
        for (auto& b : boundaries) {
            for (int g = 0; g < subbands; ++g) {
                if (random(density) == 0) {
                    // Bit g says that subband g ended a word in this step. The 64-bit one is
                    // needed because g goes up to 47.
                    b |= std::uint64_t{1} << g;
                }
            }
        }
        SCOPED_TRACE("trial " + std::to_string(trial));

        // The reference run. The QP is stored before step(), so after a failure wantQp still
        // includes the step that failed.
        RateControl one(h, &list);
        std::vector<int> wantQp;
        bool wantFailure = false;
        try {
            for (std::size_t s = 0; s < steps; ++s) {
                one.accountStep(0, boundaries[s]);
                wantQp.push_back(one.q0());
                one.step();
            }
        } catch (const RvlError& e) {
            EXPECT_STREQ(e.what(), "Missing subband data");
            wantFailure = true;
        }

        RateControl bands(h, &list);
        std::vector<int> qp(steps);
        bool failure = false;
        try {
            for (std::size_t first = 0; first < steps;) {
                // Bands have 1 to 70 steps, and the last is cut to what is left. Their borders
                // fall anywhere within lines and packets, so the state carried from one call to
                // the next is tested as well.
                const std::size_t n = std::min(steps - first, std::size_t{1} + random(70));
                std::vector<std::vector<std::uint32_t>> events(subbands);
                for (std::size_t s = 0; s < n; ++s) {
                    for (int g = 0; g < subbands; ++g) {
                        if ((boundaries[first + s] >> g) & 1) {
                            // Step numbers count from the start of the band, not of the trial, and
                            // come out ascending.
                            events[g].push_back(static_cast<std::uint32_t>(s));
                        }
                    }
                }
                // The arrays have kMaxSubbands entries; those past the 48 subbands in use stay
                // null with a count of zero. The pointers lead into `events`, which must live
                // until the call returns.
                const std::uint32_t* lists[kMaxSubbands] = {};
                std::size_t counts[kMaxSubbands] = {};
                for (int g = 0; g < subbands; ++g) {
                    lists[g] = events[g].data();
                    counts[g] = events[g].size();
                }
                bands.stepsWithoutDrain(n, lists, counts, qp.data() + first);
                first += n;
            }
        } catch (const RvlError& e) {
            EXPECT_STREQ(e.what(), "Missing subband data");
            failure = true;
        }
        ASSERT_EQ(failure, wantFailure);
        // The QPs follow from the step alone, packets or none.
        for (const std::size_t first : {std::size_t{0}, std::size_t{3}, wantQp.size() / 2}) {
            // The min() keeps the unsigned subtraction from wrapping. With an empty list wantQp
            // holds one value, so starting at step 3 leaves n = 0 and two empty vectors to
            // compare.
            const std::size_t n = wantQp.size() - std::min(first, wantQp.size());
            std::vector<int> fromSteps(n);
            // A new object each time: the QPs from step `first` on must come out without running
            // the steps before it.
            RateControl(h, &list).qpsWithoutDrain(first, n, fromSteps.data());
            EXPECT_EQ(fromSteps,
                      std::vector<int>(wantQp.end() - static_cast<long>(n), wantQp.end()))
                << "from step " << first;
        }
        // After a failure the entries of later bands were never written, so QPs and final state
        // are compared only for runs that finished.
        if (!failure) {
            EXPECT_EQ(qp, wantQp);
            EXPECT_EQ(bands.listPosition(), one.listPosition());
            EXPECT_EQ(bands.q0(), one.q0());
            EXPECT_EQ(bands.fill(), one.fill());
            for (int g = 0; g < subbands; ++g) {
                EXPECT_EQ(bands.wordBits(g), one.wordBits(g)) << "subband " << g;
            }
        }
    }
}
