// The main dialog on simulated devices in a private network namespace: selecting and connecting,
// the controls a connection enables, the codec switch, the status box while recording, lost
// links with and without recovery, sources, the register interface, device XML names, projects
// with a device, and the frame grabber's taller window.
#include "tavrin_app/profile.h"
#include "tavrin_app/tavrin_dlg.h"

#include "gigevision/coded_camera.h"
#include "gigevision/frame_grabber.h"
#include "gigevision/multi_source.h"
#include "gigevision/zipped_camera.h"
#include "platform/gige/testing.h"
#include "tavrin/player.h"
#include "tavrin_app/warning_dlg.h"
#include "tavrin_dlg_fixture.h"
#include "tavrin_ui/filtering_dlg.h"
#include "test_data.h"
#include "vazi/testing.h"
#include "vazi/windows.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

using namespace tavrin;
using tavrin_test::wait_until;
namespace sim = platform::gige::testing;
namespace gv = simulators::gigevision;

namespace {

// Set during static initialisation, ahead of the tests and of the QApplication made in
// QtEnvironment::SetUp. When false, the tests of this file skip themselves.
const bool g_private = sim::enter_private_network();
// An upper bound only: wait_until returns as soon as its condition holds, so the full 20 seconds
// pass only in a failing test.
constexpr int kWaitMs = 20000;

// Feature windows that stay open until closed, counted.
class OpenView : public PvGenBrowserView {
public:
    explicit OpenView(std::atomic<int>& open) : open_(open) { ++open_; }
    ~OpenView() override { --open_; }
    bool IsOpen() const override { return true; }

private:
    // Refers to the fixture's counter, so a view must not outlive the fixture.
    std::atomic<int>& open_;
};

// Base for the tests with devices. It replaces the feature browser with a provider that records
// each title and hands out counted views, and takes the dialog down before putting the old
// provider back.
class NetworkDialogTest : public tavrin_test::DialogTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from this function only. The test body is then left out, but TearDown
        // still runs, so it has to cope with a fixture that was never set up.
        if (!g_private)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        DialogTest::SetUp();
        previous_ = PvSetGenBrowserProvider(
            [this](const std::string& title, PvGenParameterArray*, PvGenVisibility, bool modal,
                   PvWindowHandle) -> std::unique_ptr<PvGenBrowserView> {
                browsers_.push_back(title);
                // A modal browser is recorded by title only; with no view returned it does not
                // enter openBrowsers_.
                if (modal)
                    return nullptr;
                return std::make_unique<OpenView>(openBrowsers_);
            });
    }
    void TearDown() override {
        // dlg_ is null when the test was skipped or never opened the dialog.
        if (dlg_)
            dlg_->Disconnect(true);
        DialogTest::TearDown();
        // Restored after the dialog is gone, since the installed provider captures this fixture.
        // In a skipped test previous_ was never assigned, so it must not be put back.
        if (g_private)
            PvSetGenBrowserProvider(previous_);
    }

    // A search that fails is recorded as a test failure but does not stop the caller, so tests
    // that read through the result first assert that it is not null.
    const PvDeviceInfo* Find(const std::string& id) {
        const PvDeviceInfo* info = nullptr;
        system_.SetDetectionTimeout(300);
        EXPECT_TRUE(system_.FindDevice(PvString(id), &info).IsOK()) << id;
        return info;
    }
    // Connects the dialog to the device as the user's connect does, the role as it is.
    TavrinDlg& ConnectTo(const std::string& id) {
        // Reuses an open dialog, so a test can disconnect and connect again with the same session
        // state, prompts and stored "don't show" choices.
        TavrinDlg& dlg = dlg_ ? *dlg_ : Open();
        dlg.Connect(Find(id));
        EXPECT_TRUE(dlg.player().GetDeviceObject() != nullptr &&
                    dlg.player().GetDeviceObject()->IsConnected())
            << id;
        return dlg;
    }
    QString Text(int id) { return dlg_->Item<QLineEdit>(id)->text(); }
    // Ctrl+Alt+R, to the active window as the keyboard gives it.
    static void PressRegisterKeys(TavrinDlg& dlg) {
        // A key shortcut is matched against the active window, so activation is awaited before the
        // key is sent.
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(&dlg, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    }

    PvSystem system_;
    PvGenBrowserProvider previous_;
    std::vector<std::string> browsers_;
    // Starts at zero for each test, as googletest builds a new fixture object for each one.
    std::atomic<int> openBrowsers_{0};
};

// Adds one running coded camera to the network fixture. A test may reset camera_ to make the
// device vanish and create it again to bring it back.
class Kr7DialogTest : public NetworkDialogTest {
protected:
    void SetUp() override {
        NetworkDialogTest::SetUp();
        // The skip in the base SetUp ended only that function; without this check a camera would
        // be started although the private network is not there.
        if (IsSkipped())
            return;
        camera_ = std::make_unique<gv::CodedCamera>();
        ASSERT_TRUE(camera_->running());
    }
    void TearDown() override {
        // The base goes first, so the dialog disconnects while the camera can still answer.
        NetworkDialogTest::TearDown();
        camera_.reset();
    }
    std::string Address() const { return camera_->options().address; }
    // Play by a click until the display thread has shown a frame, then Stop by a click.
    static void PlayAFrameAndStop(TavrinDlg& dlg) {
        QTest::mouseClick(dlg.GetDlgItem(IDC_PLAY), Qt::LeftButton);
        PvBuffer* latest = nullptr;
        ASSERT_TRUE(wait_until(
            [&] { return dlg.player().GetDisplayThread().RetrieveLatestBuffer(&latest).IsOK(); },
            kWaitMs));
        // Pairs with the one successful retrieve that ended the wait, and comes before Stop.
        dlg.player().GetDisplayThread().ReleaseLatestBuffer();
        QTest::mouseClick(dlg.GetDlgItem(IDC_STOP), Qt::LeftButton);
    }
    std::unique_ptr<gv::CodedCamera> camera_;
};

