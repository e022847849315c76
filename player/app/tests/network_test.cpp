// The dialogs that reach a device over the network, on the fake camera and a fake action
// responder in a private network namespace: register access, action commands and their
// acknowledgements, and the file transfer window closing when the link drops.
#include "tavrin_app/action_command_dlg.h"
#include "tavrin_app/file_transfer_dlg.h"
#include "tavrin_app/genicam_html.h"
#include "tavrin_app/hex_edit.h"
#include "tavrin_app/html_export.h"
#include "tavrin_app/register_interface_dlg.h"

#include "gigevision/coded_camera.h"
#include "platform/gige/testing.h"
#include "platform/temp_dir.h"
#include "qt_main.h"
#include "test_data.h"
#include "vazi/simulated_device.h"
#include "vazi/system.h"
#include "vazi/testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <zip.h>

using namespace tavrin;
using tavrin_test::wait_until;
namespace sim = platform::gige::testing;

namespace {

// A ZIP archive of one entry, as bytes.
std::string zip_of(const std::string& name, const std::string& contents) {
    platform::testing::TempDir dir;
    zipFile z = zipOpen64((dir / "a.zip").c_str(), 0);
    zip_fileinfo info{};
    zipOpenNewFileInZip(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
    zipWriteInFileInZip(z, contents.data(), static_cast<unsigned>(contents.size()));
    zipCloseFileInZip(z);
    // The archive is complete only after this call, which writes its directory, so the read comes
    // last.
    zipClose(z, nullptr);
    return tavrin_test::read_file(dir / "a.zip");
}

// Set while the constants of this file are initialised, before a test body runs, so the sockets of
// the tests are opened after the switch. If it is false, the tests that need the network skip
// themselves with the reason.
const bool g_private = sim::enter_private_network();
// Must stay the same address as the text that SetUp searches for, "00:0a:bc:de:f1:50".
const std::array<std::uint8_t, 6> kMac = {0x00, 0x0a, 0xbc, 0xde, 0xf1, 0x50};

// A device made by PvDevice::CreateAndConnect is given back through PvDevice::Free, not with
// delete.
struct DeviceDeleter {
    void operator()(PvDevice* d) const { PvDevice::Free(d); }
};

class OnFakeCamera : public ::testing::Test {
protected:
    // The camera must run and have its address before the search, which finds it by that address.
    // The PvSystem lives only for this function, while the connected device stays for the test
    // body. A skip or a failed assertion here keeps the body from running.
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        camera_ = std::make_unique<sim::FakeGigeCamera>();
        ASSERT_TRUE(camera_->running());
        camera_->set_mac(kMac);
        PvSystem system;
        system.SetDetectionTimeout(200);
        const PvDeviceInfo* info = nullptr;
        ASSERT_TRUE(system.FindDevice("00:0a:bc:de:f1:50", &info).IsOK());
        PvResult r;
        device_.reset(PvDevice::CreateAndConnect(info, &r));
        ASSERT_TRUE(r.IsOK()) << r.GetDescription().GetAscii();
    }
    // Members are destroyed in reverse order, so the device is freed while the camera it is
    // connected to still exists. Swapping the two would take the camera away first.
    std::unique_ptr<sim::FakeGigeCamera> camera_;
    std::unique_ptr<PvDevice, DeviceDeleter> device_;
};

TEST_F(OnFakeCamera, RegistersWrittenAndReadBack) {
    tavrin_test::ScriptedPrompts prompts;
    RegisterInterfaceDlg dlg(nullptr, &prompts);
    dlg.SetDevice(dynamic_cast<PvDeviceGEV*>(device_.get()));
    dlg.show();
    // Blanks and the "0x" prefix are accepted in the address, and a value without a prefix is read
    // as hexadecimal: "4d2" is 4*256 + 13*16 + 2 = 1234, which the camera's register must then
    // hold.
    dlg.Item<QLineEdit>(1148)->setText(" 0x1004 ");
    dlg.Item<QLineEdit>(1152)->setText("4d2");
    dlg.Item<QPushButton>(1064)->click();
    EXPECT_EQ(dlg.Item<QLineEdit>(1155)->text(), "OK");
    EXPECT_EQ(camera_->read_register(0x1004), 1234u);
    // The register is changed behind the dialog's back, so the read must fetch 0xBEEF from the
    // camera and cannot show the 1234 written before. The value is shown with eight digits.
    camera_->write_register(0x1004, 0xBEEF);
    dlg.Item<QLineEdit>(1139)->setText("1004");
    dlg.Item<QPushButton>(1060)->click();
    EXPECT_EQ(dlg.Item<QLineEdit>(1143)->text(), "0000BEEF");
    EXPECT_EQ(dlg.Item<QLineEdit>(1144)->text(), "OK");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(OnFakeCamera, FileTransferClosesWhenTheLinkDropsWhileIdle) {
    // Declared before the dialog, which uses its parameters, so that it outlives the dialog.
    vazi::simulated::FileSystem files({{"Settings", {1, 2, 3}, true, true}});
    FileTransferDlg dlg(device_.get(), nullptr, nullptr, files.parameters());
    dlg.show();
    vazi::testing::simulate_link_loss(device_.get());
    // The test waits because the window need not close within the call that reports the loss.
    EXPECT_TRUE(wait_until([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// The device's own description, plain and zipped in its memory, as HTML beside nothing else.
TEST_F(OnFakeCamera, DeviceDescriptionAsHtml) {
    platform::testing::TempDir user;
    // The export picks the path and the device writes its description there; the same step serves
    // the plain and the zipped round.
    auto save = [&](const std::string& path) { device_->DumpGenICamXML(path); };
    PvString name;
    ASSERT_TRUE(device_->GetDefaultGenICamXMLFilename(name).IsOK());
    std::string error;
    ASSERT_TRUE(ExportDeviceHtml(name.str(), save, user / "plain.html", "", error)) << error;
    const std::string plain = tavrin_test::read_file(user / "plain.html");
    EXPECT_NE(plain.find("<title>Velzora VZ-Sim</title>"), std::string::npos);
    EXPECT_NE(plain.find("<a href=\"#Kroval_Enable\">Kroval_Enable</a>"), std::string::npos);

    // The same description is now served as a ZIP from the camera's memory, so both pages can be
    // compared whole.
    const std::string zip =
        zip_of("VZ-Sim.xml", tavrin_test::read_file(sim::sim_camera_xml_path()));
    camera_->write_memory(0x9000, zip.data(), zip.size());
    // The URL gives file name, address and length, the last two in hexadecimal without a prefix. A
    // ZIP of 4096 bytes would read "Local:VZ-Sim.ZIP;9000;1000", matching the address written to
    // above.
    std::string url = "Local:VZ-Sim.ZIP;9000;" + QString::number(zip.size(), 16).toStdString();
    // Filled with zeros to the full 512 bytes, so nothing of the previous URL is left behind the
    // new one.
    url.resize(512, '\0');
    camera_->write_memory(0x200, url.data(), url.size());
    // Asked again on the same connection: the name must come from the URL just written, and its
    // ending makes the export unpack the file.
    ASSERT_TRUE(device_->GetDefaultGenICamXMLFilename(name).IsOK());
    EXPECT_EQ(name, "VZ-Sim.ZIP");
    EXPECT_EQ(ProposedHtmlName(name.str()), "vz-sim.html");
    ASSERT_TRUE(ExportDeviceHtml(name.str(), save, user / "zipped.html", "", error)) << error;
    EXPECT_EQ(tavrin_test::read_file(user / "zipped.html"), plain);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(user.path),
                            std::filesystem::directory_iterator()),
              2);
}

// The simulated KR7 camera's description (written without groups) documents its features.
TEST(CodedCameraDescription, PageListsTheCodingSwitch) {
    // Needs neither the fixture nor the private network, so it also runs where the other tests
    // skip.
    std::string html, error;
    ASSERT_TRUE(GenICamHtmlFromXml(simulators::gigevision::CodedCameraXml({}), html, error))
        << error;
    // The feature must appear twice: as the anchor of its own table row and as a link to that
    // anchor. One without the other would leave a dead link or an entry nothing points to.
    EXPECT_NE(html.find("<title>Velzora VZ-KR7-2048M</title>"), std::string::npos);
    EXPECT_NE(html.find("<td><a name=\"Kroval_Enable\"><b>Kroval_Enable</b></a></td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td><a href=\"#Kroval_Enable\">Kroval_Enable</a></td>"),
              std::string::npos);
}

TEST(ActionCommandNetwork, AcknowledgementsAreListed) {
    if (!g_private)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    // The responder's 16, 0x20 and 0x1 are the values typed into the dialog below as "0x10",
    // "0x20" and "1"; change them together.
    sim::FakeActionResponder responder("127.0.0.1", 16, 0x20, 0x1);
    ASSERT_TRUE(responder.running());
    ActionCommandDlg dlg;
    auto* list = dlg.Item<QListWidget>(1192);
    // Just the loopback interface stays checked, so the command goes out once and exactly one
    // acknowledgement is expected.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(list->item(i)->text().endsWith("127.0.0.1") ? Qt::Checked
                                                                                 : Qt::Unchecked);
    dlg.Item<CHexEdit>(1178)->setText("0x10");
    dlg.Item<CHexEdit>(1183)->setText("0x20");
    dlg.Item<CHexEdit>(1182)->setText("1");
    // Scheduled off: the edit's time still goes to the command, with the flag off.
    dlg.Item<CHexEdit>(1185)->setText("5000");
    // The zero time expected from the responder depends on this box being off at the start.
    ASSERT_FALSE(dlg.Item<QCheckBox>(1105)->isChecked());
    dlg.Item<QPushButton>(1057)->click();
    auto* acks = dlg.Item<QListWidget>(1190);
    // Must stop the test on failure, as item(0) of an empty list is null and the next line uses
    // it.
    ASSERT_EQ(acks->count(), 1);
    EXPECT_EQ(acks->item(0)->text(), "[ OK ] from 127.0.0.1");
    EXPECT_EQ(responder.taken(), 1u);
    // What was sent and what is kept differ: the responder sees time 0 as the flag is off, while
    // the dialog's command still holds the 5000 from the edit.
    EXPECT_EQ(responder.last_time(), 0u);
    EXPECT_EQ(dlg.command().GetScheduledTime(), 5000u);
    EXPECT_FALSE(dlg.command().GetScheduledTimeEnabled());
    EXPECT_EQ(dlg.command().GetDeviceKey(), 16u);
}

} // namespace
