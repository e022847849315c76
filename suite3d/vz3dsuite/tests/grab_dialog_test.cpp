// The grab parameters dialog and its settings on a fresh per-user store, with scripted prompts:
// defaults, OK and Cancel, the port after "File:", factor texts, the chosen configuration file,
// the settings-file group, tree activation as OK, the port test and the camera made from it.
#include <gtest/gtest.h>

#include <memory>

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "double_fixture.h"
#include "held_port.h"
#include "suite3d_test/cut_texts.h"
#include "vz3dcam/camera.h"
#include "vz3dsuite/camera_creation.h"
#include "vz3dsuite/factors_dialog.h"
#include "vz3dsuite/float_setting.h"
#include "vz3dsuite/grab_dialog.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/serial_port_tree.h"
#include "vz3dsuite/suite_events.h"

namespace {

using vz3dsuite::GrabDialog;

// Hands the OK button's event straight to the dialog, so its own OK handling runs, port test
// included. Queued in prompts.dialog_actions, it is run by the scripted ShowModal in place of a
// user's click.
void PressOK(wxDialog& dialog) {
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog.FindWindow(wxID_OK));
    dialog.ProcessWindowEvent(ok);
}

// Stands in for a user's typing: SetValue, unlike ChangeValue, sends a text event, so the dialog
// can react to the new text. A failed ASSERT leaves this helper only, and the calling test goes
// on.
void Type(wxDialog& dialog, int id, const wxString& text) {
    auto* control = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id));
    ASSERT_NE(control, nullptr) << id;
    control->SetValue(text);
}

// Within one test the store outlives each dialog, so the tests close one dialog in an inner block
// and build a second one to see what the first left behind.
class GrabDialogTest : public suite3d_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        parent = new wxFrame(nullptr, wxID_ANY, "parent");
    }
    wxFrame* parent = nullptr;
};

TEST_F(GrabDialogTest, FirstUseShowsTheDefaultsAndCancelStoresNothing) {
    {
        GrabDialog dialog(parent);
        EXPECT_EQ(dialog.GetTitle(), "Grab Parameters");
        EXPECT_EQ(dialog.GetInputKind(0), vz3dsuite::kInputPort);
        EXPECT_EQ(dialog.GetPort(0), 0);
        EXPECT_EQ(dialog.GetFrameHeight(0), 300);
        EXPECT_EQ(dialog.GetFrameWidth(0), 300);
        EXPECT_EQ(dialog.GetTimeout(0), 1000);
        EXPECT_EQ(dialog.GetMaxProfiles(), 800);
        EXPECT_EQ(dialog.GetGrabberParameter(0), "");
        EXPECT_EQ(dialog.GetCameraType(), 0);
        // The ids are shared with the factors dialog: 6000 is U, 6001 is V and 6002 is G.
        for (int id : {6000, 6001, 6002})
            EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id))->GetValue(), "1") << id;
        EXPECT_EQ(dialog.GetFactorU(), 1.0f);
        // Camera Link: the file fields off, the port tree and OK on.
        EXPECT_TRUE(dialog.GetPortTree()->IsEnabled());
        EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
        // Every text whole, with each input kind's fields on.
        dialog.Show();
        for (int kind :
             {vz3dsuite::kInputImageFile, vz3dsuite::kInputPort, vz3dsuite::kInputGigE}) {
            dialog.SetInputKind(0, kind);
            // The pending layout and size events must be handled before the texts are measured, or
            // the sizes of the previous input kind would be judged.
            wxTheApp->Yield(true);
            for (const std::string& cut : suite3d_test::CutTexts(&dialog))
                ADD_FAILURE() << "kind " << kind << ": " << cut;
        }
        dialog.SetInputKind(0, vz3dsuite::kInputPort);
        dialog.Hide();
        // An edit that OK would store. Without it, the missing group below could not tell a Cancel
        // that discards from a dialog that had nothing to write.
        Type(dialog, 6000, "2.5");
        // dialog_results only supplies ShowModal's answer; no handler of the dialog is run, in
        // contrast to dialog_actions.
        prompts.dialog_results.push_back(wxID_CANCEL);
        EXPECT_EQ(vz3dsuite::GetPrompts().ShowModal(dialog), wxID_CANCEL);
    }
    // Flushed first, so that a wrongly stored entry could not hide in memory while the file's text
    // is searched. The whole group must be absent, default values included.
    vz3dsuite::FlushUserConfig();
    EXPECT_EQ(IniText().find("GrabSettings"), std::string::npos) << IniText();
    EXPECT_TRUE(prompts.asked.size() == 1u && prompts.asked[0].kind == "ShowModal");
}

