// The simulated Quorv camera seen from the wire: its power-up image, the update hold, the
// acquisition command, the region table, the LUT port, the command word and its quiet time.
#include "platform/clock.h"
#include "simulators/ecam.h"
#include "simulators/mcam_models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;
using simulators::mcam::QuorvCamera;

// Drives a catalogue camera over its byte link under a virtual clock, so delays of many seconds
// can be tested by sleeping. The write and read helpers build one frame each and return the
// answer; an empty result means that the camera stayed silent or did not accept the frame. The
// tests compare these answers with what peek and applied32 show directly, without the link.
class Quorv : public ::testing::Test {
protected:
    Quorv() : cam(*simulators::mcam::find_model("quorv_b3u_s8_g7")) {}

    Bytes drain() {
        Bytes out;
        uint8_t buf[64];
        for (size_t n; (n = cam.transmit(buf, sizeof buf)) > 0;)
            out.insert(out.end(), buf, buf + n);
        return out;
    }
    static Bytes address(uint32_t a) {
        return {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8),
                static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 24)};
    }
    // One write frame; the camera's answer byte.
    Bytes write(uint32_t a, const Bytes& data) {
        // The low five bits hold the length minus one, so a block has 1 to 32 bytes: 4 bytes give
        // 0x63, 32 give 0x7F.
        Bytes frame{static_cast<uint8_t>(0x60 | (data.size() - 1))};
        const Bytes ad = address(a);
        frame.insert(frame.end(), ad.begin(), ad.end());
        frame.insert(frame.end(), data.begin(), data.end());
        const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, frame.size() - 1);
        frame.push_back(static_cast<uint8_t>(crc));
        frame.push_back(static_cast<uint8_t>(crc >> 8));
        cam.receive(frame.data(), frame.size(), cam.baud());
        return drain();
    }
    Bytes write32(uint32_t a, uint32_t v) { return write(a, address(v)); }
    // One read frame; the data bytes (empty when the camera did not answer with 0x06).
    Bytes read(uint32_t a, size_t n) {
        Bytes frame{static_cast<uint8_t>(0xA0 | (n - 1))};
        const Bytes ad = address(a);
        frame.insert(frame.end(), ad.begin(), ad.end());
        cam.receive(frame.data(), frame.size(), cam.baud());
        const Bytes answer = drain();
        // A good answer is 0x06, the n data bytes and two CRC bytes, hence n + 3. The CRC itself
        // is not checked here.
        if (answer.size() != n + 3 || answer[0] != 0x06)
            return {};
        return Bytes(answer.begin() + 1, answer.begin() + 1 + static_cast<std::ptrdiff_t>(n));
    }

    // Declared before the camera, so the virtual clock is in place when the camera is built and
    // goes away after it.
    platform::clock::VirtualClockScope clock;
    QuorvCamera cam;
};

TEST_F(Quorv, PowersUpWithTheTreesCameraSection) {
    EXPECT_EQ(cam.peek16(0x1000000C), 640);
    EXPECT_EQ(cam.peek16(0x1000000E), 512);
    float clock = 0;
    // The register holds the float's bit pattern, so it is copied into a float rather than
    // converted.
    const uint32_t bits = cam.peek32(0x10000020);
    std::memcpy(&clock, &bits, 4);
    EXPECT_EQ(clock, 50e6f);
    const uint32_t name = cam.peek32(0x10000018);
    // The name has 15 characters; the sixteenth byte is the zero that ends the string built from
    // it.
    const Bytes text = cam.peek(name, 16);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data())), "quorv_b3u_s8_g7");
    // Bit 0 set means that no hold is taken at power-up.
    EXPECT_EQ(cam.peek32(0x8), 1u);
}

TEST_F(Quorv, HeldChangesTakeEffectTogether) {
    EXPECT_EQ(write32(0x8, 0), Bytes{0x06});
    EXPECT_TRUE(cam.hold_taken());
    write32(0x200, 1234);
    EXPECT_EQ(cam.peek32(0x200), 1234u);
    // The written value is already visible in memory but must not be in effect before the release.
    EXPECT_NE(cam.applied32(0x200), 1234u);
    write32(0x8, 1);
    EXPECT_FALSE(cam.hold_taken());
    EXPECT_EQ(cam.applied32(0x200), 1234u);
    EXPECT_EQ(cam.holds(), 1);
    EXPECT_EQ(cam.updates(), 1);
}