TEST_F(Kr7DialogTest, SelectConnectWarnsOnceAndShowsTheDevice) {
    const PvDeviceInfo* found = Find(Address());
    ASSERT_NE(found, nullptr);
    // Stands in for the selection dialog. The list comes from the dialog's own search, so the
    // device is matched by connection ID and not by pointer; if it is absent, null is returned, as
    // for a cancelled selection.
    const PvDeviceFinderProvider finder = PvSetDeviceFinderProvider(
        [found](const std::string& title, const std::vector<const PvDeviceInfo*>& devices,
                PvWindowHandle) {
            EXPECT_EQ(title, "Device Selection");
            for (const PvDeviceInfo* d : devices)
                if (d->GetConnectionID() == found->GetConnectionID())
                    return d;
            return static_cast<const PvDeviceInfo*>(nullptr);
        });
    TavrinDlg& dlg = Open();
    QString warning;
    onModal = [&](QDialog& d) {
        // Only the driver warning is handled; any other modal dialog raised during the connect
        // falls through to Rejected.
        if (auto* w = dynamic_cast<WarningDlg*>(&d)) {
            // Shown without an event loop of its own: the handler reads the label, ticks the box
            // and accepts directly, so nothing waits for a user.
            d.show();
            warning = d.findChild<QLabel*>()->text();
            d.findChild<QCheckBox*>()->setChecked(true);
            w->accept();
            return static_cast<int>(QDialog::Accepted);
        }
        return static_cast<int>(QDialog::Rejected);
    };
    QTest::mouseClick(dlg.GetDlgItem(IDC_CONNECT), Qt::LeftButton);
    // Raw sockets (root) count as the driver: the warning shows only without them.
    const auto* adapter = dynamic_cast<const PvNetworkAdapter*>(found->GetInterface());
    ASSERT_NE(adapter, nullptr);
    // Which branch applies depends on the rights the tests run with, so both outcomes are checked:
    // no warning at all, or the full text and the stored choice.
    if (adapter->IsDoziveDriverInstalled()) {
        EXPECT_TRUE(warning.isEmpty());
    } else {
        // The warning's own words, then what it means on Linux.
        EXPECT_TRUE(warning.startsWith(
            "You have chosen to connect to a GigE Vision device through a network interface, "
            "which does not employ an vAZI driver. vAZI drivers are recommended for optimal "
            "streaming performance.\n\nOn Linux, the vAZI driver is the packet-socket receive "
            "path"))
            << warning.toStdString();
        EXPECT_TRUE(warning.contains("\"sudo setcap cap_net_raw+ep\"")) << warning.toStdString();
        EXPECT_EQ(dlg.UserProfile().Value("DontShowNoDriverWarning", "0").toInt(), 1);
    }
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_TRUE(dlg.player().IsStreamOpen());
    ASSERT_TRUE(dlg.player().GetDeviceObject() != nullptr);
    EXPECT_EQ(Text(IDC_MODEL), "VZ-KR7-2048M");
    EXPECT_EQ(Text(IDC_VENDOR), "Velzora AG");
    EXPECT_EQ(Text(IDC_IP), QString::fromStdString(Address()));
    EXPECT_EQ(Text(IDC_MAC), "00:0a:bc:4b:52:37");
    EXPECT_FALSE(dlg.GetDlgItem(IDC_CONNECT)->isEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_DISCONNECT)->isEnabled());
    for (int id : {IDC_COMMUNICATION, IDC_DEVICE, IDC_STREAM, IDC_PLAY, IDC_KROVAL})
        EXPECT_TRUE(dlg.GetDlgItem(id)->isEnabled()) << id;
    // This camera has the Kroval switch but not the Tessoval one, and no Camera Link button, so
    // only the first of the three is offered.
    EXPECT_FALSE(dlg.GetDlgItem(IDC_TESSOVAL)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_CAMERA_LINK)->isVisible());
    EXPECT_NE(dlg.eventMonitor(), nullptr);

    // After a disconnect the device fields empty, Connect becomes available again and the mode
    // list loses its entries.
    QTest::mouseClick(dlg.GetDlgItem(IDC_DISCONNECT), Qt::LeftButton);
    EXPECT_EQ(Text(IDC_MODEL), "");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_CONNECT)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_PLAY)->isEnabled());
    EXPECT_EQ(dlg.Item<QComboBox>(IDC_MODE)->count(), 0);

    // Ticked once: no warning the second time.
    modals_.clear();
    QTest::mouseClick(dlg.GetDlgItem(IDC_CONNECT), Qt::LeftButton);
    EXPECT_TRUE(dlg.player().GetDeviceObject() != nullptr);
    // Each entry starts with the class name, so searching for "WarningDlg" finds the dialog
    // whatever its title. Where the driver is present, there was no warning the first time either.
    for (const std::string& m : modals_)
        EXPECT_EQ(m.find("WarningDlg"), std::string::npos) << m;
    // Puts back the finder that was active before this test; the provider is global and would
    // otherwise stay for later tests.
    PvSetDeviceFinderProvider(finder);
}

TEST_F(Kr7DialogTest, ChangedDeviceSettingsAreRemindedOnDisconnect) {
    TavrinDlg& dlg = ConnectTo(Address());
    // Nothing changed: no reminder.
    dlg.Disconnect(false);
    EXPECT_TRUE(modals_.empty());
    ConnectTo(Address());
    // Changing the browser's visibility level is enough to count as a changed session
    // configuration, with no device feature touched.
    dlg.communicationBrowser().SetVisibility(PvGenVisibilityExpert);
    // Ticks "don't show again" and accepts, which is what stores DontShowPersistenceWarning as 1
    // in the profile.
    onModal = [](QDialog& d) {
        d.findChild<QCheckBox*>()->setChecked(true);
        d.accept();
        return static_cast<int>(QDialog::Accepted);
    };
    dlg.Disconnect(false);
    ASSERT_EQ(modals_.size(), 1u);
    EXPECT_EQ(modals_[0], "tavrin::PersistenceInfoDlg Session Configuration Changed");
    EXPECT_EQ(dlg.UserProfile().Value("DontShowPersistenceWarning", "0").toInt(), 1);
    // The reminder also clears the change mark, so the next connection starts with nothing to
    // report.
    EXPECT_FALSE(dlg.communicationBrowser().HasChanged());
    // Ticked: not again.
    ConnectTo(Address());
    // Guru and not Expert again, so that this is a real change even if the browser kept its level
    // from before. The count staying at 1 is then due to the stored choice.
    dlg.communicationBrowser().SetVisibility(PvGenVisibilityGuru);
    dlg.Disconnect(false);
    EXPECT_EQ(modals_.size(), 1u);
    EXPECT_EQ(dlg.windowTitle(), "VZ Tavrin 2.50");
}