TEST_F(GrabDialogTest, OKStoresTheSettingsWithTheInputKind) {
    {
        GrabDialog dialog(parent);
        prompts.dialog_actions.push_back(PressOK);
        EXPECT_EQ(vz3dsuite::GetPrompts().ShowModal(dialog), wxID_OK);
        // The port is tested by opening and closing it.
        EXPECT_EQ(vz3dcam_double::Calls("vz3dcam_open_port"), 1);
        EXPECT_EQ(vz3dcam_double::Calls("vz3dcam_close_port"), 1);
    }
    // The comparison is exact, so it pins the order of the entries as well as their values.
    // CameraBType=1 is the port kind, the dialog's default.
    EXPECT_EQ(Group("GrabSettings"), "FrameBHeight=300\nFrameBWidth=300\nGrabberParameter=\n"
                                     "MaxProfiles=800\nTimeout=1000\nCameraBType=1\nCameraPort=0\n"
                                     "Use2Cameras=0\nFactorU=1\nFactorV=1\nFactorG=1\n");
    EXPECT_NE(IniText().find("[Windows/GrabDialog]"), std::string::npos);
    // File and GigE input store their kind with the port -1: the next run's dialog, and so its
    // Grab, takes the same kind of camera.
    for (const int kind : {vz3dsuite::kInputImageFile, vz3dsuite::kInputGigE}) {
        SCOPED_TRACE(kind);
        {
            GrabDialog dialog(parent);
            dialog.SetInputKind(0, kind);
            dialog.UpdateControls();
            prompts.dialog_actions.push_back(PressOK);
            EXPECT_EQ(vz3dsuite::GetPrompts().ShowModal(dialog), wxID_OK);
            // The count runs over the whole test: it is still the 1 from the first block's OK, so
            // OK on a file or GigE input opened no port.
            EXPECT_EQ(vz3dcam_double::Calls("vz3dcam_open_port"), 1); // no port test
        }
        EXPECT_NE(Group("GrabSettings").find("CameraPort=-1\n"), std::string::npos);
        EXPECT_NE(Group("GrabSettings").find("CameraBType=" + std::to_string(kind) + "\n"),
                  std::string::npos);
        // Built inside the loop, so each kind is read back before the next pass overwrites it.
        GrabDialog again(parent);
        EXPECT_EQ(again.GetInputKind(0), kind);
        EXPECT_EQ(again.GetPort(0), -1);
    }
    // Takes its kind from the store, which holds GigE because that is the last kind in the loop
    // above. Reordering the loop would break the counts below.
    GrabDialog gige(parent);
    // 7 is neither a default nor the expected result, so the -1 below must have been written by
    // the call.
    int32_t port = 7;
    vz3dsuite::CreateCameraFromGrabSettings(gige, port);
    EXPECT_EQ(port, -1);
    EXPECT_EQ(vz3dcam_double::Calls("vz3dcam_camera_new_port"), 0);
    EXPECT_EQ(vz3dcam_double::Calls("vz3dcam_camera_new_gige"), 1);
}

TEST_F(GrabDialogTest, FactorTextsEmptyGivesOneAndAWordIsRefused) {
    {
        GrabDialog dialog(parent);
        // The order of the cases matters, because one dialog takes them all and a refused text
        // keeps the last good value. After "0.1", the texts "abc", "1e" and "-" all leave 0.1. Had
        // they followed the empty text, a kept value and a reset to the default would both read 1.
        const struct {
            const char* text;
            float factor;
            bool refused;
        } cases[] = {{"2.5", 2.5f, false}, {"", 1.0f, false},  {"0.1", 0.1f, false},
                     {"abc", 0.1f, true},  {"1e", 0.1f, true}, {"-", 0.1f, true}};
        for (const auto& c : cases) {
            // Cleared before the typing, so a box raised either by the text change or by the
            // getter counts for this case.
            prompts.asked.clear();
            Type(dialog, 6000, c.text);
            EXPECT_EQ(dialog.GetFactorU(), c.factor) << c.text;
            // ASSERT rather than EXPECT, since the lines below index the first prompt.
            ASSERT_EQ(prompts.asked.size(), c.refused ? 1u : 0u) << c.text;
            if (c.refused) {
                EXPECT_EQ(prompts.asked[0].message, "The value entered is not valid");
                EXPECT_EQ(prompts.asked[0].caption, "Error");
                EXPECT_EQ(prompts.asked[0].style, wxOK | wxICON_ERROR);
            }
        }
        prompts.dialog_actions.push_back(PressOK);
        vz3dsuite::GetPrompts().ShowModal(dialog);
    }
    // Nine significant digits are enough to bring any float back exactly: 0.1f is written as
    // 0.100000001 and read again as the same 0.1f. The last text typed was refused, so OK stored
    // the value that was kept.
    EXPECT_NE(Group("GrabSettings").find("FactorU=0.100000001\n"), std::string::npos);
    // 7 is never stored by this test, so it could not be mistaken for the entry's own value.
    EXPECT_EQ(vz3dsuite::ReadFloatSetting(vz3dsuite::UserConfig(), "/GrabSettings/FactorU", 7),
              0.1f);
}

