// The property-tree engine over the fixture tree: walk, names, values, text.
#include "fixture/vzfixture_tree.h"
#include "plugin_fixture.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Select called with 0 gives the first visible child, and called with a child gives the next one.
// Token 0 can serve as the end mark although it is also the root's token, because a zero ends a
// child list and so the root can never be listed as a child.
TEST_F(PluginTest, WalkSkipsHiddenPropertiesThatNamesStillFind) {
    open();
    const PropertyToken root = api.vzDevice_GetRoot(0);
    EXPECT_EQ(root, 0u);
    EXPECT_STREQ(api.vzProperty_GetName(0, root), "Vzfix-E1");
    EXPECT_EQ(api.vzProperty_GetType(0, root), VZ_ROOT);
    std::vector<std::string> names;
    for (PropertyToken t = api.vzProperty_Select(0, root, 0); t;
         t = api.vzProperty_Select(0, root, t))
        names.push_back(api.vzProperty_GetName(0, t));
    EXPECT_EQ(names.front(), "DLLName");
    EXPECT_EQ(names.back(), "MasterClock");
    // FrameCycles is left out of the walk, yet ParseName finds it further down: hiding affects
    // listing only, not access by name.
    EXPECT_EQ(std::count(names.begin(), names.end(), "FrameCycles"), 0);
    const PropertyToken header = token("Header");
    // Passing the parent itself as the previous child starts the walk from the beginning, just as
    // 0 does.
    EXPECT_EQ(api.vzProperty_Select(0, header, 0), api.vzProperty_Select(0, header, header));
    EXPECT_STREQ(api.vzProperty_GetName(0, api.vzProperty_Select(0, header, 0)), "Minor");
    // Major is hidden, which is why the walk above begins with Minor. Its token is still valid for
    // names and flags.
    EXPECT_EQ(api.vzProperty_ParseName(0, "Header.Major"), kMajor);
    EXPECT_EQ(api.vzProperty_GetFlags(0, kMajor), VZ_FLAG_READ_ONLY | VZ_FLAG_HIDDEN);
    EXPECT_EQ(api.vzProperty_ParseName(0, "FrameCycles"), kFrameCycles);
    // The end of the list and a token that belongs to another list give the same 0, so a caller
    // can't tell the two apart by the result.
    EXPECT_EQ(api.vzProperty_Select(0, header, kCameraLinkBits), 0u); // after the last one
    EXPECT_EQ(api.vzProperty_Select(0, header, kGain), 0u);           // not in the list
}

