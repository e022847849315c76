// Result codes to names and texts by group and status, unknown codes, and null buffers refused.
#include "vzcCameraLib/vzcCameraLib.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks vzGetErrorString() from a table of result codes with their expected name and text, then
// with one buffer null at a time. The table mixes known codes with ones that fall back to UNKNOWN,
// for which the call still returns 0.
struct Case {
    uint32_t code;
    const char* name;
    const char* text;
};

TEST(ErrorStrings, GroupsAndStatusesGiveTheirNamesAndTexts) {
    const Case cases[] = {
        {0, "SUCCESS", "Success."},
        {0x8100C018, "IMAGE_TIMEOUT", "GetImage Timeout"},
        {0x8030C028, "STATUS_XML_SCHEMA_ERROR", "Get feature failed"},
        {0x80300005, "UNKNOWN", "Failed due to unknown error"},
        {0x806B0000, "UNKNOWN", "UNKNOWN"},
        {0x0000C106, "FEATURE_NOT_AVAILABLE",
         "Feature not available. Please check the feature name."},
        {0x80510000, "DEBAYER_OPERATION_NOT_ALLOWED",
         "This debayer operation is not supported. Please check the pixel types of the source "
         "and destination images."},
        {0x9012A100, "U3V_STATUS_DATA_DISCARDED", "Data  discarded."},
        {0x80720000, "ERROR_SETCHANNEL_FAILED", "Grab Already Started"},
    };
    for (const Case& c : cases) {
        // Both buffers start as "x", so a call that returned 0 without filling them would fail the
        // comparisons.
        char name[64] = "x", text[160] = "x";
        EXPECT_EQ(vzGetErrorString(c.code, name, text), 0u);
        EXPECT_STREQ(name, c.name) << std::hex << c.code;
        EXPECT_STREQ(text, c.text) << std::hex << c.code;
    }
}

TEST(ErrorStrings, NullBuffersAreRefusedAndLeftAlone) {
    // The valid buffer must stay untouched, so both pointers have to be checked before either text
    // is written.
    char text[16] = "keep";
    EXPECT_EQ(vzGetErrorString(0, nullptr, text), 0x803B0000u);
    EXPECT_STREQ(text, "keep");
    char name[16] = "keep";
    EXPECT_EQ(vzGetErrorString(0, name, nullptr), 0x803B0000u);
    EXPECT_STREQ(name, "keep");
}

} // namespace
