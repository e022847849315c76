// Camera settings files on the fixture camera of the camera plug-in framework and the simulated
// 3D cameras, through the real camera-access library: what a save writes, what a load writes
// back, the file commands, and the save and load runs of "Select Camera".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include <wx/fileconf.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include "log_records.h"
#include "platform/temp_dir.h"
#include "suite_fixture.h"
#include "test_resource.h"
#include "vz3dcam/port.h"
#include "vz3dsuite/camera_dialog.h"
#include "vz3dsuite/configure_camera_dialog.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/resource_paths.h"
#include "vz3dsuite/serial_port_tree.h"

namespace {

using vz3dsuite::dynEvtDialog;

// Saves and loads camera settings through the dialogs and checks both ends, the INI text and the
// values in the camera. A save writes a group named after the camera's CameraName, and a load
// looks for the group of its own camera and writes the entries back. The prompts object answers
// the file choosers and message boxes: a test queues paths in files and button answers in buttons
// before the call, then reads what was shown from asked. Later tests run the same save and load
// through the "Select Camera" dialog and the main frame's menu commands.
constexpr int kFixturePort = 0;
// A simulated camera sits on the port one above its type number: F4 is type 2 on port 3, F5 is
// type 3 on port 4.
constexpr int kF4Port = 3;
constexpr int kF5Port = 4;

// A control is tied to a property by its name, "P_" followed by the property name. Saved entries
// are expected in the order of the controls, so moving a control here changes the text that the
// save test compares. D_settings mixes properties that belong in the file with ones that must stay
// out; D_window serves the 3D cameras.
const char* const kResource = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="D_settings">
    <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Offset"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Gain"/></object>
      <object class="sizeritem"><object class="wxChoice" name="P_Trigger.Source"/></object>
      <object class="sizeritem"><object class="wxCheckBox" name="P_Trigger.Enable"/></object>
      <object class="sizeritem"><object class="wxButton" name="P_Trigger.Software"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_UserName"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Password"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Header.Serial"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_NoSuchProperty"/></object>
      <object class="sizeritem"><object class="wxButton" name="ID_FILE_READ2"/></object>
    </object>
  </object>
  <object class="wxDialog" name="D_window">
    <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="wxSpinCtrl" name="P_Window.W"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Window.X"/></object>
      <object class="sizeritem"><object class="wxCheckBox" name="P_MROI.Enable"/></object>
      <object class="sizeritem"><object class="wxChoice" name="P_PeakDetector.Mode"/></object>
    </object>
  </object>
</resource>
)";

