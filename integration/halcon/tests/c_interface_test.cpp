// The C interface: tuple and plain forms, the one function behind both demodulation names, the
// operator numbers it calls, and the C demo program.
#include "VelzoraPackage/VelzoraPackage.h"
#include "VelzoraPackage/VelzoraPackagec.h"
#include "demo_support.h"
#include "halcon/standin.h"
#include "platform/dynload.h"
#include "platform/run_program.h"
#include "simulators/test_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VelzoraCInterface, PlainSetSendsARealAndTheTupleFormSendsWhatItHolds) {
    velzora_demo_register_simulators();
    simulators::testing::register_test_fixtures();
    ASSERT_EQ(vz_open_port(0, 0), H_TRUE);
    // Exposure is an integer property of the fixture camera.
    EXPECT_EQ(vz_set_camera_property(0, "Exposure", 1200.0), H_FALSE);
    Htuple port = HtupleL(0), name = HtupleS("Exposure"), value = HtupleL(1200);
    EXPECT_EQ(T_vz_set_camera_property(port, name, value), H_TRUE);
    Htuple read = nullptr;
    ASSERT_EQ(T_vz_get_camera_property_i(port, name, &read), H_TRUE);
    EXPECT_EQ(HtupleType(read, 0), H_INT_PAR);
    EXPECT_EQ(HtupleGetL(read, 0), 1200);
    // A text value goes as text.
    Htuple text = HtupleS("1300");
    EXPECT_EQ(T_vz_set_camera_property(port, name, text), H_TRUE);
    Hlong exposure = 0;
    EXPECT_EQ(vz_get_camera_property_i(0, "Exposure", &exposure), H_TRUE);
    EXPECT_EQ(exposure, 1300);

    // Tuple outputs of several values.
    Htuple index = HtupleL(0), info = nullptr, type = nullptr, flags = nullptr;
    ASSERT_EQ(T_vz_get_property_info(port, index, &info, &type, &flags), H_TRUE);
    EXPECT_STREQ(HtupleGetS(info, 0), "DLLName");
    EXPECT_EQ(HtupleGetL(type, 0), 7);
    // A false answer writes no output.
    Htuple closed = HtupleL(3), none = nullptr;
    EXPECT_EQ(T_vz_get_num_properties(closed, &none), H_FALSE);
    EXPECT_EQ(none, nullptr);
    for (Htuple t : {port, name, value, read, text, index, info, type, flags, closed})
        HtupleDestroy(t);
    EXPECT_EQ(vz_close_port(0), H_TRUE);
}

TEST(VelzoraCInterface, BothNamesOfADemodulationOperatorAreOneFunction) {
    platform::dynload::Library c(VELZORA_C_FILE);
    ASSERT_TRUE(c.is_loaded()) << platform::dynload::last_error();
    EXPECT_EQ(c.symbol("vz_kr_demod"), c.symbol("T_vz_kr_demod"));
    EXPECT_EQ(c.symbol("vz_kr_demod_color"), c.symbol("T_vz_kr_demod_color"));
    EXPECT_NE(c.symbol("vz_kr_demod"), nullptr);
    EXPECT_NE(c.symbol("vz_get_version"), c.symbol("T_vz_get_version"));
    // Every operator has both forms.
    const char* const operators[] = {
        "detect_laser_line",
        "vz_kr_demod_color",
        "vz_kr_demod",
        "vz_get_camera_property_s",
        "vz_get_camera_property_i",
        "vz_get_camera_property_f",
        "vz_set_camera_property",
        "vz_init_usb",
        "vz_close_port",
        "vz_open_port",
        "vz_get_property_info",
        "vz_get_num_properties",
        "vz_get_port_info",
        "vz_get_num_port",
        "vz_get_version",
    };
    for (const char* op : operators) {
        EXPECT_NE(c.symbol(op), nullptr) << op;
        EXPECT_NE(c.symbol(("T_" + std::string(op)).c_str()), nullptr) << op;
    }
}

