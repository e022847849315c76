// The camera operators on the simulated fixture camera through the plain C forms: the answer of
// each step and the messages printed with low-level error output on and off.
#include "VelzoraPackage/VelzoraPackagec.h"
#include "demo_support.h"
#include "halcon/hpackage.h"
#include "halcon/standin.h"
#include "simulators/test_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One operator call with its expected answer, given as a number: 2 is H_TRUE and 3 is H_FALSE. The
// call is stored as a function so that it runs only when run_steps reaches it.
struct Step {
    const char* what;
    std::function<Herror()> call;
    Herror answer;
    const char* printed; // with low-level error output on; null: nothing; "Error: *": a prefix
};

// Output targets shared by the steps and the last test. The lambdas capture nothing and write
// here, so a value lasts only until the next call that uses the same variable.
char g_text[HC_STRING_SIZE];
Hlong g_long = 0, g_type = 0, g_flags = 0;
double g_real = 0;

// The order matters because each step depends on the port state left by those before it: closed up
// to "open", then open until "close". The last step closes the port again, so the list can run a
// second time in the same process from the same start.
const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"version ignores its input", [] { return vz_get_version(-77, g_text); }, 2, nullptr},
        {"init usb answers false", [] { return vz_init_usb("x"); }, 3, nullptr},
        {"number of ports", [] { return vz_get_num_port(&g_long); }, 2, nullptr},
        {"port text", [] { return vz_get_port_info(0, g_text); }, 2, nullptr},
        {"port text out of range", [] { return vz_get_port_info(9, g_text); }, 2, nullptr},
        {"properties of a closed port", [] { return vz_get_num_properties(0, &g_long); }, 3,
         nullptr},
        {"property info of a closed port",
         [] { return vz_get_property_info(0, 0, g_text, &g_type, &g_flags); }, 2, nullptr},
        {"get of a closed port", [] { return vz_get_camera_property_f(0, "Gain", &g_real); }, 3,
         "Error: Port is closed"},
        {"close of a closed port", [] { return vz_close_port(0); }, 3, "Error: Port is closed"},
        {"open", [] { return vz_open_port(0, 1); }, 2, nullptr},
        {"open again is a warning", [] { return vz_open_port(0, 0); }, 2,
         "Warning: Port already open"},
        {"open of a port that does not exist", [] { return vz_open_port(5, 0); }, 3, "Error: *"},
        {"text get", [] { return vz_get_camera_property_s(0, "CameraName", g_text); }, 2, nullptr},
        {"integer get", [] { return vz_get_camera_property_i(0, "Exposure", &g_long); }, 2,
         nullptr},
        {"real get", [] { return vz_get_camera_property_f(0, "Gain", &g_real); }, 2, nullptr},
        {"a real on an integer property", [] { return vz_set_camera_property(0, "Exposure", 2.0); },
         3, ""},
        {"a real on a real property", [] { return vz_set_camera_property(0, "Gain", 3.5); }, 2,
         nullptr},
        {"integer get on a real property",
         [] { return vz_get_camera_property_i(0, "Gain", &g_long); }, 3, ""},
        {"unknown name", [] { return vz_get_camera_property_s(0, "NoSuch", g_text); }, 3,
         "Property not found."},
        {"property count", [] { return vz_get_num_properties(0, &g_long); }, 2, nullptr},
        {"close", [] { return vz_close_port(0); }, 2, nullptr},
    };
    return all;
}

// Runs the same steps for both settings, so the answers are shown not to depend on the output
// switch; only the expected messages differ.
void run_steps(bool lowErrors) {
    velzora_demo_register_simulators();
    simulators::testing::register_test_fixtures();
    HDoLowError = lowErrors ? 1 : 0;
    for (const Step& s : steps()) {
        // Cleared before each step, so the messages read afterwards belong to this call alone.
        hstandin::clear_printed_messages();
        EXPECT_EQ(s.call(), s.answer) << s.what;
        const std::vector<std::string> printed = hstandin::printed_messages();
        if (!lowErrors || !s.printed) {
            // The text after the check is evaluated only when the check fails, which means printed
            // has an element and front() is valid.
            EXPECT_TRUE(printed.empty()) << s.what << ": " << printed.front();
            continue;
        }
        // An expected empty text still counts as one message: "" asks for a single empty message,
        // while null asks for none.
        ASSERT_EQ(printed.size(), 1u) << s.what;
        const std::string expected = s.printed;
        // "Error: *" becomes the prefix "Error: ", and rfind with start position 0 can match only
        // at the beginning of the message. The empty test comes first because back() needs a
        // character.
        if (!expected.empty() && expected.back() == '*') {
            EXPECT_EQ(printed[0].rfind(expected.substr(0, expected.size() - 1), 0), 0u)
                << s.what << ": " << printed[0];
        } else {
            EXPECT_EQ(printed[0], expected) << s.what;
        }
    }
    // The switch is global to the process, so it is turned off again for the tests that follow.
    HDoLowError = 0;
}

