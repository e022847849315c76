// The XL edition through the C++ interface: contours of double points, false answers and
// errors as exceptions, the camera operators, and the C++ demo program.
#include "VelzoraPackage/VelzoraPackagecppxl.h"
#include "demo_support.h"
#include "halcon/standin.h"
#include "platform/run_program.h"
#include "simulators/test_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace HalconCpp;

// Builds a byte image five rows high with one column per entry of raw. The frame is freed as soon
// as the image exists, so the image must not depend on that buffer. The check is EXPECT because
// ASSERT cannot be used in a function that returns a value.
HObject frame_of(const std::vector<uint16_t>& raw) {
    const int32_t width = static_cast<int32_t>(raw.size());
    uint8_t* frame = velzora_demo_laser_frame(width, 5, 1, "F3", raw.data());
    Hobject key = 0;
    EXPECT_EQ(HdbGenImage(&key, H_IMAGE_BYTE, width, 5, frame), H_TRUE);
    velzora_demo_free(frame);
    return HObject(key);
}

TEST(VelzoraCppInterface, XlContoursHoldDoublePoints) {
    // Checked at compile time, so a build against headers with other coordinate or count types
    // stops here.
    static_assert(std::is_same_v<Hcoord, double> && std::is_same_v<Hcount, int64_t>);
    EXPECT_TRUE(hstandin::is_xl_edition());
    const HObject frame = frame_of({0, 65535, 65504, 1, 0});
    HObject out, contours;
    DetectLaserLine(frame, &out, &contours, 1, "F3");
    ASSERT_EQ(contours.CountObj(), 1);
    const Hcont* c = nullptr;
    ASSERT_EQ(HdbGetContour(contours.Key(), 1, &c), H_TRUE);
    ASSERT_EQ(c->num, 3);
    EXPECT_EQ(c->row[0], 1023.984375);
    EXPECT_EQ(c->row[1], 1023.5);
    EXPECT_EQ(c->row[2], 0.015625);
    EXPECT_EQ(c->col[2], 3.0);
    Himage image;
    ASSERT_EQ(HdbGetImage(out.Key(), 1, 1, &image), H_TRUE);
    // The float image holds the same value exactly, since 65535 / 64 needs only 16 significant
    // bits.
    EXPECT_EQ(image.pixel.f[1], 1023.984375f);
}

TEST(VelzoraCppInterface, FalseAnswersAndErrorsAreThrownWithTheOperatorNumber) {
    velzora_demo_register_simulators();
    simulators::testing::register_test_fixtures();
    // The operator number is asked for before any operator has been called, so the packages are
    // loaded explicitly first.
    hstandin::load_packages();
    // detect_laser_line has index 0, so its number is the package offset itself; vz_init_usb is
    // then offset + 7 and vz_kr_demod offset + 2.
    const Hlong offset = hstandin::operator_number("detect_laser_line");
    ASSERT_GE(offset, 1);
    try {
        VzInitUsb("");
        // Reached only if the call returns normally, which would otherwise let the test pass
        // without checking anything.
        ADD_FAILURE() << "no exception";
    } catch (const HOperatorException& e) {
        EXPECT_EQ(e.ErrorCode(), H_FALSE);
        EXPECT_EQ(e.ProcIndex(), offset + 7);
    }
    Hobject key = 0;
    // 64 words fill the 8 x 8 image of 16-bit pixels, a type the demodulation refuses.
    std::vector<uint16_t> words(64, 3);
    ASSERT_EQ(HdbGenImage(&key, H_IMAGE_UINT2, 8, 8, words.data()), H_TRUE);
    const HObject sixteen(key);
    HObject out;
    try {
        VzKrDemod(sixteen, &out);
        ADD_FAILURE() << "no exception";
    } catch (const HOperatorException& e) {
        // 9001 is kOperatorError, the package's own error, as opposed to the false answer checked
        // above.
        EXPECT_EQ(e.ErrorCode(), 9001);
        EXPECT_EQ(e.ProcIndex(), offset + 2);
    }
    // The failed call must leave the output object unset.
    EXPECT_FALSE(out.IsInitialized());
}

