// The start of the application on the scripted 3D camera interface, and the seams every later
// window relies on: the handler guard and the resource lookup.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/toplevel.h>

#include "acquire/error.h"
#include "platform/temp_dir.h"
#include "suite3d_test/scripted_prompts.h"
#include "vz3dcamera_double/script.h"
#include "vz3dsuite/app.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/program_icon.h"
#include "vz3dsuite/resource_paths.h"
#include "vz3dsuite/user_config.h"
#include "vz3dsuite/working_directory.h"

namespace {

class StartupTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
        vz3dcam_double::Reset();
    }
    void TearDown() override {
        for (wxWindow* w : wxTopLevelWindows)
            w->Destroy();
        wxTheApp->ProcessIdle();
        vz3dcam_double::Reset();
        vz3dsuite::RemoveUserConfig(); // while its folder is there
    }

    platform::testing::TempDir home{"vz3dsuite-startup"};
};

TEST_F(StartupTest, NamesTheWindowAndTheStoreAfterTheReleaseSeries) {
    EXPECT_EQ(vz3dsuite::ApplicationName("VZ3DSuite", "2.50.0"), "VZ3DSuite 2.50");
    EXPECT_EQ(vz3dsuite::ApplicationName("X", "7"), "X 7");
    ASSERT_TRUE(vz3dsuite::StartSuite(*wxTheApp));
    EXPECT_EQ(wxTheApp->GetAppName(), "VZ3DSuite 2.50");
    EXPECT_EQ(wxTheApp->GetVendorName(), "Velzora");
    auto* frame = dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "VZ3DSuite 2.50");
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->GetIcon().IsOk());
    // 1024 square, or wider for the whole tool row (main_frame_test.cpp).
    EXPECT_EQ(frame->GetClientSize().y, 1024);
    EXPECT_GE(frame->GetClientSize().x, 1024);
    // The frame's own count, then the conveyer control's search.
    EXPECT_EQ(vz3dcam_double::Calls("vz3dcam_get_num_ports"), 2);

    // Closing stores the geometry under "Main" in the store of that name.
    frame->Close(true);
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(wxTopLevelWindows.empty());
    std::ifstream in(home.path / "vz" / "VZ3DSuite 2.50.ini");
    std::stringstream ini;
    ini << in.rdbuf();
    EXPECT_NE(ini.str().find("[Windows/Main]\nx="), std::string::npos) << ini.str();
}

// A settings file that cannot be used whole is told once the window is up, with the file, the
// line, the reason and the line left out; the program runs on the rest, and closing it (which
// stores where the window stood) leaves the file as it was.
TEST_F(StartupTest, ADamagedSettingsFileIsToldAndKeptAtTheClose) {
    std::filesystem::create_directories(home.path / "vz");
    const std::filesystem::path ini = home.path / "vz" / "VZ3DSuite 2.50.ini";
    const std::string damaged = "[Windows/Main]\nx=5\nx=6\n[GrabSettings\n";
    std::ofstream(ini, std::ios::binary) << damaged;
    suite3d_test::ScriptedPrompts prompts;
    ASSERT_TRUE(vz3dsuite::StartSuite(*wxTheApp));
    wxTheApp->ProcessPendingEvents();
    ASSERT_EQ(prompts.asked.size(), 1u);
    const auto& told = prompts.asked[0];
    EXPECT_EQ(told.kind, "MessageBox");
    EXPECT_EQ(told.caption, "Settings file");
    EXPECT_EQ(told.style, wxOK | wxICON_WARNING);
    // The earlier of two lines of one key is left out, and the rest of the file is read: the
    // box says so, not that the program starts on its defaults.
    for (const std::string& line :
         {ini.string() + " line 3: the key \"x\" of group \"/Windows/Main\" is set again (first "
                         "on line 2); line 2 was left out\n",
          ini.string() + " line 4: a group line without its ']'; line 4 was left out\n",
          std::string("\nThe program starts with the rest of the settings. The file is left as "
                      "it is until settings are saved.")})
        EXPECT_NE(told.message.find(line), std::string::npos) << told.message;
    EXPECT_EQ(told.message.find("default settings"), std::string::npos) << told.message;
    auto* frame = dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow());
    ASSERT_NE(frame, nullptr);
    frame->Close(true);
    wxTheApp->ProcessIdle();
    vz3dsuite::RemoveUserConfig();
    std::ifstream in(ini, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), damaged);
}

