// The nibble link as a model plug-in of that link (Norrel-N7-g5) drives it: command bytes and
// their answers, the address map with banks and EEPROM, the cache, and the camera name by model
// code.
#include "link_plugin_test.h"
#include "simulators/nibblecam.h"

#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;
using simulators::nibblecam::NibbleCamera;

// Opens the camera already in SetUp and then clears the log, so a test's first wire() holds only
// its own traffic. The tests drive registers through read and write, and properties through text,
// and check the bytes sent or the simulator's registers and EEPROM.
class NibbleLinkTest : public LinkPluginTest {
protected:
    void SetUp() override {
        // The 6 is the model code the camera reports; the last test finds it again as
        // Header.Typecode and in the choice of the camera name.
        simulators::nibblecam::register_nibblecam("nibblecam", 6, &camera);
        int count = 0;
        ASSERT_NO_FATAL_FAILURE(load("nibblecam", VZ_NIBBLE_PLUGIN, &count));
        read = fn<decltype(&vzRead)>("vzRead");
        write = fn<decltype(&vzWrite)>("vzWrite");
        get_text = fn<decltype(&vzDevice_GetProperty_String)>("vzDevice_GetProperty_String");
        set_text = fn<decltype(&vzDevice_SetProperty_String)>("vzDevice_SetProperty_String");
        ASSERT_EQ(count, 1);
        ASSERT_EQ(open(0), 0);
        camera->clear_log();
    }
    Bytes wire() {
        Bytes b = camera->received();
        camera->clear_log();
        return b;
    }
    std::string text(const char* path) {
        char buf[64] = {};
        // Statuses above 0 also count as success, such as the 7 for informational texts. The
        // buffer starts zeroed, so a failed call that writes nothing yields an empty string.
        EXPECT_GE(get_text(0, parse(0, path), buf, sizeof buf), 0) << path;
        return buf;
    }

    NibbleCamera* camera = nullptr;
    decltype(&vzRead) read = nullptr;
    decltype(&vzWrite) write = nullptr;
    decltype(&vzDevice_GetProperty_String) get_text = nullptr;
    decltype(&vzDevice_SetProperty_String) set_text = nullptr;
};

// The cases build on each other and must keep their order: the read of register 6 needs the write
// before it to fill the cache, and the second read in bank 1 is short because the bank is already
// selected. A register write takes three bytes, 0x40 plus the register, 0x80 plus the low nibble
// and 0xC0 plus the high nibble, so 0xA5 to register 6 is 0x46, 0x85, 0xCA.
TEST_F(NibbleLinkTest, AddressMapSendsTheDocumentedCommands) {
    const uint8_t a5 = 0xA5;
    uint8_t b = 0;
    // Byte 2040 is 0x7F8: register 1 gets its low byte 0xF8, register 2 gets 0x17, the high part 7
    // with 0x10 added, and register 3 gets 0. The final 0x00 reads the byte through register 0.
    const Bytes eeprom_2040{0x41, 0x88, 0xCF, 0x42, 0x87, 0xC1, 0x43, 0x80, 0xC0, 0x00};
    struct Case {
        const char* what;
        std::function<StatusCode()> call;
        StatusCode result;
        Bytes expected;
    } cases[] = {
        {"0xA5 to register 6", [&] { return write(0, 6, &a5, 1); }, 0, {0x46, 0x85, 0xCA}},
        {"read of register 6 from the cache", [&] { return read(0, 6, &b, 1); }, 0, {}},
        {"bank 1, register 3", [&] { return read(0, 0x5003, &b, 1); }, 0, {0x6F, 0x81, 0xC0, 0x03}},
        {"same bank again", [&] { return read(0, 0x5004, &b, 1); }, 0, {0x04}},
        {"bank 0, register 8", [&] { return read(0, 0x4008, &b, 1); }, 0, {0x6F, 0x80, 0xC0, 0x08}},
        {"EEPROM byte 2040", [&] { return read(0, 0x37F8, &b, 1); }, 0, eeprom_2040},
        {"EEPROM byte 2048", [&] { return read(0, 0x1800, &b, 1); }, -1024, {}},
        {"EEPROM block past the end",
         [&] {
             uint8_t two[2];
             return read(0, 0x17FF, two, 2);
         },
         -1024,
         {}},
        {"never-cached register", [&] { return read(0, 0xA005, &b, 1); }, 0, {0x05}},
        {"never-cached register again", [&] { return read(0, 0xA005, &b, 1); }, 0, {0x05}},
    };
    // The rejected EEPROM cases expect an empty wire: the range is checked for the whole block
    // before anything is sent. Offset 2047 is the last one, so two bytes from 0x17FF already fail.
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(wire(), c.expected) << c.what;
    }
    EXPECT_EQ(camera->reg(0, 6), 0xA5);
}