// Names match without regard to case, and a path that can't be resolved gives 0. An index is
// accepted only on an array and only from 0 to 15 here. An unclosed bracket, as in "MroiY0[2",
// gives the Array node itself, while text after a closed bracket is ignored.
TEST_F(PluginTest, NamesResolveAsDottedPathsWithOneIndex) {
    open();
    // An indexed path gives the token of the element record, not of the Array node, with the
    // element's byte offset from bit 12 up. Elements are two bytes wide, so index 3 gives 6 << 12
    // and index 15 gives 30 << 12. Element 0 has offset 0 and equals the bare record token.
    const PropertyToken element = kMroiValue;
    const struct {
        const char* path;
        PropertyToken want;
    } cases[] = {
        {"Trigger.Source", kSource},
        {"trigger.SOURCE", kSource},
        {"MroiY0[3]", element | (6u << 12)},
        {"MroiY0[0]", element},
        {"MroiY0[15]", element | (30u << 12)},
        {"MroiY0[3].Value", 0}, // the element has no member named Value
        {"MroiY0[16]", 0},
        {"MroiY0[64]", 0},
        {"MroiY0[-1]", 0},
        {"MroiY0[1][2]", 0},
        {"MroiY0[x]", element}, // no digits count as 0
        {"MroiY0[2]junk", element | (4u << 12)},
        {"Trigger[0]", 0},
        {"MroiY0[2", kMroiY0},
        {"Trigger]", 0},
        {"Trigger.Source.", 0},
        {"Nothing", 0},
        {"Header.Nothing", 0},
        {"", 0},
        {"Trigger.Source.Lut", kSourceLut},
        {"Exposure.min", kExposureMin},
        {"Trigger.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api.vzProperty_ParseName(0, c.path), c.want) << c.path;
}

// The pokes put known bytes straight into the simulated camera, and the table then reads them back
// through constants, getters, register fields and handlers. Byte order belongs to the property:
// Exposure is stored with its most significant byte first, while the bytes 0x34, 0x12 at 0x0104
// read as 0x1234.
TEST_F(PluginTest, ReadsEveryKindOfProperty) {
    open();
    camera->poke(0x0010, {0x01, 0x02, 0x03}); // most significant first
    camera->poke(0x0020, {0x12});             // Source 2, Enable 1
    // As a 32-bit word, lowest byte first, this is 0xFFFFFFF0. Offset reads -1 only if its field
    // starts at bit 4 or higher and its top bit is extended as the sign.
    camera->poke(0x0044, {0xF0, 0xFF, 0xFF, 0xFF});
    camera->poke(0x0104, {0x34, 0x12});
    // FrameTime reads 10 from a raw 100, so the property is a tenth of the register value. The
    // write test checks the opposite direction.
    camera->poke(0x0014, {100, 0, 0, 0});
    const struct {
        const char* path;
        StatusCode status;
        int32_t type;
        int32_t value;
    } cases[] = {
        {"Exposure", 0, VZ_INT, 0x010203},
        {"Exposure.Min", 0, VZ_INT, 10},
        {"Exposure.Max", 0, VZ_INT, 0xFFFFFF},
        {"Exposure.EVT_frame_t", 0, VZ_EVENT, kFrameTime},
        {"Trigger.Source", 0, VZ_MODE, 2},
        {"Trigger.Enable", 0, VZ_BOOL, 1},
        {"Trigger.Source.Max", 0, VZ_MODE, 3},
        {"Offset", 0, VZ_INT, -1}, // a field reaching bit 31 reads negative
        {"MroiY0[2]", 0, VZ_INT, 0x1234},
        {"MroiY0.Size", 0, VZ_INT, 16},
        {"FrameTime", 0, VZ_INT, 10},
        {"Header.PixelClock", 0, VZ_INT, 40000000},
        {"MasterClock", 0, VZ_INT, 40000000},
        {"uCRevision.Build", 0, VZ_INT, 0x0321},
        {"Binning", 7, VZ_INT, 0}, // inactive: value and warning
        {"Password", -999, VZ_INVALID, 0},
        {"Header", -995, VZ_INVALID, 0},
        {"Temperature", -995, VZ_FLOAT, 0}, // no float fields on this link
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        VZValue v{};
        // A filler that no row expects. Binning must replace it with 0 even though its status is
        // the warning 7.
        v.value.i = 0x5555;
        EXPECT_EQ(api.vzDevice_GetProperty(0, token(c.path), &v), c.status);
        EXPECT_EQ(v.type, c.type);
        // Zero and positive statuses come with a value; negative ones don't, so only the type is
        // checked for them. Temperature keeps its own type on failure, while Password and Header
        // report VZ_INVALID.
        if (c.status >= 0) {
            EXPECT_EQ(v.value.i, c.value);
        }
    }
    VZValue v{};
    // Token 0 is a valid token, so this is a different error from the -1000 that a forged token
    // gets.
    EXPECT_EQ(api.vzDevice_GetProperty(0, 0, &v), -996); // the root has no value
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("DLLName"), &v), 0);
    EXPECT_STREQ(static_cast<const char*>(v.value.p), "vzfixture.dll");
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("CameraName"), &v), 0);
    EXPECT_STREQ(static_cast<const char*>(v.value.p), "Vzfix-E1");
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("Gain.Max"), &v), 0);
    // The offset bits mean different things on the two nodes. On the Array node they count
    // elements, so 2 << 12 is element 2, at 0x0100 + 2 x 2 = 0x0104. On the element record they
    // count bytes, and the same element is 4 << 12.
    EXPECT_EQ(v.value.f, 24.0f);
    // An array read through the Array node: element n in the token's offset bits.
    EXPECT_EQ(api.vzDevice_GetProperty(0, kMroiY0 | (2u << 12), &v), 0);
    EXPECT_EQ(v.type, VZ_INT);
    EXPECT_EQ(v.value.i, 0x1234);

    // Register String and Buffer: the caller's size is checked first.
    char text[32] = {};
    v = VZValue{};
    v.value.p = text;
    // Four bytes are too few for the 32-byte register. The refused call puts the needed size into
    // v.len, which is why the same v can be used for the next read without setting the length
    // again.
    v.len = 4;
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("UserName"), &v), -997);
    EXPECT_EQ(v.len, 32);
    camera->poke(0x0300, {'c', 'a', 'm', 0});
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("UserName"), &v), 0);
    EXPECT_STREQ(text, "cam");
}