TEST_F(StartupTest, AFailingPortCountLeavesNoWindow) {
    vz3dcam_double::FailNext("vz3dcam_get_num_ports",
                             {-1002, 0, "Error initialising vzlibWrapper, calling vzPortInit"});
    EXPECT_FALSE(vz3dsuite::StartSuite(*wxTheApp));
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(wxTopLevelWindows.empty());
}

TEST_F(StartupTest, ProgramIconIsTheBuiltInImage) {
    wxInitAllImageHandlers();
    const wxIcon icon = vz3dsuite::ProgramIcon();
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 32);
    EXPECT_EQ(icon.GetHeight(), 32);
}

TEST(HandlerGuard, ShowsTheLibrarysTextOrTheCommandsOwn) {
    suite3d_test::ScriptedPrompts prompts;
    const vz3dsuite::CommandErrorBox box{"Error Opening Image",
                                         "There was an unknown error loading the file", nullptr};
    EXPECT_TRUE(vz3dsuite::RunGuarded(box, [] {}));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(vz3dsuite::RunGuarded(
        box, [] { throw orv3d::Error(-5, "Could not load the file \"%s\"", "a.png"); }));
    EXPECT_FALSE(vz3dsuite::RunGuarded(box, [] { throw std::runtime_error("disk full"); }));
    EXPECT_FALSE(vz3dsuite::RunGuarded(box, [] { throw 7; }));
    const vz3dsuite::CommandErrorBox with_text{
        "Error Loading Grabber Driver",
        "Error loading the frame grabber driver: %s. Please consider stopping and grabbing again",
        nullptr};
    EXPECT_FALSE(vz3dsuite::RunGuarded(with_text, [] { throw std::runtime_error("no board"); }));
    ASSERT_EQ(prompts.asked.size(), 4u);
    EXPECT_EQ(prompts.asked[0].message, "Could not load the file \"a.png\"");
    EXPECT_EQ(prompts.asked[0].caption, "Error Opening Image");
    EXPECT_EQ(prompts.asked[0].style, wxOK | wxICON_ERROR);
    EXPECT_EQ(prompts.asked[1].message, "There was an unknown error loading the file");
    EXPECT_EQ(prompts.asked[2].message, "There was an unknown error loading the file");
    EXPECT_EQ(prompts.asked[3].message, "Error loading the frame grabber driver: no board. Please "
                                        "consider stopping and grabbing again");
}

// Resources are looked up by absolute path in the plug-in folders and beside the program, never
// in the working directory; names with a folder part are not looked up at all.
TEST(ResourcePaths, PluginFoldersAndTheProgramsFolderOnly) {
    platform::testing::TempDir plugins{"vz3dsuite-plugins"};
    platform::testing::TempDir work{"vz3dsuite-work"};
    std::ofstream(plugins.path / "camera_wdr.xrc") << "<resource/>";
    std::ofstream(work.path / "only_here.xrc") << "<resource/>";
    const char* before = std::getenv("VZ_PLUGIN_PATH");
    const std::string kept = before != nullptr ? before : "";
    setenv("VZ_PLUGIN_PATH", plugins.path.c_str(), 1);
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(work.path);

    const auto found = vz3dsuite::FindResource("camera_wdr.xrc");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->is_absolute());
    EXPECT_EQ(*found, plugins.path / "camera_wdr.xrc");
    EXPECT_FALSE(vz3dsuite::FindResource("only_here.xrc").has_value());
    for (const char* name : {"", ".", "..", "../camera_wdr.xrc", "sub/camera_wdr.xrc",
                             "..\\camera_wdr.xrc", "/etc/passwd"})
        EXPECT_FALSE(vz3dsuite::FindResource(name).has_value()) << name;
    const auto folders = vz3dsuite::ResourceFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.back(), vz3dsuite::ProgramFolder());

    std::filesystem::current_path(cwd);
    setenv("VZ_PLUGIN_PATH", kept.c_str(), 1);
}

// The working directory becomes the program's folder (nothing depends on it: resources and
// plug-ins are found by absolute path).
TEST(WorkingDirectory, IsTheProgramsFolder) {
    const std::filesystem::path before = std::filesystem::current_path();
    platform::testing::TempDir elsewhere{"vz3dsuite-cwd"};
    std::filesystem::current_path(elsewhere.path);
    vz3dsuite::SetWorkingDirectoryToExecutable();
    EXPECT_EQ(std::filesystem::current_path(), vz3dsuite::ProgramFolder());
    std::filesystem::current_path(before);
}

} // namespace
