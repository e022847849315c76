// "Select Camera" on the real camera interface and the simulated 3D cameras: activating a port
// opens its camera dialog once, with the prompts a camera asks for, and the dialog's close is
// relayed back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <wx/config.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include "platform/temp_dir.h"
#include "simulators/cam3d.h"
#include "suite3d_test/cut_texts.h"
#include "suite_fixture.h"
#include "vz3dcam/port.h"
#include "vz3dsuite/camera_dialog.h"
#include "vz3dsuite/configure_camera_dialog.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/serial_port_tree.h"
#include "vz3dsuite/suite_events.h"

namespace {

using vz3dsuite::ConfigureCameraDialog;
using vz3dsuite::dynEvtDialog;

// Drives the chooser as a user would, but with events made by hand. The fixture writes a dialog
// resource with an empty notebook into a temporary folder, adds that folder to the plugin path and
// makes a frame with the chooser on it. A test then sets the simulated camera's serial, activates
// a port and looks at the dialog in that port's slot. Message boxes are answered from
// prompts.buttons and recorded in prompts.asked. Relays and closes are queued, so the pending
// events have to be processed before their effect is checked.
constexpr uint16_t kSerialRegister = 0x100C;
constexpr int kF4Port = 3; // ports 1 to 6 hold the types 0 to 5

// Holds the frame, the chooser and the skip state of the last activation. The windows are made
// with plain new because the toolkit owns and deletes them.
class CameraChooserTest : public suite3d_test::SuiteTest {
protected:
    void SetUp() override {
        SuiteTest::SetUp();
        // The comma expression lets a call without a result initialise a static, so the handlers
        // are registered here once for the run and not again at each test's setup.
        static const bool handlers = (wxXmlResource::Get()->InitAllHandlers(), true);
        (void)handlers;
        std::ofstream(Resources().path / "vz3dfixture_wdr.xrc") << R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="D_vz3dfixture">
    <title>camera</title>
    <object class="wxNotebook" name="ID_NOTEBOOK"/>
  </object>
</resource>
)";
        const char* old = std::getenv("VZ_PLUGIN_PATH");
        // Copied before setenv, which may invalidate the pointer that getenv gave. The copy also
        // serves TearDown, which puts the old value back.
        oldPath = old != nullptr ? old : "";
        setenv("VZ_PLUGIN_PATH", (oldPath + ":" + Resources().path.string()).c_str(), 1);
        parent = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 30), wxSize(300, 200));
        chooser = new ConfigureCameraDialog(0, parent, 6000, wxPoint(60, 50), wxSize(250, 300));
    }
    void TearDown() override {
        setenv("VZ_PLUGIN_PATH", oldPath.c_str(), 1);
        SuiteTest::TearDown();
    }
    // A negative port stands for the tree's root. The selection is made first because the event
    // carries the selected item. The handler is then called directly, and the event's skip flag is
    // kept: it tells whether the handler left the activation to the tree's own handling.
    void Activate(int port) {
        if (port < 0)
            chooser->GetPortTree()->SelectItem(chooser->GetPortTree()->GetRootItem());
        else
            chooser->GetPortTree()->SelectPort(port);
        wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, chooser->GetPortTree(),
                          chooser->GetPortTree()->GetSelection());
        chooser->OnPortActivated(event);
        skipped = event.GetSkipped();
    }
    static void SetSerial(int port, int32_t serial) {
        // Ports count the cameras from 1 and types count from 0, so port 3 is the camera of type
        // 2.
        suite3d_test::CameraOfType(port - 1)->write_int(kSerialRegister, serial);
    }
    // Reads the label by selecting the port, so the tree's selection is changed afterwards;
    // Activate makes its own selection and does not depend on it.
    std::string PortText(int port) {
        chooser->GetPortTree()->SelectPort(port);
        return chooser->GetPortTree()
            ->GetItemText(chooser->GetPortTree()->GetSelection())
            .utf8_string();
    }
    // Counts the boxes with exactly this caption since prompts.asked was last cleared.
    int Asked(const std::string& caption) const {
        int n = 0;
        for (const auto& p : prompts.asked)
            n += p.caption == caption;
        return n;
    }
    // Asks the port itself whether it can run at 57600, so the test expects the baud rate question
    // once or not at all, as the port answers, and holds on either kind of link.
    bool BaudQuestionExpected(int port) const {
        vz3dcam::Port open(port);
        const bool supported = open.is_baud_rate_supported(57600);
        open.close();
        return supported;
    }

    // One folder for the program: the toolkit's resource registry keeps what it loaded.
    static const platform::testing::TempDir& Resources() {
        static const platform::testing::TempDir folder{"vz3dsuite-resources"};
        return folder;
    }
    std::string oldPath;
    wxFrame* parent = nullptr;
    ConfigureCameraDialog* chooser = nullptr;
    bool skipped = false;
};

