// Ports, properties and property handles of the client classes on a simulated 3D camera, and the
// edge cases of the owning classes that need a camera or a failed read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "orv3d/client/profile.h"
#include "orv3d/client/range_map.h"
#include "platform/clock.h"
#include "simulators/cam3d.h"
#include "vz3dcam/camera.h"
#include "vz3dcam/port.h"

namespace {

constexpr int kPort = 0;

class PortTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        simulators::frames3d::Setting s;
        s.model = 2; // F4
        s.points = 64;
        s.image_lines = 8;
        simulators::cam3d::register_camera3d("cam3d", s, "Simulated");
        setenv("SERLINK_PORTS", "", 1);
        setenv("SERLINK_SIMULATED", "cam3d", 1);
    }
    void SetUp() override { ASSERT_EQ(vz3dcam::get_num_ports(), 1); }

    platform::clock::VirtualClockScope clock;
};

TEST_F(PortTest, PropertiesByNameAndTheirValues) {
    vz3dcam::Port port(kPort);
    EXPECT_EQ(port.index(), kPort);
    EXPECT_EQ(port.property("Window.W").get_int(), 64);
    EXPECT_EQ(port.property("CameraName").get_string(), "3D laser camera F4");
    EXPECT_EQ(port.property("window.w").get_int(), 64); // names are matched without case
    try {
        port.property("Window.Nope");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid property name: Window.Nope");
    }
    // lookup() of the same name throws nothing and stands for no property.
    const vz3dcam::PropertyHandle none = port.lookup("Window.Nope");
    EXPECT_EQ(none.token(), 0u);
    EXPECT_EQ(none.port(), 99);
    const vz3dcam::PropertyHandle w = port.lookup("Window.W");
    EXPECT_NE(w.token(), 0u);
    EXPECT_EQ(w.port(), kPort);
    EXPECT_STREQ(w.get_name(), "W");
    EXPECT_EQ(w.get_type(), VZ_INT);
    EXPECT_EQ(port.lookup("CameraName").get_flags() & 0x10, 0x10); // read-only
    EXPECT_EQ(w.set_string("48"), 0);
    VZValue v{};
    EXPECT_EQ(w.get(&v), 0);
    EXPECT_EQ(v.type, VZ_INT);
    EXPECT_EQ(v.value.i, 48);
    v.value.i = 64;
    EXPECT_EQ(w.set(&v), 0);
    EXPECT_EQ(port.property("Window.W").get_int(), 64);
    char text[16];
    EXPECT_EQ(vz3dcam::value_to_string(&v, text, sizeof text), 0);
    EXPECT_STREQ(text, "64");
    port.close();
}

// The walk over a property's children: the first child from the property itself (or token 0),
// {0, -1} after the last; mode items are the signed-integer children only.
TEST_F(PortTest, ChildrenAndModeItems) {
    vz3dcam::Port port(kPort);
    const vz3dcam::PropertyHandle window = port.lookup("Window");
    std::string names;
    for (vz3dcam::PropertyHandle c = window.next_child(window); c.token() != 0;
         c = window.next_child(c))
        names += std::string(c.get_name()) + " ";
    EXPECT_EQ(names, "X Y W H ");
    EXPECT_EQ(window.next_child(vz3dcam::PropertyHandle(kPort, 0)).token(),
              window.next_child(window).token());
    const vz3dcam::PropertyHandle last = port.lookup("Window.H");
    const vz3dcam::PropertyHandle end = window.next_child(last);
    EXPECT_EQ(end.token(), 0u);
    EXPECT_EQ(end.port(), -1);

    // "PeakDetector.Mode" has the items 2D, 2D3D, 3D, then Min and Max (also signed integers,
    // so they count as items too).
    const vz3dcam::PropertyHandle mode = port.lookup("PeakDetector.Mode");
    const struct {
        int32_t value;
        StatusCode index;
    } indexes[] = {{0, 0}, {1, 1}, {2, 2}, {7, -994}};
    for (const auto& c : indexes) {
        VZValue v{};
        v.value.i = c.value;
        EXPECT_EQ(mode.mode_index(v), c.index) << c.value;
    }
    VZValue item{};
    EXPECT_EQ(mode.mode_value(2, &item), 0);
    EXPECT_EQ(item.type, VZ_MODE);
    EXPECT_EQ(item.value.i, 2);
    EXPECT_EQ(mode.mode_value(9, &item), -994);
    port.close();
}

