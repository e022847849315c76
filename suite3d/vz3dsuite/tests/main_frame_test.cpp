// The main frame on the real camera interface: menus and tool rows against their tables, with
// and without a conveyer control, the start state, the enabling rules and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "orv3d/client/frame.h"
#include "suite3d_test/cut_texts.h"
#include "suite_fixture.h"
#include "vz3dsuite/conveyer_control.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"

namespace {

using vz3dsuite::MainFrame;

class MainFrameTest : public suite3d_test::SuiteTest {
protected:
    MainFrame* Make() {
        frame = new MainFrame();
        return frame;
    }
    MainFrame* frame = nullptr;
};

std::string Label(const vz3dsuite::MenuItemSpec& item) {
    std::string label = item.label;
    if (item.accelerator[0] != '\0')
        label += std::string("\t") + item.accelerator;
    return label;
}

// The items of `menu` (submenus flattened, as the table lists them).
void ExpectMenuIs(wxMenu* menu, const vz3dsuite::MenuSpec& spec) {
    std::vector<wxMenuItem*> items;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu())
            for (wxMenuItem* sub : item->GetSubMenu()->GetMenuItems())
                items.push_back(sub);
        else
            items.push_back(item);
    }
    ASSERT_EQ(items.size(), spec.items.size()) << spec.title;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& want = spec.items[i];
        SCOPED_TRACE(std::string(spec.title) + " item " + std::to_string(i));
        if (want.kind == vz3dsuite::ItemKind::Separator) {
            EXPECT_TRUE(items[i]->IsSeparator());
            continue;
        }
        EXPECT_EQ(items[i]->GetId(), want.id);
        EXPECT_EQ(items[i]->IsCheckable(), want.kind == vz3dsuite::ItemKind::Check);
        EXPECT_FALSE(items[i]->IsCheckable() && items[i]->IsChecked());
        if (want.id == wxID_EXIT) {
            // The toolkit's stock label and help (it answers its own help for an empty one).
            EXPECT_FALSE(items[i]->GetItemLabel().empty());
        } else {
            EXPECT_EQ(items[i]->GetItemLabel().utf8_string(), Label(want));
            EXPECT_EQ(items[i]->GetHelp().utf8_string(), want.help);
        }
    }
}

// The tools of `rows` in their order; where one row ends and the next begins, the table has a
// separator.
void ExpectToolsAre(const std::vector<wxToolBar*>& rows,
                    const std::vector<vz3dsuite::ToolSpec>& tools) {
    std::vector<const wxToolBarToolBase*> shown;
    for (wxToolBar* row : rows) {
        if (!shown.empty())
            shown.push_back(nullptr);
        for (size_t i = 0; i < row->GetToolsCount(); ++i)
            shown.push_back(row->GetToolByPos(static_cast<int>(i)));
    }
    ASSERT_EQ(shown.size(), tools.size());
    for (size_t i = 0; i < tools.size(); ++i) {
        const auto& want = tools[i];
        const wxToolBarToolBase* tool = shown[i];
        SCOPED_TRACE("tool " + std::to_string(i));
        if (want.kind == vz3dsuite::ToolKind::Separator) {
            EXPECT_TRUE(tool == nullptr || tool->IsSeparator());
            continue;
        }
        ASSERT_NE(tool, nullptr) << "a row ends inside a group";
        EXPECT_EQ(tool->GetId(), want.id);
        switch (want.kind) {
        case vz3dsuite::ToolKind::Normal:
        case vz3dsuite::ToolKind::Check:
            EXPECT_EQ(tool->CanBeToggled(), want.kind == vz3dsuite::ToolKind::Check);
            EXPECT_EQ(tool->GetLabel().utf8_string(), want.label);
            EXPECT_EQ(tool->GetShortHelp().utf8_string(), want.help);
            EXPECT_EQ(tool->GetNormalBitmap().GetWidth(), 24);
            EXPECT_EQ(tool->GetNormalBitmap().GetHeight(), 24);
            break;
        default:
            EXPECT_TRUE(tool->IsControl());
            break;
        }
    }
}