TEST_F(CameraChooserTest, ActivatingAPortOpensItsDialogOnce) {
    // Far above the prototype limit of 1000 and just under the 32-bit maximum of 2147483647, so
    // the title also proves that a ten-digit serial is printed whole.
    SetSerial(kF4Port, 2147483000);
    const int baudQuestions = BaudQuestionExpected(kF4Port) ? 1 : 0;
    prompts.buttons = {wxNO};
    Activate(kF4Port);
    dynEvtDialog* dialog = chooser->GetCameraDialog(kF4Port);
    ASSERT_NE(dialog, nullptr);
    // The handler used the activation up, unlike one on the root, which it passes on.
    EXPECT_FALSE(skipped);
    EXPECT_EQ(dialog->GetTitle().utf8_string(),
              "3D laser camera F4 @ " + PortText(kF4Port) + ", Serial: 2147483000");
    EXPECT_EQ(dialog->PortIndex(), kF4Port);
    EXPECT_TRUE(dialog->IsShown());
    // "Select Camera" and the camera dialog show their texts whole.
    wxTheApp->Yield(true);
    for (wxWindow* window : {static_cast<wxWindow*>(chooser), static_cast<wxWindow*>(dialog)})
        for (const std::string& cut : suite3d_test::CutTexts(window))
            ADD_FAILURE() << window->GetLabel() << ": " << cut;
    EXPECT_EQ(Asked("Higher Baud Rate Available"), baudQuestions);
    EXPECT_EQ(Asked("Prototype Camera"), 0);

    // The second activation only brings it to the front: no new port, no questions.
    Activate(kF4Port);
    EXPECT_EQ(chooser->GetCameraDialog(kF4Port), dialog);
    EXPECT_EQ(Asked("Higher Baud Rate Available"), baudQuestions);
    for (int p = 0; p < chooser->GetPortTree()->GetPortCount(); ++p) {
        if (p != kF4Port) {
            EXPECT_EQ(chooser->GetCameraDialog(p), nullptr) << p;
        }
    }
}

TEST_F(CameraChooserTest, PrototypeWarningBelowSerial1000) {
    // The limit is tried on both sides: 999 warns, 1000 does not, and a serial of 0 counts as
    // below it.
    const struct {
        int32_t serial;
        int warnings;
    } cases[] = {{999, 1}, {1000, 0}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        // Cleared in each pass, as the warnings are counted per serial and not over the whole
        // test.
        prompts.asked.clear();
        // Written before the activation, since the warning and the title are made while the dialog
        // opens.
        SetSerial(kF4Port, c.serial);
        Activate(kF4Port);
        dynEvtDialog* dialog = chooser->GetCameraDialog(kF4Port);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Asked("Prototype Camera"), c.warnings);
        EXPECT_TRUE(dialog->GetTitle().EndsWith(wxString::Format(", Serial: %d", c.serial)));
        dialog->Close();
        // The close reaches the chooser as a queued event. Until it is handled the slot still
        // holds the old dialog, and the next pass would only bring that to the front instead of
        // opening a new one.
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(chooser->GetCameraDialog(kF4Port), nullptr);
        wxTheApp->ProcessIdle();
    }
}

// The root is no port: the handler asks nothing, opens nothing and skips the event, so the tree
// does with it what it does by default.
TEST_F(CameraChooserTest, RootActivationOnlyExpands) {
    Activate(-1);
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(prompts.asked.empty());
    for (int p = 0; p < chooser->GetPortTree()->GetPortCount(); ++p)
        EXPECT_EQ(chooser->GetCameraDialog(p), nullptr);
}

TEST_F(CameraChooserTest, ClosingRelaysBackAndStoresThePosition) {
    Activate(kF4Port);
    dynEvtDialog* dialog = chooser->GetCameraDialog(kF4Port);
    ASSERT_NE(dialog, nullptr);
    // First time beside its parent, the chooser.
    const wxRect beside = chooser->GetRect();
    // GetRight is the last column inside the rectangle, hence the 1: a chooser at x 60 and 250
    // wide ends at 309, and the dialog starts at 310.
    EXPECT_EQ(dialog->GetPosition(), wxPoint(beside.GetRight() + 1, beside.GetTop()));

    // Indices outside the table change nothing.
    for (int bad : {-1, 7, 1000}) {
        // The ports run from 0 to 6, so 7 is the first index past the end. ProcessEvent handles
        // the event at once, so the slot can be checked without processing pending events.
        wxCommandEvent closed(vz3dsuite::wxEVT_CAMERA_DIALOG_CLOSED, 0);
        closed.SetInt(bad);
        chooser->GetEventHandler()->ProcessEvent(closed);
        EXPECT_EQ(chooser->GetCameraDialog(kF4Port), dialog) << bad;
    }

    // A place away from the first one beside the chooser, so that finding it again proves it was
    // stored.
    dialog->Move(123, 77);
    dialog->Close();
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(chooser->GetCameraDialog(kF4Port), nullptr);
    {
        wxConfigBase& config = vz3dsuite::UserConfig();
        vz3dsuite::ConfigPathScope scope(config, "/WindowPositions/ConfigDialog_" +
                                                     wxString::FromUTF8(PortText(kF4Port)));
        // The default of -1 makes a missing key fail here, as it differs from both stored numbers.
        EXPECT_EQ(config.ReadLong("x", -1), 123);
        EXPECT_EQ(config.ReadLong("y", -1), 77);
    }
    EXPECT_NE(IniText().find("x=123"), std::string::npos); // written out at once
    wxTheApp->ProcessIdle();

    // Opened again: where it was closed.
    Activate(kF4Port);
    ASSERT_NE(chooser->GetCameraDialog(kF4Port), nullptr);
    EXPECT_EQ(chooser->GetCameraDialog(kF4Port)->GetPosition(), wxPoint(123, 77));
}

