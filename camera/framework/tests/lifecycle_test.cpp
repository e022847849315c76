// Opening and closing ports, the handshake and the baud-rate switching.
#include "platform/clock.h"
#include "platform/serlink.h"
#include "plugin_fixture.h"

#include <algorithm>
#include <set>

namespace {

int feedback_steps = 0;
// Matters to the feedback test by its address, which has to come back when the dummy is installed
// again.
int count_feedback(int) {
    return ++feedback_steps;
}

// The log is not cleared after this open, so sent[0] is the very first byte of the handshake.
// OpenCom and CloseCom go past the plug-in straight to the port layer, where success is 0 for the
// one and 1 for the other.
TEST_F(PluginTest, OpenGreetsTheCameraAndCloseReleasesThePort) {
    ASSERT_EQ(api.vzDeviceOpen(0), 0);
    // Flush (nothing waiting), the greeting, 'E', flush; then the model init's header reads.
    const Bytes sent = camera->received();
    // Has to be fatal, since the next check indexes the first byte.
    ASSERT_GE(sent.size(), 1u);
    EXPECT_EQ(sent[0], 0x01);
    EXPECT_EQ(camera->sent()[0], 'E');
    EXPECT_EQ(api.vzDeviceOpen(0), -1020); // already open
    int baud = 0;
    EXPECT_EQ(api.vzGetBaudRate(0, &baud), 0);
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(api.vzDeviceClose(0), 0);
    EXPECT_EQ(OpenCom(0), 0); // the port is free again
    EXPECT_EQ(CloseCom(0), 1);
    VZValue v{};
    EXPECT_EQ(api.vzDevice_GetProperty(0, 0x14, &v), -1024);
}

TEST_F(PluginTest, FeedbackStartsAsTheDummy) {
    open();
    // vzSetFeedback hands back the callback it replaces: the first call yields the dummy, the
    // second, which puts the dummy back, yields count_feedback.
    const FeedbackCallback dummy = api.vzSetFeedback(0, count_feedback);
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy(5), 0);
    EXPECT_EQ(api.vzSetFeedback(0, dummy), count_feedback);
}

TEST_F(PluginTest, HandshakeOverAnEchoingLineIsBounded) {
    camera->set_port_mask(SERLINK_BAUD_9600); // no search: the handshake's own status
    camera->set_echo_rounds(2);
    EXPECT_EQ(api.vzDeviceOpen(0), 0);
    EXPECT_EQ(api.vzDeviceClose(0), 0);
    camera->set_echo_rounds(-1); // echoes forever
    // Without this the count of 0x03 bytes below would include those of the successful open above.
    camera->clear_log();
    EXPECT_EQ(api.vzDeviceOpen(0), -900);
    const Bytes sent = camera->received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x03), 8); // bounded
    camera->set_echo_rounds(0);
    // A wrong greeting answer ends in the same -900 as the endless echo.
    camera->set_greeting_answer('Q');
    EXPECT_EQ(api.vzDeviceOpen(0), -900);
}

TEST_F(PluginTest, FailedOpenReleasesEverythingAndLaterCallsFailCleanly) {
    // 0x18 is the answer that becomes -1016. The handshake itself succeeds here, so this open
    // fails only in the model init, after the port was opened.
    camera->set_answer(0x1002, 0x18); // the model init cannot read the pixel clock
    EXPECT_EQ(api.vzDeviceOpen(0), -1016);
    VZValue v{};
    uint8_t b = 0;
    EXPECT_EQ(api.vzDevice_GetProperty(0, api.vzProperty_ParseName(0, "Exposure"), &v), -1024);
    EXPECT_EQ(api.vzRead(0, 0x10, &b, 1), -1024);
    EXPECT_EQ(api.vzWrite(0, 0x10, &b, 1), -1024);
    EXPECT_EQ(api.vzSetBaudRate(0, 115200), -1024);
    // Closing after a failed open is not an error, which lets the fixture's TearDown close both
    // ports whatever a test did.
    EXPECT_EQ(api.vzDeviceClose(0), 0);
    camera->set_answer(0x1002, 0x06);
    EXPECT_EQ(api.vzDeviceOpen(0), 0); // the port was closed, the entry cleared

    EXPECT_EQ(api.vzDeviceClose(0), 0);
    camera->set_greeting_answer(0);
    camera->set_port_mask(SERLINK_BAUD_9600);
    EXPECT_EQ(api.vzDeviceOpen(0), -900);
    EXPECT_EQ(OpenCom(0), 0); // closed again after the failed handshake
    EXPECT_EQ(CloseCom(0), 1);
}

// The camera stands at 4800, a rate the search does not try, so no greeting is ever understood.
// With 1500000 masked out of the port, eight rates remain.
TEST_F(PluginTest, SilentCameraTimesOutAtEveryRate) {
    camera->set_port_mask(SERLINK_BAUD_ALL & ~SERLINK_BAUD_1500000);
    camera->set_baud(4800); // never answers at any rate
    EXPECT_EQ(api.vzDeviceOpen(0), -1019);
    // A set drops repeats and order, so this checks which rates were tried; the order of the
    // search is checked in the next test.
    std::set<int> rates;
    for (const auto& e : camera->log())
        rates.insert(e.baud);
    EXPECT_EQ(rates, (std::set<int>{9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600}));
}