TEST_F(Kr7DialogTest, ReceiverConnectsAsControllerWithDefaultsOnYes) {
    TavrinDlg& dlg = Open();
    const PvDeviceInfo* found = Find(Address());
    ASSERT_NE(found, nullptr);
    // Copies the running camera's data and alters the device class alone, so the dialog sees a
    // receiver, transceiver or peripheral that really answers at the camera's address.
    auto as_class = [&](PvDeviceClass c) {
        vazi::detail::DeviceInfoData data = found->data();
        data.deviceClass = c;
        return PvDeviceInfoGEV(data, found->GetInterface());
    };
    const tavrin::Setup defaults;
    tavrin::Setup& setup = dlg.player().GetSetup();
    // A port unlike the default, so that going back to the defaults shows: after Yes it must equal
    // that of the untouched `defaults`, not 4321.
    setup.SetUnicastPort(4321);
    // Needed because an empty queue answers No.
    prompts_.answers.push_back(IPrompt::AnswerYes);
    const PvDeviceInfoGEV receiver = as_class(PvDeviceClassReceiver);
    dlg.Connect(&receiver);
    EXPECT_EQ(prompts_.questions.size(), 1u);
    EXPECT_EQ(setup.GetRole(), kRoleCtrl);
    EXPECT_EQ(setup.GetUnicastPort(), defaults.GetUnicastPort());
    ASSERT_TRUE(dlg.player().GetDeviceObject() != nullptr);
    EXPECT_FALSE(dlg.player().IsStreamOpen()); // a controller opens no stream
    // Frees the camera for the connects below, each of which takes control or monitors it anew.
    dlg.Disconnect(true);

    // Roles 1 and 3 ask nothing, whatever the class.
    for (std::int32_t role : {kRoleCtrl, kRoleMonitor})
        for (PvDeviceClass c :
             {PvDeviceClassReceiver, PvDeviceClassTransceiver, PvDeviceClassPeripheral}) {
            setup.SetRole(role);
            const PvDeviceInfoGEV info = as_class(c);
            // Cleared in each turn, so a question is charged to the role and class that raised it.
            prompts_.questions.clear();
            dlg.Connect(&info);
            EXPECT_TRUE(prompts_.questions.empty()) << role << " " << c;
            EXPECT_EQ(setup.GetRole(), role);
            dlg.Disconnect(true);
        }
}

TEST_F(Kr7DialogTest, FailedConnectShowsItsResult) {
    // ConnectFailure is called directly here. A result such as TIMEOUT passes with its own text;
    // DEVICE_CONNECTION_FAILED keeps its code but has its description, here "x", replaced by the
    // advice on power, ending in the name of the code.
    const PvResult plain = TavrinDlg::ConnectFailure(PvResult(PvResult::Code::TIMEOUT, "late"));
    EXPECT_EQ(plain.GetDescription().str(), "late");
    const PvResult power =
        TavrinDlg::ConnectFailure(PvResult(PvResult::Code::DEVICE_CONNECTION_FAILED, "x"));
    EXPECT_EQ(power.GetCode(), PvResult::Code::DEVICE_CONNECTION_FAILED);
    EXPECT_EQ(power.GetDescription().str(),
              "Connection Failed. Ensure the device has the correct amount of power supplied to "
              "it. For example, your device may require an external power supply when powering a "
              "camera. See the documentation accompanying the video interface for detailed power "
              "information and troubleshooting tips. Details: DEVICE_CONNECTION_FAILED");

    // A device that does not answer: the error box, and the controls refreshed all the same.
    TavrinDlg& dlg = Open();
    const PvDeviceInfo* found = Find(Address());
    ASSERT_NE(found, nullptr);
    // The data is copied while the camera runs; resetting camera_ then leaves a well-formed
    // description of a device that no longer answers.
    vazi::detail::DeviceInfoData data = found->data();
    camera_.reset();
    PvDeviceInfoGEV gone(data, found->GetInterface());
    dlg.Connect(&gone);
    // Exactly one box: the failure is told once, and through a message rather than a question.
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].title, "Error");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_CONNECT)->isEnabled());
    EXPECT_NE(dlg.eventMonitor(), nullptr);
}

// Switches the codec on, off and on again through the check box, and reads the device after the
// first two clicks to see that the image width follows: the interface width while coded, the full
// 2048 after switching off.
TEST_F(Kr7DialogTest, KrovalSwitchCopiesTheInterfaceWidth) {
    TavrinDlg& dlg = ConnectTo(Address());
    PvGenParameterArray* p = dlg.player().GetDeviceParameters();
    auto integer = [&](const char* name) {
        std::int64_t v = -1;
        p->GetIntegerValue(name, v);
        return v;
    };
    auto* box = dlg.Item<QCheckBox>(IDC_KROVAL);
    ASSERT_TRUE(box->isEnabled());
    // QTest clicks the centre by default, which in a wide check box can lie beyond its label,
    // where a click does not toggle it. Five pixels from the left edge hits the indicator.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    bool on = false;
    p->GetBooleanValue("Kroval_Enable", on);
    EXPECT_TRUE(on);
    EXPECT_EQ(integer("Width"), integer("WidthInterface"));
    // Guards the comparison above: were the interface width equal to the full width, copying it
    // would prove nothing.
    EXPECT_LT(integer("Width"), 2048);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    p->GetBooleanValue("Kroval_Enable", on);
    EXPECT_FALSE(on);
    EXPECT_EQ(integer("Width"), 2048);
    // A disconnect clears the box of a camera that had the feature.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    ASSERT_TRUE(box->isChecked());
    dlg.Disconnect(true);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
}

