// The configuration library over a scripted camera-access library: the property list, access by
// name, the codes and their texts, the baud-rate switch, the result buffers and the port range.
#include "fake_vzcam.h"
#include "library_state.h"
#include "vzConfig/vzConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using vzconfig::testing::FakeNode;
using vzconfig::testing::FakeVzcam;

// Only the integer member is written. The type tag stays zero-initialised, because the property's
// type comes from `FakeNode::type` and not from its value.
VZValue int_value(int32_t v) {
    VZValue value{};
    value.value.i = v;
    return value;
}

VZValue float_value(float v) {
    VZValue value{};
    value.value.f = v;
    return value;
}

// One row of the property list. The defaulted comparison lets a whole vector be compared at once,
// so a wrong name, type, flag or order fails the same check.
struct Listed {
    std::string name;
    int32_t type;
    int32_t flags;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable rows when two lists
// differ, in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << l.name << " " << l.type << " " << l.flags;
}

// Each test gets its own tree and a freshly reloaded library with no open port and no enumerated
// ports. Tests that change the tree's shape or the lookup must reload again themselves.
class VzConfigOnFake : public ::testing::Test {
protected:
    void SetUp() override {
        const PropertyToken root = FakeVzcam::kRoot;
        fake.add(root, {.name = "CameraName", .type = VZ_STRING, .flags = 0x10, .text = "Fake-1"});
        fake.add(root, {.name = "Exposure", .type = VZ_FLOAT, .value = float_value(3.5f)});
        fake.add(root, {.name = "Gain", .type = VZ_INT, .value = int_value(7)});
        fake.add(root, {.name = "Mode", .type = VZ_MODE, .value = int_value(2)});
        fake.add(root, {.name = "Enable", .type = VZ_BOOL, .value = int_value(1)});
        fake.add(root, {.name = "Reset", .type = VZ_COMMAND, .flags = 0x20});
        // The child of a hidden property is there to show that the walk does not descend below
        // what a select leaves out: neither "Secret" nor "Secret.Below" is expected in the list.
        const PropertyToken secret = fake.add(root, {.name = "Secret", .hidden = true});
        fake.add(secret, {.name = "Below"});
        const PropertyToken window = fake.add(root, {.name = "Window", .type = VZ_STRUCT});
        // X has a value and a child as well, so it has to appear both as an entry, "Window.X", and
        // as the prefix of "Window.X.Min".
        const PropertyToken x = fake.add(window, {.name = "X", .value = int_value(16)});
        fake.add(x, {.name = "Min"});
        fake.add(window, {.name = "Y"});
        // The negative answer makes the walk's probe fail. The whole branch is then left out,
        // "Revision2.Inner" included.
        const PropertyToken revision =
            fake.add(root, {.name = "Revision2", .type = VZ_STRUCT, .getResult = -1016});
        fake.add(revision, {.name = "Inner"});
        VZValue big{};
        // Above the int32_t maximum of 2147483647, so a read through the signed call shows whether
        // the bits survive.
        big.value.ui = 4000000000u;
        const PropertyToken counter =
            fake.add(root, {.name = "Counter", .type = VZ_UINT, .value = big});
        fake.add(counter, {.name = "Low"});
        const PropertyToken header = fake.add(root, {.name = "Header", .type = VZ_REGISTER});
        // A positive answer is a warning, so the probe passes and "Header.Width" is still listed.
        fake.add(header, {.name = "Width", .getResult = 5});
        name = fake.add(root, {.name = "Name", .type = VZ_STRING, .text = "abcdefghij"});
        // Comes after the tree is built, so that the library starts from the finished script.
        vzconfig::reload_for_tests(fake.lookup());
    }
    // Closes what a test left open while the fake still answers.
    void TearDown() override { vzconfig::reload_for_tests(fake.lookup()); }

    // A fixture member outlives TearDown, so the reload there can still close ports through it.
    FakeVzcam fake;
    PropertyToken name = 0; // the text property "Name"
};