TEST_F(NibbleLinkTest, AnswerBytesMapToStatuses) {
    const uint8_t v = 0x11;
    camera->refuse(1);
    EXPECT_EQ(write(0, 6, &v, 1), -1023);
    // Drops the bytes of the refused write, so the next comparison sees only the error sequence.
    wire();
    // 0x18 with bit 1 in the status register: the bit is acknowledged, the write failed.
    camera->report_error(1, 0x02);
    EXPECT_EQ(write(0, 6, &v, 1), -1022);
    // The write stops after its first byte. 0x05 then reads the status register, and 0x45, 0x82,
    // 0xC0 write the 0x02 found there back to it, which clears the bit.
    EXPECT_EQ(wire(), (Bytes{0x46, 0x05, 0x45, 0x82, 0xC0}));
    EXPECT_EQ(camera->reg(0, 5), 0);
    // 0x18 with no error bit set counts as accepted.
    camera->report_error(1, 0x00);
    EXPECT_EQ(write(0, 6, &v, 1), 0);
    // No answer at all.
    camera->drop_answers(1);
    // Differs from the 0x11 just accepted, so a cached value cannot stand in for the transfer.
    const uint8_t w = 0x22;
    EXPECT_EQ(write(0, 6, &w, 1), -1019);
}

TEST_F(NibbleLinkTest, EepromWriteWaitsWhileBusy) {
    camera->set_busy_polls(2);
    const uint8_t bytes[2] = {0x12, 0x34};
    EXPECT_EQ(write(0, 0x1100, bytes, 2), 0);
    EXPECT_EQ(camera->eeprom(0x100), 0x12);
    EXPECT_EQ(camera->eeprom(0x101), 0x34);
    const Bytes sent = wire();
    // The second byte is written only after three polls of register 4 (busy, busy, free).
    const Bytes second{0x04, 0x04, 0x04, 0x40, 0x84, 0xC3};
    // Searches for the run inside the traffic, leaving the address setup around it open. The polls
    // and the write of 0x34 through register 0 must follow each other directly.
    EXPECT_NE(std::search(sent.begin(), sent.end(), second.begin(), second.end()), sent.end());
    uint8_t back = 0;
    EXPECT_EQ(read(0, 0x1100, &back, 1), 0);
    EXPECT_EQ(back, 0x12);
}

TEST_F(NibbleLinkTest, RatesStayAndTheNameFollowsTheModelCode) {
    auto supported = fn<decltype(&vzIsBaudRateSupported)>("vzIsBaudRateSupported");
    auto set_baud = fn<decltype(&vzSetBaudRate)>("vzSetBaudRate");
    // On this link even 9600 counts as not supported, and a change fails with -1 before anything
    // is sent.
    EXPECT_EQ(supported(0, 9600), 0);
    EXPECT_EQ(supported(0, 115200), 0);
    EXPECT_EQ(set_baud(0, 9600), -1);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(text("CameraName"), "Ombrel-B1-g15");
    EXPECT_EQ(text("Header.Typecode"), "6");
    EXPECT_EQ(set_text(0, parse(0, "Trigger.Source"), "Extern Sync"), 6);
    // Selecting the external source sets bit 0 of register 12; the other bits are left out of the
    // check.
    EXPECT_EQ(camera->reg(0, 12) & 1, 1);
    char buf[64] = {};
    EXPECT_EQ(get_text(0, parse(0, "Info.Firmware"), buf, sizeof buf), 7); // informational
}

} // namespace
