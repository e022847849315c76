// Parameters against the trigger and board registers they write.
#include "fixture.h"

#include <cmath>
#include <limits>

namespace usb2grabber::testing {
namespace {

using Parameters = GrabberTest;

TEST_F(Parameters, TimingGroupWritesOnlyOnChangeAndFollowsTheTimeBase) {
    create();
    struct Step {
        int32_t id;
        double value; // 10020 as an integer
        TriggerWrites writes;
    };
    // Registers 0 and 1 hold times counted in units of parameter 10050, which starts at 0.25:
    // 1000000 / 25.0 / 0.25 = 160000 and 20000 / 0.25 = 80000. A unit of 1.0 divides both by four,
    // while registers 4 and 10 grow with it, from 12 - 1 to 48 - 1 and from 6 to 24. The steps
    // share one grabber, so each builds on the values set before it.
    const Step steps[] = {
        {90, 20.0, {}},
        {90, 25.0, {{0, 160000}, {1, 80000}, {4, 11}, {10, 6}}},
        {90, 25.0, {}},
        {10050, 1.0, {{0, 40000}, {1, 20000}, {4, 47}, {10, 24}, {2, 0}}},
        {10020, 10000, {{0, 40000}, {1, 10000}, {4, 47}, {10, 24}}},
    };
    for (const Step& s : steps) {
        control().clear_register_log();
        const int32_t r =
            s.id == 10020 ? set(s.id, static_cast<int32_t>(s.value)) : set(s.id, s.value);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(trigger_writes(), s.writes) << s.id << " = " << s.value;
    }
}

TEST_F(Parameters, HdSyncFromTheDefaults) {
    create();
    EXPECT_EQ(set(10050, 1.0), 0);
    // Parameter 90 is still 20.0 here, so register 0 gets 1000000 / 20.0 / 1.0 = 50000.
    EXPECT_EQ(trigger_writes(), (TriggerWrites{{0, 50000}, {1, 20000}, {4, 47}, {10, 24}, {2, 0}}));
    EXPECT_EQ(get<double>(10050), 1.0);
}

TEST_F(Parameters, TimingValuesThatWouldDivideByZeroAreRefused) {
    create();
    // Infinity and NaN are listed because a plain test for values up to zero lets both through.
    const double bad[] = {0.0, -1.0, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double v : bad) {
        EXPECT_EQ(set(90, v), -2070) << v;
        EXPECT_EQ(set(10050, v), -2070) << v;
    }
    EXPECT_EQ(set(10020, int32_t{0}), -2070);
    EXPECT_EQ(set(10020, int32_t{-5}), -2070);
    // A refusal has to come before the first register write and before the value is stored, so the
    // log is empty and the defaults read back.
    EXPECT_TRUE(control().register_log().empty());
    EXPECT_EQ(get<double>(90), 20.0);
    EXPECT_EQ(get<double>(10050), 0.25);
    EXPECT_EQ(get<int32_t>(10020), 20000);
}

TEST_F(Parameters, TriggerModesAndInputs) {
    create();
    struct Case {
        int32_t id, value;
        TriggerWrites writes;
        int32_t stored;
    };
    // The cases run in order on one grabber. The value read back can differ from the value set:
    // 8102 takes 3 and returns 1. 14020 returns 0 after 3 was set, yet the second 3 writes
    // nothing, so the check for a change cannot rest on what get returns.
    const Case cases[] = {
        {8102, 3, {{7, 0}, {5, 0}, {5, 1}}, 1},
        {8102, 2, {{7, 1}, {5, 0}, {5, 1}}, 2},
        {8100, 2, {{5, 1}, {7, 1}, {11, 0}}, 2},
        {8100, 4, {{5, 1}, {7, 1}, {11, 1}}, 4},
        {8100, 3, {}, 3},
        {8110, 3, {{8, 3}}, 3},
        {8112, 7, {{8, 1}}, 7},
        {8113, 0, {{20, 0}}, 0},
        {8115, 1, {{19, 1}}, 1},
        {8116, 1, {{9, 1}}, 1},
        {8118, 12, {{22, 12}}, 12},
        {8200, 0, {{6, 0}}, 0},
        {8730, 1, {{13, 1}}, 1},
        {14020, 3, {{15, 3}}, 0},
        {14020, 3, {}, 0},
    };
    for (const Case& c : cases) {
        control().clear_register_log();
        EXPECT_EQ(set(c.id, c.value), 0);
        EXPECT_EQ(trigger_writes(), c.writes) << c.id << " = " << c.value;
        EXPECT_EQ(get<int32_t>(c.id), c.stored) << c.id;
    }
}

TEST_F(Parameters, BoardRegistersAndReadBacks) {
    create();
    using W = usb2board::RegisterWrite;
    struct Case {
        int32_t id, value;
        std::vector<W> writes;
    };
    // The last number of a write is the value sent, which need not be the value kept: 300 sends
    // 101 / 2 = 50 and still reads back 101, and 8104 sends 1 for 6 and 3 for 7. With 9, 8104
    // reaches no board register but stores the value all the same.
    const Case cases[] = {
        {300, 101, {{20, 2, 50}}},
        {400, 7, {{22, 2, 7}}},
        {5020, 2, {{1, 1, 2}}},
        {5028, 1, {{5, 1, 1}}},
        {13020, 3, {{30, 1, 3}}},
        {8104, 6, {{17, 1, 1}}},
        {8104, 7, {{17, 1, 3}}},
        {8104, 9, {}},
        {100, 320, {}},
    };
    for (const Case& c : cases) {
        control().clear_register_log();
        EXPECT_EQ(set(c.id, c.value), 0);
        EXPECT_EQ(board_writes(), c.writes) << c.id;
        EXPECT_EQ(get<int32_t>(c.id), c.value) << c.id;
    }
    control().set_camera_link(true, 0xF);
    control().set_inputs(3, false);
    control().clear_register_log();
    EXPECT_EQ(get<int32_t>(2000, -1, 0), 1);
    EXPECT_EQ(get<int32_t>(2000, -1, 1), 0) << "port 1 is not read";
    EXPECT_EQ(get<int32_t>(2050), 30);
    EXPECT_EQ(get<int32_t>(14010), 3);
    EXPECT_EQ(get<int32_t>(4000), 8);
    EXPECT_EQ(get<int32_t>(24040), 48);
    EXPECT_EQ(get<int32_t>(99), 1);
    EXPECT_EQ(get<int32_t>(6100), 640);
    EXPECT_EQ(get<int32_t>(12345, 77), 77) << "unknown ids write nothing";
    EXPECT_EQ(set(12345, int32_t{1}), 0);
    EXPECT_TRUE(board_writes().empty());
}

TEST_F(Parameters, SignalSelectAndScalingTables) {
    create();
    // The codes are packed one to a nibble from the lowest up; 0, 1 and 2 go in as they are and 5
    // becomes 0xC, which gives 0xC210.
    const int32_t cc[4] = {0, 1, 2, 5};
    EXPECT_EQ(lib_.setParameter(fg_, 14000, cc, 0), 0);
    EXPECT_EQ(trigger_writes(), (TriggerWrites{{19, 0xC210}}));
    control().clear_register_log();
    EXPECT_EQ(lib_.setParameter(fg_, 14000, cc, 0), 0);
    EXPECT_TRUE(trigger_writes().empty());
    int32_t back[4] = {};
    lib_.getParameter(fg_, 14000, back, 0);
    EXPECT_EQ(std::vector<int32_t>(back, back + 4), std::vector<int32_t>(cc, cc + 4));

    EXPECT_EQ(set(13000, int32_t{150}), 0);
    // 150 is a percentage: entry 47 is 15 * 512 * 1.5 = 11520.
    EXPECT_EQ(control().red_scaling(47), 11520u);
    EXPECT_EQ(control().red_scaling(15), 15u * 131072 * 3 / 2);
    EXPECT_EQ(set(13010, int32_t{100}), 0);
    // The table is three runs of 16 entries whose steps are a factor of 16 apart, one run to a
    // nibble weight. At 100 percent the steps stay unscaled.
    for (uint8_t i = 0; i < 16; ++i) {
        EXPECT_EQ(control().blue_scaling(32 + i), i * 512u);
        EXPECT_EQ(control().blue_scaling(16 + i), i * 8192u);
        EXPECT_EQ(control().blue_scaling(i), i * 131072u);
    }
}

} // namespace
} // namespace usb2grabber::testing