TEST_F(GrabDialogTest, AChosenConfigFileAndTheFolderTheChooserStartsIn) {
    {
        GrabDialog dialog(parent);
        // One answer for each opening of the chooser, used in order.
        prompts.files = {"/data/grabber/board.mcf", "/data/a|b.mcf"};
        wxCommandEvent choose(wxEVT_BUTTON, 6003);
        dialog.ProcessWindowEvent(choose);
        EXPECT_EQ(dialog.GetGrabberParameter(0), "configfile=/data/grabber/board.mcf");
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].message, "Select Grabber Config File");
        EXPECT_EQ(prompts.asked[0].default_path, "");
        EXPECT_EQ(prompts.asked[0].style, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        // A '|' would split the grabber's configuration: refused, the text stays.
        dialog.ProcessWindowEvent(choose);
        EXPECT_EQ(dialog.GetGrabberParameter(0), "configfile=/data/grabber/board.mcf");
        // Counted since the start of the test: the first chooser, the second chooser, then the box
        // that refuses the second path, at index 2.
        ASSERT_EQ(prompts.asked.size(), 3u);
        EXPECT_EQ(prompts.asked[2].kind, "MessageBox");
        prompts.dialog_actions.push_back(PressOK);
        vz3dsuite::GetPrompts().ShowModal(dialog);
    }
    prompts.asked.clear();
    GrabDialog again(parent);
    prompts.files = {""};
    wxCommandEvent choose(wxEVT_BUTTON, 6003);
    again.ProcessWindowEvent(choose);
    ASSERT_EQ(prompts.asked.size(), 1u);
    // The folder part of the stored file: /data/grabber/board.mcf gives /data/grabber.
    EXPECT_EQ(prompts.asked[0].default_path, "/data/grabber");
    EXPECT_EQ(again.GetGrabberParameter(0), "configfile=/data/grabber/board.mcf"); // cancelled
}

TEST_F(GrabDialogTest, SettingsFileGroupLoadedAndSaved) {
    const std::string path = home / "settings.ini";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // wxFileConfig reads it. FrameBWidth is left out on purpose, to show that a missing entry
    // keeps the control's value. In GrabberParameter only the first '=' separates name and value.
    std::ofstream(path) << "[Sindrava]\nFrameBHeight=64\nGrabberParameter=ip=10.0.0.9\n"
                           "CameraBType=2\nFactorU=-1\nFactorV=3.5\nFactorG=x\n";
    {
        // Must be gone before the file is rewritten below: wxFileConfig also writes its unsaved
        // changes when destroyed, which could bring the old group back.
        wxFileConfig file("VZRemote", wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        GrabDialog dialog(parent);
        // 4 differs from both the default 1 and the file's -1, so the check on U shows that the
        // control's value was kept.
        Type(dialog, 6000, "4");
        dialog.LoadFromConfig(file);
        EXPECT_EQ(dialog.GetFrameHeight(0), 64);
        EXPECT_EQ(dialog.GetFrameWidth(0), 300);
        EXPECT_EQ(dialog.GetGrabberParameter(0), "ip=10.0.0.9");
        EXPECT_EQ(dialog.GetInputKind(0), vz3dsuite::kInputGigE);
        EXPECT_EQ(dialog.GetFactorU(), 4.0f); // -1 leaves it
        EXPECT_EQ(dialog.GetFactorV(), 3.5f);
        EXPECT_EQ(dialog.GetFactorG(), 1.0f); // unparseable
        // The dialog was never shown: loading alone ends it as if OK had been pressed.
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);

        dialog.SaveToConfig(file);
        file.Flush();
    }
    // Loading made the loaded values the user's.
    EXPECT_NE(Group("GrabSettings").find("FrameBHeight=64\n"), std::string::npos);
    // The file names no port. The -1 follows from the GigE kind it loaded, as when OK stores that
    // kind.
    EXPECT_NE(Group("GrabSettings").find("CameraPort=-1\n"), std::string::npos);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Use2Cameras=0"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("FactorU=4"), std::string::npos) << text.str();
    // A file without the group changes no control, and still stores the current values.
    std::ofstream(path) << "[Other]\nx=1\n";
    wxFileConfig empty("VZRemote", wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    // Starts from the user's store, where the first load left the height 64. That is why 64, not
    // the default 300, is expected after loading a file without the group.
    GrabDialog dialog(parent);
    dialog.LoadFromConfig(empty);
    EXPECT_EQ(dialog.GetFrameHeight(0), 64);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
}

TEST_F(GrabDialogTest, ActivatingAPortTestsItLikeOKAndAFailedOpenKeepsTheDialog) {
    GrabDialog dialog(parent);
    // Fails one call only, so the first activation is refused and the second, sent with the same
    // event, succeeds.
    vz3dcam_double::FailNext("vz3dcam_open_port", {-1, -1101, "Failed vzDeviceOpen on port 0"});
    wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, dialog.GetPortTree(),
                          dialog.GetPortTree()->GetSelection());
    dialog.ProcessWindowEvent(activated);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message,
              "There was an error opening the port: Failed vzDeviceOpen on port 0");
    EXPECT_EQ(prompts.asked[0].caption, "Error");
    EXPECT_EQ(prompts.asked[0].parent, &dialog);
    dialog.ProcessWindowEvent(activated);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    // One close for two activations: a port that failed to open is not closed.
    EXPECT_EQ(vz3dcam_double::Calls("vz3dcam_close_port"), 1);
}

