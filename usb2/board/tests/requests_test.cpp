// Vendor requests, registers, the register object, stream mode and stream starts, buffers.
#include "fixture.h"

#include "usb2/fpga_registers.h"

using namespace usb2::testing;
using usb2board::RegisterWrite;

namespace {

class Requests : public BoardTest {
protected:
    // (request, wValue) of every vendor request since the last call.
    std::vector<std::pair<int, int>> sent() {
        std::vector<std::pair<int, int>> out;
        for (const auto& r : requests())
            out.emplace_back(r.request, r.value);
        // Clearing here limits the next call to newer requests. The requests made by opening are
        // in the log too, so a test that compares from a certain point clears it first.
        board().clear_control_log();
        return out;
    }
};

using Sent = std::vector<std::pair<int, int>>;

} // namespace

TEST_F(Requests, FirmwareVersionBoardNumberAndRegistersOfEachWidth) {
    const Usb2Handle h = open();
    control().set_firmware_version(278);
    uint16_t version = 0;
    EXPECT_EQ(Usb2GetFirmwareVersion(h, &version), 0);
    EXPECT_EQ(version, 278);
    control().clear_register_log();
    EXPECT_EQ(Usb2WriteRegister(h, 19, 0xA5), 0);
    EXPECT_EQ(Usb2WriteRegister16(h, 20, 0x1234), 0);
    EXPECT_EQ(Usb2WriteRegister24(h, 32, 0xABCDEF), 0);
    EXPECT_EQ(Usb2WriteRegister32(h, 40, 0x89ABCDEF), 0);
    // Each entry holds the register, the width in bytes and the value. The 24-bit write must
    // arrive as one write of three bytes, not as several smaller ones.
    const std::vector<RegisterWrite> expected{
        {19, 1, 0xA5}, {20, 2, 0x1234}, {32, 3, 0xABCDEF}, {40, 4, 0x89ABCDEF}};
    EXPECT_EQ(control().register_log(), expected);
    uint8_t v8 = 0;
    uint32_t v32 = 0;
    EXPECT_EQ(Usb2ReadRegister(h, 19, &v8), 0);
    EXPECT_EQ(v8, 0xA5);
    EXPECT_EQ(Usb2ReadRegister32(h, 40, &v32), 0);
    EXPECT_EQ(v32, 0x89ABCDEFu);
    // This value is set on the board's side and not written through the driver, so the read cannot
    // be answered from an earlier write.
    control().set_frame_period(48000);
    EXPECT_EQ(Usb2ReadRegister32(h, 30, &v32), 0);
    EXPECT_EQ(v32, 48000u);

    board().clear_control_log();
    EXPECT_EQ(Usb2ResetFpga(h), 0);
    ASSERT_EQ(requests().size(), 1u);
    // In USB's request type byte, 0x41 is a vendor request from host to device, addressed to the
    // interface.
    EXPECT_EQ(requests()[0].request_type, 0x41);
    EXPECT_EQ(requests()[0].request, 0x62);

    // A failed read leaves nothing behind.
    board().inject_control_status(0xC0000004, 1);
    // Set to nonzero so that the 0 below can only come from the failed call. An injected failure
    // gives -1, unlike the -2 of a removed board.
    v8 = 7;
    EXPECT_EQ(Usb2ReadRegister(h, 19, &v8), -1);
    EXPECT_EQ(v8, 0);
}

TEST_F(Requests, RegisterObjectPulsesResetAndWritesTheTriggerBank) {
    const Usb2Handle h = open();
    control().clear_register_log();
    FpgaRegisters regs(h);
    regs.resetPulse();
    regs.writeTriggerReg(9, 0x01020304);
    regs.writeTriggerReg(22, 7);
    regs.setHeight(479);
    regs.setDval(1);
    // A reset is 1 and then 0 in register 0. A trigger write puts the number into register 62 and
    // then the value into 58, and this order matters because 62 chooses where the value goes. The
    // height goes out unchanged, as 479.
    const std::vector<RegisterWrite> expected{{0, 1, 1},           {0, 1, 0},   {62, 1, 9},
                                              {58, 4, 0x01020304}, {62, 1, 22}, {58, 4, 7},
                                              {26, 2, 479},        {7, 1, 1}};
    EXPECT_EQ(control().register_log(), expected);
    // Reading the first value after the second write shows that the two numbers have separate
    // storage.
    EXPECT_EQ(control().trigger_register(9), 0x01020304u);
    EXPECT_EQ(control().trigger_register(22), 7u);
}

TEST_F(Requests, StreamModeWordGoesOutFromFirmware279) {
    // Mode 4 shares the word of mode 3, and the values outside 1 to 6 (0, -1 and 7) get the word
    // of mode 6.
    const std::pair<int32_t, uint16_t> words[] = {{1, 0x0101}, {2, 0x0102},  {3, 0x0103},
                                                  {4, 0x0103}, {5, 0x0203},  {6, 0x0303},
                                                  {0, 0x0303}, {-1, 0x0303}, {7, 0x0303}};
    for (auto [mode, word] : words)
        EXPECT_EQ(Usb2StreamModeWord(mode), word) << mode;

    const Usb2Handle h = open();
    board().clear_control_log();
    control().set_firmware_version(278);
    EXPECT_EQ(Usb2SetStreamMode(h, 6), 0);
    // With 278 the call still succeeds, but the mode word is not sent. The handle stays open while
    // the version changes, so the next call can act on 279 only by asking the board again.
    EXPECT_EQ(sent(), (Sent{{0x42, 0}}));
    control().set_firmware_version(279);
    EXPECT_EQ(Usb2SetStreamMode(h, 6), 0);
    EXPECT_EQ(sent(), (Sent{{0x42, 0}, {0x90, 0x0303}}));
    EXPECT_EQ(Usb2SetStreamMode(h, 5), 0);
    EXPECT_EQ(control().stream_mode_word(), 0x0203u);
}