// A major revision of 0 makes the build number -1 with status 0, so callers must treat -1 as a
// value and not as an error. The changed header is handed to the camera before open().
TEST_F(PluginTest, MicrocontrollerBuildIsMinusOneOnMajorRevisionZero) {
    header.major = 0;
    camera->set_header(header);
    open();
    VZValue v{};
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("uCRevision.Build"), &v), 0);
    EXPECT_EQ(v.value.i, -1);
}

TEST_F(PluginTest, WritesRegisterFieldsWithTheirExactBytes) {
    open();
    // The low bits hold Source and bit 4 holds Enable. Writing 5 as a Bool sets just the one bit,
    // giving 0x01 | 0x10 = 0x11. Writing Source 3 then gives 0x13, with Enable kept. A write that
    // replaced the whole byte would lose the neighbouring field.
    camera->poke(0x0020, {0x01});
    VZValue v = int_value(VZ_BOOL, 5);
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("Trigger.Enable"), &v), 0);
    EXPECT_EQ(camera->byte_at(0x0020), 0x11); // read, modify the one bit, write
    v = int_value(VZ_MODE, 3);
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("Trigger.Source"), &v), 0);
    EXPECT_EQ(camera->byte_at(0x0020), 0x13);
    // The log must be empty here, because the size check below counts the bytes of this one write.
    // The 77 is not sent: a command writes the value stored in its record, whatever the caller
    // passes.
    camera->clear_log();
    v = int_value(VZ_COMMAND, 77);
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("Trigger.Software"), &v), 0);
    EXPECT_EQ(camera->byte_at(0x0021), 1); // the record's command value
    EXPECT_EQ(wire().size(), 6u);          // whole word: no read first
    v = int_value(VZ_INT, 0x0A0B0C);
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("Exposure"), &v), 0);
    EXPECT_EQ(camera->peek(0x0010, 3), (Bytes{0x0A, 0x0B, 0x0C}));
    // Element 5 lies at 0x0100 + 5 x 2 = 0x010A and is stored lowest byte first, unlike Exposure
    // just above.
    v = int_value(VZ_INT, 0x4321);
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("MroiY0[5]"), &v), 0);
    EXPECT_EQ(camera->peek(0x010A, 2), (Bytes{0x21, 0x43}));
    // Here the value carries the type VZ_ARRAY to match the Array node, and the offset bits again
    // count elements: 1 << 12 is element 1, at 0x0102.
    v = int_value(VZ_ARRAY, 0x0102); // through the Array node
    EXPECT_EQ(api.vzDevice_SetProperty(0, kMroiY0 | (1u << 12), &v), 0);
    EXPECT_EQ(camera->peek(0x0102, 2), (Bytes{0x02, 0x01}));
    // 250 is stored as ten times that, 2500 = 0x09C4, lowest byte first.
    v = int_value(VZ_INT, 250);
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("FrameTime"), &v), 0);
    EXPECT_EQ(camera->peek(0x0014, 4), (Bytes{0xC4, 0x09, 0, 0}));

    // A short string fills the whole register: the 27 bytes after "hello" must be written as
    // zeros, or the tail of a longer earlier name would stay in the camera.
    VZValue s{};
    s.type = VZ_STRING;
    s.value.p = const_cast<char*>("hello");
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("UserName"), &s), 0);
    Bytes want(32, 0);
    std::memcpy(want.data(), "hello", 5);
    EXPECT_EQ(camera->peek(0x0300, 32), want);
    // A Buffer that is even one byte shorter than the register is refused and not padded, in
    // contrast to a String.
    Bytes block(40, 0x5A);
    VZValue b{};
    b.type = VZ_BUFFER;
    b.value.p = block.data();
    b.len = 39;
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("LutData"), &b), -997);
    b.len = 40;
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("LutData"), &b), 0);
    EXPECT_EQ(camera->peek(0x0200, 40), block);
}

