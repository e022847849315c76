#pragma once
// The same property reads and writes, against any camera whose received bytes `wire` returns.
#include "plugin_fixture.h"

#include <functional>

inline void run_property_session(PluginApi& api, const std::function<Bytes()>& wire) {
    VZValue v{};
    EXPECT_EQ(api.vzDevice_GetProperty(0, api.vzProperty_ParseName(0, "Header.ResolutionX"), &v),
              0);
    EXPECT_EQ(v.value.i, 1024);
    EXPECT_TRUE(wire().empty()); // read by the model init: cached

    const PropertyToken exposure = api.vzProperty_ParseName(0, "Exposure");
    v = int_value(VZ_INT, 0x123456);
    EXPECT_EQ(api.vzDevice_SetProperty(0, exposure, &v), 0);
    // A 24-bit field is not the whole word: its bytes are read first, then written back most
    // significant first with the CRC.
    Bytes frame{0xA3, 0x10, 0x00, 0x63, 0x10, 0x00, 0x12, 0x34, 0x56};
    const uint16_t crc = simulators::ecam::crc16(0xFFFF, frame.data() + 4, 5);
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    EXPECT_EQ(wire(), frame);
    EXPECT_EQ(api.vzDevice_GetProperty(0, exposure, &v), 0);
    EXPECT_EQ(v.value.i, 0x123456);
    EXPECT_TRUE(wire().empty());

    EXPECT_EQ(
        api.vzDevice_SetProperty_String(0, api.vzProperty_ParseName(0, "Trigger.Source"), "Lut"),
        0);
    // Read the field's byte, change its bits, write it back.
    Bytes rmw{0xA1, 0x20, 0x00, 0x61, 0x20, 0x00, 0x02};
    const uint16_t crc2 = simulators::ecam::crc16(0xFFFF, rmw.data() + 4, 3);
    rmw.push_back(static_cast<uint8_t>(crc2));
    rmw.push_back(static_cast<uint8_t>(crc2 >> 8));
    EXPECT_EQ(wire(), rmw);
    char text[64];
    EXPECT_EQ(
        api.vzDevice_GetProperty_String(0, api.vzProperty_ParseName(0, "CameraName"), text, 64), 0);
    EXPECT_STREQ(text, "Vzfix-E1");

    EXPECT_EQ(api.vzSetBaudRate(0, 115200), 0);
    int baud = 0;
    EXPECT_EQ(api.vzGetBaudRate(0, &baud), 0);
    EXPECT_EQ(baud, 115200);
    wire();
    EXPECT_EQ(api.vzDevice_GetProperty(0, api.vzProperty_ParseName(0, "Status"), &v), 0);
    EXPECT_EQ(wire(), (Bytes{0xA2, 0x00, 0x04})); // never cached
    EXPECT_EQ(api.vzDeviceClose(0), 0);
}