TEST(VelzoraCameraOperators, AnswerAndStaySilentWithoutLowLevelErrorOutput) {
    run_steps(false);
}

TEST(VelzoraCameraOperators, PrintTheLibraryTextWithLowLevelErrorOutput) {
    run_steps(true);
}

TEST(VelzoraCameraOperators, OutputsCarryTheLibraryAnswers) {
    velzora_demo_register_simulators();
    simulators::testing::register_test_fixtures();
    ASSERT_EQ(vz_get_version(0, g_text), H_TRUE);
    EXPECT_STREQ(g_text, "1.0.7.0");
    ASSERT_EQ(vz_get_num_port(&g_long), H_TRUE);
    EXPECT_EQ(g_long, 1);
    ASSERT_EQ(vz_get_port_info(0, g_text), H_TRUE);
    EXPECT_STREQ(g_text, "0, Simulated, Simulated camera (vzfixture), 1, 2");
    // A port number out of range is still answered with H_TRUE; the error arrives as the text
    // itself, so a caller cannot tell it from the answer code.
    ASSERT_EQ(vz_get_port_info(3, g_text), H_TRUE);
    EXPECT_STREQ(g_text, "Error: Port number out of range");

    // Not open: no property.
    ASSERT_EQ(vz_get_property_info(0, 0, g_text, &g_type, &g_flags), H_TRUE);
    // For a closed port the call also succeeds, and the empty name with -1 for type and flags is
    // the only sign that there is no property.
    EXPECT_STREQ(g_text, "");
    EXPECT_EQ(g_type, -1);
    EXPECT_EQ(g_flags, -1);

    ASSERT_EQ(vz_open_port(0, 0), H_TRUE);
    Hlong count = 0;
    ASSERT_EQ(vz_get_num_properties(0, &count), H_TRUE);
    ASSERT_GT(count, 0);
    // The same call as before the port was opened now gives a property, so the earlier empty
    // result came from the port state and not from the index.
    ASSERT_EQ(vz_get_property_info(0, 0, g_text, &g_type, &g_flags), H_TRUE);
    EXPECT_STREQ(g_text, "DLLName");
    EXPECT_EQ(g_type, 7);
    // Valid indexes end at count - 1, so count is the first one past the end. 1 << 40 has 32 zero
    // low bits: cut to 32 bits it would be index 0 and wrongly give "DLLName".
    for (Hlong index : {count, Hlong{-1}, Hlong{1} << 40}) {
        ASSERT_EQ(vz_get_property_info(0, index, g_text, &g_type, &g_flags), H_TRUE);
        EXPECT_STREQ(g_text, "") << index;
        EXPECT_EQ(g_type, -1);
        EXPECT_EQ(g_flags, -1);
    }
    ASSERT_EQ(vz_set_camera_property(0, "Gain", 6.5), H_TRUE);
    ASSERT_EQ(vz_get_camera_property_f(0, "Gain", &g_real), H_TRUE);
    // 6.5 is exact in binary, so the value read back can be compared without a tolerance.
    EXPECT_EQ(g_real, 6.5);
    ASSERT_EQ(vz_get_camera_property_s(0, "CameraName", g_text), H_TRUE);
    EXPECT_STREQ(g_text, "Vzfix-E1");
    ASSERT_EQ(vz_get_camera_property_i(0, "Header.ResolutionX", &g_long), H_TRUE);
    EXPECT_EQ(g_long, 1024);
    // A port number past int32 is no port.
    EXPECT_EQ(vz_get_camera_property_i((Hlong{1} << 32), "Header.ResolutionX", &g_long), H_FALSE);
    EXPECT_EQ(vz_close_port(0), H_TRUE);
}

} // namespace
