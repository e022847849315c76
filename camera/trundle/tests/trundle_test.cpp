// The conveyer-controller plug-in against the simulated controller: unit conversions on the
// wire, the inactive position, the Info texts, no caching, the restart after a reset, and a
// controller whose line hangs up during a reset or a read.
#include "link_plugin_test.h"
#include "platform/serlink.h"
#include "simulators/conveyer.h"
#include "simulators/pty_device.h"

#include <cerrno>
#include <memory>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;
using simulators::conveyer::Conveyer;

class TrundleTest : public LinkPluginTest {
protected:
    void SetUp() override {
        // A controller of an earlier firmware, whose Info texts these tests read.
        simulators::conveyer::register_conveyer("conveyer", &conveyer,
                                                {3073, {1, 7, 23}, {1, 3, 42}});
        int count = 0;
        ASSERT_NO_FATAL_FAILURE(load("conveyer", VZ_TRUNDLE_PLUGIN, &count));
        get = fn<decltype(&vzDevice_GetProperty)>("vzDevice_GetProperty");
        get_text = fn<decltype(&vzDevice_GetProperty_String)>("vzDevice_GetProperty_String");
        set_text = fn<decltype(&vzDevice_SetProperty_String)>("vzDevice_SetProperty_String");
        ASSERT_EQ(open(0), 0);
        device().clear_log();
    }
    simulators::ecam::ECamera& device() { return conveyer->device(); }
    uint32_t reg32(uint16_t address, int length = 4) {
        const Bytes b = device().peek(address, static_cast<size_t>(length));
        uint32_t v = 0;
        for (int i = length - 1; i >= 0; --i)
            v = (v << 8) | b[static_cast<size_t>(i)];
        return v;
    }
    std::string text(const char* path, StatusCode expected = 0) {
        char buf[64] = {};
        EXPECT_EQ(get_text(0, parse(0, path), buf, sizeof buf), expected) << path;
        return buf;
    }

    Conveyer* conveyer = nullptr;
    decltype(&vzDevice_GetProperty) get = nullptr;
    decltype(&vzDevice_GetProperty_String) get_text = nullptr;
    decltype(&vzDevice_SetProperty_String) set_text = nullptr;
};

TEST_F(TrundleTest, ConversionsWriteTheRegisterUnits) {
    struct Case {
        const char* property;
        const char* value;
        StatusCode result;
        uint16_t address;
        int length;
        uint32_t raw;
    } cases[] = {
        {"DirectionDelay", "64", 0, 0x14, 4, 10001},
        {"DirectionDelay", "27487790", 0, 0x14, 4, 4294967188u}, // the largest allowed
        {"DirectionDelay", "30000000", -994, 0x14, 4, 4294967188u},
        {"DirectionDelay", "5", -994, 0x14, 4, 4294967188u},
        {"TrigWidth", "0.5", 0, 0x0F, 4, 20000},
        {"TrigWidth", "10000", 0, 0x0F, 4, 400000000},
        {"LaserIntensity", "100", 0, 0xB000, 2, 82},
        {"LaserIntensity", "5000", 0, 0xB000, 2, 4095}, // the DAC's largest step, not 4096
        {"LaserIntensity", "5001", -994, 0xB000, 2, 4095},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set_text(0, parse(0, c.property), c.value), c.result) << c.property << c.value;
        EXPECT_EQ(reg32(c.address, c.length), c.raw) << c.property << " " << c.value;
    }
    // The largest delay reads back without overflow; the documented round trips.
    EXPECT_EQ(text("DirectionDelay"), "27487790.0000");
    EXPECT_EQ(set_text(0, parse(0, "DirectionDelay"), "64"), 0);
    EXPECT_EQ(text("DirectionDelay"), "64.0064");
    EXPECT_EQ(set_text(0, parse(0, "LaserIntensity"), "100"), 0);
    EXPECT_EQ(text("LaserIntensity"), "100.1221");
}

TEST_F(TrundleTest, DirectionDelayIsLatched) {
    EXPECT_EQ(set_text(0, parse(0, "DirectionDelay"), "64"), 0);
    Bytes latch{0x61, 0x13, 0x00, 0x00};
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, latch.data() + 1, 3);
    latch.push_back(static_cast<uint8_t>(crc));
    latch.push_back(static_cast<uint8_t>(crc >> 8));
    const Bytes sent = device().received();
    ASSERT_GE(sent.size(), latch.size());
    EXPECT_EQ(Bytes(sent.end() - static_cast<std::ptrdiff_t>(latch.size()), sent.end()), latch);
    EXPECT_EQ(sent[0], 0x64); // 4 bytes to 0x14 first
    EXPECT_EQ(sent[1], 0x14);
}

TEST_F(TrundleTest, PositionIsInactiveAndItsCommandsReportOtherChanges) {
    conveyer->device().poke(0x07, {0x10, 0x27, 0, 0});
    EXPECT_EQ(text("Position.Value", 7), "10000");
    device().clear_log();
    EXPECT_EQ(set_text(0, parse(0, "Position.Value"), "5"), 7);
    EXPECT_TRUE(device().received().empty());
    EXPECT_EQ(set_text(0, parse(0, "Position.Update"), "1"), 6);
    EXPECT_TRUE(device().received().empty());
    EXPECT_EQ(set_text(0, parse(0, "Position.Reset"), "1"), 6);
    EXPECT_EQ(conveyer->position(), 0u);
}

