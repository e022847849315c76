// What the 3D suite relies on of the camera-access library, on the simulated conveyer controller,
// the simulated 3D camera behind a EURESYS board and an M-generation camera (whose link has
// unsigned values): port descriptions, the tree walk, flags and types, the statuses and their
// texts, and values as text read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera/device_access.h"
#include "platform/clock.h"
#include "simulators/catalog.h"
#include "simulators/test_fixtures.h"

namespace {

enum Port { kConveyer, kCamera, kMCamera, kPortCount };

class VzcamContract : public testing::Test {
protected:
    static void SetUpTestSuite() {
        simulators::register_catalog();
        simulators::testing::register_test_fixtures();
        setenv("SERLINK_PORTS", "", 1);
        setenv("SERLINK_SIMULATED", "trundle,cam3d_euresys,vzfixture_m", 1);
        unsetenv("VZ_CAM3D_MODEL");
    }
    void SetUp() override {
        int count = 0;
        ASSERT_EQ(vzPortInit(&count), 0);
        ASSERT_EQ(count, kPortCount);
        for (int port = 0; port < kPortCount; ++port)
            ASSERT_GE(vzDeviceOpen(port), 0) << port;
    }
    void TearDown() override {
        for (int port = 0; port < kPortCount; ++port)
            vzDeviceClose(port);
    }
    static PropertyToken T(int port, const char* name) {
        const PropertyToken t = vzProperty_ParseName(port, name);
        EXPECT_NE(t, 0u) << name;
        return t;
    }
    static std::string Text(int port, const char* name) {
        char buffer[64] = {};
        vzDevice_GetProperty_String(port, T(port, name), buffer, sizeof buffer);
        return buffer;
    }

    platform::clock::VirtualClockScope clock;
};

// The suite passes 50- and 64-byte buffers; the sizes come back as the lengths written.
TEST_F(VzcamContract, PortInfoTextsFitTheirBuffers) {
    const struct {
        int port, buffer;
        const char* manufacturer;
        const char* name;
        int type;
    } cases[] = {
        {kConveyer, 64, "Simulated", "Simulated camera (trundle)", 7},
        {kConveyer, 50, "Simulated", "Simulated camera (trundle)", 7},
        {kCamera, 64, "EURESYS S.A.", "Simulated camera (cam3d_euresys)", 2},
        {kCamera, 50, "EURESYS S.A.", "Simulated camera (cam3d_euresys)", 2},
        {kCamera, 10, "EURESYS S", "Simulated", 2}, // cut to fit, still terminated
        {kMCamera, 64, "Simulated", "Simulated camera (vzfixture_m)", 2},
    };
    for (const auto& c : cases) {
        std::vector<char> manufacturer(static_cast<size_t>(c.buffer), 'x');
        std::vector<char> name(static_cast<size_t>(c.buffer), 'x');
        int mbytes = c.buffer, nbytes = c.buffer, version = 0, type = 0;
        ASSERT_EQ(
            vzPortInfo(c.port, manufacturer.data(), &mbytes, name.data(), &nbytes, &version, &type),
            0);
        EXPECT_STREQ(manufacturer.data(), c.manufacturer);
        EXPECT_STREQ(name.data(), c.name);
        EXPECT_EQ(mbytes, static_cast<int>(std::strlen(c.manufacturer)));
        EXPECT_EQ(nbytes, static_cast<int>(std::strlen(c.name)));
        EXPECT_LT(mbytes, c.buffer);
        EXPECT_LT(nbytes, c.buffer);
        EXPECT_EQ(type, c.type);
    }
}

// The conveyer control the suite accepts: type code 106, firmware 1.0.0 of both parts.
TEST_F(VzcamContract, ConveyerIdentityAsTheSuiteReadsIt) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"DLLName", "trundle.dll"},  {"Header.Typecode", "106"},  {"uCRevision.Major", "1"},
        {"uCRevision.Minor", "0"},   {"uCRevision.Build", "0"},   {"FPGARevision.Major", "1"},
        {"FPGARevision.Minor", "0"}, {"FPGARevision.Build", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(kConveyer, c.name), c.value) << c.name;
}

// Select walks the visible children: previous = parent gives the first, 0 after the last; a
// mode's items come first, then Min and Max.
TEST_F(VzcamContract, SelectWalksTheChildren) {
    const auto walk = [](int port, const char* name) {
        const PropertyToken parent = T(port, name);
        std::string names;
        for (PropertyToken c = vzProperty_Select(port, parent, parent); c != 0;
             c = vzProperty_Select(port, parent, c))
            names += std::string(vzProperty_GetName(port, c)) + ",";
        return names;
    };
    EXPECT_EQ(walk(kCamera, "Window"), "X,Y,W,H,");
    EXPECT_EQ(walk(kCamera, "Window.W"), "Min,Max,");
    EXPECT_EQ(walk(kCamera, "PeakDetector.Mode"), "2D,2D3D,3D,Min,Max,");
    EXPECT_EQ(walk(kConveyer, "Position.Update"), "EVT_position_value,");
    EXPECT_EQ(vzProperty_ParseName(kCamera, "Window.Nope"), 0u);
}