// The reads do not look at the status: a failed read gives 0 or an empty text.
TEST_F(PortTest, FailedReadsGiveZeroAndEmpty) {
    vz3dcam::Port port(kPort);
    const vz3dcam::Property width = port.property("Window.W");
    const vz3dcam::Property name = port.property("CameraName");
    port.close(); // the port's last user: later reads fail
    EXPECT_EQ(width.get_int(), 0);
    EXPECT_EQ(name.get_string(), "");
}

// A rate the camera lacks comes back as the warning 50; a failed change throws the status text.
TEST_F(PortTest, BaudRates) {
    vz3dcam::Port port(kPort);
    EXPECT_TRUE(port.is_baud_rate_supported(115200));
    EXPECT_FALSE(port.is_baud_rate_supported(12345));
    EXPECT_EQ(port.set_baud_rate(115200), 0);
    EXPECT_EQ(port.set_baud_rate(12345), 50);
    EXPECT_EQ(port.set_baud_rate(9600), 0);
    port.close();
    const StatusCode closed = vzSetBaudRate(kPort, 9600);
    ASSERT_LT(closed, 0);
    try {
        port.set_baud_rate(9600);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), vzGetErrorString(closed));
    }
    EXPECT_FALSE(port.is_baud_rate_supported(115200));
}

TEST_F(PortTest, OpensAreCountedAndAnUnknownPortFails) {
    vz3dcam::Port first(kPort);
    vz3dcam::Port second(kPort);
    first.close();
    EXPECT_EQ(second.property("Window.W").get_int(), 64); // still open for the second user
    second.close();
    EXPECT_THROW(second.close(), orv3d::Error); // "Port 0 was not open"
    EXPECT_THROW(vz3dcam::Port(5), orv3d::Error);
}

// A profile of length 0 never reaches the camera: the library makes none (a view of no values,
// a map without columns), and the camera refuses a length below 1 before it calls the library.
// A profile of length 1 does reach this camera, which then fails with "no frame was grabbed".
TEST(CameraProfile, NoProfileOfLengthZeroReachesTheCamera) {
    float value = 0;
    try {
        orv3d::Profile empty(&value, 0);
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -1);
    }
    EXPECT_THROW(orv3d::RangeMap(0, 2), orv3d::Error);

    const std::string image = (std::filesystem::temp_directory_path() /
                               ("vz3dcam-classes-" + std::to_string(::getpid()) + ".png"))
                                  .string();
    orv3d::Frame(16, 4, 1, ORV3D_DATATYPE_UINT8).save_to_file(image.c_str());
    vz3dcam::Camera camera(16, 4, vz3dcam::image_file_config(image).c_str(), 2);
    std::filesystem::remove(image);
    orv3d::Profile one(&value, 1);
    try {
        camera.get_profile(one, true, 0);
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -1101);
        EXPECT_STREQ(e.what(), "Trying to get current profile when no frame was grabbed");
    }
}

// The rule every orv3d_* call of the classes follows: a record the call did not write reads as
// code -1 with an empty text; a written failure carries the library's code and text.
TEST(Record, UnwrittenRecordIsCodeMinusOneAndNoText) {
    orv3d::client::Record unwritten;
    try {
        unwritten.check();
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_STREQ(e.what(), "");
    }
    orv3d::client::Record written;
    orv3d_range_map_get_profile(nullptr, 0, nullptr, written.get());
    try {
        written.check();
        FAIL();
    } catch (const orv3d::Error& e) {
        EXPECT_EQ(e.code(), -13);
        EXPECT_STREQ(e.what(), "Not a RangeMap");
    }
}

} // namespace
