// VZ3DSuite as a user meets it: started with a fresh configuration folder on the simulated
// devices, its window titled after the release series; closing it stores where it stood (in
// the configuration folder, nothing in $HOME), and the next start puts it there again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "orv3d/client/range_map.h"
#include "platform/clock.h"
#include "platform/other_user.h"
#include "platform/temp_dir.h"
#include "program_runner.h"
#include "vz3dsuite/map_files.h"

namespace {

namespace fs = std::filesystem;
namespace clk = platform::clock;
using suite3d_test::kLimitMs;
using suite3d_test::kStepMs;
using suite3d_test::kTitle;
using suite3d_test::Program;
using suite3d_test::WaitForTitle;
using suite3d_test::WaitForWindow;
using suite3d_test::Xdotool;

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FilesUnder(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        files.push_back(e.path().string());
    return files;
}

TEST(Program, StartsClosesAndComesBackWhereItStood) {
    suite3d_test::X11Windows x;
    ASSERT_TRUE(x.connected()) << "no display";
    platform::testing::TempDir root{"vz3dsuite-program"};
    for (const char* sub : {"home", "config", "cache", "data", "system"})
        fs::create_directories(root.path / sub);
    const std::vector<std::string> environment = {
        "HOME=" + (root.path / "home").string(),
        "XDG_CONFIG_HOME=" + (root.path / "config").string(),
        "XDG_CACHE_HOME=" + (root.path / "cache").string(),
        "XDG_DATA_HOME=" + (root.path / "data").string(),
        "VZ_SYSTEM_CONFIG_DIR=" + (root.path / "system").string(),
        "SERLINK_PORTS=",
        "SERLINK_SIMULATED=trundle,cam3d_euresys",
    };
    const fs::path ini = root.path / "config" / "vz" / "VZ3DSuite 2.50.ini";

    {
        Program first(environment);
        ASSERT_TRUE(first.started());
        const auto window = WaitForWindow(x, first);
        ASSERT_TRUE(window.has_value()) << "no window titled " << kTitle;
        x.close(*window);
        EXPECT_EQ(first.wait_exit(), 0);
    }
    const std::string stored = Read(ini);
    EXPECT_NE(stored.find("[Windows/Main]\nx="), std::string::npos) << stored;
    EXPECT_NE(stored.find("width="), std::string::npos) << stored;
    EXPECT_EQ(FilesUnder(root.path / "home"), std::vector<std::string>{});

    std::ofstream(ini) << "[Windows]\n[Windows/Main]\nx=100\ny=80\nwidth=700\nheight=500\n";
    {
        Program second(environment);
        ASSERT_TRUE(second.started());
        const auto window = WaitForWindow(x, second);
        ASSERT_TRUE(window.has_value());
        // The window manager's part (there is none here) is the program's to wait for: the
        // geometry is what the toolkit was told once the window is mapped.
        suite3d_test::WindowGeometry g;
        for (const clk::Deadline deadline(kLimitMs); !deadline.expired(); clk::sleep_ms(kStepMs)) {
            g = x.geometry(*window);
            if (g.width == 700 && g.x == 100)
                break;
        }
        EXPECT_EQ(g.x, 100);
        EXPECT_EQ(g.y, 80);
        EXPECT_EQ(g.width, 700);
        EXPECT_EQ(g.height, 500);
        x.close(*window);
        EXPECT_EQ(second.wait_exit(), 0);
    }
    EXPECT_NE(Read(ini).find("[Windows/Main]\nx=100\ny=80\nwidth=700\nheight=500"),
              std::string::npos)
        << Read(ini);
    EXPECT_EQ(FilesUnder(root.path / "home"), std::vector<std::string>{});
}

// What the main window shows on the simulated devices: the tool images in the tool row (the
// green of the grab tool) and the black of the empty live image, and no message box: the
// conveyer control and the 3D camera are accepted.
TEST(Program, ShowsTheToolRowAndTheLiveImage) {
    suite3d_test::X11Windows x;
    ASSERT_TRUE(x.connected()) << "no display";
    platform::testing::TempDir root{"vz3dsuite-screen"};
    for (const char* sub : {"home", "config", "system"})
        fs::create_directories(root.path / sub);
    Program program({"HOME=" + (root.path / "home").string(),
                     "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                     "VZ_SYSTEM_CONFIG_DIR=" + (root.path / "system").string(),
                     "SERLINK_PORTS=", "SERLINK_SIMULATED=cam3d_euresys,trundle"});
    ASSERT_TRUE(program.started());
    const auto window = WaitForWindow(x, program);
    ASSERT_TRUE(window.has_value());
    // Painting follows the mapping: wait until the tool row shows.
    const auto greens = [](const suite3d_test::Screenshot& s, int rows) {
        int count = 0;
        for (int y = 0; y < std::min(rows, s.height); ++y)
            for (int x = 0; x < s.width; ++x)
                count += s.at(x, y) == 0x20A020 ? 1 : 0;
        return count;
    };
    suite3d_test::Screenshot shot;
    for (const clk::Deadline deadline(kLimitMs); !deadline.expired(); clk::sleep_ms(kStepMs)) {
        shot = x.capture(*window);
        if (greens(shot, 80) > 20)
            break;
    }
    EXPECT_GT(greens(shot, 80), 20);
    ASSERT_GT(shot.width, 600);
    // The centre of the client area is the live image, black until a frame comes.
    EXPECT_EQ(shot.at(shot.width / 2, shot.height / 2), 0x000000u);
    // No other window of the program (a message box) came up.
    EXPECT_FALSE(x.find("Error", program.pid()).has_value());
    EXPECT_FALSE(x.find("Warning", program.pid()).has_value());
    x.close(*window);
    EXPECT_EQ(program.wait_exit(), 0);
    const std::string stored = Read(root.path / "config" / "vz" / "VZ3DSuite 2.50.ini");
    EXPECT_NE(stored.find("[ConveyerControl]\nMode=1\nLift=20\nInterval=5\nLaser=100\n"),
              std::string::npos)
        << stored;
}

// The command a new user starts the suite with on the simulated devices (the conveyer control on
// port 0, the 3D camera on port 1, and the grab settings shipped for it as machine-wide
// settings) grabs from the camera at the first Ctrl-G, with no message box.
TEST(Program, TheSimulatedDevicesCommandGrabsFromTheCamera) {
    suite3d_test::X11Windows x;
    ASSERT_TRUE(x.connected()) << "no display";
    platform::testing::TempDir root{"vz3dsuite-simulated"};
    for (const char* sub : {"home", "config"})
        fs::create_directories(root.path / sub);
    Program program({"HOME=" + (root.path / "home").string(),
                     "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                     "VZ_SYSTEM_CONFIG_DIR=" VZ_SIMULATED_GRAB_SETTINGS,
                     "SERLINK_PORTS=", "SERLINK_SIMULATED=trundle,cam3d_euresys"});
    ASSERT_TRUE(program.started());
    const auto main = WaitForWindow(x, program);
    ASSERT_TRUE(main.has_value());
    const std::string id = std::to_string(*main);
    const std::string grabbing = std::string(kTitle) + " - 3D laser camera F4 - Grabbing";
    std::optional<unsigned long> shown;
    // There is no window manager: give the window the keyboard, and ask until the grab runs.
    for (const clk::Deadline deadline(kLimitMs); !shown && !deadline.expired();
         clk::sleep_ms(kStepMs * 10)) {
        Xdotool("windowfocus --sync " + id);
        Xdotool("key --window " + id + " ctrl+g");
        for (int i = 0; i < 10 && !shown; ++i, clk::sleep_ms(kStepMs))
            shown = x.find(grabbing, program.pid());
    }
    EXPECT_TRUE(shown.has_value()) << "no window titled " << grabbing;
    EXPECT_FALSE(x.find("Error Loading Grabber Driver", program.pid()).has_value());
    x.close(*main);
    EXPECT_EQ(program.wait_exit(), 0);
}

// A machine-wide settings folder that VZ_SYSTEM_CONFIG_DIR names but that is not there is named
// on standard error once at the start; the program runs on without it.
TEST(Program, AMissingMachineWideFolderIsNamedAtTheStart) {
    suite3d_test::X11Windows x;
    ASSERT_TRUE(x.connected()) << "no display";
    platform::testing::TempDir root{"vz3dsuite-no-system"};
    for (const char* sub : {"home", "config"})
        fs::create_directories(root.path / sub);
    const fs::path missing = root.path / "no-such-folder";
    const fs::path errors = root.path / "errors.txt";
    Program program({"HOME=" + (root.path / "home").string(),
                     "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                     "VZ_SYSTEM_CONFIG_DIR=" + missing.string(),
                     "SERLINK_PORTS=", "SERLINK_SIMULATED=trundle,cam3d_euresys"},
                    errors.string());
    ASSERT_TRUE(program.started());
    const auto main = WaitForWindow(x, program);
    ASSERT_TRUE(main.has_value()) << Read(errors);
    const std::string line = "VZ3DSuite: VZ_SYSTEM_CONFIG_DIR names \"" + missing.string() +
                             "\", which does not exist: no machine-wide settings are read\n";
    EXPECT_NE(Read(errors).find(line), std::string::npos) << Read(errors);
    x.close(*main);
    EXPECT_EQ(program.wait_exit(), 0);
    const std::string said = Read(errors);
    EXPECT_EQ(said.find(line), said.rfind(line)) << "once: " << said;
}

// Every place either settings file cannot be read from: the program starts, says the place once
// (a folder VZ_SYSTEM_CONFIG_DIR names that gives no settings on standard error, a file that
// cannot be read in the settings box, which names it with the reason), and ends cleanly. The
// places a user may not read are met as another user.
TEST(Program, AnUnreadableSettingsPlaceIsToldOnceAndTheProgramGoesOn) {
    suite3d_test::X11Windows x;
    ASSERT_TRUE(x.connected()) << "no display";
    const platform::testing::OtherUser nobody(VZ_SUITE_PROGRAM, {"plugins", "share/vz"});
    const std::string ini = "VZ3DSuite 2.50.ini";
    const struct {
        const char* what;
        bool other_user;
        bool folder_place; // the folder gives no settings, not only the file
        // Makes the place in `folder` (the user's "vz" folder, or the machine-wide one).
        std::function<void(const fs::path& folder)> make;
    } places[] = {
        {"a file where the folder belongs", false, true,
         [](const fs::path& folder) { std::ofstream(folder) << "[GrabSettings]\n"; }},
        {"a folder the user may not read or search", true, true,
         [&](const fs::path& folder) {
             fs::create_directories(folder);
             std::ofstream(folder / ini) << "[GrabSettings]\n";
             ::chmod(folder.c_str(), 0700);
         }},
        {"a folder in the file's place", false, false,
         [&](const fs::path& folder) { fs::create_directories(folder / ini); }},
        {"a FIFO in the file's place", false, false,
         [&](const fs::path& folder) {
             fs::create_directories(folder);
             ::mkfifo((folder / ini).c_str(), 0644);
         }},
        {"a file the user may not read", true, false,
         [&](const fs::path& folder) {
             fs::create_directories(folder);
             std::ofstream(folder / ini) << "[GrabSettings]\n";
             ::chmod((folder / ini).c_str(), 0600);
         }},
    };
    for (const auto& p : places) {
        for (const bool system : {false, true}) {
            SCOPED_TRACE(std::string(p.what) + (system ? ", machine-wide" : ", user's"));
            if (p.other_user && !nobody.problem().empty()) {
                std::cout << "[ SKIPPED  ] " << p.what << ": " << nobody.problem() << "\n";
                continue;
            }
            platform::testing::TempDir root{"vz3dsuite-places"};
            platform::testing::open_to_others(root.path);
            for (const char* sub : {"home", "config", "tmp"}) {
                fs::create_directories(root.path / sub);
                ::chmod((root.path / sub).c_str(), 0777);
            }
            const fs::path folder = system ? root.path / "system" : root.path / "config" / "vz";
            p.make(folder);
            if (!system)
                fs::create_directories(root.path / "system");
            // A folder that gives no settings is said on standard error; a file, in the box.
            const bool folder_told = system && p.folder_place;
            const fs::path errors = root.path / "errors.txt";
            Program program({"HOME=" + (root.path / "home").string(),
                             "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                             "VZ_SYSTEM_CONFIG_DIR=" + (root.path / "system").string(),
                             "TMPDIR=" + (root.path / "tmp").string(), "LC_ALL=C", "LANG=C",
                             "GSETTINGS_BACKEND=memory",
                             "SERLINK_PORTS=", "SERLINK_SIMULATED=trundle,cam3d_euresys"},
                            errors.string(), p.other_user ? nobody.command("") : "");
            ASSERT_TRUE(program.started());
            const auto main = WaitForWindow(x, program);
            ASSERT_TRUE(main.has_value()) << Read(errors);
            if (!folder_told) {
                const auto box = WaitForTitle(x, program, "Settings file");
                ASSERT_TRUE(box.has_value()) << "the settings box\n" << Read(errors);
                x.close(*box);
                for (const clk::Deadline deadline(kLimitMs);
                     !deadline.expired() && x.find("Settings file", program.pid());
                     clk::sleep_ms(kStepMs))
                    ;
            }
            x.close(*main);
            EXPECT_EQ(program.wait_exit(), 0) << Read(errors);
            const std::string said = Read(errors);
            const std::string line = "VZ3DSuite: VZ_SYSTEM_CONFIG_DIR names \"" +
                                     (root.path / "system").string() + "\", which ";
            EXPECT_EQ(said.find(line) != std::string::npos, folder_told) << said;
            EXPECT_EQ(said.find(line), said.rfind(line)) << "once: " << said;
            EXPECT_EQ(said.find("Not a directory"), std::string::npos) << said;
        }
    }
}

// Pixels that are neither black nor grey: the colour pictures of the maps.
int Colourful(const suite3d_test::Screenshot& s) {
    int count = 0;
    for (uint32_t p : s.pixels) {
        const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        count += std::max({r, g, b}) - std::min({r, g, b}) > 100 ? 1 : 0;
    }
    return count;
}

orv3d::RangeMap Ramp(int rows, int points, float base) {
    orv3d::RangeMap map(points, rows);
    for (int r = 0; r < rows; ++r) {
        auto p = map.get_new_profile();
        for (int i = 0; i < points; ++i)
            p.values()[i] = base + static_cast<float>(i + r);
    }
    return map;
}

// A user opens a bundle with Ctrl-A and gets the range map in colour, the 3D view of its
// surface, the width and the quality map; the program still ends cleanly with them open.
TEST(Program, OpensABundleIntoItsMapWindows) {
    suite3d_test::X11Windows x;
    ASSERT_TRUE(x.connected()) << "no display";
    platform::testing::TempDir root{"vz3dsuite-bundle"};
    for (const char* sub : {"home", "config", "system"})
        fs::create_directories(root.path / sub);
    const auto range = Ramp(60, 80, 10), width = Ramp(60, 80, 1), quality = Ramp(60, 80, 100);
    const std::string bundle = (root.path / "scan.apm").string();
    vz3dsuite::mapfiles::WriteBundle(bundle, &range, &width, &quality);
    Program program({"HOME=" + (root.path / "home").string(),
                     "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                     "VZ_SYSTEM_CONFIG_DIR=" + (root.path / "system").string(),
                     "SERLINK_PORTS=", "SERLINK_SIMULATED=cam3d_euresys",
                     // The file dialog keeps its own settings in memory, not in a desktop store.
                     "GSETTINGS_BACKEND=memory"});
    ASSERT_TRUE(program.started());
    const auto main = WaitForWindow(x, program);
    ASSERT_TRUE(main.has_value());
    const std::string id = std::to_string(*main);

    // There is no window manager: give the window the keyboard, and ask until the dialog shows.
    // A path typed into the file dialog goes to its location field. Keys typed while the
    // toolkit was still building the field can go astray on a loaded machine: then the dialog
    // is cancelled and the user tries again.
    const char* const kDialogTitle = "Select a Map File to Open";
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        std::optional<unsigned long> dialog;
        for (const clk::Deadline deadline(kLimitMs); !dialog && !deadline.expired();
             clk::sleep_ms(kStepMs * 10)) {
            Xdotool("windowfocus --sync " + id);
            Xdotool("key --window " + id + " ctrl+a");
            for (int i = 0; i < 10 && !dialog; ++i, clk::sleep_ms(kStepMs))
                dialog = x.find(kDialogTitle, program.pid());
        }
        ASSERT_TRUE(dialog.has_value()) << "no file dialog";
        Xdotool("windowfocus --sync " + std::to_string(*dialog));
        Xdotool("type --delay 30 '" + bundle + "'");
        clk::sleep_ms(500);
        Xdotool("key Return");
        for (const clk::Deadline deadline(kLimitMs / 4); !opened && !deadline.expired();
             clk::sleep_ms(kStepMs))
            opened = x.find("Range Map", program.pid()).has_value();
        if (!opened && x.find(kDialogTitle, program.pid())) {
            Xdotool("windowfocus --sync " + std::to_string(*dialog));
            Xdotool("key Escape");
            for (const clk::Deadline deadline(kLimitMs);
                 !deadline.expired() && x.find(kDialogTitle, program.pid());
                 clk::sleep_ms(kStepMs)) {
            }
        }
    }
    ASSERT_TRUE(opened) << "the bundle did not open";

    for (const char* title : {"Range Map", "3D Viewer", "Width Map", "Quality Map"})
        EXPECT_TRUE(WaitForTitle(x, program, title).has_value()) << title;
    for (const char* title : {"3D Viewer", "Range Map"}) {
        const auto w = x.find(title, program.pid());
        ASSERT_TRUE(w.has_value()) << title;
        Xdotool("windowraise " + std::to_string(*w));
        int colours = 0;
        for (const clk::Deadline deadline(kLimitMs); !deadline.expired() && colours < 500;
             clk::sleep_ms(kStepMs))
            colours = Colourful(x.capture(*w));
        EXPECT_GE(colours, 500) << title << " shows the map in colour";
    }
    EXPECT_FALSE(x.find("Error", program.pid()).has_value());
    x.close(*main);
    EXPECT_EQ(program.wait_exit(), 0);
}

} // namespace