// The checks stop at the first refusal, so the status tells which rule was broken. A failed check
// must leave the camera without any traffic, and that includes the positive status 7, which means
// that the write did not take place.
TEST_F(PluginTest, WriteRefusalsComeInTheirOrder) {
    open();
    VZValue v{};
    v.type = VZ_FLOAT;
    v.value.f = 1.0f;
    // A type mismatch also prints two lines to standard output. The capture checks their exact
    // text, in which the types appear as numbers: 2 for VZ_INT, 3 for VZ_FLOAT.
    testing::internal::CaptureStdout();
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("Exposure"), &v), -998);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Type expected: 2, was: 3\nPropName: Exposure\n");
    // The range rows sit just outside a limit: 9 with a minimum of 10, 0x1000000 with a maximum of
    // 0xFFFFFF, mode 4 with a maximum of 3. NaN needs its own row because it compares false with
    // both limits, so a test for "below Min or above Max" would let it pass.
    const struct {
        const char* path;
        VZValue value;
        StatusCode want;
    } cases[] = {
        {"Header.Minor", int_value(VZ_INT, 1), -999},     // read-only
        {"MroiY0.Size", int_value(VZ_INT, 3), -999},      // constant
        {"Binning", int_value(VZ_INT, 2), 7},             // inactive: nothing written
        {"Exposure", int_value(VZ_INT, 9), -994},         // below Min
        {"Exposure", int_value(VZ_INT, 0x1000000), -994}, // above the Max getter
        {"FrameTime", int_value(VZ_INT, 100001), -994},
        {"Trigger.Source", int_value(VZ_MODE, 4), -994},
        {"Temperature", VZValue{{.f = 1}, VZ_FLOAT, 0}, -999},
        {"Gain", VZValue{{.f = NAN}, VZ_FLOAT, 0}, -994},
        {"Gain", VZValue{{.f = 24.5f}, VZ_FLOAT, 0}, -994},
        {"Gain", VZValue{{.f = 12.5f}, VZ_FLOAT, 0}, 0},
        {"CameraName", VZValue{{.p = nullptr}, VZ_STRING, 0}, -999},
        {"SaveDefaults", int_value(VZ_COMMAND, 1), 0},
        {"Header", int_value(VZ_STRUCT, 0), -999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Clearing the log for each row makes received() speak for that row alone.
        camera->clear_log();
        EXPECT_EQ(api.vzDevice_SetProperty(0, token(c.path), &c.value), c.want);
        if (c.want != 0) {
            EXPECT_TRUE(camera->received().empty());
        }
    }
    // The Header row cleared the log after SaveDefaults ran, so this check relies on commands()
    // keeping its entries across clear_log(). The single entry also shows that no other row sent a
    // command.
    EXPECT_EQ(camera->commands(), Bytes{254}); // SaveDefaults
    // A handler without setter.
    EXPECT_EQ(api.vzDevice_SetProperty(0, token("FrameCount"), &cases[0].value), -998);
}