TEST_F(CameraChooserTest, RelaysGeometryAndGrabState) {
    Activate(kF4Port);
    dynEvtDialog* dialog = chooser->GetCameraDialog(kF4Port);
    ASSERT_NE(dialog, nullptr);
    wxTheApp->ProcessPendingEvents();
    vz3dsuite::CameraGeometry record;
    record.x = 17;
    record.port = kF4Port;
    // The event's id gives the direction: a record from the main frame goes down to the camera
    // dialogs, one from a camera dialog goes up to the frame.
    vz3dsuite::wxGeometryEvent down(vz3dsuite::wxEVT_GEOMETRY_UPDATE,
                                    vz3dsuite::kGeometryFromMainFrame, record);
    chooser->GetEventHandler()->ProcessEvent(down);
    vz3dsuite::wxGrabStateEvent grab(vz3dsuite::wxEVT_GRAB_STATE, 6000, true);
    chooser->GetEventHandler()->ProcessEvent(grab);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(dialog->Geometry().x, 17);
    EXPECT_TRUE(dialog->IsGrabbing());

    // A camera dialog's record goes up to the main frame.
    int seen = -1;
    parent->Bind(vz3dsuite::wxEVT_GEOMETRY_UPDATE,
                 [&](vz3dsuite::wxGeometryEvent& e) { seen = e.GetGeometry().x; });
    // Another number than the 17 sent down, so an echo of the first record cannot pass for this
    // one.
    record.x = 33;
    vz3dsuite::wxGeometryEvent up(vz3dsuite::wxEVT_GEOMETRY_UPDATE,
                                  vz3dsuite::kGeometryFromCameraDialog, record);
    chooser->GetEventHandler()->ProcessEvent(up);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(seen, 33);
}

TEST_F(CameraChooserTest, FailuresEndInTheOpeningErrorAndOpenNothing) {
    // Port 0 is the conveyer control: it names no dialog resource that is installed.
    prompts.buttons = {wxNO, wxOK};
    Activate(0);
    EXPECT_EQ(chooser->GetCameraDialog(0), nullptr);
    // Fatal on an empty list, because back() below needs at least one entry.
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().caption, "Error");
    // Found at position 0 means that the message starts with these words; what follows them is the
    // cause and is printed on failure.
    EXPECT_EQ(prompts.asked.back().message.rfind("There was an error opening the port: ", 0), 0u)
        << prompts.asked.back().message;
    // The port was closed again: a second try fails the same way, not on a busy port.
    prompts.asked.clear();
    Activate(0);
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().caption, "Error");
}

} // namespace

namespace {

class ConfigureCommandTest : public suite3d_test::SuiteTest {};

TEST_F(ConfigureCommandTest, OneSelectCameraDialogFollowsTheFrame) {
    auto* frame = new vz3dsuite::MainFrame();
    wxCommandEvent configure(wxEVT_MENU, vz3dsuite::cmd::kConfigureCamera);
    frame->GetEventHandler()->ProcessEvent(configure);
    ConfigureCameraDialog* chooser = frame->GetConfigureCameraDialog();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->GetTitle(), "Select Camera");
    EXPECT_EQ(chooser->GetId(), vz3dsuite::cmd::kConfigureCamera);
    EXPECT_EQ(chooser->GetMode(), 0);
    EXPECT_TRUE(chooser->IsShown());
    EXPECT_EQ(chooser->GetPortTree()->GetPortCount(), 7);
    frame->GetEventHandler()->ProcessEvent(configure);
    EXPECT_EQ(frame->GetConfigureCameraDialog(), chooser); // brought to the front, not remade

    // The grab state goes down to the camera dialogs through it.
    bool relayed = false;
    // A handler bound later runs first, so this one sees the event before the chooser's own; Skip
    // then lets the chooser pass it on.
    chooser->Bind(vz3dsuite::wxEVT_GRAB_STATE, [&](vz3dsuite::wxGrabStateEvent& e) {
        relayed = e.IsGrabbing() == frame->IsGrabbing();
        e.Skip();
    });
    frame->PostGrabStateToCameraDialogs();
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(relayed);

    chooser->Destroy();
    // Destroy only puts a top-level window on the list of windows to delete; the idle round
    // deletes it. The frame must then hand out null and not a pointer to the deleted dialog.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame->GetConfigureCameraDialog(), nullptr);
}

} // namespace
