// Classic handlers called directly, past the property bounds: the DAC commands and conversions.
#include "camera/device_access.h"
#include "camera/nibblelink.h"
#include "classic/classic.h"
#include "classic/handlers.h"
#include "platform/clock.h"
#include "simulators/nibblecam.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using simulators::nibblecam::NibbleCamera;

// Runs the classic handlers against one simulated camera, opened anew for each test, and checks
// both their return codes and what reached the camera. The conversion test at the end needs no
// camera.
class ClassicDirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulators::nibblecam::register_model_camera(
            *simulators::nibblecam::find_model("norrel_n7_g8"), &camera);
        // Both variables must be set before vzPortInit, which is expected to find exactly one
        // port.
        setenv("SERLINK_PORTS", "", 1);
        setenv("SERLINK_SIMULATED", "norrel_n7_g8", 1);
        int count = 0;
        ASSERT_EQ(vzPortInit(&count), 0);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(vzDeviceOpen(0), 0);
        // Starts the record empty, so the tests can index their own commands from 0.
        camera->clear_dac_commands();
    }
    void TearDown() override { vzDeviceClose(0); }

    // As a member it outlives SetUp and TearDown, so opening and closing also run on virtual time.
    platform::clock::VirtualClockScope clock{1000};
    NibbleCamera* camera = nullptr;
};

TEST_F(ClassicDirectTest, DacCommandsAndTheirLimits) {
    EXPECT_EQ(writeDAC(0, 1, 5, 1023), 0);
    ASSERT_EQ(camera->dac_commands().size(), 1u);
    EXPECT_EQ(camera->dac_commands()[0].low, 0xFF);
    // The high byte holds 0x20, the channel from bit 2 and value bits 8-9: 0x20 | 0x14 | 3 = 0x37.
    EXPECT_EQ(camera->dac_commands()[0].high, 0x20 | 5 << 2 | 3);
    EXPECT_EQ(writeDAC(0, 1, 5, 1024), -1024);
    EXPECT_EQ(writeDAC(0, 1, 8, 0), -1024);
    EXPECT_EQ(setDAC(0, 8, 0), -1024);
    EXPECT_EQ(setDAC(0, 3, 0x10000), -1024);
    EXPECT_EQ(camera->dac_commands().size(), 1u); // nothing sent for the refused ones
    // setDAC takes a 16-bit value and sends its upper ten bits: 0xFFFF >> 6 = 1023.
    EXPECT_EQ(setDAC(0, 3, 0xFFFF), 0);
    ASSERT_EQ(camera->dac_commands().size(), 2u);
    EXPECT_EQ(camera->dac_commands()[1].channel(), 3);
    EXPECT_EQ(camera->dac_commands()[1].value(), 1023);
}

TEST_F(ClassicDirectTest, SetDacSwitchesCurvixOffAroundTheCommand) {
    const uint8_t curvix_on = 0x20;
    ASSERT_EQ(vzWrite(0, 6, &curvix_on, 1), 0);
    camera->clear_log();
    EXPECT_EQ(setDAC(0, 4, 0x5000), 0);
    // Register 6 is written with bit 5 clear, the command goes out, then bit 5 is set again.
    const std::vector<uint8_t> expected{0x46, 0x80, 0xC0, 0x48, 0x80, 0xC4,
                                        0x49, 0x81, 0xC3, 0x46, 0x80, 0xC2};
    std::vector<uint8_t> writes;
    // Keeps address bytes (0x40 | register) and the low (0x80) and high (0xC0) nibbles; 0x48,
    // 0x80, 0xC4 puts 0x40 in register 8.
    for (uint8_t b : camera->received())
        if (b & 0xC0)
            writes.push_back(b);
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(camera->reg(0, 6), 0x20);
}

TEST(ClassicConversions, DacWordsAndVolts) {
    struct {
        unsigned value16;
        int channel;
        unsigned word;
    } cases[] = {{0xFFC0, 5, 0x37FF}, {0x5000, 3, 0x2D40}, {44802, 3, 0x2EBC}, {25740, 5, 0x3592}};
    for (const auto& c : cases) {
        EXPECT_EQ(classic::voltage_to_dac(c.value16, c.channel), c.word) << c.value16;
        EXPECT_EQ(classic::dac_to_voltage(c.word), c.value16 & 0xFFC0u) << c.value16;
    }
    struct {
        int32_t mv;
        unsigned dac16;
        int32_t back;
    } volts[] = {{1000, 25740, 999}, {80, 0, 80}, {2420, 65470, 2417}};
    for (const auto& v : volts) {
        EXPECT_EQ(classic::millivolts_to_dac16(v.mv), v.dac16) << v.mv;
        // Storing drops the low six bits: 25740 becomes 25728, which reads back as 999 mV, not
        // 1000.
        const unsigned stored = classic::voltage_to_dac(v.dac16, 5);
        EXPECT_EQ(classic::dac16_to_millivolts(classic::dac_to_voltage(stored)), v.back) << v.mv;
    }
}

} // namespace
