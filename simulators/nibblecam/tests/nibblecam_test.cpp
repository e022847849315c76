// The simulated nibble camera seen from the wire.
#include "simulators/nibblecam.h"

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
    exchange(cam, {0x48, 0x87, 0xC0}); // register 8 of bank 2 = 7
    EXPECT_EQ(cam.reg(2, 8), 7);
    EXPECT_EQ(cam.reg(0, 8), 0);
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

} // namespace
