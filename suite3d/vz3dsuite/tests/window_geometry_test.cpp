// The window geometry store and the one per-user configuration it lives in: which stored pairs
// apply, a stored place brought onto the screen, a minimized window, the group of a name with its
// own separator, and the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/frame.h>

#include "platform/temp_dir.h"
#include "vz3dsuite/user_config.h"
#include "vz3dsuite/window_geometry.h"

namespace {

// A fresh per-user store in a folder of its own, installed as the configuration.
class GeometryTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
        vz3dsuite::InstallUserConfig("GeometryTest", "Velzora");
        window = new wxFrame(nullptr, wxID_ANY, "geometry", wxPoint(40, 30), wxSize(300, 200));
    }
    void TearDown() override {
        window->Destroy();
        wxTheApp->ProcessIdle();
        vz3dsuite::RemoveUserConfig(); // while its folder is there
    }
    void Store(const wxString& group,
               const std::initializer_list<std::pair<const char*, long>>& keys) {
        wxConfigBase& c = vz3dsuite::UserConfig();
        for (const auto& [key, value] : keys)
            c.Write(group + "/" + key, value);
    }
    std::string IniText() const {
        std::ifstream in(home.path / "vz" / "GeometryTest.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    platform::testing::TempDir home{"vz3dsuite-geometry"};
    wxFrame* window = nullptr;
};

TEST_F(GeometryTest, OnlyCompletePairsApply) {
    const struct {
        const char* what;
        std::initializer_list<std::pair<const char*, long>> keys;
        wxPoint position;
        wxSize size;
    } cases[] = {
        {"no keys", {}, wxPoint(40, 30), wxSize(300, 200)},
        {"width alone", {{"width", 500}}, wxPoint(40, 30), wxSize(300, 200)},
        {"position alone", {{"x", 120}, {"y", 90}}, wxPoint(120, 90), wxSize(300, 200)},
        {"size alone", {{"width", 500}, {"height", 350}}, wxPoint(40, 30), wxSize(500, 350)},
        {"all four",
         {{"x", 7}, {"y", 8}, {"width", 410}, {"height", 220}},
         wxPoint(7, 8),
         wxSize(410, 220)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vz3dsuite::UserConfig().DeleteAll();
        window->SetSize(40, 30, 300, 200);
        Store("/Windows/Main", c.keys);
        vz3dsuite::RestoreWindowGeometry("Main", window);
        EXPECT_EQ(window->GetPosition(), c.position);
        EXPECT_EQ(window->GetSize(), c.size);
    }
}

// What a larger screen, or one placed elsewhere, left comes back whole inside this screen's work
// area, by both ways of restoring (the program's first window is sized before it is shown).
TEST_F(GeometryTest, StoredPlacesComeBackInsideTheWorkArea) {
    const wxRect area = wxDisplay(0u).GetClientArea();
    const struct {
        const char* what;
        wxRect stored, restored;
    } cases[] = {
        {"inside", {40, 30, 400, 300}, {40, 30, 400, 300}},
        {"larger than the screen",
         {0, 0, area.width + 576, area.height + 232},
         {area.x, area.y, area.width, area.height}},
        {"past the right and bottom edges",
         {area.GetRight() - 100, area.GetBottom() - 50, 400, 300},
         {area.GetRight() + 1 - 400, area.GetBottom() + 1 - 300, 400, 300}},
        {"left of and above the screen", {-300, -200, 400, 300}, {area.x, area.y, 400, 300}},
    };
    using Restore = void (*)(const wxString&, wxTopLevelWindow*);
    for (const Restore restore : {Restore(vz3dsuite::RestoreWindowGeometry),
                                  Restore(vz3dsuite::RestoreFirstWindowGeometry)})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            vz3dsuite::UserConfig().DeleteAll();
            Store("/Windows/Main", {{"x", c.stored.x},
                                    {"y", c.stored.y},
                                    {"width", c.stored.width},
                                    {"height", c.stored.height}});
            auto* fresh =
                new wxFrame(nullptr, wxID_ANY, "fresh", wxPoint(40, 30), wxSize(300, 200));
            restore("Main", fresh);
            EXPECT_EQ(fresh->GetRect(), c.restored);
            fresh->Destroy();
        }
}

// The rule alone, on a screen whose work area does not start at the origin.
TEST_F(GeometryTest, FitToWorkAreaKeepsSizeAndPlaceThatFit) {
    const wxRect area(1600, 24, 1024, 744);
    const struct {
        wxRect window, fitted;
    } cases[] = {
        {{1700, 100, 640, 480}, {1700, 100, 640, 480}},
        {{0, 0, 640, 480}, {1600, 24, 640, 480}},
        {{2400, 600, 640, 480}, {1984, 288, 640, 480}},
        {{1500, 0, 1600, 1000}, {1600, 24, 1024, 744}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vz3dsuite::FitToWorkArea(c.window, area), c.fitted);
}

TEST_F(GeometryTest, SaveWritesTheGroupAndANameWithItsOwnSeparatorLandsInOneGroup) {
    window->SetSize(11, 12, 333, 222);
    vz3dsuite::SaveWindowGeometry("Main", window);
    vz3dsuite::SaveWindowGeometry("/GrabDialog", window);
    const std::string ini = IniText();
    EXPECT_NE(ini.find("[Windows/Main]\nx=11\ny=12\nwidth=333\nheight=222\n"), std::string::npos)
        << ini;
    EXPECT_NE(ini.find("[Windows/GrabDialog]\nx=11"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("//"), std::string::npos) << ini;
    // Read back through the same store, whatever path it was left at.
    vz3dsuite::UserConfig().SetPath("/Elsewhere");
    wxFrame* other = new wxFrame(nullptr, wxID_ANY, "other");
    vz3dsuite::RestoreWindowGeometry("/GrabDialog", other);
    EXPECT_EQ(other->GetSize(), wxSize(333, 222));
    EXPECT_EQ(vz3dsuite::UserConfig().GetPath(), "/Elsewhere");
    other->Destroy();
}

// A minimized window keeps the geometry stored before it was minimized.
TEST_F(GeometryTest, MinimizedWindowSavesNothing) {
    struct Minimized : wxFrame {
        Minimized() : wxFrame(nullptr, wxID_ANY, "minimized", wxPoint(1, 2), wxSize(250, 150)) {}
        bool IsIconized() const override { return true; }
    };
    Store("/Windows/Main", {{"x", 5}, {"y", 6}, {"width", 700}, {"height", 500}});
    auto* minimized = new Minimized();
    vz3dsuite::SaveWindowGeometry("Main", minimized);
    long width = 0;
    EXPECT_TRUE(vz3dsuite::UserConfig().Read("/Windows/Main/width", &width));
    EXPECT_EQ(width, 700);
    minimized->Destroy();
}

// Every user of the configuration shares one object, so changes made in two places both reach
// the file (two file objects on one file would each write back their own old copy).
TEST_F(GeometryTest, OneStoreForEveryUser) {
    wxConfigBase::Get()->Write("/GrabSettings/Width", 640L);
    vz3dsuite::SaveWindowGeometry("Histogram", window);
    vz3dsuite::UserConfig().Write("/ConveyerControl/Laser", 80L);
    vz3dsuite::FlushUserConfig();
    const std::string ini = IniText();
    EXPECT_NE(ini.find("[GrabSettings]\nWidth=640"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Windows/Histogram]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[ConveyerControl]\nLaser=80"), std::string::npos) << ini;
    EXPECT_EQ(vz3dsuite::UserConfigFile("GeometryTest"), home.path / "vz" / "GeometryTest.ini");
}

// Keys missing from the per-user store are read from the machine-wide one.
TEST_F(GeometryTest, MachineWideStoreFillsIn) {
    platform::testing::TempDir system{"vz3dsuite-system"};
    const char* before = std::getenv("VZ_SYSTEM_CONFIG_DIR");
    const std::string kept = before != nullptr ? before : "";
    setenv("VZ_SYSTEM_CONFIG_DIR", system.path.c_str(), 1);
    std::ofstream(system.path / "GeometryTest.ini") << "[Windows/Main]\nwidth=640\nheight=420\n";
    vz3dsuite::InstallUserConfig("GeometryTest", "Velzora");
    vz3dsuite::RestoreWindowGeometry("Main", window);
    EXPECT_EQ(window->GetSize(), wxSize(640, 420));
    setenv("VZ_SYSTEM_CONFIG_DIR", kept.c_str(), 1);
}

} // namespace
