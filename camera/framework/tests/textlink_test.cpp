// The text-command link as the model plug-in of that link (Norrel-B3) drives it: command lines,
// values and statuses, the 16-bit cache with its CPLD and EEPROM entries, the register exports
// and the configuration walks.
#include "link_plugin_test.h"
#include "simulators/textcam.h"

#include <functional>

namespace {

using Lines = std::vector<std::string>;
using simulators::textcam::TextCamera;

// Each test starts with port 0 open and an empty command log, so the lines it sees are those its
// own calls caused. The fixture talks to the plug-in through its exports and looks at the other
// end of the line through `camera`.
class TextLinkTest : public LinkPluginTest {
protected:
    // The simulator has to be registered before load, which enumerates the ports and would
    // otherwise find no camera under that name.
    void SetUp() override {
        simulators::textcam::register_textcam("textcam", 18, &camera);
        int count = 0;
        // A fatal assertion inside load only leaves load itself. This wrapper ends SetUp as well,
        // before unbound exports are called.
        ASSERT_NO_FATAL_FAILURE(load("textcam", VZ_TEXT_PLUGIN, &count));
        read = fn<decltype(&vzRead)>("vzRead");
        write = fn<decltype(&vzWrite)>("vzWrite");
        get_text = fn<decltype(&vzDevice_GetProperty_String)>("vzDevice_GetProperty_String");
        set_text = fn<decltype(&vzDevice_SetProperty_String)>("vzDevice_SetProperty_String");
        save = fn<StatusCode (*)(int)>("vzSaveConfig");
        ASSERT_EQ(count, 1);
        ASSERT_EQ(open(0), 0);
        camera->clear_log();
    }
    // Empties the log as it reads it, so each call returns just the commands sent since the log
    // was last cleared.
    Lines lines() {
        Lines l = camera->lines();
        camera->clear_log();
        return l;
    }
    std::string text(const char* path) {
        char buf[64] = {};
        EXPECT_GE(get_text(0, parse(0, path), buf, sizeof buf), 0) << path;
        return buf;
    }

    TextCamera* camera = nullptr;
    decltype(&vzRead) read = nullptr;
    decltype(&vzWrite) write = nullptr;
    decltype(&vzDevice_GetProperty_String) get_text = nullptr;
    decltype(&vzDevice_SetProperty_String) set_text = nullptr;
    StatusCode (*save)(int) = nullptr;
};

// SetUp has already opened the port and discarded those lines, so the port is closed and opened
// again to see what opening sends.
TEST_F(TextLinkTest, OpenResetsTheCameraAndLoadsTheCpldValues) {
    EXPECT_EQ(close(0), 0);
    camera->clear_log();
    ASSERT_EQ(open(0), 0);
    const Lines l = camera->lines();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], "R");
    camera->clear_log();
    EXPECT_EQ(text("OutputMode"), "#0"); // CPLD registers 128 and 129 from EEPROM words 64, 65
    EXPECT_TRUE(camera->lines().empty());
    EXPECT_EQ(text("CameraName"), "Norrel-B3-g13");
}