// No open() is needed, since the conversion works on the value alone. A register prints two hex
// digits per byte of its length, so 0x1A with length 2 becomes 0x001a. A string with a length
// above 0 ends there at the latest, and with length 0 at its zero byte.
TEST_F(PluginTest, ValuesAsText) {
    char buf[64];
    int data = 0;
    const struct {
        VZValue value;
        StatusCode status;
        const char* text;
    } cases[] = {
        {VZValue{{.i = -42}, VZ_INT, 0}, 0, "-42"},
        {VZValue{{.f = 1.5f}, VZ_FLOAT, 0}, 0, "1.5000"},
        {VZValue{{.i = 2}, VZ_BOOL, 0}, 0, "1"},
        {VZValue{{.i = 0}, VZ_BOOL, 0}, 0, "0"},
        {VZValue{{.i = 3}, VZ_MODE, 0}, 0, "#3"},
        {VZValue{{.ui = 0x1A}, VZ_REGISTER, 2}, 0, "0x001a"},
        {VZValue{{.ui = 0xABCDEF}, VZ_REGISTER, 4}, 0, "0x00abcdef"},
        {VZValue{{.p = const_cast<char*>("text")}, VZ_STRING, 0}, 0, "text"},
        {VZValue{{.p = const_cast<char*>("abcdef")}, VZ_STRING, 3}, 0, "abc"},
        {VZValue{{.i = 1}, VZ_COMMAND, 0}, 0, "[ Command : BUSY ]"},
        {VZValue{{.i = 0}, VZ_COMMAND, 0}, 0, "[ Command : DONE ]"},
        {VZValue{{.i = 24}, VZ_EVENT, 0}, 0, "Event[24]"},
        {VZValue{{.ui = 4000000000u}, VZ_UINT, 0}, 0, "4000000000"},
        {VZValue{{.i = 0}, VZ_STRUCT, 0}, -998, ""},
        {VZValue{{.i = 0}, VZ_ARRAY, 0}, -998, ""},
        {VZValue{{.i = 0}, VZ_ROOT, 0}, -998, ""},
        {VZValue{{.i = 0}, VZ_INVALID, 0}, -998, ""},
    };
    for (const auto& c : cases) {
        // The buffer is emptied first so that the refused types show that they leave it alone: the
        // status is returned before anything is copied.
        std::strcpy(buf, "");
        EXPECT_EQ(api.vzValue_ToString(&c.value, buf, sizeof buf), c.status) << c.text;
        EXPECT_STREQ(buf, c.text);
    }
    const VZValue buffer{{.p = &data}, VZ_BUFFER, 40};
    char want[64];
    // The address differs from run to run, so the expected text is built here with the same
    // conversion to unsigned long that the formatter uses.
    std::snprintf(want, sizeof want, "[ Buffer : $%lx:40 ]",
                  reinterpret_cast<unsigned long>(&data));
    EXPECT_EQ(api.vzValue_ToString(&buffer, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, want);
    const VZValue big{{.i = -123456}, VZ_INT, 0};
    // Three characters and the zero byte fit into size 4. The cut is not reported: the status is
    // still 0, so a caller who needs the whole text must supply a large enough buffer.
    EXPECT_EQ(api.vzValue_ToString(&big, buf, 4), 0); // cut to size - 1
    EXPECT_STREQ(buf, "-12");
}

// The rows build on each other and must keep their order. A refused row expects the byte that the
// last accepted row left: "lut" finds the 0x00 written by "Min", and "12abc" finds the 12 written
// by "12 ". Enable gives exactly 0x10 only because Source is 0 by then. For "300", 0x012C, only
// the low byte 0x2C is compared.
TEST_F(PluginTest, PropertiesAsText) {
    open();
    const struct {
        const char* path;
        const char* text;
        StatusCode status;
        uint16_t address;
        uint8_t byte;
    } writes[] = {
        {"Trigger.Source", "Lut", 0, 0x0020, 0x02},
        {"Trigger.Source", "3", 0, 0x0020, 0x03},
        {"Trigger.Source", "#1", 0, 0x0020, 0x01},
        {"Trigger.Source", "Min", 0, 0x0020, 0x00},
        {"Trigger.Source", "lut", -998, 0x0020, 0x00}, // item names are case-sensitive
        {"Trigger.Source", "Nope", -998, 0x0020, 0x00},
        {"Binning", "1", 7, 0x0031, 0x00},
        {"RawCtrl", "0x1f", 0, 0x0040, 0x1F},
        {"RawCtrl", "#7", 0, 0x0040, 0x07},
        {"RawCtrl", "12 ", 0, 0x0040, 12},
        {"RawCtrl", "12abc", -998, 0x0040, 12}, // text left over is refused, nothing written
        {"RawCtrl", "5.5", -998, 0x0040, 12},
        {"RawCtrl", "abc", -998, 0x0040, 12},
        {"MroiY0[1]", "300", 0, 0x0102, 0x2C},
        {"MroiY0", "5", 0, 0x0100, 0x05}, // the Array node parses its element's type
        {"Trigger.Enable", "0x10", 0, 0x0020, 0x10},
        {"LutData", "1", -995, 0, 0},
        {"FrameCount", "1", -995, 0, 0},
        {"Header", "1", -995, 0, 0},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(std::string(w.path) + " = " + w.text);
        // The capture keeps the messages of refused writes out of the test output. It has to be
        // ended in every pass, as only one capture of standard output can be active at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(api.vzDevice_SetProperty_String(0, token(w.path), w.text), w.status);
        testing::internal::GetCapturedStdout();
        // Address 0 marks the rows that have no register byte to compare.
        if (w.address) {
            EXPECT_EQ(camera->byte_at(w.address), w.byte);
        }
    }
    VZValue g{{.f = 0}, VZ_FLOAT, 0};
    // Spaces around a number are accepted, while other leftover text is refused below. 2.25 has an
    // exact binary form, so the comparison with == holds.
    EXPECT_EQ(api.vzDevice_SetProperty_String(0, token("Gain"), " 2.25 "), 0);
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("Gain"), &g), 0);
    EXPECT_EQ(g.value.f, 2.25f);
    // A comma-locale user's "5,5" or a typo must not become 5 or 2.5 without a word.
    for (const char* refused : {"5,5", "2.5abc", "", "-"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(api.vzDevice_SetProperty_String(0, token("Gain"), refused), -998);
    }
    // The refused texts must not have changed Gain, not even to the part that could be parsed.
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("Gain"), &g), 0);
    EXPECT_EQ(g.value.f, 2.25f);
    EXPECT_EQ(api.vzDevice_SetProperty_String(0, token("UserName"), "short"), 0);
    // 32 characters would fill the register and leave no room for a zero byte, so the text is
    // refused and not cut. The read of "short" below shows that the earlier name survived.
    EXPECT_EQ(api.vzDevice_SetProperty_String(0, token("UserName"), std::string(32, 'x').c_str()),
              -997);

    char buf[64];
    // These texts show the state that the writes above left behind: Source 0 from "Min", RawCtrl
    // 12 as 0x000c, Gain 2.25 with four decimals. A mode reads as "#0", a form that the write side
    // accepts again.
    const struct {
        const char* path;
        StatusCode status;
        const char* text;
    } reads[] = {
        {"UserName", 0, "short"},        {"Trigger.Source", 0, "#0"},
        {"Exposure.Min", 0, "10"},       {"Binning", 7, "0"},
        {"RawCtrl", 0, "0x000c"},        {"Gain", 0, "2.2500"},
        {"FrameCount", 0, "4000000000"}, {"Password", -999, "untouched"},
        {"Header", -995, "untouched"},   {"Trigger.Software", 0, "[ Command : DONE ]"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.path);
        // The preset text tells the statuses apart: negative ones leave the buffer alone, while
        // the warning 7 for Binning still delivers the value.
        std::strcpy(buf, "untouched");
        EXPECT_EQ(api.vzDevice_GetProperty_String(0, token(r.path), buf, sizeof buf), r.status);
        EXPECT_STREQ(buf, r.text);
    }
}

