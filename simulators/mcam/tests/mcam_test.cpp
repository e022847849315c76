// The simulated M camera seen from the wire: frames in, answers out.
#include "simulators/ecam.h"
#include "simulators/mcam.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using simulators::mcam::MCamera;

// Drives the simulated camera purely through its byte link and checks both the answers and the
// memory behind them. Each test sends a frame with send and collects the reply with drain, which
// empties the camera's output so that nothing is left over for the next check. Writes carry a CRC
// and are answered with one byte; reads go without one and get it back behind the data.
Bytes drain(MCamera& cam) {
    Bytes out;
    uint8_t buf[64];
    for (size_t n; (n = cam.transmit(buf, sizeof buf)) > 0;)
        out.insert(out.end(), buf, buf + n);
    return out;
}

void send(MCamera& cam, Bytes frame, bool with_crc) {
    if (with_crc) {
        // The CRC skips the opcode byte and covers address and data; it is appended low byte
        // first.
        const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, frame.size() - 1);
        frame.push_back(static_cast<uint8_t>(crc));
        frame.push_back(static_cast<uint8_t>(crc >> 8));
    }
    // Sending at the camera's current rate keeps the link working after a rate command has changed
    // it.
    cam.receive(frame.data(), frame.size(), cam.baud());
}

TEST(MCamera, GreetsWithMAndServesBlocksAtThirtyTwoBitAddresses) {
    MCamera cam;
    send(cam, {0x01}, false);
    EXPECT_EQ(drain(cam), Bytes{'M'});

    send(cam, {0x61, 0x10, 0x00, 0x00, 0x30, 0xAB, 0xCD}, true); // two bytes at 0x30000010
    EXPECT_EQ(drain(cam), Bytes{0x06});
    EXPECT_EQ(cam.peek(0x30000010, 2), (Bytes{0xAB, 0xCD}));

    // The low bits of the opcode hold the length minus one, so 0xA1 reads two bytes.
    send(cam, {0xA1, 0x10, 0x00, 0x00, 0x30}, false);
    Bytes expect{0x06, 0xAB, 0xCD};
    // The answer's CRC also covers the address, although the address is not sent back, and leaves
    // out the leading 0x06.
    const Bytes covered{0x10, 0x00, 0x00, 0x30, 0xAB, 0xCD};
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, covered.data(), covered.size());
    expect.push_back(static_cast<uint8_t>(crc));
    expect.push_back(static_cast<uint8_t>(crc >> 8));
    EXPECT_EQ(drain(cam), expect);

    Bytes bad{0x60, 0x00, 0x00, 0x00, 0x30, 0x01, 0x00, 0x00}; // wrong CRC
    cam.receive(bad.data(), bad.size(), 9600);
    EXPECT_EQ(drain(cam), Bytes{0x16});
}

TEST(MCamera, NamePointerLeadsToTheModelName) {
    simulators::mcam::Identity id;
    id.model_name = "tesk_k5_g9";
    MCamera cam(id);
    const uint32_t at = cam.peek32(simulators::mcam::kNamePointer);
    // Reads one byte more than the ten-character name to see the zero behind it.
    const Bytes name = cam.peek(at, 11);
    EXPECT_EQ(std::string(name.begin(), name.begin() + 10), "tesk_k5_g9");
    EXPECT_EQ(name[10], 0);
}

TEST(MCamera, RateCommandsSwitchAndConfirm) {
    MCamera cam;
    auto command = [&](uint32_t v) {
        send(cam,
             {0x63, 0x00, 0x00, 0x00, 0x20, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
              0, 0},
             true);
        drain(cam);
    };
    command(206); // query 115200
    EXPECT_EQ(cam.peek32(simulators::mcam::kCommandRegister), 207u);
    command(208); // set 115200
    EXPECT_EQ(cam.baud(), 115200);
    command(204);
    EXPECT_EQ(cam.peek32(simulators::mcam::kCommandRegister), 90u);
    // Codes that link_command consumes are logged too, since command records each value before
    // passing it on.
    EXPECT_EQ(cam.commands(), (std::vector<uint32_t>{206, 208, 204}));
}

} // namespace
