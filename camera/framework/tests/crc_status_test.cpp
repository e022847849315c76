// The link CRC against its check value, the fixed text of every status code, and the texts and
// version a plug-in exports.
#include "camera/framework.h"
#include "camera/status_texts.h"
#include "plugin_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The length 9 leaves out the literal's closing zero byte; a tenth byte would give another CRC.
// The seed 0xFFFF is passed by the caller, and the result is compared as returned, with no final
// inversion applied here.
TEST(Crc16, CheckValueOverDigits) {
    const char* digits = "123456789";
    EXPECT_EQ(crc16(0xFFFF, reinterpret_cast<const uint8_t*>(digits), 9), 0x6F91);
    // With no bytes to take in, the seed must come back unchanged, and the null pointer must not
    // be read.
    EXPECT_EQ(crc16(0xFFFF, nullptr, 0), 0xFFFF);
}

// Texts are compared character by character, so the wording and spelling in this table, odd as
// some of it is, are part of what callers get. The last rows cover codes without an entry, among
// them 0 and 1, which must give the fallback text and not a null pointer.
TEST(StatusTexts, FixedTextPerCode) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {4, "The device header is corrupted (request header update)."},
        {6, "Setting of this property affected another property"},
        {7, "Property is inactive, value setting causes no effect"},
        {32, "All properties were reset - reread needed."},
        {50, "Baudrate is not supported"},
        {-1024, "Generic communication failure"},
        {-1023, "Command not acknowledged. Possible communication failure."},
        {-1022, "Bad return code. Possible communication failure."},
        {-1021, "CRC error"},
        {-1020, "Communication timeout"},
        {-1019, "Communication timeout"},
        {-1018, "Communication frame error (Parity, word length, ...)"},
        {-1016, "Property not supported by this camera revision"},
        {-1015, "Could not initialize clallserial.dll"},
        {-1008, "Could not reserve memory"},
        {-999, "Property access error, Property is read- or write only"},
        {-994, "Invalid value range"},
        {-900, "This device model is unsupported or can not be autoprobed. Please use the software "
               "that came with the device."},
        {-700, "Error at Sequence0, transfer time1"},
        {-689, "Error at Sequence3, transfer time3"},
        {-599, "Lumovo needs to much power, disable some operations"},
        // The port library's codes, which reach the caller unchanged, in that library's words;
        // -1, which the plug-ins also return for failures of their own, has none.
        {-2, "Serial port: the port is not open"},
        {-5, "Serial port: a read or write on the device failed"},
        {-6, "Serial port: the port does not offer this baud rate"},
        {-8, "Serial port: in use (another program has it open)"},
        {-9, "Serial port: the device went away"},
        {-10, "Unknown Error code"},
        {0, "Unknown Error code"},
        {-990, "Unknown Error code"},
        {-1, "Unknown Error code"},
        {1, "Unknown Error code"},
    };
    // The code is streamed into the message because two rows can share a text, as -1020 and -1019
    // do, and the text alone would not show which one failed.
    for (const auto& c : cases)
        EXPECT_STREQ(camera::status_text(c.code), c.text) << c.code;
    // The sequencer texts follow -700 + 3 x sequence + (transfer time - 1).
    for (int seq = 0; seq < 4; ++seq)
        for (int t = 1; t <= 3; ++t) {
            const std::string want =
                "Error at Sequence" + std::to_string(seq) + ", transfer time" + std::to_string(t);
            // Comparing with a std::string compares contents, not pointers. The twelve codes run
            // without a gap from -700 to -689: sequence 3 with transfer time 3 gives -700 + 9 + 2
            // = -689, the same code as in the table above.
            EXPECT_EQ(camera::status_text(-700 + 3 * seq + (t - 1)), want);
        }
}

// The same texts are asked for through the plug-in's function table, which shows that the export
// reaches the status table and its fallback.
TEST_F(PluginTest, ExportsTheTextsAndVersion) {
    EXPECT_STREQ(api.vzGetErrorString(-599), "Lumovo needs to much power, disable some operations");
    EXPECT_STREQ(api.vzGetErrorString(12345), "Unknown Error code");
    for (int port : {0, 5, 31, 99}) { // open or not
        // Both start at 0, so a call that left them alone would fail the checks below.
        int major = 0, minor = 0;
        // The version comes back through the two pointers; the returned string is a separate "0".
        // Port 99 gets the same answer, so the call must not depend on a device record.
        EXPECT_STREQ(api.vzDeviceGetDllVersion(port, &major, &minor), "0");
        EXPECT_EQ(major, 2);
        EXPECT_EQ(minor, 50);
    }
}

} // namespace