TEST_F(VzcamContract, FlagsAndTypes) {
    const struct {
        int port;
        const char* name;
        int32_t type;
        uint16_t flags; // the bits the suite tests: 0x10 read-only, 0x20 write-only
    } cases[] = {
        {kCamera, "Window.W", 2, 0},
        {kCamera, "Gain", 3, 0},
        {kCamera, "EnStatusLine", 4, 0},
        {kCamera, "PeakDetector.Mode", 5, 0},
        {kCamera, "CameraName", 7, 0x10},
        {kCamera, "HeightMax", 2, 0x10},
        {kConveyer, "Reset", 11, 0x20},
        {kConveyer, "Position.Update.EVT_position_value", 12, 0x10},
        {kCamera, "Window", 9, 0},
    };
    for (const auto& c : cases) {
        const PropertyToken t = T(c.port, c.name);
        EXPECT_EQ(vzProperty_GetType(c.port, t), c.type) << c.name;
        EXPECT_EQ(vzProperty_GetFlags(c.port, t) & 0x30, c.flags) << c.name;
    }
    // An event child answers the token of the property its owner's write may change.
    VZValue v{};
    EXPECT_EQ(
        vzDevice_GetProperty(kConveyer, T(kConveyer, "Position.Update.EVT_position_value"), &v), 0);
    EXPECT_EQ(v.value.i, static_cast<int32_t>(T(kConveyer, "Position.Value")));
}

TEST_F(VzcamContract, StatusesAndTheirTexts) {
    const struct {
        int port;
        const char* name;
        const char* value;
        StatusCode status;
        const char* text;
    } cases[] = {
        {kCamera, "Window.X", "0", 0, nullptr},
        {kConveyer, "Position.Update", "1", 6,
         "Setting of this property affected another property"},
        {kConveyer, "Position.Value", "5", 7,
         "Property is inactive, value setting causes no effect"},
        {kCamera, "Window.W", "8", -994, "Invalid value range"},
        {kConveyer, "Reset", "1", 32, "All properties were reset - reread needed."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vzDevice_SetProperty_String(c.port, T(c.port, c.name), c.value), c.status)
            << c.name;
        if (c.text != nullptr) {
            EXPECT_STREQ(vzGetErrorString(c.status), c.text);
        }
    }
    // 7 also marks a read of an inactive property, whose value is still given.
    VZValue v{};
    EXPECT_EQ(vzDevice_GetProperty(kConveyer, T(kConveyer, "Position.Value"), &v), 7);
    EXPECT_EQ(v.type, VZ_INT);
}

// Every text vzValue_ToString gives is accepted back by SetProperty_String, which writes the
// same value.
TEST_F(VzcamContract, ValuesAsTextReadBack) {
    const struct {
        int port;
        const char* name;
        const char* set;
        const char* text;
    } cases[] = {
        {kCamera, "Window.X", "12", "12"},                  // signed "%ld"
        {kCamera, "Gain", "6.5", "6.5000"},                 // float "%.4f"
        {kCamera, "EnStatusLine", "1", "1"},                // boolean
        {kCamera, "PeakDetector.Mode", "#2", "#2"},         // mode "#%ld"
        {kMCamera, "Exposure", "4000000000", "4000000000"}, // unsigned "%lu"
    };
    for (const auto& c : cases) {
        const PropertyToken t = T(c.port, c.name);
        ASSERT_GE(vzDevice_SetProperty_String(c.port, t, c.set), 0) << c.name;
        VZValue v{};
        ASSERT_GE(vzDevice_GetProperty(c.port, t, &v), 0) << c.name;
        char text[64];
        ASSERT_EQ(vzValue_ToString(&v, text, sizeof text), 0) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
        EXPECT_GE(vzDevice_SetProperty_String(c.port, t, text), 0) << c.name;
        VZValue again{};
        vzDevice_GetProperty(c.port, t, &again);
        EXPECT_EQ(again.value.ui, v.value.ui) << c.name;
    }
    // A string is given as it is.
    VZValue name{};
    name.type = VZ_STRING;
    name.value.p = const_cast<char*>("3D laser camera F4");
    char text[64];
    ASSERT_EQ(vzValue_ToString(&name, text, sizeof text), 0);
    EXPECT_STREQ(text, "3D laser camera F4");
    EXPECT_EQ(Text(kCamera, "CameraName"), "3D laser camera F4");
    vzDevice_SetProperty_String(kCamera, T(kCamera, "PeakDetector.Mode"), "#1");
}

TEST_F(VzcamContract, BaudRates) {
    EXPECT_EQ(vzIsBaudRateSupported(kCamera, 115200), 1);
    EXPECT_EQ(vzIsBaudRateSupported(kCamera, 12345), 0);
    EXPECT_EQ(vzSetBaudRate(kCamera, 115200), 0);
    EXPECT_EQ(Text(kCamera, "Window.W"), "1024");
    EXPECT_EQ(vzSetBaudRate(kCamera, 9600), 0);
}

} // namespace