TEST_F(VzConfigOnFake, ListsVisibleSupportedPropertiesDepthFirstUnderDottedNames) {
    // The list belongs to an open port; on a closed one the count is -11.
    ASSERT_EQ(vzOpenPort(0, 0), 0);
    const std::vector<Listed> expected = {
        {"CameraName", VZ_STRING, 0x10},
        {"Exposure", VZ_FLOAT, 0},
        {"Gain", VZ_INT, 0},
        {"Mode", VZ_MODE, 0},
        {"Enable", VZ_BOOL, 0},
        {"Reset", VZ_COMMAND, 0x20},
        {"Window.X", VZ_INT, 0},
        {"Window.X.Min", VZ_INT, 0},
        {"Window.Y", VZ_INT, 0},
        {"Counter.Low", VZ_INT, 0},
        {"Header.Width", VZ_INT, 0},
        {"Name", VZ_STRING, 0},
    };
    ASSERT_EQ(vzGetNumProperties(0), static_cast<int32_t>(expected.size()));
    std::vector<Listed> listed;
    for (int32_t i = 0; i < vzGetNumProperties(0); ++i) {
        int32_t type = 0, flags = 0;
        const std::string name = vzGetPropertyInfo(0, i, &type, &flags);
        listed.push_back({name, type, flags});
    }
    // Struct, register and unsigned properties lend their name to their children but get no row:
    // "Window", "Header" and "Counter" are missing while "Counter.Low" is there.
    EXPECT_EQ(listed, expected);

    // Past either end of the list: empty name, -1, -1.
    for (int32_t index : {-1, static_cast<int32_t>(expected.size()), 1 << 30}) {
        // Both start at 0, so the -1 values below prove that the call wrote them.
        int32_t type = 0, flags = 0;
        EXPECT_STREQ(vzGetPropertyInfo(0, index, &type, &flags), "") << index;
        EXPECT_EQ(type, -1);
        EXPECT_EQ(flags, -1);
    }
    // The unsigned integer is not listed but reads and writes by name.
    int32_t counter = 0;
    // The signed result is 4000000000 - 4294967296 = -294967296; the cast back to unsigned
    // restores the number.
    EXPECT_EQ(vzGetCameraPropertyInt(0, "Counter", &counter), 0);
    EXPECT_EQ(static_cast<uint32_t>(counter), 4000000000u);
    EXPECT_EQ(vzSetCameraPropertyI(0, "Counter", 12), 0);
    // The write goes out tagged with the property's own unsigned type although the caller passed a
    // signed integer.
    EXPECT_EQ(fake.valueSets.back().type, VZ_UINT);
    EXPECT_EQ(vzGetCameraPropertyI(0, "Counter"), 12);
}

TEST_F(VzConfigOnFake, CameraWithoutListedPropertiesSaysTheListIsNotInitialized) {
    // Local to the test body, so it is destroyed before TearDown runs. The port is therefore
    // closed and the library reloaded at the end of the test, while this fake still answers.
    FakeVzcam bare;
    bare.add(FakeVzcam::kRoot, {.name = "Only", .type = VZ_STRUCT});
    vzconfig::reload_for_tests(bare.lookup());
    ASSERT_EQ(vzOpenPort(1, 0), 0);
    int32_t type = 0, flags = 0;
    EXPECT_EQ(vzGetNumProperties(1), 0);
    // An open port with an empty list answers differently from a bad index into a filled one: a
    // message with 0 and 255 instead of an empty name with -1 and -1.
    EXPECT_STREQ(vzGetPropertyInfo(1, 0, &type, &flags), "Error: Property list not initialized.");
    EXPECT_EQ(type, 0);
    EXPECT_EQ(flags, 255);
    EXPECT_EQ(vzClosePort(1), 0);
    vzconfig::reload_for_tests(bare.lookup());
}

