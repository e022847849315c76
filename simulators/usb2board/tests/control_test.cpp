// The board's control side: firmware requests, FPGA configuration, registers and the UART.
#include "usb2board/control.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace usb2board;

namespace {

constexpr uint8_t kOut = 0x41, kIn = 0xC1;

struct Board {
    BoardControl control{4, 7};

    uint32_t in(uint8_t request, uint16_t index = 0, uint32_t length = 4) {
        uint8_t d[4] = {0xEE, 0xEE, 0xEE, 0xEE}; // only `length` bytes are answered
        EXPECT_TRUE(control.answer(kIn, request, 0, index, d, length));
        uint32_t v = 0;
        // Answers are put together low byte first, so the bytes 0x34, 0x12 give 0x1234.
        for (uint32_t i = 0; i < length; ++i)
            v |= uint32_t(d[i]) << (8 * i);
        return v;
    }
    void out(uint8_t request, uint16_t value, uint16_t index, std::vector<uint8_t> data = {}) {
        EXPECT_TRUE(control.answer(kOut, request, value, index, data.data(),
                                   static_cast<uint32_t>(data.size())));
    }
    // Loading takes three requests in order: begin, the data, end. Both statuses are read as
    // signed 16-bit values so that a negative one such as -5 comes through.
    void configure(const std::vector<uint8_t>& data, int16_t* begin, int16_t* end) {
        *begin = static_cast<int16_t>(in(0x50, 0, 2));
        out(0x51, 0, 0, data);
        *end = static_cast<int16_t>(in(0x52, 0, 2));
    }
};

} // namespace

TEST(BoardControl, AnswersIdentityRequestsAndRefusesUnknownOnes) {
    Board b;
    b.control.set_firmware_version(278);
    EXPECT_EQ(b.in(0x42, 0, 2), 278u);
    EXPECT_EQ(b.in(0x44, 0, 1), 4u);
    EXPECT_EQ(b.in(0x8F, 0, 1), 7u);
    b.out(0x90, 0x0303, 0);
    EXPECT_EQ(b.control.stream_mode_word(), 0x0303u);
    uint8_t d[2];
    EXPECT_FALSE(b.control.answer(kIn, 0x99, 0, 0, d, 2));
}

TEST(BoardControl, FpgaConfigurationChecksTheLeadingByteAndTakesInjectedStatuses) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int16_t inject_begin, inject_end;
        int16_t begin, end;
        bool loaded;
    };
    // A begin status other than 0 also makes the end report 1, as does data without the leading
    // 0xFF. An injected end status is returned as it is, and the UART stays unloaded.
    const Case cases[] = {
        {"good", synthetic_configuration(100), 0, 0, 0, 0, true},
        {"no leading 0xFF", {0x00, 0xFF}, 0, 0, 0, 1, false},
        {"begin refused", synthetic_configuration(100), 3, 0, 3, 1, false},
        {"end refused", synthetic_configuration(100), 0, -5, 0, -5, false},
    };
    for (const Case& c : cases) {
        Board b;
        b.control.inject_fpga_status(c.inject_begin, c.inject_end);
        int16_t begin = 0, end = 0;
        b.configure(c.data, &begin, &end);
        EXPECT_EQ(begin, c.begin) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
        EXPECT_EQ(b.control.uart_loaded(), c.loaded) << c.name;
        // The top three bits of register 1 identify the loaded UART: 0xA0 when present, 0
        // otherwise.
        EXPECT_EQ(b.in(0x71, 1, 1) & 0xE0, c.loaded ? 0xA0u : 0u) << c.name;
        // The stored data is compared only where begin was accepted.
        if (c.begin == 0) {
            EXPECT_EQ(b.control.fpga_data(), c.data) << c.name;
        }
    }
    // A configuration can load with status 0 and still contain no UART; it counts as a
    // configuration all the same.
    Board plain;
    plain.control.set_configuration_has_uart(false);
    int16_t begin = 0, end = 0;
    plain.configure(synthetic_configuration(10), &begin, &end);
    EXPECT_EQ(end, 0);
    EXPECT_FALSE(plain.control.uart_loaded());
    EXPECT_EQ(plain.control.fpga_configurations(), 1u);
}

