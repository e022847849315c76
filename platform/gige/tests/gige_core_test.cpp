// The core against the fake camera: discovery, feature parameters and values, the feature list,
// complete and incomplete streams, USB3 devices, and descriptions with reference cycles refused.
#include "platform/gige.h"
#include "platform/gige/gvcp.h"
#include "platform/gige/testing.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>

using namespace platform::gige;
namespace sim = platform::gige::testing;

namespace {

// Drives the public device, feature and stream calls against simulated cameras and checks values,
// statuses and frames. The fixture's tests share one path: SetUp starts a fresh fake camera on
// loopback, open() connects to it, and the test then works through the device's features or a
// stream. The network namespace is entered here, in a static initialiser, so that it happens
// before a test starts a thread; where that fails the fixture's tests are skipped. The USB3 and
// description tests need no network and run without the fixture.
const bool g_private_network = sim::enter_private_network();

class GigeCore : public ::testing::Test {
protected:
    // A skip returns before the camera exists, so camera_ stays null and the test body does not
    // run.
    void SetUp() override {
        if (!g_private_network)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        camera_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(camera_->running());
        camera_->set_frame_size(64, 48);
    }

    std::unique_ptr<Device> open() {
        // Starts from a value other than ok, so the check below fails unless open_gige really sets
        // the status. The device may still be null: each caller asserts it.
        Status s = 0xFFFF;
        auto device = Device::open_gige(inet_addr("127.0.0.1"), inet_addr("127.0.0.1"), s);
        EXPECT_EQ(s, status::ok);
        return device;
    }

