// gige.fgd on the maker's camera library ("|driver=VZ") on the simulated 3D camera: connection
// keys and failures, grabbing, the library's value conventions and the browser's edits.
#include <cstring>

#include "VZFeatureBrowserWidget/CameraFeatureBrowser.h"
#include "driver_fixture.h"
#include "guiscript/guiscript.h"
#include "platform/gige/testing.h"
#include "vz_sensor_to_image.h"

namespace gige_test {
namespace {

namespace layout = orv3d::vzxpeakfinder::layout;
using orv3d::core::driver::VZGigESensorToImage;

using CameraLibrary = DriverTest;

// Each row is a configuration with the return code and error text it must give. An address alone,
// a MAC alone or both for the same camera connect. As soon as one of the two names no camera, the
// whole configuration fails, whichever of them it is.
TEST_F(CameraLibrary, ConnectsByAddressAndMacInTheirOrder) {
    Start();
    const struct {
        const char* config;
        int rc;
        const char* text;
    } cases[] = {
        {"ip=127.0.0.1|driver=VZ", 0, ""},
        {"mac=00:0A:BC:DE:F1:23|driver=VZ", 0, ""},
        {"ip=127.0.0.1|mac=00:0A:BC:DE:F1:23|driver=VZ", 0, ""},
        // The MAC connect runs after the address one and decides.
        {"ip=127.0.0.1|mac=00:11:22:33:44:55|driver=VZ", -39, "gige fgd: CONNECT_CAMERA_NOT_FOUND"},
        {"ip=127.0.0.9|mac=00:0A:BC:DE:F1:23|driver=VZ", -39, "gige fgd: CONNECT_CAMERA_NOT_FOUND"},
        // Keys it does not know connect nothing.
        {"serial=1|driver=VZ", -39, "gige fgd: CAMERA_NOT_CONNECTED"},
    };
    for (const auto& c : cases) {
        Driver d(c.config);
        EXPECT_EQ(d.rc(), c.rc) << c.config << ": " << d.text();
        EXPECT_EQ(d.text(), c.text) << c.config;
        // The camera is asked for its name only after a connect that succeeded, which shows that
        // the handle reaches the simulated camera and not just that no error came back.
        if (c.rc == 0) {
            EXPECT_TRUE(d.connected()) << c.config;
            EXPECT_EQ(d.text_of("CameraName"), "Tesk 3D F4");
        }
    }
}

// The order of the steps is the test: the first driver is made before the simulated camera starts,
// so discovery finds nothing. The second finds a camera but has no key that picks it, and so gets
// a different text under the same code.
TEST_F(CameraLibrary, WithoutAConfigurationNoCameraIsChosen) {
    Driver none("|driver=VZ");
    EXPECT_EQ(none.rc(), -39);
    EXPECT_EQ(none.text(), "gige fgd: DISCOVERY_NO_CAMERAS_FOUND");
    Start();
    Driver found("|driver=VZ");
    EXPECT_EQ(found.rc(), -39);
    EXPECT_EQ(found.text(), "gige fgd: CAMERA_NOT_CONNECTED");
}

TEST_F(CameraLibrary, UnknownModelsAreRefused) {
    CameraOptions o;
    // The name has to be in the options before the camera starts. The address is right, so the
    // connect itself gets through and the refusal comes from the model, with -18 instead of the
    // -39 of a failed connection.
    o.model_name = "Other camera";
    Start(o);
    Driver d("ip=127.0.0.1|driver=VZ");
    EXPECT_EQ(d.rc(), -18);
    EXPECT_EQ(d.text(), "gige fgd: Camera not supported!");
}

TEST_F(CameraLibrary, FramesAreTheCamerasProfiles) {
    Camera3D& camera = Start();
    Driver d("ip=127.0.0.1|driver=VZ");
    ASSERT_EQ(d.rc(), 0) << d.text();
    ASSERT_EQ(d.grab(), 0);
    orv3d_error e{};
    for (int i = 0; i < 3; ++i) {
        int rc = d.wait(1000, &e);
        // A wait that returns -16 is repeated up to 20 times, so a frame gets at most 21 waits on
        // a slow machine. Any other code ends the retries and is judged by the assertion below.
        for (int tries = 0; rc == -16 && tries < 20; ++tries)
            rc = d.wait(1000, &e);
        ASSERT_EQ(rc, 0) << e.message;
        FramePtr f(d.frame(&e));
        ASSERT_TRUE(f) << e.message;
        EXPECT_EQ(orv3d_frame_get_width(f.get(), &e), camera.options().points);
        EXPECT_NE(d.timestamp(), 0u);
    }
    EXPECT_GE(d.lost(), 0);
    // Starts at -1 so that the 0 expected below can only come from the entry point having written
    // it.
    int reconnections = -1;
    d.bind<int (*)(void*, int*, orv3d_error*)>("get_reconnections_count")(d.data(), &reconnections,
                                                                          &e);
    EXPECT_EQ(reconnections, 0);
    EXPECT_EQ(d.freeze(&e), 0) << e.message;
    // The device window is the feature browser, stand-alone: the call returns once it closes.
    guiscript::install("level:2;close");
    // Counted before the window opens, because the call blocks until the script has closed it. One
    // more completed script afterwards proves that the window was really shown and driven to its
    // end.
    const int closed = guiscript::completed();
    EXPECT_EQ(d.call("showDeviceWindow", &e), 0) << e.message;
    EXPECT_EQ(guiscript::completed(), closed + 1);
    guiscript::install("");
    // No communication or stream window and no metric upload on this path: nothing happens.
    EXPECT_EQ(d.call("showStreamWindow", &e), 0);
}

TEST_F(CameraLibrary, ValueConventionsOfTheLibrary) {
    Camera3D& camera = Start();
    Driver d("ip=127.0.0.1|driver=VZ");
    ASSERT_EQ(d.rc(), 0) << d.text();
    // Enumerations are written by entry name, "PixelFormat" too.
    EXPECT_EQ(d.text_of("DataResolution"), "0");
    // Reading gives a number where writing takes a name: after "Mono12" the text is "2", while the
    // register holds the pixel format code. A text that was read can therefore not be written
    // back, as the refused "2" below shows.
    ASSERT_EQ(d.set_s("DataResolution", "Mono12"), 0);
    EXPECT_EQ(camera.fake().read_register(0x128), 0x01100005u);
    EXPECT_EQ(d.text_of("DataResolution"), "2");
    orv3d_error e{};
    EXPECT_EQ(d.set_s("DataResolution", "2", &e), -18);
    EXPECT_STREQ(e.message, "feature PixelFormat to value 2");
    // Text writes of "ExposureTime" are not scaled; number writes and reads are.
    ASSERT_EQ(d.set_f("ExposureTime", 1.5f), 0);
    float f = 0;
    ASSERT_EQ(d.get_f("ExposureTime", &f), 0);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_EQ(d.text_of("ExposureTime"), "1500.000000");
    ASSERT_EQ(d.set_s("ExposureTime", "20"), 0);
    EXPECT_EQ(d.text_of("ExposureTime"), "20.000000");
    // The peak-detector mode by its number.
    ASSERT_EQ(d.set_s("PeakDetector.Mode", "2"), 0);
    EXPECT_EQ(camera.read("PeakDetector_Mode"), 2u);
    EXPECT_EQ(camera.fake().read_register(0x104), 5u); // the "Height" follow-up

    using Save = int (*)(void*, const char*, orv3d_error*);
    const std::string path = ::testing::TempDir() + "/vz-driver.cfg";
    EXPECT_EQ(d.bind<Save>("saveConfigFile")(d.data(), path.c_str(), &e), 0) << e.message;
    // The directory does not exist, so the library cannot open the file; its own error name must
    // appear in the message next to the path.
    EXPECT_EQ(d.bind<Save>("saveConfigFile")(d.data(), "/nonexistent/dir/x.cfg", &e), -18);
    EXPECT_STREQ(e.message, "gige fgd: saving the configuration file /nonexistent/dir/x.cfg "
                            "failed (OPEN_FILE_FAILED)");
}

TEST_F(CameraLibrary, BrowserEditsAreWrittenAgainAndNeverThrow) {
    Camera3D& camera = Start();
    // The driver class is built directly instead of through the entry points, since the test needs
    // its receiver and browser. The configuration then needs no "driver" key, which only chooses
    // between implementations.
    VZGigESensorToImage driver(nullptr, "ip=127.0.0.1");
    ASSERT_NE(driver.receiver(), nullptr);
    driver.receiver()->OnIntFeatureChanged("Peak0_3DH", 20);
    EXPECT_EQ(camera.read("Peak0_3DH"), 20u);
    // The second register shows that the edit went through the driver's own write with its
    // "Height" follow-up: a peak height of 20 leaves 25 here.
    EXPECT_EQ(camera.fake().read_register(0x104), 25u);
    driver.receiver()->OnEnumFeatureChanged("TriggerMode", "On", 1);
    EXPECT_EQ(camera.read("TriggerMode"), 1u);
    // No expectation follows these three calls: an exception that left the receiver would fail the
    // test by itself.
    driver.receiver()->OnIntFeatureChanged("NoSuchFeature", 1);
    driver.receiver()->OnDoubleFeatureChanged("NoSuchFeature", 1.0);
    driver.receiver()->OnStringFeatureChanged("NoSuchFeature", "x");
    // An edit wider than the driver's 32-bit access is not written again cut to its low bits.
    driver.receiver()->OnIntFeatureChanged("Peak0_3DH", (std::int64_t(1) << 32) + 7);
    EXPECT_EQ(camera.read("Peak0_3DH"), 20u);
    // The browser's rows follow the driver's writes.
    ASSERT_NE(driver.browser(), nullptr);
    driver.setGenICamFeatureI("Window.W", 512);
    // Without this flag the test would also pass when the browser has no "Width" row, as the check
    // inside the loop would then not run.
    bool shown = false;
    for (const FeatureRowRecord& r : driver.browser()->featureTree().records(LEVEL_BEGINNER))
        if (r.rowName == "Width") {
            EXPECT_EQ(r.intValue, 512);
            shown = true;
        }
    EXPECT_TRUE(shown);
}

// The fake camera's description has no frame-combine feature.
class CameraLibraryOnPlainCamera : public ::testing::Test {
protected:
    // Puts a supported model name into the plain fake camera, because the driver refuses models it
    // does not know and would not get as far as the grab.
    void SetUp() override {
        if (!private_network())
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        fake_ = std::make_unique<platform::gige::testing::FakeGigeCamera>();
        const std::string name = simulators::gige3d::DefaultModelName(layout::kF3);
        char model[32] = {};
        // One byte less than the array is copied, so the zeroed last byte ends the string. Writing
        // all 32 bytes then also clears the rest of the name that stood there before.
        std::strncpy(model, name.c_str(), sizeof model - 1);
        fake_->write_memory(0x68, model, sizeof model);
    }
    std::unique_ptr<platform::gige::testing::FakeGigeCamera> fake_;
};

TEST_F(CameraLibraryOnPlainCamera, GrabWithoutFrameCombineStaysIdleAndFreezeThenDoesNothing) {
    VZGigESensorToImage driver(nullptr, "ip=127.0.0.1");
    EXPECT_TRUE(driver.isCameraConnected());
    // The grab must return without an exception although the feature is absent, and neither the
    // driver nor the camera may count as grabbing afterwards.
    driver.grab();
    EXPECT_FALSE(driver.grabbing());
    EXPECT_EQ(driver.camera().IsGrabbing(), 0);
    driver.freeze();
    EXPECT_EQ(driver.queued(), 0u);
    EXPECT_EQ(driver.getReconnectionsCount(), 0);
}

} // namespace
} // namespace gige_test