// Testing a port that another program holds names it as in use after the failure's text.
TEST_F(GrabDialogTest, APortThatAnotherProgramHoldsIsNamedAsInUse) {
    const suite3d_test::HeldPort held("makerA0");
    vz3dcam_double::SetPortCount(held.count());
    // Meets the held port directly, since the dialog's own open is scripted to fail below.
    ASSERT_EQ(vzDeviceOpen(0), -1020); // as the port table's open meets it
    GrabDialog dialog(parent);
    // The dialog must have the held port selected, or the message would concern another one.
    ASSERT_EQ(dialog.GetPort(0), 0);
    vz3dcam_double::FailNext(
        "vz3dcam_open_port",
        {-1020, -1101, "Failed vzDeviceOpen on port 0: Communication timeout"});
    wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, dialog.GetPortTree(),
                          dialog.GetPortTree()->GetSelection());
    dialog.ProcessWindowEvent(activated);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
    ASSERT_EQ(prompts.asked.size(), 1u);
    // The scripted failure's text, with its "Communication timeout", does not appear: the reason
    // found for the port takes its place after the fixed opening words.
    EXPECT_EQ(prompts.asked[0].message,
              "There was an error opening the port: Port 0 (" + held.path() +
                  "): port in use (another program has it open). End that program, or let it "
                  "close the port, and try again.");
}

TEST_F(GrabDialogTest, CamerasFromTheSettings) {
    GrabDialog dialog(parent);
    // -5 is never a result, so the 0 below comes from the call. The settings are read from the
    // open dialog; no OK is needed first.
    int32_t port = -5;
    auto camera = vz3dsuite::CreateCameraFromGrabSettings(dialog, port);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(vz3dcam_double::Calls("vz3dcam_camera_new_port"), 1);
    dialog.SetInputKind(0, vz3dsuite::kInputImageFile);
    auto file = vz3dsuite::CreateCameraFromGrabSettings(dialog, port);
    EXPECT_EQ(port, -1);
    // This number is the camera's own and is not an input kind: 2 is an image file here, while a
    // stored CameraBType of 2 is GigE.
    EXPECT_EQ(file->get_iface(), 2);
    dialog.SetInputKind(0, vz3dsuite::kInputGigE);
    auto gige = vz3dsuite::CreateCameraFromGrabSettings(dialog, port);
    EXPECT_EQ(vz3dcam_double::Calls("vz3dcam_camera_new_gige"), 1);
}