TEST_F(NetworkDialogTest, KrovalSwitchWithoutTheFeatureDoesNothing) {
    // The simulated camera's description with its codec feature renamed.
    std::string xml = tavrin_test::read_file(sim::sim_camera_xml_path());
    // Old and new name are both 13 characters, so the length passed to replace fits and the rest
    // of the text keeps its place. The new name does not contain the old one, so the loop ends.
    for (std::size_t at; (at = xml.find("Kroval_Enable")) != std::string::npos;)
        xml.replace(at, 13, "Kroval_Absent");
    tavrin_test::write_file(home_ / "plain.xml", xml);
    sim::FakeGigeCamera camera("VZSIM0001", home_ / "plain.xml");
    ASSERT_TRUE(camera.running());
    TavrinDlg& dlg = ConnectTo("127.0.0.1");
    PvGenParameterArray* p = dlg.player().GetDeviceParameters();
    std::int64_t before = 0, after = 0;
    p->GetIntegerValue("Width", before);
    auto* box = dlg.Item<QCheckBox>(IDC_KROVAL);
    EXPECT_FALSE(box->isEnabled());
    // A disabled box takes no mouse clicks, and setChecked alone does not emit clicked, so the
    // signal is sent by hand to reach the handler.
    box->setChecked(true);
    emit box->clicked(true);
    p->GetIntegerValue("Width", after);
    EXPECT_EQ(after, before);
    // Confirms that the renaming worked and the device really lacks the feature.
    EXPECT_EQ(p->Get("Kroval_Enable"), nullptr);
}

// Follows the status box through a recording: its colours change once frames are being saved and
// go back on Stop. In between it checks how the saving format governs the menu.
TEST_F(Kr7DialogTest, RecordingColoursUntilStop) {
    TavrinDlg& dlg = ConnectTo(Address());
    ImageSaving& saving = dlg.player().GetImageSaving();
    // Path, format and the switch are set before Play, so the stream is recorded from its start.
    saving.SetSavePath(home_ / "images");
    saving.SetFormat(FormatBMP);
    saving.SetEnabled(true);
    QTest::mouseClick(dlg.GetDlgItem(IDC_PLAY), Qt::LeftButton);
    auto* status = dlg.Item<QPlainTextEdit>(IDC_STATUS);
    // Waits for colour and text together, because both are checked afterwards and come from the
    // running status updates.
    ASSERT_TRUE(wait_until(
        [&] {
            return dlg.GetStatusColor() == TavrinDlg::StatusRecording &&
                   !status->toPlainText().isEmpty();
        },
        kWaitMs));
    EXPECT_TRUE(dlg.IsStatusTimerRunning());
    EXPECT_EQ(status->palette().color(QPalette::Base), QColor(128, 0, 0));
    EXPECT_EQ(status->palette().color(QPalette::Text), QColor(255, 255, 255));

    // Saving format video: "Save Current Image" stays grey while streaming.
    dlg.UpdateMenus();
    // UpdateMenus is called by hand after each change, as the actions hold the state it last
    // worked out. With BMP the single image can be saved; with MP4 it cannot, while the command
    // for saving images stays available.
    EXPECT_TRUE(dlg.Action(ID_SAVE_CURRENT_IMAGE)->isEnabled());
    saving.SetFormat(FormatMP4);
    dlg.UpdateMenus();
    EXPECT_FALSE(dlg.Action(ID_SAVE_CURRENT_IMAGE)->isEnabled());
    EXPECT_TRUE(dlg.Action(ID_SAVE_IMAGES)->isEnabled());
    // Saving is switched off before the format changes back, so the stream still running does not
    // start recording in BMP.
    saving.SetEnabled(false);
    saving.SetFormat(FormatBMP);

    QTest::mouseClick(dlg.GetDlgItem(IDC_STOP), Qt::LeftButton);
    EXPECT_EQ(dlg.GetStatusColor(), TavrinDlg::StatusNormal);
    EXPECT_TRUE(status->toPlainText().isEmpty());
    // Compared with the application's palette for this widget rather than a fixed colour, so the
    // check holds under any desktop theme.
    EXPECT_EQ(status->palette().color(QPalette::Base),
              QApplication::palette(status).color(QPalette::Base));
}

TEST_F(Kr7DialogTest, LostLinkWithoutRecoveryDisconnects) {
    TavrinDlg& dlg = ConnectTo(Address());
    // Set explicitly, so the test does not depend on the default or on what a profile might hold.
    ASSERT_TRUE(dlg.player()
                    .GetCommunicationParameters()
                    ->SetBooleanValue("LinkRecoveryEnabled", false)
                    .IsOK());
    // The loss is simulated on the player's device object while the camera itself keeps running;
    // the message then arrives as wait_until runs the event loop.
    vazi::testing::simulate_link_loss(dlg.player().GetDevice());
    ASSERT_TRUE(wait_until([&] { return !prompts_.messages.empty(); }, kWaitMs));
    EXPECT_EQ(prompts_.messages[0].text, "Connection to device lost.");
    EXPECT_EQ(prompts_.messages[0].title, "VZ Tavrin 2.50");
    // Without recovery the lost device is dropped altogether, which leaves the dialog ready for a
    // new connect.
    EXPECT_EQ(dlg.player().GetDeviceObject(), nullptr);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_CONNECT)->isEnabled());
    // No persistence warning on a lost link.
    for (const std::string& m : modals_)
        EXPECT_EQ(m.find("PersistenceInfoDlg"), std::string::npos) << m;
}

