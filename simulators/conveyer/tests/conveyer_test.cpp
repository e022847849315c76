// The simulated conveyer controller: its identity, the position counter and the restart.
#include "simulators/conveyer.h"

#include "platform/clock.h"
#include "platform/serlink.h"

#include <gtest/gtest.h>

namespace {

using simulators::conveyer::Conveyer;

// Drives a Conveyer directly through receive() and transmit(), with no port between. This helper
// sends one register write, address low byte first and the CRC over all but the leading 0x61, then
// drains the answer, because a restart does not stop transmit() from handing out bytes still
// waiting.
void write(Conveyer& c, uint16_t address, uint8_t value) {
    std::vector<uint8_t> frame{0x61, static_cast<uint8_t>(address),
                               static_cast<uint8_t>(address >> 8), value};
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, 3);
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    c.receive(frame.data(), frame.size(), 9600);
    uint8_t answer[8];
    c.transmit(answer, sizeof answer);
}

TEST(Conveyer, NameTextBehindThePointer) {
    Conveyer c;
    const auto p = c.device().peek(0x1002, 2);
    const auto at = static_cast<uint16_t>(p[0] | (p[1] << 8));
    const auto name = c.device().peek(at, 8);
    EXPECT_EQ(std::string(name.begin(), name.begin() + 7), "trundle");
    EXPECT_EQ(name[7], 0);
}

// The identity the programs check before they offer the controller, and another one set by a test;
// the port says it is the conveyer controller's.
TEST(Conveyer, ReportsItsIdentityAndPortType) {
    // The identity lists the microcontroller before the FPGA, the expected bytes the other way
    // round; 3073 is 0x0C01, so it reads back as 01 0C.
    const struct {
        simulators::conveyer::Identity identity;
        std::vector<uint8_t> fpga, uc_revision, typecode, uc_build;
    } cases[] = {
        {{}, {1, 0, 0}, {1, 0}, {106, 0}, {0, 0}},
        {{3073, {1, 7, 23}, {1, 3, 42}}, {1, 3, 42}, {1, 7}, {0x01, 0x0C}, {23, 0}},
    };
    for (const auto& c : cases) {
        Conveyer conveyer(c.identity);
        EXPECT_EQ(conveyer.device().peek(0x02, 3), c.fpga);
        EXPECT_EQ(conveyer.device().peek(0x1016, 2), c.uc_revision);
        EXPECT_EQ(conveyer.device().peek(0x100A, 2), c.typecode);
        EXPECT_EQ(conveyer.device().peek(0x1014, 2), c.uc_build);
        EXPECT_EQ(conveyer.port_type(), SERLINK_TYPE_CONVEYER);
    }
}

TEST(Conveyer, PositionCountsWhileTheBeltRunsAndResetSilencesTheController) {
    // Must precede the controller, whose constructor takes its first time stamp from this clock.
    platform::clock::VirtualClockScope clock;
    Conveyer c;
    write(c, 0x06, 1 << 2); // right
    clock.advance(100);
    // The position is brought up to date before the new value lands, so the stop still credits 100
    // ms at 10 counts each: 1000.
    write(c, 0x06, 0); // stop
    EXPECT_EQ(c.position(), 100 * Conveyer::kCountsPerMs);
    clock.advance(100);
    // Any write updates the position; with both direction bits clear the elapsed time adds
    // nothing.
    write(c, 0x20, 1);
    EXPECT_EQ(c.position(), 100 * Conveyer::kCountsPerMs);

    write(c, 0x800, 255);
    EXPECT_TRUE(c.restarting());
    const uint8_t greeting = 0x01;
    c.receive(&greeting, 1, 9600);
    uint8_t answer = 0;
    EXPECT_EQ(c.transmit(&answer, 1), 0u);
    // Silence ends exactly at kRestartMs, as restarting() compares with a strict less-than.
    clock.advance(Conveyer::kRestartMs);
    c.receive(&greeting, 1, 9600);
    EXPECT_EQ(c.transmit(&answer, 1), 1u);
    EXPECT_EQ(answer, 'E');
    EXPECT_EQ(c.device().peek(0x14, 2), (std::vector<uint8_t>{0x11, 0x27})); // power-up values
}

} // namespace
