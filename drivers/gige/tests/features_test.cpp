// Property names and values through gige.fgd on the simulated 3D camera.
#include <cstring>

#include "driver_fixture.h"

namespace gige_test {
namespace {

namespace layout = orv3d::vzxpeakfinder::layout;

using Features = DriverTest;

// Tests whose rules hold on both implementations: the vAZI layer and the camera library.
class BothPaths : public DriverTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::string config(const char* keys) const { return std::string(keys) + GetParam(); }
    // True when a suffix was given. Tests use it where the two implementations word an error
    // differently.
    bool library() const { return *GetParam() != '\0'; }
};

// The generator supplies readable test names, since the raw parameter holds characters such as |
// and = that GoogleTest does not allow in a name.
INSTANTIATE_TEST_SUITE_P(Implementations, BothPaths, ::testing::Values("", "|driver=VZ"),
                         [](const auto& info) { return *info.param ? "CameraLibrary" : "Vazi"; });

TEST_P(BothPaths, TriggerSourceBothWays) {
    Camera3D& camera = Start();
    Driver d(config("ip=127.0.0.1"));
    ASSERT_EQ(d.rc(), 0) << d.text();
    // With the trigger mode off the driver reports 0, whatever source the camera has stored.
    EXPECT_EQ(d.text_of("Trigger.Source"), "0");
    struct Case {
        uint32_t source;
        const char* text;
    };
    // The mode must be on before the sources are read, or each case would read as 0. The driver's
    // numbers are its own: camera source 25 reads as 1, 7 as 3 and 32 as 4.
    camera.write("TriggerMode", 1);
    for (const Case& c : {Case{2, "2"}, Case{25, "1"}, Case{32, "4"}, Case{7, "3"}}) {
        camera.write("TriggerSource", c.source);
        EXPECT_EQ(d.text_of("Trigger.Source"), c.text) << c.source;
    }
    int v = -1;
    ASSERT_EQ(d.get_i("Trigger.Source", &v), 0);
    EXPECT_EQ(v, 3);

    // The same mapping backwards: 1 is written to the camera as 25 and 3 as 7.
    ASSERT_EQ(d.set_s("Trigger.Source", "1"), 0);
    EXPECT_EQ(camera.read("TriggerSource"), 25u);
    ASSERT_EQ(d.set_s("Trigger.Source", "3"), 0);
    EXPECT_EQ(camera.read("TriggerSource"), 7u);
    EXPECT_EQ(camera.read("TriggerMode"), 1u);
    // Switching off leaves source 7 stored in the camera, so the earlier choice is not lost.
    ASSERT_EQ(d.set_s("Trigger.Source", "0"), 0);
    EXPECT_EQ(camera.read("TriggerMode"), 0u);
    EXPECT_EQ(camera.read("TriggerSource"), 7u); // only the mode was written
}

TEST_F(Features, DataResolutionIsThePixelFormat) {
    CameraOptions o;
    o.pixel_format = 1;
    Camera3D& camera = Start(o);
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    EXPECT_EQ(d.text_of("DataResolution"), "1");
    // The caller uses an index while the camera's register holds a format code: index 2 is written
    // as 0x01100005 and index 0 as 0x01080001.
    ASSERT_EQ(d.set_s("DataResolution", "2"), 0);
    EXPECT_EQ(camera.fake().read_register(0x128), 0x01100005u);
    ASSERT_EQ(d.set_i("DataResolution", 0), 0);
    EXPECT_EQ(camera.fake().read_register(0x128), 0x01080001u);
    EXPECT_EQ(d.integer("DataResolution"), 0);
    orv3d_error e{};
    EXPECT_EQ(d.set_s("DataResolution", "7", &e), -18);
    // The message carries the camera's feature name, PixelFormat, and not the name the caller
    // used.
    EXPECT_STREQ(e.message, "feature PixelFormat to value 7");
}

TEST_P(BothPaths, IntegerWritesAreHeldToTheLimitsAndSteps) {
    CameraOptions o;
    o.model = layout::kF3; // "Width" from 16 to 1024 in steps of 8
    Camera3D& camera = Start(o);
    Driver d(config("ip=127.0.0.1"));
    ASSERT_EQ(d.rc(), 0) << d.text();
    // Allowed values are 16 + n * 8. 1001 falls between 1000 (n = 123) and 1008, and 1000 is
    // written. 5000 is cut to the maximum 1024 and 3 is raised to the minimum 16, without an
    // error.
    ASSERT_EQ(d.set_s("Window.W", "1001"), 0);
    EXPECT_EQ(camera.fake().read_register(0x100), 1000u);
    ASSERT_EQ(d.set_s("Window.W", "5000"), 0);
    EXPECT_EQ(camera.fake().read_register(0x100), 1024u);
    ASSERT_EQ(d.set_i("Window.W", 3), 0);
    EXPECT_EQ(camera.fake().read_register(0x100), 16u);
    EXPECT_EQ(d.integer("Window.W.Max"), 1024);
    EXPECT_EQ(d.integer("Window.W.Min"), 16);
    orv3d_error e{};
    EXPECT_EQ(d.set_s("Window.W", "abc", &e), -18);
    EXPECT_STREQ(e.message, "feature Width: value out of range");
    // Too large for a 32-bit integer, so it is refused as unreadable and not cut to the maximum as
    // 5000 was.
    EXPECT_EQ(d.set_s("Window.W", "99999999999", &e), -18);
    // Model 1 puts "Window.H" into its peak window.
    ASSERT_EQ(d.set_s("Window.H", "12"), 0);
    EXPECT_EQ(camera.read("Window_H"), 12u);
}

TEST_F(Features, ExposureTimeIsInMillisecondsToTheCaller) {
    Camera3D& camera = Start();
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    // The driver converts between the caller's milliseconds and the camera's microseconds: 1.5 is
    // stored as 1500.0 and reads back as 1.5.
    ASSERT_EQ(d.set_s("ExposureTime", "1.5"), 0);
    uint8_t bytes[8];
    camera.fake().read_memory(simulators::gige3d::FeatureAddress("ExposureTime"), bytes, 8);
    uint64_t bits = 0;
    // The camera keeps the double with its most significant byte first. Shifting the bytes in one
    // by one gives the right bits whatever the byte order of the host.
    for (uint8_t b : bytes)
        bits = bits << 8 | b;
    double us = 0;
    // Copies the bit pattern into a double; a pointer cast would break the aliasing rules.
    std::memcpy(&us, &bits, sizeof us);
    EXPECT_EQ(us, 1500.0);
    float f = 0;
    ASSERT_EQ(d.get_f("ExposureTime", &f), 0);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_EQ(d.text_of("ExposureTime"), "1.500000");
    ASSERT_EQ(d.set_f("ExposureTime", 2.25f), 0);
    ASSERT_EQ(d.get_f("ExposureTime", &f), 0);
    EXPECT_FLOAT_EQ(f, 2.25f);
}

TEST_P(BothPaths, PeakWindowsModesAndTheHeightFollowUp) {
    Camera3D& camera = Start();
    Driver d(config("ip=127.0.0.1"));
    ASSERT_EQ(d.rc(), 0) << d.text();
    EXPECT_EQ(d.text_of("CameraName"), "Tesk 3D F4");
    EXPECT_EQ(d.integer("Window.H"), 13);
    // The height becomes 20 + 5 = 25: the peak window's lines plus five rows for one peak. Writing
    // only the window would leave the image height out of step with what the camera sends.
    ASSERT_EQ(d.set_s("Window.H", "20"), 0);
    EXPECT_EQ(camera.read("Peak0_3DH"), 20u);
    // The peak window changed: "Height" follows the camera's "HeightInterface".
    EXPECT_EQ(camera.fake().read_register(0x104), 25u);
    ASSERT_EQ(d.set_s("Window.Y", "4"), 0);
    EXPECT_EQ(camera.read("Peak0_3DY"), 4u);

    // Enumerations by entry name or by index.
    ASSERT_EQ(d.set_s("PeakDetector.Mode", "Mode_3Donly"), 0);
    EXPECT_EQ(camera.read("PeakDetector_Mode"), 2u);
    EXPECT_EQ(d.integer("PeakDetector.Mode"), 2);
    // In mode 2 the window's lines drop out, which leaves five rows for one peak, and ten once two
    // peaks are set.
    EXPECT_EQ(camera.fake().read_register(0x104), 5u);
    ASSERT_EQ(d.set_i("PeakDetector.NrOfPeaks", 2), 0);
    EXPECT_EQ(camera.fake().read_register(0x104), 10u);
    // In 3D-only mode "Height" reads as five rows a peak.
    EXPECT_EQ(d.text_of("Window.H"), "10");
    ASSERT_EQ(d.set_s("PeakDetector.Mode", "1"), 0);
    EXPECT_EQ(camera.read("PeakDetector_Mode"), 1u);
    // Back in mode 1 the window's 20 lines return beside the two peaks: 20 + 2 * 5 = 30.
    EXPECT_EQ(camera.fake().read_register(0x104), 30u);

    orv3d_error e{};
    EXPECT_EQ(d.get_s("NoSuchFeature", nullptr, 0, &e), -18);
    EXPECT_STREQ(e.message, library()
                                ? "Error on gige fgd: getGenICamFeatureS for feature NoSuchFeature"
                                : "gige fgd Feature name NoSuchFeature not found");
    // No entry has the name or index 9, so the write fails and the message names the translated
    // feature.
    EXPECT_EQ(d.set_s("PeakDetector.Mode", "9", &e), -18);
    EXPECT_STREQ(e.message, "feature PeakDetector_Mode to value 9");
}

TEST_P(BothPaths, WindowHeightHasNoTargetOnModelZero) {
    CameraOptions o;
    o.model = layout::kF2;
    Start(o);
    Driver d(config("ip=127.0.0.1"));
    ASSERT_EQ(d.rc(), 0) << d.text();
    orv3d_error e{};
    // Reading and writing differ on this model: the height can be read, but neither the text nor
    // the integer call may set it.
    EXPECT_EQ(d.set_s("Window.H", "10", &e), -18);
    EXPECT_EQ(d.set_i("Window.H", 10, &e), -18);
    EXPECT_EQ(d.integer("Window.H"), 64); // reads "Height"
}

TEST_P(BothPaths, CallerBuffersGetAtMostTheirSize) {
    Start();
    Driver d(config("ip=127.0.0.1"));
    ASSERT_EQ(d.rc(), 0) << d.text();
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // A size of 5 leaves room for four characters and the terminator. The byte after them must
    // keep its filler, which proves nothing was written past the size.
    ASSERT_EQ(d.get_s("CameraName", buffer, 5), 0);
    EXPECT_STREQ(buffer, "Tesk");
    EXPECT_EQ(buffer[5], 'x');
    std::memset(buffer, 'x', sizeof buffer);
    // A size of zero or less writes nothing, not even a terminator, and still counts as success.
    ASSERT_EQ(d.get_s("CameraName", buffer, 0), 0);
    ASSERT_EQ(d.get_s("CameraName", buffer, -3), 0);
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(Features, AGeometryWriteWhileGrabbingRestartsAcquisition) {
    Camera3D& camera = Start();
    Driver d("ip=127.0.0.1");
    ASSERT_EQ(d.rc(), 0) << d.text();
    ASSERT_EQ(d.grab(), 0);
    orv3d_error e{};
    ASSERT_EQ(d.wait(2000, &e), 0) << e.message;
    FramePtr(d.frame());
    const uint64_t before = now();
    // The width cannot change under a running acquisition, so the driver stops, writes and starts
    // again by itself. The caller pays for this with a pause of at least 650.
    ASSERT_EQ(d.set_s("Window.W", "32"), 0);
    EXPECT_GE(now() - before, 650u); // freeze's pause and the restart's
    EXPECT_EQ(camera.fake().read_register(0x100), 32u);
    EXPECT_EQ(camera.fake().read_register(0x124), 1u); // started again
    ASSERT_EQ(d.wait(2000, &e), 0) << e.message;
    FramePtr f(d.frame(&e));
    ASSERT_TRUE(f);
    // The new width shows in the first frame taken after the restart, so no frame of the old size
    // is left in the queue.
    EXPECT_EQ(orv3d_frame_get_width(f.get(), &e), 32);
    // A write that needs no stop leaves acquisition running.
    const uint64_t later = now();
    ASSERT_EQ(d.set_s("BlackLevel", "9"), 0);
    EXPECT_EQ(now(), later);
}

} // namespace
} // namespace gige_test