TEST_F(Kr7DialogTest, LostLinkWithRecoveryMarksTheStatusUntilItReturns) {
    TavrinDlg& dlg = ConnectTo(Address());
    ASSERT_TRUE(dlg.player()
                    .GetCommunicationParameters()
                    ->SetBooleanValue("LinkRecoveryEnabled", true)
                    .IsOK());
    // One feature window is opened beforehand, so that its closing on the lost link can be seen as
    // the count going from 1 to 0.
    dlg.OnCommand(IDC_COMMUNICATION);
    ASSERT_EQ(openBrowsers_, 1);
    auto* status = dlg.Item<QPlainTextEdit>(IDC_STATUS);
    // The camera goes with the link, so that the link cannot come back yet.
    camera_.reset();
    vazi::testing::simulate_link_loss(dlg.player().GetDevice());
    ASSERT_TRUE(
        wait_until([&] { return dlg.GetStatusColor() == TavrinDlg::StatusLinkLost; }, kWaitMs));
    EXPECT_EQ(status->toPlainText(), "Connection to device lost...");
    // Yellow marks a link that is awaited, unlike the recording colours, and the device object
    // stays with the player meanwhile.
    EXPECT_EQ(status->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(openBrowsers_, 0);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_PLAY)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_DEVICE)->isEnabled());
    // The buttons are already grey; the menu actions are worked out only when UpdateMenus runs.
    dlg.UpdateMenus();
    EXPECT_FALSE(dlg.Action(ID_SAVE_PREFERENCES)->isEnabled());
    EXPECT_FALSE(dlg.Action(ID_FILE_SAVE)->isEnabled());
    // The camera is back: so is the link.
    camera_ = std::make_unique<gv::CodedCamera>();
    ASSERT_TRUE(
        wait_until([&] { return dlg.GetStatusColor() == TavrinDlg::StatusNormal; }, kWaitMs));
    EXPECT_TRUE(status->toPlainText().isEmpty());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_PLAY)->isEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_DEVICE)->isEnabled());
    // With recovery the loss is told in the status box alone; a message box would mean the other
    // path was taken.
    EXPECT_TRUE(prompts_.messages.empty());
}

// Saves a project while connected, then opens it in three situations: connected (asks, and No is
// given), with the communication window open (refused), and unconnected (connects the camera named
// in the project).
TEST_F(Kr7DialogTest, ProjectWithDeviceSavedAndOpened) {
    TavrinDlg& dlg = ConnectTo(Address());
    const std::string project = home_ / "kr7.pvcfg";
    // The path the "Save As..." chooser will return; with an empty queue the save would count as
    // cancelled.
    prompts_.save_answers.push_back(QString::fromStdString(project));
    dlg.OnCommand(ID_ACCEL_SAVE); // no project yet: "Save As..."
    const std::string text = tavrin_test::read_file(project);
    EXPECT_LT(text.find("name=\"tavrinconfig\""), text.find("<device"));
    EXPECT_NE(text.find("<stream"), std::string::npos);
    // Saving puts the project at the top of the recent list, which is what lets ID_RECENT_FIRST
    // open it below.
    EXPECT_EQ(dlg.RecentFiles().value(0), QString::fromStdString(project));

    // Opening it while connected asks first; "No" leaves all as it was.
    dlg.OnCommand(ID_RECENT_FIRST);
    // No answer is queued, so the question is answered No.
    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_EQ(prompts_.questions[0].text,
              "Opening a file now will apply the settings to the currently connected device. "
              "\r\n\r\nIf you wish to connect to a different device associated with the file, "
              "disconnect first, then open the file. \r\n\r\nContinue opening file?");

    // Refused while the communication window is open, whatever else is.
    dlg.OnCommand(IDC_COMMUNICATION);
    dlg.OnCommand(IDC_DEVICE);
    dlg.OnCommand(IDC_STREAM);
    ASSERT_EQ(openBrowsers_, 3);
    prompts_.questions.clear();
    // The refusal comes before the question about the connected device: one message is recorded
    // and `questions` stays empty.
    dlg.OnCommand(ID_RECENT_FIRST);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              "Please close the communication control window before loading a new "
              "configuration.");
    EXPECT_TRUE(prompts_.questions.empty());
    dlg.UpdateMenus();
    EXPECT_FALSE(dlg.Action(ID_FILE_OPEN)->isEnabled());
    // The same commands close the windows they opened, which takes the count from 3 back to 0 and
    // lifts the refusal.
    dlg.OnCommand(IDC_COMMUNICATION);
    dlg.OnCommand(IDC_DEVICE);
    dlg.OnCommand(IDC_STREAM);
    EXPECT_EQ(openBrowsers_, 0);

    // Unconnected, the project connects its camera.
    dlg.Disconnect(true);
    // The third attempt, now without a device: the project supplies the connection, and its file
    // name appears in the window title.
    dlg.OnCommand(ID_RECENT_FIRST);
    ASSERT_TRUE(dlg.player().GetDeviceObject() != nullptr);
    EXPECT_EQ(Text(IDC_MODEL), "VZ-KR7-2048M");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_PLAY)->isEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_KROVAL)->isEnabled());
    EXPECT_EQ(dlg.windowTitle(), "kr7.pvcfg - VZ Tavrin 2.50");
}