// The 3D factors dialog shares the grab dialog's entries.
TEST_F(GrabDialogTest, FactorsDialogShowsStoresAndCancels) {
    {
        vz3dsuite::FactorsDialog dialog(parent, wxID_ANY);
        EXPECT_EQ(dialog.GetTitle(), "3D Factors");
        dialog.Show();
        wxTheApp->Yield(true);
        for (const std::string& cut : suite3d_test::CutTexts(&dialog))
            ADD_FAILURE() << cut;
        dialog.Hide();
        for (int id : {6000, 6001, 6002})
            EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dialog.FindWindow(id))->GetValue(), "1");
        Type(dialog, 6001, "");
        Type(dialog, 6002, "0.1");
        Type(dialog, 6000, "3");
        // Sets only the return code and presses no button, so the storing must follow from the
        // result wxID_OK itself.
        prompts.dialog_actions.push_back([](wxDialog& d) { d.SetReturnCode(wxID_OK); });
        vz3dsuite::GetPrompts().ShowModal(dialog);
    }
    const std::string stored = Group("GrabSettings");
    // In a store without factors, this dialog creates the entries in the order G, U, V, whereas
    // the grab dialog's OK creates U, V, G. The emptied V field is stored as 1.
    EXPECT_NE(stored.find("FactorG=0.100000001\nFactorU=3\nFactorV=1\n"), std::string::npos)
        << stored;
    {
        vz3dsuite::FactorsDialog dialog(parent, wxID_ANY);
        EXPECT_EQ(dialog.GetFactorG(), 0.1f);
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dialog.FindWindow(6000))->GetValue(), "3");
        Type(dialog, 6000, "9");
        Type(dialog, 6001, "no");
        // The refused word leaves V at the stored 1.
        EXPECT_EQ(dialog.GetFactorV(), 1.0f);
        prompts.dialog_results.push_back(wxID_CANCEL);
        vz3dsuite::GetPrompts().ShowModal(dialog);
    }
    // The whole group is compared, so neither the 9 typed for U nor anything else got past Cancel.
    EXPECT_EQ(Group("GrabSettings"), stored);
    GrabDialog grab(parent);
    EXPECT_EQ(grab.GetFactorU(), 3.0f);
}

} // namespace

namespace {

// The geometry and grab-state events carry their values: a queued copy does not depend on the
// sender's record, which may change or go before the copy is handled.
TEST(SuiteEvents, QueuedCopiesCarryTheirValues) {
    auto* target = new wxFrame(nullptr, wxID_ANY, "target");
    vz3dsuite::CameraGeometry seen;
    // The starting values differ from the expected ones, so a handler that never ran would be
    // noticed.
    bool grabbing = false;
    float g = 0;
    target->Bind(vz3dsuite::wxEVT_GEOMETRY_UPDATE,
                 [&](vz3dsuite::wxGeometryEvent& e) { seen = e.GetGeometry(); });
    target->Bind(vz3dsuite::wxEVT_GRAB_STATE,
                 [&](vz3dsuite::wxGrabStateEvent& e) { grabbing = e.IsGrabbing(); });
    target->Bind(vz3dsuite::wxEVT_FACTORS_CHANGED,
                 [&](vz3dsuite::wxFactorsEvent& e) { g = e.GetFactorG(); });
    {
        vz3dsuite::CameraGeometry sent;
        sent.width = 640;
        sent.roiSetup = true;
        vz3dsuite::wxGeometryEvent event(vz3dsuite::wxEVT_GEOMETRY_UPDATE,
                                         vz3dsuite::kGeometryFromCameraDialog, sent);
        // AddPendingEvent queues a clone and returns; no handler runs before ProcessPendingEvents.
        // Until then the sender's values are changed and, at the end of this block, destroyed.
        target->GetEventHandler()->AddPendingEvent(event);
        bool flag = true;
        target->GetEventHandler()->AddPendingEvent(
            vz3dsuite::wxGrabStateEvent(vz3dsuite::wxEVT_GRAB_STATE, 0, flag));
        // Changed after queueing: an event that held a reference to the flag would report false
        // below.
        flag = false;
        // G comes first among the three factors, so 2.5 is the value GetFactorG must return.
        target->GetEventHandler()->AddPendingEvent(
            vz3dsuite::wxFactorsEvent(vz3dsuite::wxEVT_FACTORS_CHANGED, 0, 2.5f, 1, 1));
        sent.width = 1;
    }
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(seen.width, 640);
    EXPECT_TRUE(seen.roiSetup);
    EXPECT_TRUE(grabbing);
    EXPECT_EQ(g, 2.5f);
    target->Destroy();
    // Destroy only queues a top-level window for deletion at idle time. No event loop runs here,
    // so the idle pass is made by hand.
    wxTheApp->ProcessIdle();
}

} // namespace