    std::unique_ptr<sim::FakeGigeCamera> camera_;
};

TEST_F(GigeCore, DiscoveryFindsTheCameraOnLoopbackWithItsIdentity) {
    std::vector<gvcp::DiscoveredDevice> found;
    ASSERT_EQ(gvcp::discover(found, 200), status::ok);
    // Exactly one: the private namespace keeps other cameras, and those of parallel test
    // processes, out of the answer.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ip, inet_addr("127.0.0.1"));
    EXPECT_EQ(found[0].serial, "VZSIM0001");
    EXPECT_EQ(found[0].manufacturer, "Aravis");
    EXPECT_EQ(found[0].host.name, "lo");

    // Restricted to an interface index that does not exist, nothing is asked.
    EXPECT_EQ(gvcp::discover(found, 50, 9999), status::cannot_create_socket);
}

TEST_F(GigeCore, FeatureParametersCarryLimitsAccessVisibilityAndInvalidators) {
    auto device = open();
    ASSERT_TRUE(device);
    Features& f = device->features();
    FeatureParameters p;
    ASSERT_EQ(f.parameters("TestIncrement", p), status::ok);
    EXPECT_EQ(p.type, feature_type::integer);
    EXPECT_EQ(p.increment, 4u);
    EXPECT_EQ(p.intMax, 1000);
    EXPECT_EQ(p.visibility, 2);
    EXPECT_EQ(p.access, 0x5257);
    EXPECT_EQ(p.address, 0x1008u);
    std::string tip;
    EXPECT_EQ(f.tooltip("TestIncrement", tip), status::ok);
    EXPECT_EQ(tip, "An integer in steps of four");

    ASSERT_EQ(f.parameters("TestReadOnly", p), status::ok);
    EXPECT_EQ(p.access, 0x524F);
    ASSERT_EQ(f.parameters("TestHex", p), status::ok);
    EXPECT_EQ(p.representation, 4);
    ASSERT_EQ(f.parameters("TestBoolean", p), status::ok);
    EXPECT_EQ(p.type, feature_type::boolean);
    // Values other than 1 and 0, so code that took those for granted would fail here and at the
    // register check in the next test.
    EXPECT_EQ(p.onValue, 321u);
    EXPECT_EQ(p.offValue, 123u);
    ASSERT_EQ(f.parameters("TestFloat", p), status::ok);
    EXPECT_EQ(p.type, feature_type::floating);
    EXPECT_DOUBLE_EQ(p.floatMax, 100.0);
    EXPECT_EQ(p.displayNotation, 1);
    EXPECT_EQ(p.displayPrecision, 3);
    ASSERT_EQ(f.parameters("DeviceReset", p), status::ok);
    EXPECT_EQ(p.type, feature_type::command);
    EXPECT_EQ(p.commandValue, 1u);
    ASSERT_EQ(f.parameters("PixelFormat", p), status::ok);
    EXPECT_EQ(p.type, feature_type::enumeration);
    EXPECT_GE(p.enumCount, 5);

    ASSERT_EQ(f.parameters("TestInvalidated", p), status::ok);
    EXPECT_EQ(p.invalidatorCount, 2);
    std::string inv;
    // The count is 2, so the indexes are 0 and 1; index 2 is the first one past the end.
    EXPECT_EQ(f.invalidator("TestInvalidated", 1, inv), status::ok);
    EXPECT_EQ(inv, "TestHex");
    EXPECT_EQ(f.invalidator("TestInvalidated", 2, inv), status::feature_item_not_available);

    EXPECT_EQ(f.parameters("NoSuchFeature", p), status::unknown_feature);
}

TEST_F(GigeCore, ValuesRoundTripIncludingSixtyFourBitIntegers) {
    auto device = open();
    ASSERT_TRUE(device);
    Features& f = device->features();
    // Needs 37 bits: cut to 32 it would come back as 0x3456789A, and the comparison would fail.
    const std::int64_t big = 0x123456789ALL;
    ASSERT_EQ(f.set_integer("Test64", big), status::ok);
    std::int64_t v = 0;
    ASSERT_EQ(f.get_integer("Test64", v), status::ok);
    EXPECT_EQ(v, big);
    ASSERT_EQ(f.set_float("TestFloat", -12.5), status::ok);
    double d = 0;
    ASSERT_EQ(f.get_float("TestFloat", d), status::ok);
    EXPECT_DOUBLE_EQ(d, -12.5);
    ASSERT_EQ(f.set_string("TestStringReg", "hello"), status::ok);
    std::string s;
    ASSERT_EQ(f.get_string("TestStringReg", s), status::ok);
    EXPECT_EQ(s, "hello");
    ASSERT_EQ(f.set_boolean("TestBoolean", true), status::ok);
    // Looks at the camera's register itself, past the feature layer: true must arrive as the on
    // value 321.
    EXPECT_EQ(camera_->read_register(0x1f0), 321u);
    ASSERT_EQ(f.set_enumeration("PixelFormat", "Mono16"), status::ok);
    ASSERT_EQ(f.get_enumeration("PixelFormat", s), status::ok);
    EXPECT_EQ(s, "Mono16");
    EXPECT_NE(f.set_enumeration("PixelFormat", "NoSuchFormat"), status::ok);
}

TEST_F(GigeCore, FeatureListWalksCategoriesDepthFirst) {
    auto device = open();
    ASSERT_TRUE(device);
    std::vector<FeatureListEntry> list;
    ASSERT_EQ(device->features().list(list), status::ok);
    // Gives list.end() for a missing name, so both results are asserted before they are
    // dereferenced.
    auto find = [&](const std::string& name) {
        return std::find_if(list.begin(), list.end(),
                            [&](const FeatureListEntry& e) { return e.name == name; });
    };
    auto category = find("VzTest");
    ASSERT_NE(category, list.end());
    EXPECT_FALSE(category->isFeature);
    EXPECT_EQ(category->level, 0);
    auto feature = find("TestHex");
    ASSERT_NE(feature, list.end());
    EXPECT_TRUE(feature->isFeature);
    EXPECT_EQ(feature->level, 1);
    // Compares positions in the vector: a category comes before the features inside it.
    EXPECT_GT(feature, category);
}

TEST_F(GigeCore, StreamDeliversCompleteMono8Frames) {
    auto device = open();
    ASSERT_TRUE(device);
    Status s = 0;
    auto stream = device->open_stream(s);
    ASSERT_TRUE(stream);
    // Four buffers of 3072 bytes, one byte a pixel, tagged 0 to 3; the tag comes back in the
    // frame.
    for (int i = 0; i < 4; ++i)
        stream->add_buffer(64 * 48, nullptr, static_cast<std::uintptr_t>(i));
    ASSERT_EQ(device->features().execute("AcquisitionStart"), status::ok);
    int complete = 0;
    // Five frames from four buffers: the fifth can arrive only because a buffer was given back
    // with requeue().
    for (int i = 0; i < 5; ++i) {
        Frame frame;
        const Status st = stream->pop(2000, frame);
        ASSERT_EQ(st, status::ok);
        EXPECT_EQ(frame.width, 64u);
        EXPECT_EQ(frame.height, 48u);
        EXPECT_EQ(frame.pixelType, 0x01080001u);
        EXPECT_EQ(frame.size, 64u * 48u);
        EXPECT_LT(frame.tag, 4u);
        stream->requeue(frame);
        ++complete;
    }
    device->features().execute("AcquisitionStop");
    EXPECT_EQ(complete, 5);
    // At least five, since the camera goes on sending until the stop and further frames may
    // complete.
    EXPECT_GE(stream->statistics().completed, 5u);
}

TEST_F(GigeCore, LostPacketsGiveIncompleteFramesNotCrashes) {
    const sim::GlibWarnings warnings; // nothing asked of a buffer that cannot answer it
    // 65536 bytes instead of 3072 spread a frame over many more packets, so with a loss ratio of
    // 0.3 an incomplete frame is nearly certain among six.
    camera_->set_frame_size(256, 256);
    camera_->set_lost_ratio(0.3);
    auto device = open();
    ASSERT_TRUE(device);
    Status s = 0;
    auto stream = device->open_stream(s);
    ASSERT_TRUE(stream);
    // The fake camera cannot resend: asking for it must not hold incomplete frames back.
    EXPECT_FALSE(stream->packet_resend_supported());
    stream->set_packet_resend(true);
    EXPECT_FALSE(stream->packet_resend());
    for (int i = 0; i < 4; ++i)
        stream->add_buffer(256 * 256, nullptr, 0);
    ASSERT_EQ(device->features().execute("AcquisitionStart"), status::ok);
    int incomplete = 0;
    for (int i = 0; i < 6; ++i) {
        Frame frame;
        const Status st = stream->pop(2000, frame);
        if (st == status::timeout)
            continue;
        EXPECT_TRUE(st == status::ok || st == status::grab_error) << std::hex << st;
        if (st == status::grab_error) {
            EXPECT_GT(frame.missingPackets, 0u);
            ++incomplete;
        }
        stream->requeue(frame);
    }
    device->features().execute("AcquisitionStop");
    // Guards against a run in which nothing was lost, where the checks inside the loop would prove
    // nothing.
    EXPECT_GT(incomplete, 0);
    EXPECT_GT(stream->statistics().missingPackets, 0u);
    // Read while the collector still lives; each message becomes a failure of its own and the loop
    // goes on.
    for (const std::string& m : warnings.messages())
        ADD_FAILURE() << "GLib: " << m;
}

TEST(GigeUsb3, SimulatedDeviceRunsItsDescriptionOverItsRegisters) {
    sim::enable_simulated_usb3(1);
    const auto devices = Device::enumerate_usb3();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.back().id, "VZSIM-U3V-1");
    Status s = 0;
    auto device = Device::open_usb3("VZSIM-U3V-1", s);
    ASSERT_TRUE(device);
    const std::string xml = device->genicam_xml();
    ASSERT_FALSE(xml.empty());
    // A second feature set built from the same description, reaching the registers through the
    // device's memory calls. The lambdas hold references to device, which is declared earlier and
    // so outlives them.
    auto features = Features::from_xml(
        xml,
        [&](std::uint64_t a, std::uint32_t n, void* b) { return device->read_memory(a, n, b); },
        [&](std::uint64_t a, std::uint32_t n, const void* b) {
            return device->write_memory(a, n, b);
        },
        s);
    ASSERT_TRUE(features);
    // Written through one set and read through the device's own: 40 returns only if both reach the
    // same register.
    ASSERT_EQ(features->set_integer("TestIncrement", 40), status::ok);
    std::int64_t v = 0;
    ASSERT_EQ(device->features().get_integer("TestIncrement", v), status::ok);
    EXPECT_EQ(v, 40);
    EXPECT_FALSE(Device::open_usb3("VZSIM-U3V-7", s));
    EXPECT_NE(s, status::ok);
}