// Kroval switched on while the camera stays in its Mono8: every frame decodes, and a saved
// image holds the camera's picture, not its coded lines.
TEST_F(Kr7DialogTest, KrovalInMono8DecodesEveryFrameAndSavesThePicture) {
    TavrinDlg& dlg = ConnectTo(Address());
    Player& player = dlg.player();
    PvString format;
    ASSERT_TRUE(player.GetDeviceParameters()->GetEnumValue("PixelFormat", format).IsOK());
    // A precondition: the point is that coded lines travel under an unchanged Mono8, so the test
    // stops if the camera starts in another format.
    ASSERT_EQ(format.str(), "Mono8");
    auto* box = dlg.Item<QCheckBox>(IDC_KROVAL);
    ASSERT_TRUE(box->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    // Asks the camera and not the dialog, so the click is known to have reached the device.
    ASSERT_TRUE(camera_->coding_enabled());

    const std::filesystem::path folder = home_.path / "images";
    std::filesystem::create_directories(folder);
    ImageSaving& saving = player.GetImageSaving();
    saving.SetSavePath(folder.string());
    // Raw files hold nothing but pixels, so their bytes can be compared directly with the camera's
    // test pattern.
    saving.SetFormat(FormatRaw);
    saving.SetThrottleOption(ThrottleNone);
    saving.SetEnabled(true);
    const DisplayThread& display = player.GetDisplayThread();
    player.Play();
    // Thirty frames give the failure count below something to stand on; a single good frame could
    // be luck.
    EXPECT_TRUE(wait_until([&] { return display.GetDecodedCount() >= 30; }, kWaitMs));
    // Saving ends before the stream does; the files are read only after ForceStop.
    saving.SetEnabled(false);
    player.ForceStop();
    EXPECT_EQ(display.GetDecodeFailureCount(), 0u);
    EXPECT_FALSE(display.GetDecodeSettings().colour);

    const std::uint32_t width = camera_->line_pixels(), height = camera_->options().height;
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string image = tavrin_test::read_file(e.path().string());
        // One byte per pixel in Mono8. The size is asserted first because std::equal below reads
        // as many bytes from the image as the expected ramp has.
        ASSERT_EQ(image.size(), std::size_t(width) * height) << e.path();
        // The ramp moves with the block ID: one of its positions.
        bool ramp = false;
        // Which frames were saved is not known, so the ramps of block IDs 0 to 63 are tried until
        // one matches in every byte.
        for (std::uint64_t block = 0; block < 64 && !ramp; ++block) {
            const std::vector<std::uint8_t> expected = gv::CodedCamera::Ramp(width, height, block);
            // char may be signed: a pixel of 200 would read as -56 and never equal 200, so it is
            // cast to std::uint8_t before comparing.
            ramp = std::equal(expected.begin(), expected.end(), image.begin(),
                              [](std::uint8_t a, char b) { return a == std::uint8_t(b); });
        }
        EXPECT_TRUE(ramp) << e.path() << " holds no picture of the camera";
        ++files;
    }
    // Without this an empty folder would pass, as the loop would have checked nothing.
    EXPECT_GE(files, 1);
}

// The timers of the program's objects, "class name interval" each, sorted, in one line.
std::string RunningTimers() {
    QStringList timers;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    std::set<QObject*> seen; // a window may be another's child too
    std::function<void(QObject*)> visit = [&](QObject* object) {
        if (!seen.insert(object).second)
            return;
        for (const QAbstractEventDispatcher::TimerInfo& t : dispatcher->registeredTimers(object))
            timers << QString("%1 %2 %3")
                          .arg(object->metaObject()->className(), object->objectName())
                          .arg(t.interval);
        for (QObject* child : object->children())
            visit(child);
    };
    visit(qApp);
    // Parentless windows are not children of the application object, so they are visited
    // separately.
    for (QWidget* w : QApplication::topLevelWidgets())
        visit(w);
    // The order of the walk is not fixed; sorting makes the result comparable with a literal
    // string.
    timers.sort();
    return timers.join(", ").toStdString();
}

// Nothing ticks while nothing is shown or received: at the start, after a disconnect, and for a
// hidden histogram. While a stream is open (acquiring or not) the status box is refreshed.
TEST_F(Kr7DialogTest, TimersTickOnlyForWhatIsShown) {
    TavrinDlg& dlg = Open();
    // Lets the work queued by showing the window finish, so that it is not counted as a running
    // timer.
    QApplication::processEvents();
    EXPECT_EQ(RunningTimers(), "");

    ConnectTo(Address());
    // The dialog's own status timer: 200 ms, five ticks a second.
    const std::string streaming = "tavrin::TavrinDlg  200";
    EXPECT_EQ(RunningTimers(), streaming);
    ASSERT_NO_FATAL_FAILURE(PlayAFrameAndStop(dlg));
    EXPECT_EQ(RunningTimers(), streaming);

    dlg.OnCommand(ID_IMAGE_FILTERING);
    ASSERT_TRUE(dlg.filteringDlg().isVisible());
    // The open histogram adds a 100 ms timer on the widget named 155. Its entry comes first
    // because an upper-case Q sorts before a lower-case t.
    EXPECT_EQ(RunningTimers(), "QWidget 155 100, " + streaming);
    // The same command hides the window again, and its timer has to stop with it.
    dlg.OnCommand(ID_IMAGE_FILTERING);
    EXPECT_EQ(RunningTimers(), streaming);

    QTest::mouseClick(dlg.GetDlgItem(IDC_DISCONNECT), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(dlg.IsStatusTimerRunning());
    EXPECT_EQ(RunningTimers(), "");
}

// After Stop the stream stays open and its status ticks on; a tick that finds the same figures
// draws nothing, so a stopped player does not repaint five times a second, while one that finds
// new figures draws them.
TEST_F(Kr7DialogTest, AStoppedStreamsStatusTickDrawsOnlyWhatChanged) {
    TavrinDlg& dlg = ConnectTo(Address());
    ASSERT_NO_FATAL_FAILURE(PlayAFrameAndStop(dlg));
    auto* status = qobject_cast<QPlainTextEdit*>(dlg.GetDlgItem(IDC_STATUS));
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->isVisible());

    // Counts paint events and returns false, so that they still reach the widget and the drawing
    // itself is unchanged.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } count;
    // A text edit draws its contents on the viewport, so the paint events arrive there and not at
    // the edit itself.
    status->viewport()->installEventFilter(&count);
    int unchanged = 0;
    for (int tick = 0; tick < 6; ++tick) {
        const QString before = status->toPlainText();
        count.paints = 0;
        // Delivers a status tick directly instead of waiting for the timer; processEvents then
        // carries out any repaint it asked for.
        dlg.DeliverNotification(WM_UPDATE_STATUS, 0, 0);
        QApplication::processEvents();
        EXPECT_FALSE(status->toPlainText().isEmpty()); // the stream's figures are shown
        // The figures may still change in the first ticks after Stop, so only ticks that left the
        // text alone must paint nothing.
        if (status->toPlainText() == before) {
            ++unchanged;
            EXPECT_EQ(count.paints, 0) << "tick " << tick << ": " << before.toStdString();
        }
    }
    // Makes sure the paint check in the loop ran at least once.
    EXPECT_GT(unchanged, 0); // a stopped stream's figures settle

    // And a tick that finds new figures draws them: frames of a playing stream change them.
    Player& player = dlg.player();
    // The text the next tick would show. The player separates lines with "\r\n" while the edit
    // returns "\n", so without the replacement the two would always differ.
    const auto figures = [&] {
        PvString text;
        bool recording = false;
        player.PlayerStatusText(text, recording);
        return QString::fromStdString(text.str()).replace("\r\n", "\n");
    };
    QTest::mouseClick(dlg.GetDlgItem(IDC_PLAY), Qt::LeftButton);
    // The wait ends on a comparison, with no event loop after it, so the box still shows the old
    // figures when `before` is read and the tick below has something new to draw.
    ASSERT_TRUE(wait_until([&] { return figures() != status->toPlainText(); }, kWaitMs));
    const QString before = status->toPlainText();
    count.paints = 0;
    dlg.DeliverNotification(WM_UPDATE_STATUS, 0, 0);
    QApplication::processEvents();
    EXPECT_NE(status->toPlainText(), before);
    EXPECT_GT(count.paints, 0) << "the new figures were not drawn";
    QTest::mouseClick(dlg.GetDlgItem(IDC_STOP), Qt::LeftButton);
    status->viewport()->removeEventFilter(&count);
}

