// The M link as the fixture plug-in of the M generation drives it: wire bytes with 32-bit
// addresses, the 'M' handshake and its rate search, the 4-byte rate commands and the extended
// engine's results.
#include "link_plugin_test.h"
#include "platform/serlink.h"
#include "simulators/ecam.h"
#include "simulators/mcam.h"

#include <cstring>
#include <functional>
#include <set>

namespace {

using Bytes = std::vector<uint8_t>;
using simulators::mcam::MCamera;

// The CRC starts at the second byte, leaving out the command byte, and is appended low byte first.
// The frame must not be empty, or size() - 1 would wrap around.
Bytes with_crc(Bytes frame) {
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, frame.size() - 1);
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// Loads the M plug-in against one simulated camera and binds the calls the tests use. The port
// stays closed after SetUp, because the handshake tests have to prepare the camera before they
// open it; the others begin with open_camera(). Tests then call the plug-in and compare wire() or
// the simulator's registers with what they expect.
class MLinkTest : public LinkPluginTest {
protected:
    void SetUp() override {
        simulators::mcam::register_mcam("mcam", simulators::mcam::Identity{}, &camera);
        int count = 0;
        // A fatal failure inside load() returns only from load(); this wrapper stops SetUp as
        // well, before it looks up symbols.
        ASSERT_NO_FATAL_FAILURE(load("mcam", "vzfixture_m.dll", &count));
        // vzRead and vzWrite lend only their signatures here; the exports looked up are vzRead2
        // and vzWrite2.
        read2 = fn<decltype(&vzRead)>("vzRead2");
        write2 = fn<decltype(&vzWrite)>("vzWrite2");
        set_baud = fn<decltype(&vzSetBaudRate)>("vzSetBaudRate");
        get_baud = fn<decltype(&vzGetBaudRate)>("vzGetBaudRate");
        get = fn<decltype(&vzDevice_GetProperty)>("vzDevice_GetProperty");
        set = fn<decltype(&vzDevice_SetProperty)>("vzDevice_SetProperty");
        set_text = fn<decltype(&vzDevice_SetProperty_String)>("vzDevice_SetProperty_String");
        ASSERT_EQ(count, 1);
    }
    // Returns the bytes sent to the camera since the log was last cleared and clears it, so two
    // calls in a row do not see the same traffic.
    Bytes wire() {
        Bytes b = camera->received();
        camera->clear_log();
        return b;
    }
    void open_camera() {
        ASSERT_EQ(open(0), 0);
        camera->clear_log();
    }