// A small description over one register: the root category holds `members`, then `nodes`.
std::string
SmallDescription(const std::string& nodes,
                 const std::string& members = "<pFeature>A</pFeature><pFeature>B</pFeature>") {
    // R, a 4-byte register at address 0, and its port are added to every description, so `nodes`
    // may point at R without defining it. The default members expect nodes named A and B.
    return "<?xml version=\"1.0\"?><RegisterDescription ModelName=\"R\" VendorName=\"V\" "
           "StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" SchemaMinorVersion=\"0\" "
           "SchemaSubMinorVersion=\"1\" MajorVersion=\"1\" MinorVersion=\"0\" "
           "SubMinorVersion=\"0\" ToolTip=\"t\" ProductGuid=\"0\" VersionGuid=\"0\" "
           "xmlns=\"http://www.genicam.org/GenApi/Version_1_0\"><Category Name=\"Root\">" +
           members + "</Category>" + nodes +
           "<IntReg Name=\"R\"><Address>0</Address><Length>4</Length>"
           "<AccessMode>RW</AccessMode><pPort>Device</pPort><Sign>Unsigned</Sign>"
           "<Endianess>BigEndian</Endianess></IntReg><Port Name=\"Device\"/>"
           "</RegisterDescription>";
}

// Builds features over a device that does not exist: every read gives zero bytes and every write
// is accepted and dropped, so a value taken from R is 0.
std::unique_ptr<Features> OverZeroRegisters(const std::string& xml, Status& s) {
    return Features::from_xml(
        xml,
        [](std::uint64_t, std::uint32_t n, void* b) {
            std::memset(b, 0, n);
            return status::ok;
        },
        [](std::uint64_t, std::uint32_t, const void*) { return status::ok; }, s);
}