// One key, one command: the stock Exit item's Ctrl+Q quits, and no table item takes a key that
// another item of the bar (the Windows Peak1 menu included) already has.
TEST_F(MainFrameTest, EveryShortcutKeyHasOneCommand) {
    UsePorts("trundle");
    Make();
    std::map<std::string, int> owner;
    std::vector<wxMenu*> menus{frame->GetWindowsPeak1Menu()};
    for (size_t i = 0; i < frame->GetMenuBar()->GetMenuCount(); ++i)
        menus.push_back(frame->GetMenuBar()->GetMenu(i));
    for (size_t i = 0; i < menus.size(); ++i) {
        std::vector<wxMenuItem*> items(menus[i]->GetMenuItems().begin(),
                                       menus[i]->GetMenuItems().end());
        for (size_t k = 0; k < items.size(); ++k) {
            if (items[k]->IsSubMenu())
                for (wxMenuItem* sub : items[k]->GetSubMenu()->GetMenuItems())
                    items.push_back(sub);
            std::unique_ptr<wxAcceleratorEntry> key(items[k]->GetAccel());
            if (!key)
                continue;
            const std::string text = key->ToString().Lower().utf8_string();
            const auto [at, fresh] = owner.emplace(text, items[k]->GetId());
            EXPECT_TRUE(fresh) << text << ": " << at->second << " and " << items[k]->GetId();
        }
    }
    EXPECT_EQ(owner["ctrl+q"], wxID_EXIT);
}

// The tool row's choices and labels and the status line's texts fit their controls.
TEST_F(MainFrameTest, TextsFitTheirControls) {
    UsePorts("makerA0");
    Make();
    frame->Show();
    int choices = 0;
    std::vector<wxWindow*> controls;
    for (wxToolBar* row : frame->GetToolRows())
        for (wxWindow* child : row->GetChildren())
            controls.push_back(child);
    for (wxWindow* child : controls) {
        SCOPED_TRACE(child->GetName().utf8_string());
        if (auto* box = dynamic_cast<wxComboBox*>(child)) {
            ++choices;
            int widest = 0;
            for (unsigned i = 0; i < box->GetCount(); ++i)
                widest = std::max(widest, box->GetTextExtent(box->GetString(i)).x);
            // The text beside the drop-down button, which is at least as wide as it is high.
            EXPECT_GE(box->GetSize().x, widest + box->GetSize().y) << box->GetValue();
        } else if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            EXPECT_GE(label->GetSize().x, label->GetTextExtent(label->GetLabel()).x);
        }
    }
    EXPECT_EQ(choices, 2);
    for (const std::string& cut : suite3d_test::CutTexts(frame))
        ADD_FAILURE() << cut;
    wxStatusBar* status = frame->GetStatusBar();
    const struct {
        int field;
        const char* text;
    } texts[] = {{0, "Zoom_Peak0 2/1    Zoom_Peak1 1/2    Grabbing at 25.0 FPS..."},
                 {3, "Lost Frames: 123456"}};
    for (const auto& t : texts) {
        wxRect field;
        ASSERT_TRUE(status->GetFieldRect(t.field, field));
        EXPECT_GE(field.width, status->GetTextExtent(t.text).x) << t.text;
    }
}