    MCamera* camera = nullptr;
    decltype(&vzRead) read2 = nullptr;
    decltype(&vzWrite) write2 = nullptr;
    decltype(&vzSetBaudRate) set_baud = nullptr;
    decltype(&vzGetBaudRate) get_baud = nullptr;
    decltype(&vzDevice_GetProperty) get = nullptr;
    decltype(&vzDevice_SetProperty) set = nullptr;
    decltype(&vzDevice_SetProperty_String) set_text = nullptr;
};

TEST_F(MLinkTest, ExportsTheThirtyTwoBitRegisterCallsInsteadOfTheSixteenBitOnes) {
    EXPECT_EQ(lib.symbol("vzRead"), nullptr);
    EXPECT_EQ(lib.symbol("vzWrite"), nullptr);
    // An export that does exist shows that the two null results above come from missing names and
    // not from a failing lookup.
    EXPECT_NE(lib.symbol("vzSetFeedback"), nullptr);
}

// The low bits of the command byte hold the length minus one, so a chunk carries up to 32 bytes:
// 0x7F is 0x60 with 31 for the first 32 bytes, 0x67 is 0x60 with 7 for the other 8. The 32-bit
// address follows low byte first, and the second chunk's is 0x100 + 0x20 = 0x120. Reads count the
// same way, 0xA3 for 4 bytes, and carry no CRC.
TEST_F(MLinkTest, RegisterTransfersHaveTheDocumentedBytes) {
    open_camera();
    Bytes data(40);
    // Runs from 0x80 to 0xA7 without repeats, so a lost or misplaced chunk shows up in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0x80 + i);
    Bytes first{0x7F, 0x00, 0x01, 0x00, 0x00};
    first.insert(first.end(), data.begin(), data.begin() + 32);
    Bytes second{0x67, 0x20, 0x01, 0x00, 0x00};
    second.insert(second.end(), data.begin() + 32, data.end());
    Bytes both = with_crc(first);
    const Bytes tail = with_crc(second);
    both.insert(both.end(), tail.begin(), tail.end());

    const uint8_t command[4] = {204, 0, 0, 0};
    struct Case {
        const char* what;
        std::function<StatusCode()> call;
        Bytes expected;
    } cases[] = {
        {"40-byte write in two chunks", [&] { return write2(0, 0x100, data.data(), 40); }, both},
        {"204 to the command register", [&] { return write2(0, 0x20000000, command, 4); },
         with_crc({0x63, 0x00, 0x00, 0x00, 0x20, 0xCC, 0x00, 0x00, 0x00})},
        {"read of a high register",
         [&] {
             uint8_t out[4];
             return read2(0, 0x10000014, out, 4);
         },
         {0xA3, 0x14, 0x00, 0x00, 0x10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(wire(), c.expected) << c.what;
    }
    EXPECT_EQ(camera->peek(0x100, 40), data);
}

// Both reads of the same property appear on the wire, so no value is kept between them. Each is
// 0xA1, a read of 2 bytes, with the address 0x10000010.
TEST_F(MLinkTest, EveryTransferReachesTheCamera) {
    open_camera();
    VZValue v{};
    const PropertyToken x = parse(0, "Header.ResolutionX");
    EXPECT_EQ(get(0, x, &v), 0);
    EXPECT_EQ(v.value.i, 2048);
    EXPECT_EQ(get(0, x, &v), 0);
    EXPECT_EQ(wire(), (Bytes{0xA1, 0x10, 0x00, 0x00, 0x10, 0xA1, 0x10, 0x00, 0x00, 0x10}));
}

TEST_F(MLinkTest, HandshakeWantsMAndSearchesOnlyDownTo57600) {
    // With only 9600 allowed there is nothing to search, and the wrong greeting shows as the
    // handshake's own -900.
    camera->set_port_mask(SERLINK_BAUD_9600);
    camera->set_greeting_answer('E');
    EXPECT_EQ(open(0), -900);
    camera->set_greeting_answer('M');
    camera->set_port_mask(SERLINK_BAUD_ALL);
    // 38400 lies just below 57600, the lowest rate searched, so the camera is not found although
    // the port could do its rate.
    camera->set_baud(38400);
    camera->clear_log();
    EXPECT_EQ(open(0), -1019);
    std::set<int> rates;
    for (const auto& e : camera->log())
        rates.insert(e.baud);
    EXPECT_EQ(rates, (std::set<int>{9600, 57600, 115200, 230400, 460800, 921600, 1500000}));
    camera->set_baud(460800);
    EXPECT_EQ(open(0), 0); // found, and switched back to 9600
    EXPECT_EQ(camera->baud(), 9600);
}

TEST_F(MLinkTest, RateChangeWaitsForTheCameraAndConfirmsWithFourByteCodes) {
    open_camera();
    // The clock is read on both sides of the call because the wait for the camera shows only as
    // elapsed time.
    const uint64_t before = clock.now();
    EXPECT_EQ(set_baud(0, 115200), 0);
    EXPECT_GE(clock.now() - before, 100u);
    EXPECT_EQ(camera->baud(), 115200);
    EXPECT_EQ(camera->commands(), (std::vector<uint32_t>{206, 208, 204, 205}));
    int baud = 0;
    EXPECT_EQ(get_baud(0, &baud), 0);
    EXPECT_EQ(baud, 115200);

    // The change starts from 115200, yet the refused confirmation leaves the camera at 9600 and
    // not at the previous rate.
    camera->set_refuse_confirmation(true);
    EXPECT_EQ(set_baud(0, 230400), 50);
    EXPECT_EQ(camera->baud(), 9600);
    EXPECT_EQ(close(0), 0);
}

TEST_F(MLinkTest, ExtendedEngineResults) {
    open_camera();
    VZValue v{};
    EXPECT_EQ(get(0, parse(0, "Header.PixelClock"), &v), 0);
    EXPECT_FLOAT_EQ(v.value.f, 40.0f);

    // A Float register is written as its raw bytes and reports that other properties changed.
    v.type = VZ_FLOAT;
    v.value.f = 1.5f;
    // 6 is a success: the value was written and other properties may have changed with it. Callers
    // should therefore test for negative results, not for nonzero ones.
    EXPECT_EQ(set(0, parse(0, "Gain"), &v), 6);
    uint8_t raw[4];
    std::memcpy(raw, &v.value.f, 4);
    EXPECT_EQ(camera->peek(0x24, 4), Bytes(raw, raw + 4));

    // UInt with an unsigned range and an Event child.
    const PropertyToken exposure = parse(0, "Exposure");
    // 4000000000 does not fit a signed 32-bit integer, so this passes only if both the parsing and
    // the range check are unsigned. The limits are Exposure's children Min and Max, 10 and
    // 4026531840.
    EXPECT_EQ(set_text(0, exposure, "4000000000"), 6);
    EXPECT_EQ(camera->peek32(0x10), 4000000000u);
    EXPECT_EQ(set_text(0, exposure, "4026531841"), -994); // above Max 0xF0000000
    EXPECT_EQ(set_text(0, exposure, "5"), -994);

    // A 12-bit Int field whose top bit is set reads negative.
    camera->poke(0x20, {0x00, 0x0F});
    // The bytes 0x00, 0x0F form 0x0F00 = 3840. Bit 11 is the sign of the 12-bit field, so the
    // value is 3840 - 4096 = -256.
    EXPECT_EQ(get(0, parse(0, "Offset"), &v), 0);
    EXPECT_EQ(v.value.i, -256);
}

} // namespace