// A description whose nodes lead back to themselves is refused before the feature library would
// follow the ring without end; references that are not followed (invalidators, selected
// features, category members) may form rings.
TEST(GigeFeatures, DescriptionsWithReferenceRingsAreRefused) {
    struct Case {
        const char* nodes;
        bool refused;
    };
    // The first case joins A and B by invalidators alone and is accepted. In the second A is its
    // own value, with spaces around the name, so the ring is found only if the name is trimmed.
    // The third closes through two kinds of reference, A to B by pIsLocked and B to A by pMax. In
    // the fourth an entry's pIsAvailable names the enumeration that holds it, and the description
    // must load.
    const Case cases[] = {
        {"<Integer Name=\"A\"><pValue>R</pValue><pInvalidator>B</pInvalidator></Integer>"
         "<Integer Name=\"B\"><pValue>R</pValue><pInvalidator>A</pInvalidator></Integer>",
         false},
        {"<Integer Name=\"A\"><pValue> A </pValue></Integer><Integer Name=\"B\"><pValue>R"
         "</pValue></Integer>",
         true},
        {"<Integer Name=\"A\"><pValue>R</pValue><pIsLocked>B</pIsLocked></Integer>"
         "<Integer Name=\"B\"><pValue>R</pValue><pMax>A</pMax></Integer>",
         true},
        {"<Enumeration Name=\"A\"><EnumEntry Name=\"E\"><Value>0</Value><pIsAvailable>A"
         "</pIsAvailable></EnumEntry><pValue>R</pValue></Enumeration>"
         "<Integer Name=\"B\"><pValue>R</pValue></Integer>",
         false},
    };
    for (const Case& c : cases) {
        Status s = status::ok;
        auto features = OverZeroRegisters(SmallDescription(c.nodes), s);
        EXPECT_EQ(features == nullptr, c.refused) << c.nodes;
        if (c.refused) {
            EXPECT_EQ(s, status::xml_open_error);
            continue;
        }
        // Starts at -1, so the 0 below must come from the register.
        std::int64_t v = -1;
        EXPECT_EQ(features->get_integer("B", v), status::ok);
        EXPECT_EQ(v, 0);
    }
}

// A category inside itself, or named twice in each of a chain of categories, is listed without
// being entered again and again.
TEST(GigeFeatures, CategoryListsEndOnCategoriesInsideThemselves) {
    std::string chain;
    // C0 to C39 each name themselves once and the next category twice. Entering every mention
    // would double the work at each level, about 2^40 visits at the end of the chain.
    for (int i = 0; i < 40; ++i) {
        const std::string next = "<pFeature>C" + std::to_string(i + 1) + "</pFeature>";
        chain += "<Category Name=\"C" + std::to_string(i) + "\"><pFeature>C" + std::to_string(i) +
                 "</pFeature>" + next + next + "</Category>";
    }
    Status s = status::ok;
    auto features = OverZeroRegisters(
        SmallDescription(chain + "<Integer Name=\"A\"><pValue>R</pValue></Integer>",
                         "<pFeature>A</pFeature><pFeature>C0</pFeature>"),
        s);
    ASSERT_TRUE(features);
    std::vector<FeatureListEntry> list;
    ASSERT_EQ(features->list(list), status::ok);
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[1].name, "C0");
    EXPECT_EQ(list[2].name, "C0"); // inside itself: listed, not entered
    EXPECT_LE(list.size(), 65536u);
}

} // namespace