TEST_F(PluginTest, StringRegisterWithoutZeroByteEndsAtItsLength) {
    camera->poke(0x0300, Bytes(32, 'A'));
    // These bytes follow directly after the 32-byte name. Reading on past the register in search
    // of a zero byte would bring the B's into the text.
    camera->poke(0x0320, {'B', 'B', 'B', 0});
    open();
    char buf[64];
    EXPECT_EQ(api.vzDevice_GetProperty_String(0, token("UserName"), buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), std::string(32, 'A'));
    char block[40];
    VZValue v{};
    v.value.p = block;
    v.len = sizeof block;
    // The block is larger than the register and filled with C's, so no zero byte follows the 32
    // A's. Only v.len, which the read lowers from 40 to 32, tells the conversion where to stop;
    // without it the C's would end up in the text.
    std::memset(block, 'C', sizeof block);
    EXPECT_EQ(api.vzDevice_GetProperty(0, token("UserName"), &v), 0);
    EXPECT_EQ(v.len, 32);
    EXPECT_EQ(api.vzValue_ToString(&v, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), std::string(32, 'A'));
}

// A token holds its table number in the top four bits and its record index in the low twelve. The
// list covers tables that don't exist (5, 1 and 15), the highest index, 0xFFF, and the first index
// after the last record.
TEST_F(PluginTest, ForgedTokensAndBadPortsGiveErrors) {
    open();
    VZValue v = int_value(VZ_INT, 1);
    char buf[16];
    for (PropertyToken forged : {0x50000000u, 0x10000000u, 0x00000FFFu,
                                 static_cast<uint32_t>(kRecordCount), 0xFFFFFFFFu}) {
        SCOPED_TRACE(forged);
        EXPECT_EQ(api.vzDevice_GetProperty(0, forged, &v), -1000);
        EXPECT_EQ(api.vzDevice_SetProperty(0, forged, &v), -1000);
        EXPECT_EQ(api.vzDevice_SetProperty_String(0, forged, "1"), -1000);
        EXPECT_EQ(api.vzDevice_GetProperty_String(0, forged, buf, sizeof buf), -1000);
        // A bad token gives an empty name and not a null pointer, so the result can be used as a
        // string without a check.
        EXPECT_STREQ(api.vzProperty_GetName(0, forged), "");
        EXPECT_EQ(api.vzProperty_GetType(0, forged), VZ_INVALID);
        EXPECT_EQ(api.vzProperty_GetFlags(0, forged), 0);
        EXPECT_EQ(api.vzProperty_Select(0, forged, 0), 0u);
    }
    // The token passed is a valid one, so the error comes from the port alone. Ports within the
    // range but without an open device, such as 2, get the same -1024 as impossible numbers.
    for (int port : {-1, 2, 31, 32, 1000}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(api.vzDevice_GetProperty(port, kExposure, &v), -1024);
        EXPECT_EQ(api.vzDevice_SetProperty(port, kExposure, &v), -1024);
        EXPECT_EQ(api.vzDevice_SetProperty_String(port, kExposure, "1"), -1024);
        EXPECT_EQ(api.vzRead(port, 0, buf, 1), -1024);
        EXPECT_EQ(api.vzWrite(port, 0, buf, 1), -1024);
        EXPECT_EQ(api.vzProperty_ParseName(port, "Exposure"), 0u);
        // 0 is also what an open port returns for its root, so this result does not tell a caller
        // whether the port is open.
        EXPECT_EQ(api.vzDevice_GetRoot(port), 0u);
        EXPECT_EQ(api.vzSetFeedback(port, nullptr), nullptr);
    }
    // Opening an impossible port number fails with -1020, not with the -1024 that the other calls
    // give.
    EXPECT_EQ(api.vzDeviceOpen(32), -1020);
    EXPECT_EQ(api.vzDeviceOpen(-1), -1020);
}

} // namespace