// Save Current Image tells where the picture went, and why when it could not be written.
TEST_F(Kr7DialogTest, SaveCurrentImageSaysWhereTheFileWent) {
    TavrinDlg& dlg = ConnectTo(Address());
    Player& player = dlg.player();
    player.Play();
    PvBuffer* latest = nullptr;
    // A frame must have been shown first, as the command saves the latest one. The player is then
    // stopped, so both saves below work on a still picture.
    ASSERT_TRUE(wait_until(
        [&] { return player.GetDisplayThread().RetrieveLatestBuffer(&latest).IsOK(); }, kWaitMs));
    player.GetDisplayThread().ReleaseLatestBuffer();
    player.ForceStop();
    ImageSaving& saving = player.GetImageSaving();
    // A folder that does not exist makes the write fail with ENOENT, whose system text must close
    // the message.
    const std::filesystem::path missing = home_.path / "no such folder";
    saving.SetSavePath(missing.string());
    dlg.OnCommand(ID_SAVE_CURRENT_IMAGE);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].title, "VZ Tavrin 2.50");
    EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::Error);
    const QString refused = prompts_.messages[0].text;
    // The message names the full path it tried, so the folder is followed by the start of the
    // generated file name.
    EXPECT_TRUE(refused.startsWith("The current image was not saved: ") &&
                refused.contains(QString::fromStdString(missing.string()) + "/00000000_"))
        << refused.toStdString();
    EXPECT_TRUE(refused.endsWith(QString::fromLocal8Bit(std::strerror(ENOENT)) + "."))
        << refused.toStdString();

    const std::filesystem::path folder = home_.path / "images";
    std::filesystem::create_directories(folder);
    saving.SetSavePath(folder.string());
    dlg.OnCommand(ID_SAVE_CURRENT_IMAGE);
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[1].icon, MessageIcon::Information);
    const QString told = prompts_.messages[1].text;
    const QString prefix = "The current image was saved to ";
    ASSERT_TRUE(told.startsWith(prefix) && told.endsWith(".bmp.")) << told.toStdString();
    // Cuts the path out of the message: the prefix is 31 characters and the closing full stop 1,
    // so a message of 40 characters holds a path of 8, taken from position 31.
    const std::string path = told.mid(prefix.size(), told.size() - prefix.size() - 1).toStdString();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

TEST_F(Kr7DialogTest, RegisterInterfaceOnGigEVision) {
    TavrinDlg& dlg = ConnectTo(Address());
    // Opened so that the shortcut has a window to close before it shows the register dialog.
    dlg.OnCommand(IDC_COMMUNICATION);
    PressRegisterKeys(dlg);
    EXPECT_EQ(openBrowsers_, 0);
    ASSERT_EQ(modals_.size(), 1u);
    // rfind with position 0 tests only the beginning of the string, so the class is checked and
    // the title left open.
    EXPECT_EQ(modals_[0].rfind("tavrin::RegisterInterfaceDlg", 0), 0u) << modals_[0];
}

// The counterpart to the GigE Vision case: the shortcut still closes the three feature windows,
// but no register dialog follows for a USB3 device.
TEST_F(NetworkDialogTest, RegisterInterfaceOnUsb3OnlyClosesTheBrowsers) {
    sim::enable_simulated_usb3(1);
    TavrinDlg& dlg = ConnectTo("VZSIM-U3V-1");
    EXPECT_EQ(Text(IDC_IP), "N/A");
    dlg.OnCommand(IDC_COMMUNICATION);
    dlg.OnCommand(IDC_DEVICE);
    dlg.OnCommand(IDC_STREAM);
    ASSERT_EQ(openBrowsers_, 3);
    PressRegisterKeys(dlg);
    EXPECT_EQ(openBrowsers_, 0);
    EXPECT_TRUE(modals_.empty());
    // Disconnected here and not left to TearDown, so that it happens before the simulated device
    // is switched off.
    dlg.Disconnect(true);
    sim::enable_simulated_usb3(0);
}