TEST_F(MainFrameTest, MenusAndToolsFollowTheirTablesWithAndWithoutAConveyer) {
    const struct {
        const char* ports;
        bool conveyer;
        size_t menus;
    } cases[] = {{"makerA0", false, 6}, {"trundle", true, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ports);
        UsePorts(c.ports);
        Make();
        EXPECT_EQ(frame->GetConveyerControl() != nullptr, c.conveyer);
        wxMenuBar* bar = frame->GetMenuBar();
        const auto specs = vz3dsuite::MainMenus(c.conveyer);
        ASSERT_EQ(bar->GetMenuCount(), c.menus);
        ASSERT_EQ(specs.size(), c.menus);
        for (size_t i = 0; i < c.menus; ++i) {
            EXPECT_EQ(bar->GetMenuLabel(i).utf8_string(), specs[i].title);
            ExpectMenuIs(bar->GetMenu(i), specs[i]);
        }
        // Built but kept out of the bar.
        EXPECT_EQ(bar->FindMenu("&Windows Peak1"), wxNOT_FOUND);
        EXPECT_EQ(bar->FindMenu("Windows Peak1"), wxNOT_FOUND);
        ExpectMenuIs(frame->GetWindowsPeak1Menu(), vz3dsuite::WindowsPeak1Menu());
        ExpectToolsAre(frame->GetToolRows(), vz3dsuite::MainTools(c.conveyer));
        ExpectToolsAre({frame->GetPeak1ToolBar()}, vz3dsuite::Peak1Tools());
        EXPECT_FALSE(frame->IsPeak1GroupShown());
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    // The tool row ends with the crosshairs without a conveyer, with the conveyer tools with one.
    EXPECT_EQ(vz3dsuite::MainTools(false).back().id, vz3dsuite::cmd::kCrosshairV);
    EXPECT_EQ(vz3dsuite::MainTools(true).back().id, vz3dsuite::cmd::kConveyerForward);
}

// Every handled command has a menu item or a tool of its id.
TEST_F(MainFrameTest, HandledCommandsAreOffered) {
    std::set<int> offered;
    for (const auto& menu : vz3dsuite::MainMenus(true))
        for (const auto& item : menu.items)
            offered.insert(item.id);
    for (const auto& tool : vz3dsuite::MainTools(true))
        offered.insert(tool.id);
    for (const auto& tool : vz3dsuite::Peak1Tools())
        offered.insert(tool.id);
    for (const auto& [first, last] : MainFrame::HandledCommands())
        for (int id = first; id <= last; ++id)
            EXPECT_TRUE(offered.count(id)) << id;
}

TEST_F(MainFrameTest, StartsIdleWithAThousandPixelSquareAndFourStatusFields) {
    Make();
    frame->Show();
    // 1024 square, wider where the tool row needs it (on this desktop's theme its crosshair
    // fields take more than 1024 pixels), as the screen allows; what the screen cannot give,
    // the second row takes.
    EXPECT_EQ(frame->GetClientSize().y, 1024);
    EXPECT_GE(frame->GetClientSize().x, 1024);
    EXPECT_LE(frame->GetClientSize().x,
              std::max(1024, wxDisplay(0u).GetClientArea().width -
                                 (frame->GetSize().x - frame->GetClientSize().x)));
    for (wxToolBar* row : frame->GetToolRows())
        EXPECT_LE(row->GetBestSize().x, frame->GetClientSize().x);
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 4);
    EXPECT_EQ(frame->GetStatusBar()->GetName(), "status_line");
    wxMenuBar* bar = frame->GetMenuBar();
    wxToolBar* tools = frame->GetToolBar();
    const struct {
        int id;
        bool enabled;
    } menu_states[] = {{6006, true},  {6007, true},  {5000, true},  {6035, true},  {6038, true},
                       {6027, true},  {6028, true},  {6005, false}, {5003, false}, {6010, false},
                       {6000, true},  {6040, false}, {6041, false}, {6043, false}, {6044, false},
                       {6017, false}, {6001, false}};
    for (const auto& s : menu_states)
        EXPECT_EQ(bar->IsEnabled(s.id), s.enabled) << s.id;
    for (int id : {6006, 6007})
        EXPECT_TRUE(tools->GetToolEnabled(id)) << id;
    for (int id : {6005, 6017, 6001})
        EXPECT_FALSE(tools->GetToolEnabled(id)) << id;
    for (int id : {6045, 6046, 6048, 6049, 6050})
        EXPECT_FALSE(frame->ToolControl(id)->IsEnabled()) << id;
    const auto* mode = dynamic_cast<wxComboBox*>(frame->ToolControl(6045));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetCount(), 3u);
    EXPECT_EQ(mode->GetSelection(), 0);
    const auto* h2 = dynamic_cast<wxSpinCtrl*>(frame->ToolControl(6049));
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(h2->GetValue(), 600);
    EXPECT_EQ(h2->GetMax(), 2048);
    EXPECT_FALSE(frame->IsSharpnessInfoShown());
}