TEST_F(TrundleTest, NothingIsCached) {
    EXPECT_EQ(set_text(0, parse(0, "ConveyerMode"), "Manual"), 0);
    device().clear_log();
    EXPECT_EQ(text("ConveyerMode"), "#1");
    const size_t once = device().received().size();
    EXPECT_EQ(text("ConveyerMode"), "#1");
    EXPECT_EQ(device().received().size(), 2 * once);
    EXPECT_EQ(once, 3u); // one read request
}

TEST_F(TrundleTest, InfoTextsComeWithTheInactiveWarning) {
    EXPECT_EQ(text("Info.FPGA", 7), "Rev: 1.3 build: 42");
    EXPECT_EQ(text("Info.uC", 7), "Rev: 1.7 build: 23");
    EXPECT_EQ(text("Info.Interface", 7), "USB2");
    EXPECT_EQ(text("Info.Typecode", 7), "3073");
    EXPECT_EQ(text("Info.Serial", 7), "90210");
    EXPECT_EQ(text("DLLName"), "trundle.dll");
    EXPECT_EQ(text("CameraName"), "Conveyer Control");
}

TEST_F(TrundleTest, ResetWaitsForTheControllerAtTheRateItRan) {
    auto set_baud = fn<decltype(&vzSetBaudRate)>("vzSetBaudRate");
    ASSERT_EQ(set_baud(0, 115200), 0);
    EXPECT_EQ(set_text(0, parse(0, "TrigWidth"), "2"), 0);
    const uint64_t before = clock.now();
    EXPECT_EQ(set_text(0, parse(0, "Reset"), "1"), 32);
    EXPECT_GE(clock.now() - before, Conveyer::kRestartMs);
    int baud = 0;
    ASSERT_GE(GetComBaudRate(0, &baud), 0);
    EXPECT_EQ(baud, 115200);                // the handshake was repeated at the raised rate
    EXPECT_EQ(text("TrigWidth"), "1.0000"); // the power-up value
    EXPECT_EQ(set_text(0, parse(0, "Position.Value"), "5"), 7); // inactive again
}

// The E-link write of one byte to the command register 0x800, as the reset setters send it, and
// the first greeting of the handshake that waits for the restarted controller.
Bytes command_then_greeting(uint8_t command) {
    Bytes frame{0x61, 0x00, 0x08, command};
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 1, 3);
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(0x01);
    return frame;
}

// The controller's device goes away (the terminal's other end closes) while a reset restarts it
// or while a register is read: the call ends at once, on the virtual clock well inside a single
// handshake try, let alone the restart's 30 s, with the port library's code for it and the
// system's reason; the restart does not wait for a controller that cannot answer.
TEST(TrundleOnALine, ADeviceThatGoesAwayEndsTheCallAtOnceWithItsReason) {
    const struct {
        const char* what;
        const char* property;
        const char* value; // null: a read
        Bytes hang_up_on;
    } cases[] = {
        {"during a reset", "Reset", "1", command_then_greeting(255)},
        {"during a factory reset", "FactoryReset", "1", command_then_greeting(253)},
        {"during a read", "ConveyerMode", nullptr, {0xA1, 0x06, 0x00}},
    };
    platform::dynload::Library lib(VZ_TRUNDLE_PLUGIN);
    ASSERT_TRUE(lib.is_loaded()) << platform::dynload::last_error();
    const auto open = lib.function<decltype(&vzDeviceOpen)>("vzDeviceOpen");
    const auto close = lib.function<decltype(&vzDeviceClose)>("vzDeviceClose");
    const auto parse = lib.function<decltype(&vzProperty_ParseName)>("vzProperty_ParseName");
    const auto get_text =
        lib.function<decltype(&vzDevice_GetProperty_String)>("vzDevice_GetProperty_String");
    const auto set_text =
        lib.function<decltype(&vzDevice_SetProperty_String)>("vzDevice_SetProperty_String");
    const auto port_init = lib.function<decltype(&vzPortInit)>("vzPortInit");
    ASSERT_TRUE(open && close && parse && get_text && set_text && port_init);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::clock::VirtualClockScope clock{1000};
        auto conveyer = std::make_unique<Conveyer>();
        Conveyer* controller = conveyer.get();
        simulators::testing::PtyDevice line(
            std::move(conveyer), [controller] { return controller->device().baud(); },
            c.hang_up_on);
        ASSERT_FALSE(line.path().empty());
        setenv("SERLINK_PORTS", line.path().c_str(), 1);
        setenv("SERLINK_SIMULATED", "", 1);
        int ports = 0;
        ASSERT_EQ(port_init(&ports), 0);
        ASSERT_EQ(ports, 1);
        ASSERT_EQ(open(0), 0);

        const uint64_t before = clock.now();
        const PropertyToken token = parse(0, c.property);
        char value[64] = {};
        const StatusCode s =
            c.value ? set_text(0, token, c.value) : get_text(0, token, value, sizeof value);
        EXPECT_EQ(s, SERLINK_E_GONE);
        EXPECT_TRUE(line.hung_up());
        EXPECT_LT(clock.now() - before, 1600u) << "waited for a controller that went away";
        int error = 0;
        char reason[128] = {};
        int reason_length = sizeof reason;
        EXPECT_EQ(GetComError(0, &error, reason, &reason_length), 0);
        EXPECT_EQ(error, EIO);
        EXPECT_STREQ(reason, "the device went away: Input/output error");
        EXPECT_EQ(close(0), 0);
    }
}

} // namespace