TEST_F(VzConfigOnFake, NamesAreCutAt254Characters) {
    const std::string longName(300, 'n');
    // The struct gets no row itself. Its leaf's full name has 300 + 1 + 4 = 305 characters, so the
    // cut at 254 drops ".Leaf" completely.
    const PropertyToken deep = fake.add(FakeVzcam::kRoot, {.name = longName, .type = VZ_STRUCT});
    fake.add(deep, {.name = "Leaf"});
    fake.add(FakeVzcam::kRoot, {.name = longName});
    vzconfig::reload_for_tests(fake.lookup());
    ASSERT_EQ(vzOpenPort(0, 0), 0);
    const int32_t n = vzGetNumProperties(0);
    int32_t type = 0, flags = 0;
    // The leaf is the last entry but one and the plain long property the last. After the cut both
    // read the same, so names in the list need not be unique.
    EXPECT_EQ(std::string(vzGetPropertyInfo(0, n - 2, &type, &flags)), longName.substr(0, 254));
    EXPECT_EQ(std::string(vzGetPropertyInfo(0, n - 1, &type, &flags)), longName.substr(0, 254));
}

TEST_F(VzConfigOnFake, ReadsAndWritesByNameAsTheTypeAllows) {
    ASSERT_EQ(vzOpenPort(0, 0), 0);
    float exposure = 0;
    EXPECT_EQ(vzGetCameraPropertyFloat(0, "Exposure", &exposure), 0);
    EXPECT_EQ(exposure, 3.5f);
    EXPECT_EQ(vzSetCameraPropertyF(0, "Exposure", 2.25f), 0);
    EXPECT_EQ(fake.valueSets.back().type, VZ_FLOAT);
    EXPECT_EQ(fake.valueSets.back().value.f, 2.25f);
    EXPECT_EQ(vzGetCameraPropertyF(0, "Exposure"), 2.25f);

    // Integer access carries the property's own type.
    for (const char* name : {"Gain", "Mode", "Enable", "Reset", "Window.X"}) {
        EXPECT_EQ(vzSetCameraPropertyI(0, name, 3), 0) << name;
        EXPECT_EQ(fake.valueSets.back().value.i, 3);
        EXPECT_EQ(vzGetCameraPropertyI(0, name), 3) << name;
    }
    // Entry 0 is the float write above. The loop's writes follow in its order, Gain at 1 up to
    // Window.X at 5.
    EXPECT_EQ(fake.valueSets[1].type, VZ_INT);
    EXPECT_EQ(fake.valueSets[2].type, VZ_MODE);
    EXPECT_EQ(fake.valueSets[3].type, VZ_BOOL);
    EXPECT_EQ(fake.valueSets[4].type, VZ_COMMAND);

    // Text access has no type check.
    EXPECT_EQ(vzSetCameraPropertyS(0, "Gain", "12"), 0);
    EXPECT_EQ(fake.textSets.back(), "12");
    char text[64];
    EXPECT_EQ(vzGetCameraPropertyS(0, "CameraName", text, sizeof text), 0);
    EXPECT_STREQ(text, "Fake-1");

    // Unknown names.
    EXPECT_EQ(vzGetCameraPropertyI(0, "Window.Z"), -1);
    EXPECT_STREQ(vzGetErrorMsg(0), "Property not found.");
    // A null name is answered like an unknown one.
    EXPECT_EQ(vzSetCameraPropertyS(0, nullptr, "1"), -1);
}