TEST_F(PluginTest, CameraLeftAtAnotherRateIsFoundAndSwitchedBack) {
    camera->set_baud(921600);
    EXPECT_EQ(api.vzDeviceOpen(0), 0);
    EXPECT_EQ(camera->baud(), 9600);
    int baud = 0;
    EXPECT_EQ(api.vzGetBaudRate(0, &baud), 0);
    EXPECT_EQ(baud, 9600);
    // Query and set 9600, then the confirmation request and the confirmation.
    EXPECT_EQ(camera->commands(), (Bytes{192, 194, 204, 205}));
    std::vector<int> tried; // the rates of the greetings before the camera's first answer
    // Collapses repeated greetings at one rate into one entry and stops at the first byte from the
    // camera, because the traffic after it belongs to the switch back to 9600. The result shows
    // 9600 tried first, then the rates from the highest down.
    for (const auto& e : camera->log()) {
        if (!e.to_camera)
            break;
        if (tried.empty() || tried.back() != e.baud)
            tried.push_back(e.baud);
    }
    EXPECT_EQ(tried, (std::vector<int>{9600, 1500000, 921600}));
}

TEST_F(PluginTest, SwitchesCameraAndPortToAnotherRate) {
    open();
    // 4800 is refused without asking the camera, hence the empty wire. 460800 below is different:
    // the port can do it, so the camera has to be asked.
    EXPECT_EQ(api.vzIsBaudRateSupported(0, 4800), 0);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(api.vzSetBaudRate(0, 4800), 50);
    EXPECT_TRUE(wire().empty());
    camera->set_camera_rates(SERLINK_BAUD_ALL & ~SERLINK_BAUD_460800);
    EXPECT_EQ(api.vzIsBaudRateSupported(0, 460800), 0);
    EXPECT_EQ(api.vzSetBaudRate(0, 460800), 50);
    EXPECT_EQ(api.vzIsBaudRateSupported(0, 115200), 1);
    // One query per call: 215 twice for 460800, from the support check and from the refused
    // change, then 206 for 115200.
    EXPECT_EQ(camera->commands(), (Bytes{215, 215, 206}));

    EXPECT_EQ(api.vzSetBaudRate(0, 115200), 0);
    int baud = 0;
    EXPECT_EQ(api.vzGetBaudRate(0, &baud), 0);
    EXPECT_EQ(baud, 115200);
    EXPECT_EQ(camera->baud(), 115200);
    // The change asks with 206 again although the support check just did, then sets the rate with
    // 208 and confirms with 204 and 205. The first three entries are still those of the calls
    // above.
    EXPECT_EQ(camera->commands(), (Bytes{215, 215, 206, 206, 208, 204, 205}));
    // Properties still work at the new rate; close brings both back to 9600.
    VZValue v{};
    EXPECT_EQ(api.vzDevice_GetProperty(0, api.vzProperty_ParseName(0, "Header.ResolutionX"), &v),
              0);
    EXPECT_EQ(v.value.i, 1024);
    EXPECT_EQ(api.vzDeviceClose(0), 0);
    EXPECT_EQ(camera->baud(), 9600);
}

TEST_F(PluginTest, UnconfirmedRateChangeFallsBackTo9600) {
    platform::clock::VirtualClockScope clock; // the fallback waits one second for the camera
    open();
    camera->set_refuse_confirmation(true);
    EXPECT_EQ(api.vzSetBaudRate(0, 230400), 50);
    int baud = 0;
    EXPECT_EQ(api.vzGetBaudRate(0, &baud), 0);
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(camera->baud(), 9600);
    camera->set_refuse_confirmation(false);
    // The same rate succeeds once the camera confirms again, so the fallback leaves the port open
    // and usable.
    EXPECT_EQ(api.vzSetBaudRate(0, 230400), 0);
}

// 115200 is ruled out by the port's mask alone, without traffic; 19200 passes both the port and
// the camera.
TEST_F(PluginTest, PortMaskLimitsTheRates) {
    camera->set_port_mask(SERLINK_BAUD_9600 | SERLINK_BAUD_19200);
    open();
    EXPECT_EQ(api.vzIsBaudRateSupported(0, 115200), 0);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(api.vzIsBaudRateSupported(0, 19200), 1);
}

TEST_F(PluginTest, TwoPortsOpenAtOnceKeepTheirOwnRecords) {
    open();
    ASSERT_EQ(api.vzDeviceOpen(1), 0);
    // Low byte first, so these read as 0x11 and 0x22. The pokes come before the first read of the
    // property, since a value already cached would hide them.
    camera->poke(0x0040, {0x11, 0x00});
    camera2->poke(0x0040, {0x22, 0x00});
    VZValue v{};
    // Parsed on port 0 but used on both ports: a token names a property of the model, and both
    // cameras run the same one.
    const PropertyToken raw = api.vzProperty_ParseName(0, "RawCtrl");
    EXPECT_EQ(api.vzDevice_GetProperty(0, raw, &v), 0);
    EXPECT_EQ(v.value.i, 0x11);
    EXPECT_EQ(api.vzDevice_GetProperty(1, raw, &v), 0);
    EXPECT_EQ(v.value.i, 0x22);
    EXPECT_EQ(api.vzDeviceClose(1), 0);
    // Closing port 1 must leave port 0 open.
    EXPECT_EQ(api.vzDevice_GetProperty(0, raw, &v), 0);
}

} // namespace
