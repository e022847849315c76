// The simulated text-command camera seen from the wire.
#include "simulators/textcam.h"

#include <gtest/gtest.h>

namespace {

using simulators::textcam::TextCamera;

// Repeats transmit() until it returns 0, because one call hands out a single printed chunk at
// most.
std::string exchange(TextCamera& cam, const std::string& in) {
    cam.receive(reinterpret_cast<const uint8_t*>(in.data()), in.size(), 9600);
    std::string out;
    uint8_t buf[256];
    for (size_t n; (n = cam.transmit(buf, sizeof buf)) > 0;)
        out.append(reinterpret_cast<char*>(buf), n);
    return out;
}

TEST(TextCamera, PromptEchoValueAndStatus) {
    TextCamera cam;
    EXPECT_EQ(exchange(cam, ""), "=>");
    EXPECT_EQ(exchange(cam, "P 05C 09 01F6\r"), "P 05C 09 01F6\n\r00/00\n\r=>");
    // The echo keeps the case as sent, while the value comes back without its leading zero.
    EXPECT_EQ(exchange(cam, "g 05c 09\r"), "g 05c 09\n\r0x1F6\n\r00/00\n\r=>");
    EXPECT_EQ(exchange(cam, "G 05D 09\r"), "G 05D 09\n\rFF/00\n\r=>");
    EXPECT_EQ(exchange(cam, "\r"), "\n\r=>");
    EXPECT_EQ(exchange(cam, "\x01"), "U");
    // The fault changes the status line alone; the value is still printed, 0x12 being the default
    // type code 18.
    cam.fail_commands(1);
    EXPECT_EQ(exchange(cam, "E 7C\r"), "E 7C\n\r0x12\n\r01/00\n\r=>"); // the type code
}

TEST(TextCamera, ModelCameraFromItsImage) {
    const auto* image = simulators::textcam::find_model("norrel_b3");
    ASSERT_NE(image, nullptr);
    TextCamera cam(*image);
    EXPECT_EQ(cam.eeprom(0x7C), 18);        // type code, high byte first at 0x0F8
    EXPECT_EQ(cam.eeprom(0x70) >> 8, 0x12); // firmware byte at 0x0E0
    EXPECT_EQ(cam.reg(4), 0x028F);          // loaded from word 4
    EXPECT_EQ(cam.port_status(), 0);
    cam.set_port_status(1);
    EXPECT_EQ(cam.port_status(), 1);
}

TEST(TextCamera, ResetLoadsRegistersFromEepromAndPrintsThem) {
    TextCamera cam;
    exchange(cam, "");
    // Changes the EEPROM word alone; register 5 takes the value at the reset below.
    exchange(cam, "W 05 0123\r");
    exchange(cam, "S 01 07\r");
    EXPECT_EQ(cam.cpld(1), 7);
    const std::string dump = exchange(cam, "R\r");
    EXPECT_EQ(cam.reg(5), 0x0123);
    // The reset reloads CPLD register 1 from word 65, which the constructor set to 1.
    EXPECT_EQ(cam.cpld(1), 1);
    // The line end in front keeps a line such as "15:123" from matching.
    EXPECT_NE(dump.find("\n\r5:123\n\r"), std::string::npos);
    EXPECT_EQ(dump.substr(dump.size() - 2), "=>");
}

} // namespace