TEST_F(Quorv, AcquisitionStopClearsActiveAndFrameBitsAfterItsDelay) {
    write32(0x804, 1);
    EXPECT_EQ(read(0x81C, 4)[0] & 0x0A, 0x0A);
    cam.set_stop_delay_ms(30);
    write32(0x804, 2);
    EXPECT_EQ(read(0x81C, 4)[0] & 0x0A, 0x0A);
    platform::clock::sleep_ms(30);
    EXPECT_EQ(read(0x81C, 4)[0] & 0x0A, 0);

    // Starting again sets both status bits, so the stop that never finishes has something to leave
    // standing.
    write32(0x804, 1);
    cam.set_stop_delay_ms(simulators::mcam::kNever);
    write32(0x804, 2);
    platform::clock::sleep_ms(100000);
    EXPECT_EQ(read(0x81C, 4)[0] & 0x0A, 0x0A);
}

TEST_F(Quorv, RegionTransfersMoveToTheNextEntry) {
    write32(0x304, 3);
    write(0x300, {10, 0, 20, 0});
    // No new index is written: the first four bytes completed entry 3, so these go to entry 4.
    write(0x300, {100, 0, 50, 0});
    EXPECT_EQ(cam.regions()[3].y, 10);
    EXPECT_EQ(cam.regions()[3].h, 20);
    EXPECT_EQ(cam.regions()[4].y, 100);
    EXPECT_EQ(cam.regions()[4].h, 50);
    // The two writes left the position at entry 5, so entry 4 has to be selected again before
    // reading.
    write32(0x304, 4);
    EXPECT_EQ(read(0x300, 4), (Bytes{100, 0, 50, 0}));
    // The read before this one moved on to entry 5, which nobody has written.
    EXPECT_EQ(read(0x300, 4), (Bytes{0, 0, 0, 0}));
}

TEST_F(Quorv, LutPortWithAndWithoutAutoIncrement) {
    write32(0x500, 1);
    // 1023 * 4 is byte 4092, the start of the ramp's last four bytes, each 4092 >> 4 = 255.
    write32(0x508, 1023);
    EXPECT_EQ(read(0x504, 4), (Bytes{255, 255, 255, 255}));
    // With uCAutoInc clear a 32-byte block goes to the port, byte after byte.
    write(0x20000006, {0, 0});
    // Address 2 is byte 8, so the 32 bytes fill 8 to 39 of table 1.
    write32(0x508, 2);
    Bytes block(32);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(write(0x504, block), Bytes{0x06});
    EXPECT_EQ(cam.lut(1)[8], 1);
    EXPECT_EQ(cam.lut(1)[39], 32);
    EXPECT_EQ(cam.lut(0)[8], 0); // the other table is untouched
    // The write left the pointer at byte 40; without setting it back the read would return the
    // bytes after the block.
    write32(0x508, 2);
    EXPECT_EQ(read(0x504, 32), block);
}

TEST_F(Quorv, CommandWordsRestartOrWorkQuietly) {
    // The first three codes bring back the power-up value of 0x200, while the last three only keep
    // the camera quiet and leave 777 in place.
    struct Case {
        uint32_t code;
        uint32_t after_register; // 0x200 after the quiet time
    } cases[] = {{255, 500000}, {253, 500000}, {252, 500000}, {184, 777}, {178, 777}, {179, 777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Written anew in each round, because a restart in the round before has replaced it.
        write32(0x200, 777);
        // The command is still acknowledged; the silence starts after that answer.
        EXPECT_EQ(write32(0x20000000, c.code), Bytes{0x06});
        EXPECT_TRUE(read(0x200, 4).empty()); // quiet
        platform::clock::sleep_ms(200);
        EXPECT_EQ(read(0x200, 4), Quorv::address(c.after_register));
    }
    write32(0x200, 4321);
    write32(0x20000000, 254);
    // The quiet time has to pass before the next command, or the camera would not answer it.
    platform::clock::sleep_ms(200);
    write32(0x20000000, 255);
    platform::clock::sleep_ms(200);
    // Code 254 made 4321 part of the stored image, so the restart by 255 loads it instead of
    // 500000.
    EXPECT_EQ(cam.peek32(0x200), 4321u); // stored defaults survive a reset
    // This has to stay the last step, since the camera does not answer again afterwards.
    cam.set_reboot_ms(simulators::mcam::kNever);
    write32(0x20000000, 255);
    platform::clock::sleep_ms(1000000);
    EXPECT_TRUE(read(0x200, 4).empty());
}

TEST_F(Quorv, ReferenceBitsClearAfterTheirDelay) {
    cam.set_reference_delay_ms(50);
    write32(0x540, 2);
    EXPECT_EQ(read(0x540, 4)[0] & 3, 2);
    // Sleeping exactly the delay is enough, because a change counts as due once the clock reaches
    // its time.
    platform::clock::sleep_ms(50);
    EXPECT_EQ(read(0x540, 4)[0] & 3, 0);
}

} // namespace