TEST_F(NetworkDialogTest, DeviceXmlNames) {
    const struct {
        // A shared_ptr<void> still destroys the object by its real type, so cameras of different
        // classes fit in one table.
        std::function<std::shared_ptr<void>()> start;
        // Null where only the extension and the lower case are checked and not the exact name.
        const char* name;
        const char* filter;
    } cases[] = {
        {[] { return std::make_shared<gv::ZippedCamera>(); }, "vz-zx1_camera.zip",
         "Zip Files (*.zip)"},
        {[] { return std::make_shared<gv::CodedCamera>(); }, nullptr, "GenICam XML Files (*.xml)"},
    };
    for (const auto& c : cases) {
        const auto camera = c.start();
        TavrinDlg& dlg = ConnectTo("127.0.0.1");
        const std::string path = home_ / "device.xml";
        prompts_.save_answers.push_back(QString::fromStdString(path));
        prompts_.asked.clear();
        dlg.OnCommand(ID_SAVE_XML);
        ASSERT_EQ(prompts_.asked.size(), 1);
        const QString asked = prompts_.asked[0];
        EXPECT_TRUE(asked.startsWith("save Save Device XML ")) << asked.toStdString();
        // The recorded line is "save Save Device XML vz-zx1_camera.zip Zip Files (*.zip)". Split
        // at spaces, fields 0 to 3 are the verb and the title, so field 4 is the proposed name.
        const QString name = asked.section(' ', 4, 4);
        if (c.name != nullptr) {
            EXPECT_EQ(name, c.name);
        }
        EXPECT_EQ(name, name.toLower());
        EXPECT_TRUE(name.endsWith(c.name != nullptr ? ".zip" : ".xml")) << name.toStdString();
        EXPECT_TRUE(asked.contains(c.filter)) << asked.toStdString();
        EXPECT_GT(std::filesystem::file_size(path), 0u);
        EXPECT_TRUE(prompts_.messages.empty());
        dlg.Disconnect(true);
        // Removed so that the size check of the next turn cannot pass on this turn's file.
        std::filesystem::remove(path);
    }
}

TEST_F(NetworkDialogTest, SourceRefreshAppliesTheAskedOrTheFirstSource) {
    // The transmitter gets a loopback address of its own, which has to exist before it starts.
    ASSERT_TRUE(sim::add_loopback_address("127.0.0.2"));
    gv::MultiSourceOptions options;
    options.address = "127.0.0.2";
    gv::MultiSourceTransmitter transmitter(options);
    ASSERT_TRUE(transmitter.running());
    TavrinDlg& dlg = ConnectTo("127.0.0.2");
    auto* source = dlg.Item<QComboBox>(IDC_SOURCE);
    ASSERT_GE(source->count(), 2);
    // The last argument names the source wanted: 1 selects it in the list and applies it to the
    // device, -1 keeps the current one, and 0 goes back to the first.
    dlg.HandleMessage(WM_REFRESH_SOURCES, 0, 1);
    EXPECT_EQ(source->currentData().toLongLong(), 1);
    EXPECT_EQ(dlg.player().GetDeviceObject()->GetSource(), 1);
    dlg.HandleMessage(WM_REFRESH_SOURCES, 0, -1);
    EXPECT_EQ(source->currentData().toLongLong(), 1); // the current one stays selected
    dlg.HandleMessage(WM_REFRESH_SOURCES, 0, 0);
    EXPECT_EQ(dlg.player().GetDeviceObject()->GetSource(), 0);
}

TEST_F(NetworkDialogTest, FrameGrabberMakesTheWindowTaller) {
    gv::FrameGrabber grabber;
    ASSERT_TRUE(grabber.running());
    TavrinDlg& dlg = Open();
    // Starts from a known size, so the growth after the connect comes from the new minimum height.
    dlg.resize(900, 547);
    const int plain = dlg.minimumHeight();
    // Chosen in the finder: the camera control dialog follows the connect.
    const PvDeviceFinderProvider finder = PvSetDeviceFinderProvider(
        [](const std::string&, const std::vector<const PvDeviceInfo*>& devices, PvWindowHandle) {
            return devices.empty() ? nullptr : devices.front();
        });
    QTest::mouseClick(dlg.GetDlgItem(IDC_CONNECT), Qt::LeftButton);
    // Put back before the assertions, since a failing ASSERT leaves the test at once and the
    // provider would stay installed.
    PvSetDeviceFinderProvider(finder);
    ASSERT_TRUE(dlg.player().GetDeviceObject() != nullptr);
    ASSERT_FALSE(modals_.empty());
    // The last entry is checked, so a driver warning shown earlier in the connect does not matter.
    EXPECT_EQ(modals_.back(), "tavrin::CameraControlDlg Camera Control");
    EXPECT_GE(dlg.minimumHeight(), 578);
    EXPECT_GT(dlg.minimumHeight(), plain) << "no room for the Camera Link button's row";
    EXPECT_GE(dlg.height(), dlg.minimumHeight());
    QWidget* camera_link = dlg.GetDlgItem(IDC_CAMERA_LINK);
    EXPECT_TRUE(camera_link->isVisible());
    EXPECT_TRUE(camera_link->isEnabled());
    // The button has a row of its own, the codec boxes theirs below it, all in their group.
    const QRect group = dlg.GetDlgItem(1041)->geometry();
    // Carries the bottom edge of the control above. QRect::bottom is the last row inside, so a
    // button at top 10 with height 20 ends at 29 and a box starting at 30 passes as not
    // overlapping.
    int above = camera_link->geometry().bottom();
    for (int id : {int(IDC_KROVAL), int(IDC_TESSOVAL)}) {
        const QRect box = dlg.GetDlgItem(id)->geometry();
        EXPECT_GT(box.top(), above) << id;
        EXPECT_TRUE(group.contains(box)) << id;
        above = box.bottom();
    }
    EXPECT_TRUE(group.contains(camera_link->geometry()));
    dlg.Disconnect(true);
    // The extra height belongs to the connection: without the device the minimum is exactly what
    // it was before.
    EXPECT_EQ(dlg.minimumHeight(), plain);
    EXPECT_GE(plain, 547);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_CAMERA_LINK)->isVisible());
    // Without the button the codec boxes take its row again.
    EXPECT_LT(dlg.GetDlgItem(IDC_KROVAL)->y(), camera_link->geometry().bottom());
}

} // namespace