TEST_F(MainFrameTest, EnablingOperationsSwitchMenuItemsToolsAndControls) {
    Make();
    wxMenuBar* bar = frame->GetMenuBar();
    wxToolBar* tools = frame->GetToolBar();
    frame->EnableFreeze(true);
    EXPECT_TRUE(bar->IsEnabled(6005));
    EXPECT_TRUE(tools->GetToolEnabled(6005));
    EXPECT_TRUE(frame->ToolControl(6048)->IsEnabled());
    frame->EnableGrabCommands(false);
    for (int id : {6006, 6007, 5000, 6035, 6036, 6037, 6038, 6027, 6028})
        EXPECT_FALSE(bar->IsEnabled(id)) << id;
    EXPECT_FALSE(tools->GetToolEnabled(6007));
    frame->EnableSaveFrameCommands(true);
    EXPECT_TRUE(bar->IsEnabled(5003));
    EXPECT_TRUE(bar->IsEnabled(6010));
    // Without a camera the camera switch turns 6017 off whatever it is asked.
    frame->EnableCameraCommands(true);
    EXPECT_TRUE(bar->IsEnabled(6040));
    EXPECT_TRUE(bar->IsEnabled(6043));
    EXPECT_FALSE(bar->IsEnabled(6000));
    EXPECT_FALSE(bar->IsEnabled(6017));
    EXPECT_FALSE(tools->GetToolEnabled(6017));
    frame->EnableRegionOfInterest(true);
    EXPECT_TRUE(bar->IsEnabled(6001));
    EXPECT_TRUE(tools->GetToolEnabled(6001));
    frame->EnableModeControls(true);
    EXPECT_TRUE(frame->ToolControl(6045)->IsEnabled());
    EXPECT_FALSE(frame->ToolControl(6046)->IsEnabled()); // no camera of type 2 or 3
}

// Closing stores the geometry and leaves no window; a secondary window that goes is forgotten.
TEST_F(MainFrameTest, ClosingStoresTheGeometryAndDestroysTheFrame) {
    Make();
    frame->Show();
    auto* histogram = new wxFrame(frame, wxID_ANY, "histogram");
    frame->TrackSecondaryWindow(6012, histogram);
    EXPECT_EQ(frame->SecondaryWindow(6012), histogram);
    histogram->Destroy();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame->SecondaryWindow(6012), nullptr);

    frame->SetSize(30, 40, 700, 600);
    frame->Close(false); // never vetoed
    LetClosedWindowsGo();
    EXPECT_TRUE(wxTopLevelWindows.empty());
    vz3dsuite::FlushUserConfig();
    const std::string ini = IniText();
    EXPECT_NE(ini.find("[Windows/Main]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("width=700"), std::string::npos) << ini;
}

// Config & Grab shows "Grab Parameters": Cancel stores nothing, OK stores the settings.
TEST_F(MainFrameTest, ConfigAndGrabShowsTheGrabDialog) {
    Make();
    wxCommandEvent configAndGrab(wxEVT_MENU, 6006);
    prompts.dialog_results.push_back(wxID_CANCEL);
    frame->ProcessWindowEvent(configAndGrab);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "ShowModal");
    EXPECT_EQ(prompts.asked[0].message, "Grab Parameters");
    vz3dsuite::FlushUserConfig();
    EXPECT_EQ(IniText().find("[GrabSettings]"), std::string::npos);
    prompts.dialog_actions.push_back([](wxDialog& dialog) {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.ProcessWindowEvent(ok);
    });
    frame->ProcessWindowEvent(configAndGrab);
    EXPECT_NE(IniText().find("[GrabSettings]\nFrameBHeight=300\n"), std::string::npos) << IniText();
    // Grab uses the stored settings without asking.
    wxCommandEvent grab(wxEVT_MENU, 6007);
    // The stored port 0 is the conveyer control: both grabs fail with the driver's error box.
    frame->ProcessWindowEvent(grab);
    ASSERT_EQ(prompts.asked.size(), 4u);
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(prompts.asked[i].kind, "MessageBox");
        EXPECT_EQ(prompts.asked[i].caption, "Error Loading Grabber Driver");
        EXPECT_EQ(prompts.asked[i].message,
                  "Error loading the frame grabber driver: Unsupported camera Conveyer Control. "
                  "The device on port 0 (Simulated camera (trundle)) is no 3D camera: choose the "
                  "camera's port in Grabber > Config & Grab. "
                  "Please consider stopping and grabbing again");
    }
    EXPECT_FALSE(frame->IsGrabbing());
}

