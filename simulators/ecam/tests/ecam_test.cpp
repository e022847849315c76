// The E camera on its own: the CRC check value, writes, reads and answers, the handshake over an
// echoing line with rate changes, and faults on demand.
#include "simulators/ecam.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

using simulators::ecam::ECamera;
using Bytes = std::vector<uint8_t>;

// Asks until transmit returns 0, because the camera may hand out one answer in several pieces.
Bytes drain(ECamera& cam) {
    Bytes out;
    uint8_t buf[64];
    while (size_t n = cam.transmit(buf, sizeof buf))
        out.insert(out.end(), buf, buf + n);
    return out;
}

// The rate is the one the host sends at; the camera loses bytes that come at another rate than its
// own.
void send(ECamera& cam, const Bytes& b, int baud = 9600) {
    cam.receive(b.data(), b.size(), baud);
}

// The low four bits of the first byte hold the data length, so more than 15 bytes would spill into
// the command bits. Address and CRC go low byte first.
Bytes write_frame(uint16_t address, const Bytes& data) {
    Bytes f{static_cast<uint8_t>(0x60 | data.size()), static_cast<uint8_t>(address),
            static_cast<uint8_t>(address >> 8)};
    for (uint8_t b : data)
        f.push_back(b);
    // The CRC leaves out the command byte: it starts at the address and runs to the last data
    // byte.
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, f.data() + 1, f.size() - 1);
    f.push_back(static_cast<uint8_t>(crc));
    f.push_back(static_cast<uint8_t>(crc >> 8));
    return f;
}

TEST(ECamera, CrcCheckValue) {
    const char* digits = "123456789";
    EXPECT_EQ(simulators::ecam::crc16(0xFFFF, reinterpret_cast<const uint8_t*>(digits), 9), 0x6F91);
}

TEST(ECamera, WritesReadsAndAnswers) {
    ECamera cam;
    send(cam, write_frame(0x0010, {0xAA, 0xBB}));
    EXPECT_EQ(drain(cam), Bytes{0x06});
    EXPECT_EQ(cam.peek(0x0010, 2), (Bytes{0xAA, 0xBB}));
    // Asks for two bytes from 0x0010. A read request carries no CRC.
    send(cam, {0xA2, 0x10, 0x00});
    Bytes answer = drain(cam);
    ASSERT_EQ(answer.size(), 5u);
    EXPECT_EQ(answer[0], 0x06);
    // The camera's CRC covers the address too, although the answer itself holds only 0x06, the two
    // data bytes and the CRC.
    const Bytes covered{0x10, 0x00, 0xAA, 0xBB};
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, covered.data(), covered.size());
    EXPECT_EQ(answer[3] | (answer[4] << 8), crc);

    Bytes bad = write_frame(0x0010, {0x01});
    // One flipped bit in the CRC's high byte keeps the frame length intact, so the camera takes
    // the whole frame and then refuses it.
    bad.back() ^= 1;
    send(cam, bad);
    EXPECT_EQ(drain(cam), Bytes{0x16});
    // The address set here is the second one of the next write, which starts at 0x0010. The whole
    // write is refused and the old bytes stay.
    cam.set_answer(0x0011, 0x50);
    send(cam, write_frame(0x0010, {1, 2}));
    EXPECT_EQ(drain(cam), Bytes{0x50});
    EXPECT_EQ(cam.peek(0x0010, 2), (Bytes{0xAA, 0xBB}));
    // The log holds every byte both ways.
    EXPECT_EQ(cam.received().size(), 7u + 3u + 6u + 7u);
    EXPECT_EQ(cam.sent().size(), 1u + 5u + 1u + 1u);
}

TEST(ECamera, HandshakeEchoAndRates) {
    ECamera cam;
    // With one round, 0x01 and 0x03 come back as sent, and only the next 0x01 gets the 'E'.
    cam.set_echo_rounds(1);
    send(cam, {0x01});
    EXPECT_EQ(drain(cam), Bytes{0x01});
    send(cam, {0x03});
    EXPECT_EQ(drain(cam), Bytes{0x03});
    send(cam, {0x01});
    EXPECT_EQ(drain(cam), Bytes{'E'});
    send(cam, {0x01}, 115200); // wrong rate: lost
    EXPECT_TRUE(drain(cam).empty());

    platform::clock::VirtualClockScope clock;
    send(cam, write_frame(0x800, {208})); // set 115200
    EXPECT_EQ(drain(cam), Bytes{0x06});
    EXPECT_EQ(cam.baud(), 115200);
    // The time-out itself is already enough to drop the new rate, so the byte sent at 115200 is
    // lost.
    clock.advance(ECamera::kConfirmTimeoutMs);
    send(cam, {0x01}, 115200); // unconfirmed for a second: back at 9600
    EXPECT_TRUE(drain(cam).empty());
    EXPECT_EQ(cam.baud(), 9600);
    send(cam, write_frame(0x800, {208}));
    // The commands after the rate change must come at the new rate. They confirm it, so it still
    // holds after 5000 ms.
    send(cam, write_frame(0x800, {204}), 115200);
    send(cam, write_frame(0x800, {205}), 115200);
    clock.advance(5000);
    send(cam, {0x01}, 115200);
    EXPECT_EQ(drain(cam), (Bytes{0x06, 0x06, 0x06, 'E'}));
    EXPECT_EQ(cam.commands(), (Bytes{208, 208, 204, 205}));
}

TEST(ECamera, FaultsOnDemand) {
    ECamera cam;
    cam.drop_answers(1);
    send(cam, {0xA1, 0x00, 0x10});
    EXPECT_TRUE(drain(cam).empty());
    // The four-byte answer now comes in pieces of 1, 1 and 2 bytes although the buffer has room
    // for all of it.
    cam.short_read_answers(1, 2, true);
    send(cam, {0xA1, 0x00, 0x10});
    uint8_t buf[8];
    EXPECT_EQ(cam.transmit(buf, 8), 1u); // 0x06
    EXPECT_EQ(cam.transmit(buf, 8), 1u); // data byte only
    EXPECT_EQ(cam.transmit(buf, 8), 2u); // the CRC comes later
}

} // namespace