TEST_F(VzConfigOnFake, TextGetWritesAtMostTheBufferAndNothingWithoutOne) {
    ASSERT_EQ(vzOpenPort(0, 0), 0);
    struct Case {
        int32_t size;
        const char* expected; // null: buffer untouched
    };
    // The size counts the terminator: 11 holds all ten characters, 5 keeps four, and 1 leaves room
    // for the terminator alone. Zero and negative sizes write nothing and still answer 0.
    const Case cases[] = {
        {64, "abcdefghij"}, {11, "abcdefghij"}, {5, "abcd"}, {1, ""}, {0, nullptr}, {-3, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The filler makes an untouched buffer visible and leaves no stray terminator that could
        // pass for an empty text.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(vzGetCameraPropertyS(0, "Name", buffer, c.size), 0) << c.size;
        if (c.expected) {
            EXPECT_STREQ(buffer, c.expected) << c.size;
        } else {
            EXPECT_EQ(buffer[0], '#') << c.size;
        }
    }
    EXPECT_EQ(vzGetCameraPropertyS(0, "Name", nullptr, 10), 0);

    // A failing read gives an empty text, a warning gives the value.
    char buffer[64] = "old";
    // The sign decides: a negative code is an error and empties the buffer, a positive one is a
    // warning and the value still arrives.
    fake.node(name).getResult = -1005;
    EXPECT_EQ(vzGetCameraPropertyS(0, "Name", buffer, 64), -1005);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(vzGetErrorMsg(0), "Error: " + FakeVzcam::text_of(-1005));
    fake.node(name).getResult = 7;
    EXPECT_EQ(vzGetCameraPropertyS(0, "Name", buffer, 64), 7);
    EXPECT_STREQ(buffer, "abcdefghij");
    EXPECT_EQ(vzGetErrorMsg(0), "Warning: " + FakeVzcam::text_of(7));
}

TEST_F(VzConfigOnFake, CodesGiveTheirTexts) {
    const std::string closedPort = "Error: Port is closed";
    // 0: "No Error" for a closed port, the port's (empty) text for an open one.
    EXPECT_STREQ(vzGetErrorMsg(0), "No Error");
    ASSERT_EQ(vzOpenPort(0, 0), 0);
    // Opening succeeded and nothing has failed on the port yet, so its own text is empty; "No
    // Error" belongs to closed ports.
    EXPECT_STREQ(vzGetErrorMsg(0), "");

    // 65 once, then the port's text again.
    EXPECT_EQ(vzOpenPort(0, 0), 65);
    EXPECT_STREQ(vzGetErrorMsg(0), "Warning: Port already open");
    EXPECT_STREQ(vzGetErrorMsg(0), "");
    // Leaves a text with the port before the second open. The code 65 is kept apart from it: the
    // first read reports and clears 65, the next finds the older text unharmed.
    EXPECT_EQ(vzGetCameraPropertyI(0, "Nothing"), -1);
    EXPECT_EQ(vzOpenPort(0, 0), 65);
    EXPECT_STREQ(vzGetErrorMsg(0), "Warning: Port already open");
    EXPECT_STREQ(vzGetErrorMsg(0), "Property not found.");

    // Camera codes of both signs stay with the port.
    fake.node(name).setResult = -1003;
    // The code comes from the camera, so its text is stored with the port, prefixed by sign:
    // "Error: " below zero, "Warning: " above.
    EXPECT_EQ(vzSetCameraPropertyS(0, "Name", "x"), -1003);
    EXPECT_EQ(vzGetErrorMsg(0), "Error: " + FakeVzcam::text_of(-1003));
    fake.node(name).setResult = 6;
    EXPECT_EQ(vzSetCameraPropertyS(0, "Name", "x"), 6);
    EXPECT_EQ(vzGetErrorMsg(0), "Warning: " + FakeVzcam::text_of(6));

    // -11 for a closed port, once.
    EXPECT_EQ(vzGetNumProperties(1), -11);
    EXPECT_EQ(vzGetErrorMsg(1), closedPort);
    EXPECT_STREQ(vzGetErrorMsg(1), "No Error");

    // -1 after a failed open: the camera-access text of -1.
    EXPECT_EQ(vzOpenPort(2, 0), -1);
    EXPECT_EQ(vzGetErrorMsg(2), "Error: " + FakeVzcam::text_of(-1));
    EXPECT_STREQ(vzGetErrorMsg(2), "No Error");

    // A failed camera open keeps its code as the last code.
    fake.openResult = -1020;
    EXPECT_EQ(vzOpenPort(1, 0), -1020);
    EXPECT_EQ(vzGetErrorMsg(1), "Error: " + FakeVzcam::text_of(-1020));
    // ... also when the code is one of the library's own.
    fake.openResult = -12;
    // The camera's -12 is looked up among the library's own codes first, so the text is the
    // library's and not "fake text -12".
    EXPECT_EQ(vzOpenPort(1, 0), -12);
    EXPECT_STREQ(vzGetErrorMsg(1), "Error: Could not init USB interface");

    // vzInitUsb answers -12 and leaves the last code as it was.
    EXPECT_EQ(vzGetNumProperties(1), -11);
    // Called before each of the two reads: the first must still find -11, and the second must find
    // it cleared, not replaced by -12.
    EXPECT_EQ(vzInitUsb(), -12);
    EXPECT_EQ(vzGetErrorMsg(1), closedPort);
    EXPECT_EQ(vzInitUsb(), -12);
    EXPECT_STREQ(vzGetErrorMsg(1), "No Error");
    EXPECT_STREQ(vzGetVersion(), "1.0.7.0");
}

TEST_F(VzConfigOnFake, MissingCameraAccessCallIsTheLibraryError) {
    // With one call unbound the library refuses as a whole, even for functions that would not need
    // a baud rate.
    vzconfig::reload_for_tests(fake.lookup("vzSetBaudRate"));
    EXPECT_EQ(vzGetNumPort(), -10);
    EXPECT_STREQ(vzGetErrorMsg(0), "Error: vzConfig error");
    EXPECT_EQ(vzOpenPort(0, 0), -10);
    EXPECT_STREQ(vzGetPortInfo(0), "Error: vzConfig error");
    EXPECT_STREQ(vzGetErrorMsg(0), "Error: vzConfig error");
    // Closing checks the port before anything else shows, so it answers -11 here and not -10.
    EXPECT_EQ(vzClosePort(0), -11);
    EXPECT_TRUE(fake.opened.empty());
}

TEST_F(VzConfigOnFake, EveryOneOfTheEighteenCallsIsNeeded) {
    // Stops the build when the import table changes size, so that this test's name and count are
    // looked at again.
    static_assert(std::size(vzconfig::kVzcamImports) == 18);
    for (const vzconfig::VzcamImport& import : vzconfig::kVzcamImports) {
        // Each round leaves out a different call and binds the others, so a call the library
        // treated as optional would show up by name.
        vzconfig::reload_for_tests(fake.lookup(import.name));
        EXPECT_EQ(vzGetNumPort(), -10) << import.ordinal << " " << import.name;
    }
    // The complete lookup works again, so the failures above came from the missing call and do not
    // outlast a reload.
    vzconfig::reload_for_tests(fake.lookup());
    EXPECT_EQ(vzGetNumPort(), 2);
}

TEST_F(VzConfigOnFake, TypeRefusalKeepsThePreviousText) {
    ASSERT_EQ(vzOpenPort(0, 0), 0);
    // Puts a known text in the port, so that a refusal which wrote its own text would be noticed
    // at the end.
    EXPECT_EQ(vzGetCameraPropertyI(0, "Missing"), -1);
    struct Case {
        const char* what;
        int32_t result;
    };
    int32_t i = 0;
    float f = 0;
    // The calls run while the array is initialised, in the order written, before the loop looks at
    // a result.
    const Case cases[] = {
        {"set int on float", vzSetCameraPropertyI(0, "Exposure", 1)},
        {"get int on float", vzGetCameraPropertyInt(0, "Exposure", &i)},
        {"set int on string", vzSetCameraPropertyI(0, "Name", 1)},
        {"set float on int", vzSetCameraPropertyF(0, "Gain", 1.5f)},
        {"get float on int", vzGetCameraPropertyFloat(0, "Gain", &f)},
        {"get float on bool", vzGetCameraPropertyFloat(0, "Enable", &f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, -1) << c.what;
    EXPECT_STREQ(vzGetErrorMsg(0), "Property not found.");
    // The refusals happen before the camera-access library is asked to write.
    EXPECT_TRUE(fake.valueSets.empty());
}

TEST_F(VzConfigOnFake, BaudRateSwitchTakesTheFastestSupportedRate) {
    struct Case {
        std::set<int32_t> supported;
        std::vector<int32_t> sets;
    };
    // With both rates supported only 115200 is set, with 57600 alone that one, and with neither no
    // rate is set and the open still succeeds.
    const Case cases[] = {
        {{115200, 57600}, {115200}},
        {{57600}, {57600}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        fake.supportedBauds = c.supported;
        fake.baudSets.clear();
        ASSERT_EQ(vzOpenPort(0, 1), 0);
        EXPECT_EQ(fake.baudSets, c.sets);
        // The property list is filled after the switch too, so the port is usable at the new rate.
        EXPECT_GT(vzGetNumProperties(0), 0);
        EXPECT_EQ(vzClosePort(0), 0);
    }
    // Without the flag the rate stays.
    fake.supportedBauds = {115200};
    fake.baudSets.clear();
    ASSERT_EQ(vzOpenPort(0, 0), 0);
    EXPECT_TRUE(fake.baudSets.empty());
    EXPECT_EQ(vzIsCameraBaudRateSupported(0, 115200), 1);
    EXPECT_EQ(vzSetCameraBaudRate(0, 115200), 0);
    int32_t rate = 0;
    EXPECT_EQ(vzGetCameraBaudRate(0, &rate), 0);
    EXPECT_EQ(rate, 115200);
    EXPECT_EQ(vzClosePort(0), 0);

    // A failing switch closes the camera once and fails the open.
    fake.setBaudResult = -1021;
    // The successful rounds above recorded their closes; clearing them lets the next check count
    // this failure's close alone.
    fake.closed.clear();
    EXPECT_EQ(vzOpenPort(0, 1), -1021);
    // The braces make a vector with the single element 0, the port number; parentheses would make
    // an empty one.
    EXPECT_EQ(fake.closed, std::vector<int32_t>{0});
    EXPECT_EQ(vzGetErrorMsg(0), "Error: " + FakeVzcam::text_of(-1021));
    EXPECT_EQ(vzGetNumProperties(0), -11);
}

TEST_F(VzConfigOnFake, PortsAreEnumeratedOnceAndDescribedInOneBuffer) {
    // Asking for a description does not enumerate the ports by itself; vzGetNumPort has to come
    // first.
    EXPECT_STREQ(vzGetPortInfo(0), "Error: Port number out of range"); // not yet enumerated
    EXPECT_EQ(vzGetNumPort(), 2);
    EXPECT_EQ(vzGetNumPort(), 2);
    EXPECT_EQ(fake.portInitCalls, 1);
    const char* first = vzGetPortInfo(0);
    EXPECT_STREQ(first, "0, Maker0, Fake port 0, 10, 2");
    const char* second = vzGetPortInfo(1);
    // Both calls return the same address, so the second overwrites the first text. A caller that
    // needs both must copy in between.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "1, Maker1, Fake port 1, 11, 2");
    EXPECT_STREQ(vzGetPortInfo(2), "Error: Port number out of range");
    EXPECT_STREQ(vzGetPortInfo(-1), "Error: Port number out of range");
}

TEST_F(VzConfigOnFake, EnumerationFailuresStay) {
    fake.portInitResult = -1030;
    EXPECT_EQ(vzGetNumPort(), -1030);
    // The failure is remembered: the same code comes back without a second initialisation, and
    // only a reload would try again.
    EXPECT_EQ(vzGetNumPort(), -1030);
    EXPECT_EQ(fake.portInitCalls, 1);

    FakeVzcam partly;
    partly.portCount = 3;
    // Port 0 can be read and ports 1 and 2 cannot. The count stays 3, but the incomplete table is
    // not used even for port 0.
    partly.failPortInfoAt = 1;
    vzconfig::reload_for_tests(partly.lookup());
    EXPECT_EQ(vzGetNumPort(), 3);
    // One entry of three: no port is described.
    EXPECT_STREQ(vzGetPortInfo(0), "Error: Port number out of range");
    vzconfig::reload_for_tests(partly.lookup());
}

TEST_F(VzConfigOnFake, ClosedAndOutOfRangePortsAnswerClosed) {
    // 31 has a slot and 32 is the first number without one. All these ports must give the same
    // answers, so no call may index with an unchecked number.
    for (int32_t port : {0, 31, 32, -1, 1000}) {
        int32_t i = 0, type = 0, flags = 0;
        float f = 0;
        char text[8] = "x";
        EXPECT_EQ(vzClosePort(port), -11) << port;
        EXPECT_EQ(vzGetNumProperties(port), -11);
        EXPECT_STREQ(vzGetPropertyInfo(port, 0, &type, &flags), "Error: Port is closed");
        EXPECT_EQ(type, -1);
        EXPECT_EQ(flags, -1);
        EXPECT_EQ(vzSetCameraPropertyS(port, "Gain", "1"), -11);
        // The buffer held "x" and is emptied although the port is closed, so a caller who ignores
        // the code does not read old text.
        EXPECT_EQ(vzGetCameraPropertyS(port, "Gain", text, 8), -11);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(vzSetCameraPropertyF(port, "Exposure", 1), -11);
        EXPECT_EQ(vzGetCameraPropertyFloat(port, "Exposure", &f), -11);
        // This form returns the code as the value, so -11.0f could also be a reading.
        // vzGetCameraPropertyFloat keeps the code and the value apart.
        EXPECT_EQ(vzGetCameraPropertyF(port, "Exposure"), -11.0f);
        EXPECT_EQ(vzSetCameraPropertyI(port, "Gain", 1), -11);
        EXPECT_EQ(vzGetCameraPropertyInt(port, "Gain", &i), -11);
        EXPECT_EQ(vzGetCameraPropertyI(port, "Gain"), -11);
        EXPECT_EQ(vzGetCameraBaudRate(port, &i), -11);
        EXPECT_EQ(vzIsCameraBaudRateSupported(port, 9600), -11);
        EXPECT_EQ(vzSetCameraBaudRate(port, 9600), -11);
        EXPECT_STREQ(vzGetErrorMsg(port), "Error: Port is closed");
    }
    // A port the camera-access library does not have, or one without a slot, is not valid.
    for (int32_t port : {2, 32, -1}) {
        // Opening answers -1 for a port that cannot exist, where the other calls answer -11 for
        // any port that is not open.
        EXPECT_EQ(vzOpenPort(port, 0), -1) << port;
        EXPECT_EQ(vzGetNumProperties(port), -11);
    }
    EXPECT_TRUE(fake.opened.empty());
}

TEST_F(VzConfigOnFake, OpenPortsAreClosedWhenTheLibraryUnloads) {
    fake.openResult = 3; // a warning still opens
    EXPECT_EQ(vzOpenPort(0, 0), 3);
    fake.openResult = 0;
    EXPECT_EQ(vzOpenPort(1, 0), 0);
    fake.closeResult = -5;
    EXPECT_EQ(vzClosePort(1), -5); // the port is closed whatever the camera answers
    EXPECT_EQ(vzGetNumProperties(1), -11);
    // Forgets the close of port 1, so the next check sees only what the reload closes: port 0, and
    // not port 1 a second time.
    fake.closed.clear();
    vzconfig::reload_for_tests(fake.lookup());
    EXPECT_EQ(fake.closed, std::vector<int32_t>{0});
    EXPECT_EQ(vzGetNumProperties(0), -11);
}

} // namespace