// The same grab where VZ_SYSTEM_CONFIG_DIR names a folder that is not there: the machine-wide
// settings that may name the camera's port were not read, and the box says so beside its advice.
TEST_F(MainFrameTest, AGrabOnNoCameraNamesAMissingMachineWideFolder) {
    const char* kept = std::getenv("VZ_SYSTEM_CONFIG_DIR");
    const std::string before = kept ? kept : "";
    const std::string missing = (home.path / "no-such-folder").string();
    setenv("VZ_SYSTEM_CONFIG_DIR", missing.c_str(), 1);
    Make();
    prompts.dialog_actions.push_back([](wxDialog& dialog) {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.ProcessWindowEvent(ok);
    });
    wxCommandEvent configAndGrab(wxEVT_MENU, 6006);
    frame->ProcessWindowEvent(configAndGrab);
    wxCommandEvent grab(wxEVT_MENU, 6007);
    frame->ProcessWindowEvent(grab);
    setenv("VZ_SYSTEM_CONFIG_DIR", before.c_str(), 1);
    ASSERT_GE(prompts.asked.size(), 2u);
    const auto& told = prompts.asked.back();
    EXPECT_EQ(told.caption, "Error Loading Grabber Driver");
    EXPECT_EQ(told.message,
              "Error loading the frame grabber driver: Unsupported camera Conveyer Control. "
              "The device on port 0 (Simulated camera (trundle)) is no 3D camera: choose the "
              "camera's port in Grabber > Config & Grab. The machine-wide settings were not read "
              "(VZ_SYSTEM_CONFIG_DIR names \"" +
                  missing +
                  "\", which does not exist). Please consider stopping and grabbing again");
}

// A grab on a port whose device cannot be opened (here a missing one; /dev/ttyS0 for a user
// outside the group dialout alike) is told in a box of its own: the port, the system's reason and
// the simulated devices to use instead, nothing of a driver that did not load, of a time-out or of
// grabbing again.
TEST_F(MainFrameTest, AGrabOnAPortThatCannotBeOpenedTellsThePortAndWhy) {
    setenv("SERLINK_PORTS", "/nonexistent/ttyUSB0", 1);
    setenv("SERLINK_SIMULATED", suite3d_test::CameraPorts().c_str(), 1);
    int count = 0;
    ASSERT_EQ(vzPortInit(&count), 0);
    ASSERT_EQ(count, 7);
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/GrabSettings/CameraBType", 1);
    config->Write("/GrabSettings/CameraPort", 0);
    config->Flush();
    Make();
    prompts.asked.clear();
    wxCommandEvent grab(wxEVT_MENU, 6007);
    frame->ProcessWindowEvent(grab);
    const auto box = std::find_if(prompts.asked.begin(), prompts.asked.end(),
                                  [](const auto& p) { return p.kind == "MessageBox"; });
    ASSERT_NE(box, prompts.asked.end());
    EXPECT_EQ(box->caption, "Camera Port Could Not Be Opened");
    EXPECT_EQ(box->message.rfind("Port 0 (/nonexistent/ttyUSB0) could not be opened: No such file "
                                 "or directory. Without a camera, start VZ3DSuite on the "
                                 "simulated devices: SERLINK_PORTS= "
                                 "SERLINK_SIMULATED=trundle,cam3d_euresys",
                                 0),
              0u)
        << box->message;
    for (const char* misleading : {"Communication timeout", "driver", "grabbing again"})
        EXPECT_EQ(box->message.find(misleading), std::string::npos) << box->message;
    EXPECT_FALSE(frame->IsGrabbing());
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(6007));
}