// The calls need no check of their own: a false answer or an error is thrown, and an exception
// that escapes fails the test.
TEST(VelzoraCppInterface, CameraOperatorsOnTheFixtureCamera) {
    velzora_demo_register_simulators();
    simulators::testing::register_test_fixtures();
    HTuple version, ports, info, count, name, type, flags, value;
    VzGetVersion(0, &version);
    EXPECT_EQ(version.S(), "1.0.7.0");
    VzGetNumPort(&ports);
    EXPECT_EQ(ports.L(), 1);
    VzGetPortInfo(0, &info);
    EXPECT_EQ(info.S(), "0, Simulated, Simulated camera (vzfixture), 1, 2");
    VzOpenPort(0, 0);
    VzGetNumProperties(0, &count);
    EXPECT_GT(count.L(), 0);
    // count used as an index is one past the last property, which gives an empty name and type -1
    // instead of an exception.
    VzGetPropertyInfo(0, count, &name, &type, &flags);
    EXPECT_EQ(name.S(), "");
    EXPECT_EQ(type.L(), -1);
    // The literal's type decides the outcome: 900 goes as an integer and is accepted, while 900.0
    // below goes as a real and is refused by this integer property.
    VzSetCameraProperty(0, "Exposure", 900);
    VzGetCameraPropertyI(0, "Exposure", &value);
    EXPECT_EQ(value.L(), 900);
    EXPECT_THROW(VzSetCameraProperty(0, "Exposure", 900.0), HOperatorException);
    VzSetCameraProperty(0, "Gain", 2.5);
    VzGetCameraPropertyF(0, "Gain", &value);
    EXPECT_EQ(value.D(), 2.5);
    VzGetCameraPropertyS(0, "CameraName", &value);
    EXPECT_EQ(value.S(), "Vzfix-E1");
    VzClosePort(0);
    // The port was closed by the line before, so the second close answers false and is thrown.
    EXPECT_THROW(VzClosePort(0), HOperatorException);
}

TEST(VelzoraDemo, CppDemoCallsAllFifteenOperatorsOnTheModelCamera) {
    // The empty SERLINK_PORTS leaves out the machine's serial ports, so the result does not depend
    // on the hardware present. Error output is merged into run.out so that a failure shows it.
    const platform::testing::ProgramRun run = platform::testing::run_program(
        "env SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 " VELZORA_CPPXL_DEMO " 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(platform::testing::last_line(run.out),
              "velzora_cppxl_demo: 15 of 15 operators as expected")
        << run.out;
}

// Without a camera the demo says why first, and stops there: no port at all, or a port that
// could not be opened with the system's reason, each with the simulated camera to use instead.
TEST(VelzoraDemo, CppDemoWithoutACameraTellsTheCauseAndStops) {
    // Each case pairs an environment with the complete expected output. In the last one the
    // operator is numbered 13, the bare index of vz_get_num_port, as no offset was added.
    const struct {
        const char* ports;
        std::string out;
        const char* packages = nullptr; // VZ_HALCON_PACKAGES, when the demo's own is not loaded
    } cases[] = {
        {"", "velzora_cppxl_demo: no camera port (for the simulated model camera: SERLINK_PORTS= "
             "SERLINK_SIMULATED=tesk_k5_g9 velzora_cppxl_demo)\n"},
        {"/nonexistent/ttyUSB0",
         "velzora_cppxl_demo: port 0 (/nonexistent/ttyUSB0) could not be opened: No such file or "
         "directory\n"
         "  (to leave the machine's serial ports out and use the simulated model camera:\n"
         "   SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 velzora_cppxl_demo)\n"},
        // The package that holds the operators is not loaded: that, not a missing port.
        {"", "velzora_cppxl_demo: VzGetNumPort: operator 13: error #2205\n", "NoSuchPackage"},
    };
    for (const auto& c : cases) {
        // SERLINK_SIMULATED is set but empty, so a value inherited from the calling shell cannot
        // supply a camera. VZ_HALCON_PACKAGES is overridden only where the case names a package.
        const platform::testing::ProgramRun run = platform::testing::run_program(
            std::string("env SERLINK_PORTS=") + c.ports + " SERLINK_SIMULATED= " +
            (c.packages ? std::string("VZ_HALCON_PACKAGES=") + c.packages + " " : "") +
            VELZORA_CPPXL_DEMO " 2>&1");
        EXPECT_EQ(run.exitCode, 1) << c.ports;
        // The whole output is compared, so a demo that went on after the first message would fail
        // here.
        EXPECT_EQ(run.out, c.out) << c.ports;
    }
}

} // namespace