TEST_F(Requests, EachStreamStartSendsItsRequestsThenStartsTheDriver) {
    constexpr uint32_t kFrame = 12000;
    using Start = int32_t (*)(Usb2Handle, uint32_t, int32_t);
    struct Case {
        const char* name;
        Start start;
        Sent requests;
    };
    // The streams start in mode 3, hence the word 0x0103 in each row. The optimized starts add
    // 0x8F before the last request, which is 0x65 for the first and third rows and 0x61 for the
    // others.
    const Case cases[] = {
        {"iso", Usb2StartIsoStream, {{0x42, 0}, {0x90, 0x0103}, {0x65, 0xF000}}},
        {"two endpoints", Usb2StartStream, {{0x42, 0}, {0x90, 0x0103}, {0x61, 0xF000}}},
        {"optimized 24",
         Usb2StartOptimizedIsoStream24,
         {{0x42, 0}, {0x90, 0x0103}, {0x8F, 0}, {0x65, 0xF000}}},
        {"optimized 48",
         Usb2StartOptimizedIsoStream48,
         {{0x42, 0}, {0x90, 0x0103}, {0x8F, 0}, {0x61, 0xF000}}},
    };
    for (const Case& c : cases) {
        const Usb2Handle h = open();
        void* addresses[4] = {};
        // Each buffer has 24000 bytes, twice the frame, so the length check below can tell the
        // frame's size from the buffer's.
        ASSERT_EQ(Usb2AllocMappedBuffers(h, 4, 2 * kFrame, addresses), 0) << c.name;
        EXPECT_NE(addresses[3], nullptr) << c.name;
        // Drops the requests of opening and allocating, so that the comparison begins with the
        // start call's own.
        board().clear_control_log();
        board().start_frames(kFrame, 1024);
        EXPECT_EQ(c.start(h, kFrame, 3), 0) << c.name;
        const Sent got = sent();
        // Must stop the test when it fails, because the next line builds a range of that many
        // entries. Only the beginning is compared, so later requests do no harm.
        ASSERT_GE(got.size(), c.requests.size()) << c.name;
        EXPECT_EQ(Sent(got.begin(), got.begin() + c.requests.size()), c.requests) << c.name;
        EXPECT_EQ(Usb2SetTimeout(h, 500), 0);
        int32_t index = -9, picture = 0, length = 0, queued = 0;
        // A wait may return 0 without a frame and leave the index negative, so it is repeated, up
        // to 20 times.
        for (int tries = 0; tries < 20 && index < 0; ++tries)
            EXPECT_EQ(Usb2WaitForFrame(h, &index, &picture, &length, &queued, nullptr), 0);
        EXPECT_GE(index, 0) << c.name;
        EXPECT_EQ(length, static_cast<int32_t>(kFrame)) << c.name;
        EXPECT_EQ(Usb2ReleaseBuffer(h, index), 0) << c.name;
        EXPECT_EQ(Usb2StopStream(h), 0) << c.name;
        board().stop_frames();
        uint32_t s[5];
        EXPECT_EQ(Usb2GetStatistics(h, &s[0], &s[1], &s[2], &s[3], &s[4]), 0);
        EXPECT_GE(s[0], 1u) << c.name;
        Usb2CloseBoard(h);
        // Each case opens and closes its own handle; without this line TearDown would close it
        // again.
        std::erase(open_, h);
    }
}

TEST_F(Requests, BufferRequestsKeepTheirLimits) {
    const Usb2Handle h = open();
    // There is room for all 1025 addresses, so even a call that wrongly filled them would stay
    // inside the vector. The value 1 marks entries that were not written.
    std::vector<void*> addresses(1025, reinterpret_cast<void*>(1));
    EXPECT_EQ(Usb2AllocMappedBuffers(h, 1025, 4096, addresses.data()), -1);
    EXPECT_EQ(addresses[0], reinterpret_cast<void*>(1)) << "nothing was asked of the driver";
    ASSERT_EQ(Usb2AllocMappedBuffers(h, 2, 4096, addresses.data()), 0);
    EXPECT_EQ(Usb2FreeBuffer(h, addresses[1]), 0);
    std::vector<uint8_t> own(8192);
    EXPECT_EQ(Usb2LockUserBuffer(h, 8192, own.data()), 0);
    uint32_t word = 0;
    EXPECT_EQ(Usb2GetStatus(h, &word), 0);
    EXPECT_NE(word & 1, 0u) << "the simulated board's controller carries two endpoints";
    int32_t index = 0, picture = 0, length = 0, queued = 0;
    uint32_t time = 0;
    EXPECT_EQ(Usb2TestForFrame(h, &index, &picture, &length, &queued, &time), 0);
    // The state is told in the index while the call itself returns 0, so a caller has to check
    // both.
    EXPECT_EQ(index, -4) << "no stream running";
}