TEST(VelzoraCInterface, AFailingServiceCallEndsTheOperatorAndIsReportedWithItsPlace) {
    // A text where the operator reads an integer.
    Htuple text = HtupleS("zero"), version = nullptr;
    EXPECT_EQ(T_vz_get_version(text, &version), H_ERR_WRONG_CONTROL_TYPE);
    EXPECT_EQ(version, nullptr);
    const std::vector<hstandin::ReportedError> reported = hstandin::reported_errors();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().code, H_ERR_WRONG_CONTROL_TYPE);
    EXPECT_NE(reported.back().call.find("HPGetCPar"), std::string::npos) << reported.back().call;
    EXPECT_NE(reported.back().file.find("service_calls.cpp"), std::string::npos);
    EXPECT_GT(reported.back().line, 0);
    // Two values where one is read.
    Htuple two = HtupleL(0);
    HtupleAppendL(two, 1);
    EXPECT_EQ(T_vz_get_version(two, &version), H_ERR_WRONG_CONTROL_COUNT);
    HtupleDestroy(two);
    HtupleDestroy(text);
}

TEST(VelzoraCInterface, CallsOperatorOffsetPlusIndex) {
    char version[HC_STRING_SIZE];
    ASSERT_EQ(vz_get_version(0, version), H_TRUE);
    const int32_t offset = HVelzoraPackageGetOffset();
    ASSERT_GE(offset, 1);
    EXPECT_EQ(hstandin::calls_of(offset + 14), 1);
    Hlong ports = 0;
    ASSERT_EQ(vz_get_num_port(&ports), H_TRUE);
    EXPECT_EQ(hstandin::calls_of(offset + 13), 1);
    // Operator 0 was called once, when the offset was first missing.
    EXPECT_EQ(hstandin::calls_of(0), 1);
}

TEST(VelzoraDemo, CDemoCallsAllFifteenOperatorsOnTheModelCamera) {
    const platform::testing::ProgramRun run = platform::testing::run_program(
        "env SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 " VELZORA_C_DEMO " 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(platform::testing::last_line(run.out),
              "velzora_c_demo: 15 of 15 operators as expected")
        << run.out;
}

// Without a camera the demo says why first, and stops there: no port at all, or a port that
// could not be opened with the system's reason, each with the simulated camera to use instead.
TEST(VelzoraDemo, CDemoWithoutACameraTellsTheCauseAndStops) {
    const struct {
        const char* ports;
        std::string out;
        const char* packages = nullptr; // VZ_HALCON_PACKAGES, when the demo's own is not loaded
    } cases[] = {
        {"", "velzora_c_demo: no camera port (for the simulated model camera: SERLINK_PORTS= "
             "SERLINK_SIMULATED=tesk_k5_g9 velzora_c_demo)\n"},
        {"/nonexistent/ttyUSB0",
         "velzora_c_demo: port 0 (/nonexistent/ttyUSB0) could not be opened: No such file or "
         "directory\n"
         "  (to leave the machine's serial ports out and use the simulated model camera:\n"
         "   SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9 velzora_c_demo)\n"},
        // The package that holds the operators is not loaded: that, not a missing port.
        {"", "velzora_c_demo: VzGetNumPort failed with error 2205 (the package is not loaded)\n",
         "NoSuchPackage"},
    };
    for (const auto& c : cases) {
        const platform::testing::ProgramRun run = platform::testing::run_program(
            std::string("env SERLINK_PORTS=") + c.ports + " SERLINK_SIMULATED= " +
            (c.packages ? std::string("VZ_HALCON_PACKAGES=") + c.packages + " " : "") +
            VELZORA_C_DEMO " 2>&1");
        EXPECT_EQ(run.exitCode, 1) << c.ports;
        EXPECT_EQ(run.out, c.out) << c.ports;
    }
}

} // namespace
