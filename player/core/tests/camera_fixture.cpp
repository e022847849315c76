// The camera fixture: the private network, description files written for a variant, the fake
// camera started, and the player's device connected to it.
#include "camera_fixture.h"

#include "platform/temp_dir.h"

#include <fstream>
#include <sstream>

namespace tavrin_test {

namespace sim = platform::gige::testing;

namespace {
// Before any thread starts.
const bool g_private = sim::enter_private_network();

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened yields an
// empty string, not an error.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search goes on after the inserted text, so a replacement may contain what it replaces, as
// the VzDevice one in camera_xml does, without looping. from must not be empty.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

bool private_network() {
    return g_private;
}

// The same name overwrites the earlier file. The temporary stream closes at the end of its
// statement, so the content is on disk before the path is returned.
std::string write_test_file(const std::string& name, const std::string& content) {
    // One folder per test process: test programs run side by side, and a camera reads its
    // description file while another process could be rewriting a shared one.
    static const platform::testing::TempDir folder{"tavrin-camera"};
    const std::string path = (folder.path / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

// Kroval uses the simulated camera's description unchanged. The edits are plain text matches, tabs
// included: if the description's layout changes, a replacement quietly does nothing.
std::string camera_xml(CameraXml variant) {
    std::string xml = read(sim::sim_camera_xml_path());
    const char* name = "player-kroval.xml";
    if (variant == CameraXml::Plain) {
        replace_all(xml, "Kroval_Enable", "Kroval_Absent");
        name = "player-plain.xml";
    } else if (variant == CameraXml::Full) {
        const std::string features = read(TAVRIN_TEST_DATA "/player-features.xml");
        // Inserted just before the last closing tag, so the added features stay inside the root
        // element.
        xml.insert(xml.rfind("</RegisterDescription>"), features);
        replace_all(xml, "\t\t<pFeature>VzDevice</pFeature>\n",
                    "\t\t<pFeature>VzDevice</pFeature>\n\t\t<pFeature>PlayerTest</pFeature>\n");
        replace_all(xml, "\t\t<EnumEntry Name=\"Mono16\" NameSpace=\"Standard\">",
                    "\t\t<EnumEntry Name=\"Mono10\" NameSpace=\"Standard\">\n"
                    "\t\t\t<Value>17825795</Value>\n\t\t</EnumEntry>\n"
                    "\t\t<EnumEntry Name=\"Mono16\" NameSpace=\"Standard\">");
        name = "player-full.xml";
    }
    return write_test_file(name, xml);
}

void CameraTest::StartCamera(CameraXml variant, const std::string& model) {
    StartCamera(camera_xml(variant), model);
}

// The frame size, MAC and model are set before detection, so that FindDevice sees the finished
// camera and info_ carries the given model name.
void CameraTest::StartCamera(const std::string& xml_path, const std::string& model) {
    if (!private_network())
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    camera_ = std::make_unique<sim::FakeGigeCamera>("VZSIM0001", xml_path);
    ASSERT_TRUE(camera_->running());
    camera_->set_frame_size(64, 48);
    camera_->set_mac({0x00, 0x0a, 0xbc, 0xde, 0xf1, 0x23});
    // A fixed 32-byte field padded with zeros; the model name must not be longer.
    std::vector<char> name(32, 0);
    std::copy(model.begin(), model.end(), name.begin());
    camera_->write_memory(0x68, name.data(), name.size());
    system_.SetDetectionTimeout(200);
    // The text is the MAC set above, which singles out this camera.
    ASSERT_TRUE(system_.FindDevice("00:0a:bc:de:f1:23", &info_).IsOK());
}

void CameraTest::Connect(const tavrin::Setup& setup, bool complete) {
    device_.reset(tavrin::Device::Create(info_, &controller_, &log_));
    ASSERT_NE(device_, nullptr);
    // A local copy, because Connect takes the channel by reference and may replace it with the one
    // the camera reports.
    std::uint16_t channel = setup.GetDefaultChannel();
    const PvResult r = device_->Connect(&progress_, setup, info_, channel,
                                        tavrin::Device::DefaultCommunicationText(PvDeviceTypeGEV));
    ASSERT_TRUE(r.IsOK()) << r.GetDescription().GetAscii();
    device_->SetPlayer(&player_);
    device_->SetDeviceClass(info_->GetClass());
    // Tests that call later steps themselves, such as the packet size negotiation, pass false.
    if (complete)
        device_->CompleteConnect(nullptr);
}

// Uses EXPECT because ASSERT cannot return from a function with a value. A failed read marks the
// test as failed and gives -1.
std::int64_t CameraTest::integer(const char* name) {
    std::int64_t value = -1;
    EXPECT_TRUE(params()->GetIntegerValue(name, value).IsOK()) << name;
    return value;
}

} // namespace tavrin_test