TEST(BoardControl, RegistersTriggerBankAndScalingTables) {
    Board b;
    // Request 0x70 writes one byte, taken from the value field, and 0x72 writes a run of bytes
    // from the data stage. In both the index is the register number.
    b.out(0x70, 0x5A, 19);
    b.out(0x72, 0, 20, {0x34, 0x12});
    // Register 62 selects the entry of the trigger bank, and the four bytes written at 58 then
    // fill it, low byte first.
    b.out(0x70, 9, 62);
    b.out(0x72, 0, 58, {1, 2, 3, 4});
    // A scaling entry takes three steps: its number in 31, three bytes at 32, then a write of 1 to
    // 36 for red or 37 for blue. Entry 13 is stored only as blue, so red 13 must stay 0.
    b.out(0x70, 12, 31);
    b.out(0x72, 0, 32, {0x11, 0x22, 0x33});
    b.out(0x70, 1, 36);
    b.out(0x70, 13, 31);
    b.out(0x72, 0, 32, {0x44, 0x55, 0x66});
    b.out(0x70, 1, 37);
    EXPECT_EQ(b.in(0x71, 19, 1), 0x5Au);
    EXPECT_EQ(b.in(0x73, 20), 0x1234u);
    EXPECT_EQ(b.control.trigger_register(9), 0x04030201u);
    EXPECT_EQ(b.control.red_scaling(12), 0x332211u);
    EXPECT_EQ(b.control.blue_scaling(13), 0x665544u);
    EXPECT_EQ(b.control.red_scaling(13), 0u);
    // Each log entry holds the register, the number of bytes and the value, so the two-byte write
    // appears as one entry.
    const std::vector<RegisterWrite> first{{19, 1, 0x5A}, {20, 2, 0x1234}};
    const auto log = b.control.register_log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::vector<RegisterWrite>(log.begin(), log.begin() + 2), first);

    b.control.set_camera_link(true, 0x0A);
    b.control.set_inputs(2, true);
    b.control.set_frame_period(480000);
    // The link bits sit one place up with the connected flag in bit 0: 0x0A << 1 | 1 is 0x15.
    EXPECT_EQ(b.in(0x71, 3, 1), 0x15u);
    // The input value 2 is read back with bit 7 set for the flag.
    EXPECT_EQ(b.in(0x71, 4, 1), 0x82u);
    EXPECT_EQ(b.in(0x73, 30), 480000u);
}

TEST(BoardControl, UartSendsToTheCameraAndRepliesArriveAfterTheLatency) {
    // Under the virtual clock the reply latency passes only when the test advances it, so the
    // check for an empty receiver cannot race.
    platform::clock::VirtualClockScope clock;
    Board b;
    auto camera = std::make_shared<ScriptedCamera>();
    camera->expect("gain?\r", "12\r");
    b.control.attach_camera(camera, 5);
    // The divisor is sent low byte first: 0x01A1 is 417.
    b.out(0x72, 0, 8, {0xA1, 0x01});
    EXPECT_EQ(b.control.uart_divisor(), 417);
    b.out(0x70, 'x', 15); // not enabled: nothing goes out
    b.out(0x70, 1, 10);
    for (char c : std::string("gain?\r"))
        b.out(0x70, static_cast<uint8_t>(c), 15);
    EXPECT_EQ(camera->received(), "gain?\r");
    // Bit 2 means the receiver is empty and bit 1 that the transmitter is full, so 0x04 also shows
    // there is room to send.
    EXPECT_EQ(b.in(0x71, 1, 1) & 0x06, 0x04u) << "receiver empty before the latency";
    clock.advance(5);
    std::string reply;
    // Each read of register 15 takes one byte from the receiver, so the status has to be checked
    // before every read.
    while (!(b.in(0x71, 1, 1) & 0x04))
        reply.push_back(static_cast<char>(b.in(0x71, 15, 1)));
    EXPECT_EQ(reply, "12\r");

    // With latency 0 the echo of 'q' is waiting at once, which gives the reset pulse something to
    // discard.
    b.control.attach_camera(std::make_shared<EchoCamera>(), 0);
    b.out(0x70, 'q', 15);
    b.out(0x70, 1, 11); // the reset pulse empties the receiver
    b.out(0x70, 0, 11);
    EXPECT_TRUE(b.in(0x71, 1, 1) & 0x04);
    b.control.set_transmitter_stuck(true);
    EXPECT_TRUE(b.in(0x71, 1, 1) & 0x02);
    // The record spans both cameras and survives the receiver reset. The 'x' is missing because it
    // was written before the transmitter was enabled.
    EXPECT_EQ(b.control.uart_sent(), (std::vector<uint8_t>{'g', 'a', 'i', 'n', '?', '\r', 'q'}));
}