TEST_F(TextLinkTest, RegisterCallsSendTheDocumentedLines) {
    const uint8_t v0123[2] = {0x23, 0x01};
    const uint8_t v7[2] = {0x07, 0x00};
    uint8_t out[4] = {};
    // The rows run in order and build on each other: register 9 is cached only because the row
    // before read it. Values travel low byte first, so {0x23, 0x01} is sent as 0123. EEPROM
    // address 0x10FA is word 0xFA / 2 = 0x7D, and four bytes from there also need word 0x7E, which
    // is asked for first. Rejected calls must send no line at all.
    struct Case {
        const char* what;
        std::function<StatusCode()> call;
        StatusCode result;
        Lines expected;
    } cases[] = {
        {"write register 5", [&] { return write(0, 5, v0123, 2); }, 0, {"P 05C 05 0123"}},
        {"read register 5 again asks", [&] { return read(0, 5, out, 2); }, 0, {"G 05C 05"}},
        {"read register 9", [&] { return read(0, 9, out, 2); }, 0, {"G 05C 09"}},
        {"register 9 now cached", [&] { return read(0, 9, out, 2); }, 0, {}},
        {"write CPLD register 129", [&] { return write(0, 129, v7, 2); }, 0, {"S 01 07"}},
        {"read CPLD register 129", [&] { return read(0, 129, out, 2); }, 0, {}},
        {"EEPROM 0x10FA, 4 bytes", [&] { return read(0, 0x10FA, out, 4); }, 0, {"E 7E", "E 7D"}},
        {"EEPROM byte", [&] { return read(0, 0x10E1, out, 1); }, 0, {"E 70"}},
        {"4 bytes to a register", [&] { return write(0, 5, out, 4); }, -1018, {}},
        {"write to EEPROM", [&] { return write(0, 0x1010, v7, 2); }, -999, {}},
        {"EEPROM read of 3 bytes", [&] { return read(0, 0x1010, out, 3); }, -997, {}},
        {"register 132", [&] { return read(0, 132, out, 2); }, -994, {}},
        {"register 4000", [&] { return write(0, 4000, v7, 2); }, -994, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(lines(), c.expected) << c.what;
    }
    // The lines alone don't show that the camera took the values, so its registers are checked
    // too. CPLD register 1 is address 129.
    EXPECT_EQ(camera->reg(5), 0x0123);
    EXPECT_EQ(camera->cpld(1), 7);
}

TEST_F(TextLinkTest, WireBytesOfOneCommand) {
    const uint8_t v[2] = {0x23, 0x01};
    EXPECT_EQ(write(0, 5, v, 2), 0);
    const std::vector<uint8_t>& sent = camera->received();
    const std::string line = "P 05C 05 0123\r";
    // Only the last 14 bytes are compared, so whatever was received earlier does not matter. The
    // command ends with a carriage return and no line feed.
    EXPECT_EQ(std::string(sent.end() - static_cast<std::ptrdiff_t>(line.size()), sent.end()), line);
}

// Register 9 is read three times to show that a failed read leaves nothing in the cache: a cached
// value would have hidden the second error.
TEST_F(TextLinkTest, CameraErrorsAndUnreadableAnswers) {
    uint8_t out[2] = {};
    camera->fail_commands(1);
    EXPECT_EQ(read(0, 9, out, 2), -990);
    camera->garble_value(1);
    EXPECT_EQ(read(0, 9, out, 2), -1020);
    EXPECT_EQ(read(0, 9, out, 2), 0); // the link is in step again
    camera->set_silent(true);
    // Register 11 is used because register 9 is cached by now and would be answered without the
    // silent camera.
    EXPECT_EQ(read(0, 11, out, 2), -1018);
    camera->set_silent(false);
    auto supported = fn<decltype(&vzIsBaudRateSupported)>("vzIsBaudRateSupported");
    auto set_baud = fn<decltype(&vzSetBaudRate)>("vzSetBaudRate");
    EXPECT_EQ(supported(0, 115200), 0);
    EXPECT_EQ(set_baud(0, 115200), -1);
}

// Address 0x1020 is EEPROM word 0x20 / 2 = 16. The test changes that word inside the camera, which
// the plug-in cannot notice, and so tells a cached answer from a fresh one.
TEST_F(TextLinkTest, EepromWordIsReadAgainAfterItWasWritten) {
    auto word16 = [&] {
        uint8_t b[2] = {};
        EXPECT_EQ(read(0, 0x1020, b, 2), 0);
        return b[0] | b[1] << 8;
    };
    EXPECT_EQ(word16(), 0);
    camera->set_eeprom(16, 5);
    EXPECT_EQ(word16(), 0); // served from the cache
    EXPECT_EQ(set_text(0, parse(0, "VertBlanking"), "77"), 0);
    ASSERT_EQ(save(0), 0); // writes word 16 among the others
    EXPECT_EQ(camera->eeprom(6), 77);
    EXPECT_EQ(camera->eeprom(65), 1); // CPLD register 129
    camera->set_eeprom(16, 9);
    // The 9 was put in after the save, so neither the old cached value nor the saved one could
    // give this result.
    EXPECT_EQ(word16(), 9); // the written word is read from the camera again
}

TEST_F(TextLinkTest, SaveAndFactoryResetStopAtTheFirstFailedWrite) {
    // Limits the injected failure to W commands, so the one armed below hits an EEPROM write and
    // not some other command sent before it.
    camera->fail_only('W');
    camera->fail_commands(1);
    EXPECT_EQ(save(0), -990);
    // Discards the lines of the failed save, so the check below sees the factory reset alone.
    lines();
    // Factory values: the first word fails, nothing else is written.
    camera->fail_commands(1);
    EXPECT_EQ(set_text(0, parse(0, "FactoryReset"), "1"), -990);
    // There is no R line either: after a failed write the reset is not reached.
    EXPECT_EQ(lines(), (Lines{"W 01 0002"}));
    camera->fail_only(0);
    // A completed factory reset answers 32, not 0.
    EXPECT_EQ(set_text(0, parse(0, "FactoryReset"), "1"), 32);
    EXPECT_EQ(camera->eeprom(5), 0x0003); // Camera Link value
    EXPECT_EQ(camera->eeprom(58), 0x0008);
    EXPECT_EQ(camera->eeprom(64), 0);
    EXPECT_EQ(camera->reg(9), 0x01F6); // loaded by the reset
}

} // namespace