// An F6 or F7 behind a board (ports 5 and 6) does not grab: the box says which types do.
TEST_F(MainFrameTest, AnF6OrF7BehindABoardIsToldWhichTypesGrab) {
    for (const int port : {5, 6}) {
        SCOPED_TRACE("port " + std::to_string(port));
        wxConfigBase* config = wxConfigBase::Get();
        config->Write("/GrabSettings/CameraBType", 1);
        config->Write("/GrabSettings/CameraPort", port);
        config->Flush();
        Make();
        prompts.asked.clear();
        wxCommandEvent grab(wxEVT_MENU, 6007);
        frame->ProcessWindowEvent(grab);
        const auto box = std::find_if(prompts.asked.begin(), prompts.asked.end(),
                                      [](const auto& p) { return p.kind == "MessageBox"; });
        ASSERT_NE(box, prompts.asked.end());
        EXPECT_EQ(box->caption, "Error Loading Grabber Driver");
        EXPECT_EQ(box->message,
                  "Error loading the frame grabber driver: Error in frame grabber configuration "
                  "callback: -1. The frame grabbers' configuration could not be built for the "
                  "camera on port " +
                      std::to_string(port) + " (Simulated camera (geometry_f" +
                      std::to_string(port + 1) +
                      ")): it knows the camera types F2 to F5 only, so an F6 or F7 does not grab "
                      "behind a board (the simulated 3D camera grabs as VZ_CAM3D_MODEL=F2 to "
                      "F5). Please consider stopping and grabbing again");
        EXPECT_FALSE(frame->IsGrabbing());
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// An image-file grab whose settings name no image asks for the images as the file driver does,
// and grabs the one chosen; cancelled, the driver's refusal is shown. Settings that name an
// image ("image=" or "listfile=") grab it without asking.
TEST_F(MainFrameTest, AnImageFileGrabAsksForTheImagesItsSettingsDoNotName) {
    const std::string image = (home.path / "frame.png").string();
    orv3d::Frame(40, 8, 1, ORV3D_DATATYPE_UINT8).save_to_file(image.c_str());
    const struct {
        std::string parameter;
        std::vector<std::string> chosen; // empty: the chooser is cancelled
        bool asks, grabs;
    } cases[] = {
        {"", {image}, true, true},
        {"configfile=cam3d.cam", {image}, true, true},
        {"", {}, true, false},
        {"image=" + image, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter + (c.chosen.empty() ? " cancelled" : " chosen"));
        wxConfigBase* config = wxConfigBase::Get();
        config->Write("/GrabSettings/CameraBType", 0);
        config->Write("/GrabSettings/GrabberParameter", wxString(c.parameter));
        config->Write("/GrabSettings/FrameBWidth", 32);
        config->Write("/GrabSettings/FrameBHeight", 8);
        config->Flush();
        Make();
        prompts.asked.clear();
        prompts.file_lists = {c.chosen};
        wxCommandEvent grab(wxEVT_MENU, 6007);
        frame->ProcessWindowEvent(grab);
        const auto chooser = std::find_if(prompts.asked.begin(), prompts.asked.end(),
                                          [](const auto& p) { return p.kind == "FilesSelector"; });
        ASSERT_EQ(chooser != prompts.asked.end(), c.asks);
        if (c.asks) {
            EXPECT_EQ(chooser->message, "Select Image Files To Grab");
            EXPECT_EQ(chooser->filter.rfind("All Image Files|*.bmp;*.gif;*.jpg;", 0), 0u);
            EXPECT_EQ(chooser->parent, frame);
        }
        const auto box = std::find_if(prompts.asked.begin(), prompts.asked.end(),
                                      [](const auto& p) { return p.kind == "MessageBox"; });
        if (c.grabs) {
            EXPECT_EQ(box, prompts.asked.end()) << box->message;
            EXPECT_EQ(frame->GetLiveFrame().get_height(), 8);
            EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(5003));
        } else {
            ASSERT_NE(box, prompts.asked.end());
            EXPECT_EQ(box->caption, "Error Loading Grabber Driver");
            EXPECT_NE(box->message.find("No files specified"), std::string::npos) << box->message;
        }
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

// Closing while minimized keeps the geometry stored before.
TEST_F(MainFrameTest, AMinimizedCloseKeepsTheStoredGeometry) {
    struct Minimized : MainFrame {
        bool IsIconized() const override { return true; }
    };
    vz3dsuite::UserConfig().Write("/Windows/Main/width", 777L);
    auto* minimized = new Minimized();
    minimized->SetSize(10, 10, 500, 400);
    minimized->Close(true);
    LetClosedWindowsGo();
    EXPECT_TRUE(wxTopLevelWindows.empty());
    EXPECT_EQ(vz3dsuite::UserConfig().ReadLong("/Windows/Main/width", 0), 777);
}

// The camera commands as a table of states.
TEST(CameraCommandStates, FollowTheCameraTheDriverAndTheGrab) {
    using vz3dsuite::CameraCommandInputs;
    using vz3dsuite::CameraCommandStates;
    const auto state = [](const CameraCommandInputs& in, int id) -> int {
        for (const auto& [i, on] : CameraCommandStates(in))
            if (i == id)
                return on ? 1 : 0;
        return -1; // left as it was
    };
    // Line scan: types 0, 1, 4 leave it; 2, 3, 5 follow the switch; no camera turns it off.
    const struct {
        std::optional<int32_t> type;
        int linescan_on, linescan_off;
    } types[] = {{0, -1, -1}, {1, -1, -1}, {4, -1, -1},         {2, 1, 0},
                 {3, 1, 0},   {5, 1, 0},   {std::nullopt, 0, 0}};
    for (const auto& t : types) {
        EXPECT_EQ(state({true, false, false, t.type}, 6017), t.linescan_on);
        EXPECT_EQ(state({false, false, false, t.type}, 6017), t.linescan_off);
    }
    const struct {
        CameraCommandInputs in;
        int device, communication, stream, save, disconnect, select;
    } rows[] = {
        {{false, false, false, std::nullopt}, 0, 0, 0, 0, 0, 1}, // idle
        {{true, false, false, 2}, 1, 1, 1, 1, 1, 0},
        {{true, true, false, 2}, 1, 0, 0, 1, 1, 0}, // the maker's GigE library
        {{true, false, true, 2}, 1, 1, 1, 0, 1, 0}, // grabbing
        {{false, true, true, 2}, 0, 0, 0, 0, 0, 1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(state(r.in, 6040), r.device);
        EXPECT_EQ(state(r.in, 6041), r.communication);
        EXPECT_EQ(state(r.in, 6042), r.stream);
        EXPECT_EQ(state(r.in, 6043), r.save);
        EXPECT_EQ(state(r.in, 6044), r.disconnect);
        EXPECT_EQ(state(r.in, 6000), r.select);
    }
    // The peak-count choice follows the mode controls only on types 2 and 3 out of "2D only".
    EXPECT_EQ(vz3dsuite::PeakCountChoiceState(true, 2, 1), std::optional<bool>(true));
    EXPECT_EQ(vz3dsuite::PeakCountChoiceState(false, 3, 2), std::optional<bool>(false));
    EXPECT_EQ(vz3dsuite::PeakCountChoiceState(true, 2, 0), std::nullopt);
    EXPECT_EQ(vz3dsuite::PeakCountChoiceState(true, 4, 1), std::nullopt);
}

} // namespace