TEST(SyntheticBitFile, HoldsTheFourTextFieldsThenTheData) {
    const auto data = synthetic_configuration(3);
    const auto f = synthetic_bit_file(data, "x");
    // The first text field is found by its letter 'a'.
    const auto a = std::find(f.begin(), f.end(), 0x61);
    ASSERT_NE(a, f.end());
    // A text field is its letter, a 16-bit length with the high byte first, and the text with its
    // closing zero, which the length counts: "x" has length 2.
    EXPECT_EQ(std::vector<uint8_t>(a, a + 5), (std::vector<uint8_t>{'a', 0, 2, 'x', 0}));
    // The data field has a 32-bit length instead, also high byte first, here 3.
    EXPECT_EQ(std::vector<uint8_t>(f.end() - 8, f.end()),
              (std::vector<uint8_t>{'e', 0, 0, 0, 3, 0xFF, data[1], data[2]}));
}

TEST(BoardControl, WritingTheOutputWidthKeepsTheCameraLinkAsRead) {
    Board b;
    b.control.set_camera_link(true, 0x07);
    b.out(0x70, 1, 3); // 16-bit output
    EXPECT_EQ(b.in(0x71, 3, 1), 0x0Fu);
    // The register holds the written width, while a read over the bus returns the link state: 0x07
    // << 1 | 1 is 0x0F.
    EXPECT_EQ(b.control.reg(3), 1u);
    b.out(0x70, 0, 3);
    EXPECT_EQ(b.in(0x71, 3, 1), 0x0Fu);
}

TEST(BoardControl, LiveCameraSizesItsFramesByTheFpgaRegistersWhileAcquiring) {
    struct Case {
        const char* name;
        bool colour;
        uint16_t words, lines;
        uint32_t size;
    };
    // The registers hold words per line and lines, each less one, and a word is two bytes: 319 and
    // 479 give 320 * 2 * 480 = 307200 bytes. Colour triples the result.
    const Case cases[] = {{"8-bit 640 x 480", false, 319, 479, 640u * 480},
                          {"colour 64 x 48", true, 31, 47, 3u * 64 * 48},
                          {"16-bit 100 x 10", false, 99, 9, 2u * 100 * 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b;
        EXPECT_FALSE(b.control.take_live_change()); // no camera: nothing asked
        b.control.set_live_camera(true);
        int16_t begin = 0, end = 0;
        b.configure(synthetic_configuration(16), &begin, &end);
        if (c.colour)
            b.out(0x70, 2, 30);
        b.out(0x72, 0, 24, {uint8_t(c.words), uint8_t(c.words >> 8)});
        b.out(0x72, 0, 26, {uint8_t(c.lines), uint8_t(c.lines >> 8)});
        // Setting the size alone reports no change; only the write to register 19 starts
        // acquisition.
        EXPECT_FALSE(b.control.take_live_change());
        b.out(0x70, 1, 19);
        EXPECT_EQ(b.control.take_live_change(), c.size);
        // Taking a change uses it up, so a second call finds none until acquisition stops, which
        // is reported as size 0.
        EXPECT_FALSE(b.control.take_live_change());
        b.out(0x70, 0, 19);
        EXPECT_EQ(b.control.take_live_change(), 0u);
    }
}