// Get and Set reach the camera through the vzDevice calls and not through a dialog, so the checks
// do not depend on the save and load code they test.
class CameraSettingsTest : public suite3d_test::SuiteTest {
protected:
    void SetUp() override {
        SuiteTest::SetUp();
        UsePorts("vzfixture");
        // A local static, so the resource is loaded once per process although SetUp runs for each
        // test. If that load fails, the kept result fails each later test too.
        static const bool loaded = suite3d_test::LoadTestResource("settings", kResource);
        ASSERT_TRUE(loaded);
        parent = new wxFrame(nullptr, wxID_ANY, "parent");
    }
    // The dialog takes ownership of the Port made here and is itself a child of parent, so neither
    // is deleted by the tests. init runs before the dialog is handed out.
    dynEvtDialog* Dialog(const char* name, int port) {
        auto* dialog =
            new dynEvtDialog(parent, name, vz3dsuite::OwnedPort(new vz3dcam::Port(port)));
        dialog->init(port, "port" + std::to_string(port));
        return dialog;
    }
    std::string File() const { return (folder.path / "camera.ini").string(); }
    // Opens the file afresh on each call, so it sees what is on disk now. The leading slash makes
    // the group path absolute.
    bool HasGroup(int port) const {
        wxFileConfig file("VZRemote", "Velzora AG", File(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        return file.HasGroup("/" + wxString::FromUTF8(Get(port, "CameraName")));
    }
    // Returns the raw text, so tests can compare order and formatting as well as values. A file
    // that does not exist gives an empty string.
    std::string Text() const {
        std::ifstream in(File());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The status of the read is dropped; a test that needs it has to call
    // vzDevice_GetProperty_String itself, as the Kestov test does. The buffer starts zeroed, so
    // the result is empty if nothing is written to it.
    static std::string Get(int port, const char* name) {
        char text[80] = {};
        vzDevice_GetProperty_String(port, vzProperty_ParseName(port, name), text, sizeof text);
        return text;
    }
    // Hands the status back so that callers can assert 0 and not go on with a camera that refused
    // the value.
    static StatusCode Set(int port, const char* name, const char* text) {
        return vzDevice_SetProperty_String(port, vzProperty_ParseName(port, name), text);
    }
    // Counts the prompts with this caption since asked was last cleared; each match adds 1.
    int Asked(const std::string& caption) const {
        int n = 0;
        for (const auto& p : prompts.asked)
            n += p.caption == caption;
        return n;
    }

    platform::testing::TempDir folder{"vz3dsuite-settings-file"};
    wxFrame* parent = nullptr;
};

TEST_F(CameraSettingsTest, SaveWritesTheBoundPropertiesAndTheGrabGroup) {
    dynEvtDialog* dialog = Dialog("D_settings", kFixturePort);
    // The values are set after the dialog was built and past its controls, so the save has to pick
    // up the camera's present state.
    ASSERT_EQ(Set(kFixturePort, "Offset", "321"), 0);
    // The camera's text form has four decimals, so 2.5 is expected in the file as 2.5000.
    ASSERT_EQ(Set(kFixturePort, "Gain", "2.5"), 0);
    ASSERT_EQ(Set(kFixturePort, "Trigger.Source", "#2"), 0);
    ASSERT_EQ(Set(kFixturePort, "UserName", "bench 3"), 0);
    prompts.files = {File()};
    EXPECT_TRUE(dialog->SaveSettingsToIni());
    // One prompt is the file chooser alone, with no error box after it. The assert also guards the
    // access to asked[0] below.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Select INI file");
    EXPECT_EQ(prompts.asked[0].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Commands, read-only, write-only and unknown properties stay out.
    EXPECT_EQ(Text(), "[" + Get(kFixturePort, "CameraName") +
                          "]\n"
                          "Offset=321\n"
                          "Gain=2.5000\n"
                          "Trigger.Source=#2\n"
                          "Trigger.Enable=" +
                          Get(kFixturePort, "Trigger.Enable") +
                          "\n"
                          "UserName=bench 3\n"
                          "[Sindrava]\n"
                          "FrameBHeight=300\n"
                          "FrameBWidth=300\n"
                          "GrabberParameter=\n"
                          "MaxProfiles=800\n"
                          "Timeout=1000\n"
                          "CameraBType=1\n" // the input kind goes with the port
                          "CameraPort=0\n"
                          "Use2Cameras=0\n"
                          "FactorU=1\n"
                          "FactorV=1\n"
                          "FactorG=1\n");
    // Cancelled: nothing.
    prompts.asked.clear();
    // No path is queued any more, which acts as a cancelled chooser. This is the case that returns
    // false.
    EXPECT_FALSE(dialog->SaveSettingsToIni());

    // A file that cannot be written is told, not passed over as saved.
    prompts.asked.clear();
    // The save first creates a temporary file beside its target. With the folder missing that step
    // fails with ENOENT, and the message must carry this reason.
    const std::string unwritable = (folder.path / "no-such-folder" / "camera.ini").string();
    prompts.files = {unwritable};
    // The result is true although nothing was saved: it tells that a file was chosen, not that the
    // write worked.
    EXPECT_TRUE(dialog->SaveSettingsToIni());
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].caption, "Error message");
    EXPECT_EQ(prompts.asked[1].message, "The settings could not be written to '" + unwritable +
                                            "': cannot create a temporary file beside " +
                                            unwritable + ": " + std::strerror(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}

TEST_F(CameraSettingsTest, LoadWritesTheFileBackAndKeepsOtherCameras) {
    dynEvtDialog* fixture = Dialog("D_settings", kFixturePort);
    dynEvtDialog* f4 = Dialog("D_window", kF4Port);
    prompts.files = {File(), File()};
    ASSERT_EQ(Set(kFixturePort, "Offset", "77"), 0);
    EXPECT_TRUE(fixture->SaveSettingsToIni());
    EXPECT_TRUE(f4->SaveSettingsToIni());
    // Both groups are kept.
    EXPECT_TRUE(HasGroup(kFixturePort));
    // The second save went to the same path, so it had to add its group to the file and not
    // replace the whole content.
    EXPECT_TRUE(HasGroup(kF4Port));

    // A command entry added by hand is written; a rejected value tells so in each pass and the
    // load goes on.
    std::string text = Text();
    // The lengths are those of the searched texts, 9 for "Offset=77" and 11 for "Gain=0.0000"
    // below. The second text needs the fixture's gain to be 0 at the start of the test; if a text
    // is not found, replace throws std::out_of_range.
    text.replace(text.find("Offset=77"), 9, "Offset=88\nTrigger.Software=1");
    text.replace(text.find("Gain=0.0000"), 11, "Gain=banana");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the load opens it.
    std::ofstream(File()) << text;
    prompts.asked.clear();
    prompts.files = {File()};
    EXPECT_TRUE(fixture->LoadSettingsFromIni());
    EXPECT_EQ(Get(kFixturePort, "Offset"), "88");
    // Two boxes for one bad entry: the load goes through the entries twice and reports the refused
    // gain both times. A change in the number of passes changes this count.
    EXPECT_EQ(Asked("Error message"), 2);
    EXPECT_NE(prompts.asked.back().message.find("Could not set Value of Property 'Gain':"),
              std::string::npos);
}

// Both cameras use the same dialog, so every entry in the F4 file would also fit the F5. The group
// name is what keeps the values apart.
TEST_F(CameraSettingsTest, AnotherCamerasFileWritesNothing) {
    dynEvtDialog* f4 = Dialog("D_window", kF4Port);
    dynEvtDialog* f5 = Dialog("D_window", kF5Port);
    prompts.files = {File()};
    EXPECT_TRUE(f4->SaveSettingsToIni());
    const std::string width = Get(kF5Port, "Window.W");
    // Set after the save and before the load, so that the value checked at the end is one this
    // test put there.
    ASSERT_EQ(Set(kF5Port, "Window.W", "64"), 0);
    prompts.asked.clear();
    prompts.files = {File()};
    EXPECT_TRUE(f5->LoadSettingsFromIni());
    // The first prompt is the file chooser, the second the box about the missing group. The load
    // still returns true, as a file was chosen.
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].caption, "Error message");
    EXPECT_EQ(prompts.asked[1].message,
              "Could not find \"" + Get(kF5Port, "CameraName") + "\" in the selected file");
    EXPECT_EQ(Get(kF5Port, "Window.W"), "64");
    (void)width;
}

TEST_F(CameraSettingsTest, MultiRoiIsOffWhileTheWindowIsWrittenAndOnAfterOnlyForOne) {
    dynEvtDialog* f4 = Dialog("D_window", kF4Port);
    prompts.files = {File()};
    ASSERT_EQ(Set(kF4Port, "Window.X", "8"), 0);
    EXPECT_TRUE(f4->SaveSettingsToIni());
    // The entry is compared as text: "1" switches multi-ROI on again after the load, while "true"
    // leaves it off just as "0" does.
    const struct {
        const char* entry;
        const char* after;
    } cases[] = {{"1", "1"}, {"true", "0"}, {"0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string text = Text();
        const size_t at = text.find("MROI.Enable=");
        ASSERT_NE(at, std::string::npos);
        // Replaces everything from the name up to the line end, so it works whatever value the
        // previous round left in the file.
        text.replace(at, text.find('\n', at) - at, std::string("MROI.Enable=") + c.entry);
        std::ofstream(File()) << text;
        // The load starts with multi-ROI on and Window.X at 30. The expected 8 and, for two of the
        // entries, the expected "0" can then only come from writes made by the load.
        ASSERT_EQ(Set(kF4Port, "MROI.Enable", "1"), 0);
        ASSERT_EQ(Set(kF4Port, "Window.X", "30"), 0);
        prompts.files = {File()};
        EXPECT_TRUE(f4->LoadSettingsFromIni());
        EXPECT_EQ(Get(kF4Port, "MROI.Enable"), c.after);
        EXPECT_EQ(Get(kF4Port, "Window.X"), "8");
    }
}

TEST_F(CameraSettingsTest, FileCommandsHandTheChosenPathToTheCamera) {
    dynEvtDialog* dialog = Dialog("D_settings", kFixturePort);
    // The fixture has no "FileRead2": the write goes to no property and its status shows.
    prompts.files = {"/tmp/table.txt"};
    // The event goes straight to the dialog's handler with the control's id, so the dialog need
    // not be shown.
    wxCommandEvent press(wxEVT_BUTTON, XRCID("ID_FILE_READ2"));
    dialog->GetEventHandler()->ProcessEvent(press);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].kind, "FileSelector");
    EXPECT_EQ(prompts.asked[0].message, "Select file");
    EXPECT_EQ(prompts.asked[0].style, wxFD_OPEN);
    EXPECT_EQ(prompts.asked[1].caption, "Error message");
    // Cancelled: nothing else is asked.
    prompts.asked.clear();
    // The resource has no control of this name; XRCID still gives an id for it. The handler must
    // therefore work from the id alone.
    wxCommandEvent lut(wxEVT_BUTTON, XRCID("ID_LUT_FILE_SAVE5"));
    dialog->GetEventHandler()->ProcessEvent(lut);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Select TXT file");
    EXPECT_EQ(prompts.asked[0].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
}

// A Kestov-N7 whose firmware does not offer the free window, the trigger inversion and the strobe
// pulse (they answer "Unknown device property"), with its generated dialog: saving leaves them
// out without a word, and loading passes over them without a word too, as for a property the
// camera does not know, while the others go into the file and back into the camera.
TEST_F(CameraSettingsTest, AKestovSavesAndLoadsWhatItsFirmwareOffersAndSaysNothingOfTheRest) {
    // Replaces the ports chosen in SetUp, so port 0 is now the Kestov and no longer the fixture
    // camera.
    UsePorts("kestov_n7_g8");
    // This port serves to ask the camera for its resource file and dialog name. The dialog gets a
    // second Port of its own on the same camera.
    const vz3dsuite::OwnedPort port(new vz3dcam::Port(0));
    const auto resource = vz3dsuite::FindResource(port->property("XMLResource").get_string());
    ASSERT_TRUE(resource.has_value());
    ASSERT_TRUE(wxXmlResource::Get()->Load(resource->string()));
    auto* dialog = new dynEvtDialog(parent, port->property("XMLDialog").get_string(),
                                    vz3dsuite::OwnedPort(new vz3dcam::Port(0)));
    dialog->init(0, "kestov");
    const char* const notOffered[] = {"Window.X", "Window.Y",       "Window.W",
                                      "Window.H", "Trigger.Invert", "Strobe.PulseWidth"};
    // A precondition: if the camera did offer one of these properties, its absence from the file
    // would be a fault of the save and not the case under test.
    for (const char* name : notOffered) {
        char text[80] = {};
        ASSERT_EQ(vzDevice_GetProperty_String(0, vzProperty_ParseName(0, name), text, sizeof text),
                  -1000)
            << name;
    }
    // Created after the dialog is built, so that the records cover the save and the load.
    suite3d_test::LogRecords log;
    prompts.files = {File()};
    EXPECT_TRUE(dialog->SaveSettingsToIni());
    std::string saved = Text();
    // The newline in front and the "=" behind tie the search to a whole entry name, so a longer
    // name that merely contains this one does not match.
    for (const char* name : notOffered)
        EXPECT_EQ(saved.find(std::string("\n") + name + "="), std::string::npos) << name;
    for (const char* entry : {"\nExposureTime=10.0000\n", "\nROI.X0=0\n"})
        ASSERT_NE(saved.find(entry), std::string::npos) << entry << " in\n" << saved;

    // The checks above made sure that both texts are present, so find cannot return npos here. 20
    // and 8 are the lengths of the replaced texts.
    saved.replace(saved.find("ExposureTime=10.0000"), 20, "ExposureTime=12.5000");
    saved.replace(saved.find("ROI.X0=0"), 8, "ROI.X0=16");
    std::ofstream(File()) << saved;
    prompts.files = {File()};
    EXPECT_TRUE(dialog->LoadSettingsFromIni());
    EXPECT_EQ(Get(0, "ExposureTime"), "12.5000");
    EXPECT_EQ(Get(0, "ROI.X0"), "16");
    // In wxWidgets a lower level number is more severe, so a level above wxLOG_Warning means
    // neither a warning nor an error.
    for (const auto& r : log.records)
        EXPECT_GT(r.level, wxLOG_Warning) << r.message;
    ASSERT_EQ(prompts.asked.size(), 2u); // the two file choosers, no box
    EXPECT_EQ(prompts.asked[1].kind, "FileSelector");
}

// The modal runs of "Select Camera" on the simulated F4 camera and its generated resource.
class SettingsModeTest : public CameraSettingsTest {
protected:
    // Stands in for a double click in the port tree by calling the handler directly. The port has
    // to be selected first, because the event takes its item from the tree's selection.
    void Activate(vz3dsuite::ConfigureCameraDialog& chooser, int port) {
        chooser.GetPortTree()->SelectPort(port);
        wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, chooser.GetPortTree(),
                          chooser.GetPortTree()->GetSelection());
        chooser.OnPortActivated(event);
    }
};

TEST_F(SettingsModeTest, SaveAndLoadRunsEndTheDialog) {
    // Mode 1 saves and mode 2 loads. The order matters: the third case loads the file that the
    // first one wrote, and the cancelled save between them leaves it alone.
    const struct {
        int mode;
        bool chosen;
        int result;
    } cases[] = {{1, true, wxID_OK}, {1, false, wxID_CANCEL}, {2, true, wxID_OK}};
    for (const auto& c : cases) {
        // Packs mode and choice into one number for the failure message: 11, 10 and 21.
        SCOPED_TRACE(c.mode * 10 + c.chosen);
        prompts.buttons = {wxNO};
        if (c.chosen)
            prompts.files = {File()};
        auto* chooser = new vz3dsuite::ConfigureCameraDialog(c.mode, parent, wxID_ANY);
        // The result is wxID_CANCEL before anything is activated, so a dialog closed without
        // choosing a port does not count as done.
        EXPECT_EQ(chooser->GetReturnCode(), wxID_CANCEL);
        Activate(*chooser, kF4Port);
        EXPECT_EQ(chooser->GetReturnCode(), c.result);
        EXPECT_FALSE(chooser->IsShown());
        EXPECT_TRUE(wxPendingDelete.Member(chooser));
        // Idle processing deletes the windows waiting in wxPendingDelete. The chooser pointer must
        // not be used from here on, which is why the checks on it come first.
        wxTheApp->ProcessIdle();
        if (c.mode == 1 && c.chosen) {
            EXPECT_TRUE(HasGroup(kF4Port));
        }
    }
}

TEST_F(SettingsModeTest, LoadConfigurationRefreshesTheOpenCameraDialogs) {
    auto* frame = new vz3dsuite::MainFrame();
    wxCommandEvent configure(wxEVT_MENU, vz3dsuite::cmd::kConfigureCamera);
    frame->GetEventHandler()->ProcessEvent(configure);
    vz3dsuite::ConfigureCameraDialog* chooser = frame->GetConfigureCameraDialog();
    ASSERT_NE(chooser, nullptr);
    prompts.buttons = {wxNO};
    Activate(*chooser, kF4Port);
    dynEvtDialog* open = chooser->GetCameraDialog(kF4Port);
    ASSERT_NE(open, nullptr);
    // Delivers the events left over from opening the dialog before the counter is bound, so that
    // they are not counted as refreshes.
    wxTheApp->ProcessPendingEvents();
    int refreshed = 0;
    // Skip passes the event on, so the dialog's own handling of it still runs and the counter just
    // watches.
    open->Bind(wxEVT_INIT_DIALOG, [&](wxInitDialogEvent& e) {
        ++refreshed;
        e.Skip();
    });

    // The save has to come first, since it writes the file that the load then reads.
    for (const int command :
         {vz3dsuite::cmd::kSaveConfiguration, vz3dsuite::cmd::kLoadConfiguration}) {
        prompts.buttons = {wxNO};
        prompts.files = {File()};
        // The command opens a modal chooser and returns after it has ended, so the activation must
        // be queued before the command is sent. The cast relies on that modal dialog being a
        // ConfigureCameraDialog.
        prompts.dialog_actions.push_back([&](wxDialog& modal) {
            Activate(static_cast<vz3dsuite::ConfigureCameraDialog&>(modal), kF4Port);
        });
        wxCommandEvent run(wxEVT_MENU, command);
        frame->GetEventHandler()->ProcessEvent(run);
        // Lets posted events and delayed window deletion finish before the next command or the
        // count below.
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    EXPECT_EQ(refreshed, 1); // after the load only
    // Cancelled: the open dialogs stay as they are.
    wxCommandEvent load(wxEVT_MENU, vz3dsuite::cmd::kLoadConfiguration);
    // No action is queued for the modal chooser this time, so it ends without a port being
    // activated.
    frame->GetEventHandler()->ProcessEvent(load);
    // Delivers posted events before the check, so that a refresh sent late would still be counted.
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(refreshed, 1);
}

// A FIFO or a folder named as the settings file is neither read nor saved over: told at once,
// with the file and the reason, and left in its place; the camera keeps its values.
TEST_F(CameraSettingsTest, NoRegularFileIsRefusedForLoadAndSave) {
    dynEvtDialog* dialog = Dialog("D_settings", kFixturePort);
    const std::filesystem::path fifo = folder.path / "fifo.ini", dir = folder.path / "dir.ini";
    // Opening a FIFO for reading normally blocks until a writer appears, so the file type has to
    // be found out before any such open; otherwise this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir);
    // A known value in the camera, compared at the end to show that none of the refused loads
    // changed it.
    ASSERT_EQ(Set(kFixturePort, "Offset", "55"), 0);
    // The FIFO is refused with the program's own wording, the folder with the system's text for
    // EISDIR.
    const std::pair<std::filesystem::path, std::string> cases[] = {{fifo, "not a regular file"},
                                                                   {dir, std::strerror(EISDIR)}};
    for (const auto& [path, reason] : cases)
        for (bool save : {false, true}) {
            SCOPED_TRACE(path.string() + (save ? " save" : " load"));
            prompts.asked.clear();
            prompts.files = {path.string()};
            // Refusal also returns true, as a path was chosen; the failure shows in the box alone.
            EXPECT_TRUE(save ? dialog->SaveSettingsToIni() : dialog->LoadSettingsFromIni());
            ASSERT_EQ(prompts.asked.size(), 2u);
            EXPECT_EQ(prompts.asked[1].caption, "Error message");
            EXPECT_EQ(prompts.asked[1].message,
                      "The settings file cannot be used: " + path.string() + ": " + reason);
        }
    // Renaming a finished temporary file onto this path would turn the FIFO into a regular file,
    // so its type is checked after the saves.
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_EQ(Get(kFixturePort, "Offset"), "55");
}

} // namespace
