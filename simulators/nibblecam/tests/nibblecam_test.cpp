// The simulated nibble camera seen from the wire.
#include "simulators/nibblecam.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using simulators::nibblecam::NibbleCamera;

Bytes exchange(NibbleCamera& cam, const Bytes& in) {
    cam.receive(in.data(), in.size(), 9600);
    Bytes out(64);
    out.resize(cam.transmit(out.data(), out.size()));
    return out;
}

TEST(NibbleCamera, WritesTakeTwoNibblesAndReadsAnswerTheValue) {
    NibbleCamera cam;
    EXPECT_EQ(exchange(cam, {0x46, 0x85, 0xCA}), (Bytes{0x06, 0x06, 0x06}));
    EXPECT_EQ(cam.reg(0, 6), 0xA5);
    EXPECT_EQ(exchange(cam, {0x06}), Bytes{0xA5});
    EXPECT_EQ(exchange(cam, {0x85}), Bytes{0x15}); // a nibble out of sequence
    EXPECT_EQ(exchange(cam, {0x01}), Bytes{'F'});  // identification
}

TEST(NibbleCamera, BanksAndEeprom) {
    NibbleCamera cam(27);
    exchange(cam, {0x6F, 0x82, 0xC0}); // bank 2
    exchange(cam, {0x70, 0x87, 0xC0}); // register 48 of bank 2 = 7
    EXPECT_EQ(cam.reg(2, 48), 7);
    EXPECT_EQ(cam.reg(0, 48), 0);
    exchange(cam, {0x48, 0x87, 0xC0}); // register 8 is one in every bank
    EXPECT_EQ(cam.reg(0, 8), 7);
    // EEPROM byte 2040: address 0xF8, control 0x17 (read), start.
    exchange(cam, {0x41, 0x88, 0xCF, 0x42, 0x87, 0xC1, 0x43, 0x80, 0xC0});
    EXPECT_EQ(exchange(cam, {0x00}), Bytes{27});
    // Write 0x5A to byte 3: data, address, control 0x08, start; then busy twice.
    exchange(cam, {0x40, 0x8A, 0xC5, 0x41, 0x83, 0xC0, 0x42, 0x88, 0xC0, 0x43, 0x80, 0xC0});
    EXPECT_EQ(cam.eeprom(3), 0x5A);
    EXPECT_EQ(exchange(cam, {0x04, 0x04, 0x04}), (Bytes{0x03, 0x03, 0x00}));
}

TEST(NibbleCamera, ErrorsAreReportedInTheStatusRegister) {
    NibbleCamera cam;
    cam.report_error(1, 0x02);
    EXPECT_EQ(exchange(cam, {0x46}), Bytes{0x18});
    EXPECT_EQ(exchange(cam, {0x05}), Bytes{0x02});
    exchange(cam, {0x45, 0x82, 0xC0}); // acknowledge bit 1
    EXPECT_EQ(exchange(cam, {0x05}), Bytes{0x00});
}

TEST(NibbleCamera, AdcPageLutAndSecondEeprom) {
    platform::clock::VirtualClockScope clock{1000};
    NibbleCamera cam(6); // 512 LUT entries, four slots
    cam.set_busy_polls(0);
    exchange(cam, {0x4E, 0x81, 0xC0});                                     // ADC bit on
    exchange(cam, {0x46, 0x81, 0xC0});                                     // LUT RAM access
    exchange(cam, {0x49, 0x85, 0xC0, 0x4A, 0x80, 0xC0, 0x48, 0x89, 0xC0}); // entry 5 = 9
    EXPECT_EQ(cam.lut(5), 9);
    EXPECT_EQ(exchange(cam, {0x08}), Bytes{9});
    EXPECT_EQ(cam.reg(0, 6), 0); // the normal page is not touched
    // EEPROM byte 3 of the second EEPROM.
    exchange(cam, {0x40, 0x8A, 0xC5, 0x41, 0x83, 0xC0, 0x42, 0x88, 0xC0, 0x43, 0x80, 0xC0});
    EXPECT_EQ(cam.eeprom2(3), 0x5A);
    EXPECT_EQ(cam.eeprom(3), 0);
    // Slot 1 (control bits 1-2 = 1) loads while the busy bits are set.
    for (int i = 0; i < 512; ++i)
        cam.set_eeprom2(512 + i, 0x33);
    exchange(cam, {0x46, 0x83, 0xC0});
    cam.set_lut_load_ms(20);
    exchange(cam, {0x44, 0x8F, 0xCF});
    EXPECT_EQ(exchange(cam, {0x04}).at(0) & 0x03, 0x03);
    platform::clock::sleep_ms(20);
    EXPECT_EQ(exchange(cam, {0x04}), Bytes{0});
    EXPECT_EQ(cam.lut(0), 0x33);
    // Back on the normal page: a write of 0 to register 4 restarts, AutoLoad set meanwhile.
    exchange(cam, {0x4E, 0x80, 0xC0});
    cam.set_autoload_ms(50);
    exchange(cam, {0x44, 0x80, 0xC0});
    EXPECT_EQ(exchange(cam, {0x04}), Bytes{0x01});
    platform::clock::sleep_ms(50);
    EXPECT_EQ(exchange(cam, {0x04}), Bytes{0x00});
    EXPECT_EQ(cam.restarts(), 1);
    // DAC commands: register 8, then 9.
    exchange(cam, {0x48, 0x8F, 0xCF, 0x49, 0x83, 0xC3});
    ASSERT_EQ(cam.dac_commands().size(), 1u);
    EXPECT_EQ(cam.dac_commands()[0].channel(), 4);
    EXPECT_EQ(cam.dac_commands()[0].value(), 0x3FF);
}

TEST(NibbleCamera, ModelCamerasFromTheirImages) {
    const auto* image = simulators::nibblecam::find_model("norrel_c9_g5");
    ASSERT_NE(image, nullptr);
    NibbleCamera cam(*image);
    EXPECT_EQ(cam.eeprom(simulators::nibblecam::kTypeCodeAddress), 16);
    EXPECT_EQ(cam.reg(0, 0x1C) | cam.reg(0, 0x1D) << 8, 751); // ROI.X1
    EXPECT_EQ(exchange(cam, {0x02}), Bytes{0x12});            // the FPGA revision
    EXPECT_EQ(simulators::nibblecam::all_models().size(), 6u);
}

} // namespace
