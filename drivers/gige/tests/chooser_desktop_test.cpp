// The driver's "GEV Device Selection" chooser as a user meets it, on a desktop with a window
// manager: opened by a connection without an address, closed with Cancel, with Escape and with
// its frame's close button, or left with the camera chosen, all by real clicks and keys; in
// gige3d_demo (its exit code and messages) and in the 3D suite, which loads the same driver once
// per Config & Grab (its error box, its live image and its exit code).
#include "desktop/spawned_program.h"
#include "gige3d/camera3d.h"
#include "platform/gige/testing.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace clk = platform::clock;
using platform::testing::X11Windows;

// The suite's camera is this process's simulated one, so the suite runs in its network.
const bool g_private = platform::gige::testing::enter_private_network();

const char* const kChooser = "GEV Device Selection";
const char* const kSuite = "VZ3DSuite 2.50";
const char* const kNotChosen =
    "-18 \nPlease select a camera in the \"GEV Device Selection\" window";

std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

enum class Way { cancel, escape, close_button, choose };
struct Closing {
    Way way;
    const char* what;
};
const Closing kWays[] = {{Way::cancel, "Cancel"},
                         {Way::escape, "Escape"},
                         {Way::close_button, "the close button"},
                         {Way::choose, "the camera chosen"}};

class ChooserDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        ASSERT_TRUE(x_.connected()) << "no X display";
        for (const char* sub : {"home", "config", "system"})
            fs::create_directories(root_.path / sub);
    }

    std::vector<std::string> environment() const {
        return {"HOME=" + (root_.path / "home").string(),
                "XDG_CONFIG_HOME=" + (root_.path / "config").string(),
                "VZ_SYSTEM_CONFIG_DIR=" + (root_.path / "system").string(),
                "QT_QPA_PLATFORM=xcb",
                "VZ_NO_DIALOGS=",
                "SERLINK_PORTS=",
                "GSETTINGS_BACKEND=memory"};
    }

    // The chooser of `program`, once it shows with the camera listed under its adapter.
    std::optional<unsigned long> chooser(desktop::SpawnedProgram& program) {
        const auto w = desktop::waitForWindow(x_, program, kChooser);
        if (w)
            clk::sleep_ms(500); // the window manager gives it the keyboard after mapping it
        return w;
    }

    // Closes the chooser the way the row says, as a user does.
    void close(unsigned long w, Way way) {
        const platform::testing::WindowGeometry g = x_.geometry(w);
        ASSERT_TRUE(x_.activate(w));
        clk::sleep_ms(200);
        switch (way) {
        case Way::cancel: // the last button at the bottom right
            ASSERT_TRUE(x_.click_in(w, g.width - 52, g.height - 24));
            break;
        case Way::escape:
            ASSERT_TRUE(x_.key("Escape"));
            break;
        case Way::close_button: // at the right end of the frame's title bar
            ASSERT_TRUE(x_.click(g.x + g.width - 10, g.y - 10));
            break;
        case Way::choose: // the tree has the keyboard: its adapter row, then the camera below it
            ASSERT_TRUE(x_.key("Down"));
            clk::sleep_ms(200);
            ASSERT_TRUE(x_.key("Down"));
            clk::sleep_ms(300);
            ASSERT_TRUE(x_.click_in(w, g.width - 138, g.height - 24)); // OK, left of Cancel
            break;
        }
    }

    // The titles `program` shows, for a failure's message.
    std::string shown(desktop::SpawnedProgram& program) {
        std::string titles = "windows:";
        for (const auto& w : x_.shown(program.pid()))
            titles += " \"" + w.title + "\"";
        return titles;
    }

    X11Windows x_;
    platform::testing::TempDir root_{"gige-chooser-desktop"};
};

TEST_F(ChooserDesktop, Gige3dDemoFailsOrGrabsAndEndsNormallyForEveryWayOut) {
    for (const Closing& c : kWays) {
        SCOPED_TRACE(c.what);
        const fs::path out = root_.path / "demo.out";
        // Its output to a file; the shell becomes the program, so the window's process is ours.
        desktop::SpawnedProgram demo("/bin/sh",
                                     {"-c",
                                      std::string("exec \"$0\" requesttimeout=5000 >\"$1\" 2>&1"),
                                      GIGE3D_DEMO, out.string()},
                                     environment());
        ASSERT_TRUE(demo.started());
        const auto w = chooser(demo);
        ASSERT_TRUE(w.has_value()) << "no chooser: " << read(out);
        close(*w, c.way);
        const int status = demo.waitExit();
        const std::string text = read(out);
        if (c.way == Way::choose) {
            EXPECT_EQ(status, 0) << text;
            EXPECT_NE(text.find("gige3d_demo: 10 frames, 640 profile points match"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(status, 1) << text;
            EXPECT_NE(
                text.find(std::string("gige3d_demo: opening the camera failed: ") + kNotChosen),
                std::string::npos)
                << text;
        }
    }
}

// A display number where no X server runs, as an X server would claim it.
std::string DeadDisplay() {
    int n = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
           fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        ++n;
    return ":" + std::to_string(n);
}

// Without a display that answers no chooser can show: gige3d_demo says which camera it could not
// find (or that none was named) instead of asking for a choice in a window it never shows, and
// a display that does not answer does not abort it.
TEST_F(ChooserDesktop, WithoutADisplayGige3dDemoSaysWhichCameraItCouldNotFind) {
    const struct {
        const char* config;
        const char* told;
    } cases[] = {
        {"ip=10.9.9.9", "No GigE camera with the IP address 10.9.9.9 was found"},
        {"mac=00:11:22:33:44:55",
         "No GigE camera with the MAC address 00:11:22:33:44:55 was found"},
        {"requesttimeout=5000", "No GigE camera was named (mac= or ip=)"},
    };
    for (const std::string& display : {std::string(), DeadDisplay()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.config) + " on DISPLAY=" + display);
            const fs::path out = root_.path / "demo.out";
            std::vector<std::string> env = environment();
            for (const char* none : {"WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="})
                env.emplace_back(none);
            env.push_back("DISPLAY=" + display);
            env.erase(std::remove(env.begin(), env.end(), std::string("QT_QPA_PLATFORM=xcb")),
                      env.end());
            desktop::SpawnedProgram demo("/bin/sh",
                                         {"-c", std::string("exec \"$0\" \"$1\" >\"$2\" 2>&1"),
                                          GIGE3D_DEMO, c.config, out.string()},
                                         env);
            ASSERT_TRUE(demo.started());
            EXPECT_EQ(demo.waitExit(), 1);
            const std::string text = read(out);
            EXPECT_NE(
                text.find(std::string("gige3d_demo: opening the camera failed: -18 \n") + c.told),
                std::string::npos)
                << text;
            EXPECT_NE(text.find("without a display that answers"), std::string::npos) << text;
            EXPECT_EQ(text.find("Please select"), std::string::npos) << text;
            EXPECT_TRUE(x_.shown(demo.pid()).empty()) << "no window";
        }
    }
}

TEST_F(ChooserDesktop, TheSuiteReportsEachCloseGrabsTheChosenCameraAndQuitsNormally) {
    // An F4: the suite reads and writes both peaks' windows of it.
    simulators::gige3d::CameraOptions options;
    options.model = orv3d::vzxpeakfinder::layout::kF4;
    simulators::gige3d::Camera3D camera(options);
    ASSERT_TRUE(camera.running());
    desktop::SpawnedProgram suite(VZ_SUITE_PROGRAM, {}, environment());
    ASSERT_TRUE(suite.started());
    const auto main = desktop::waitForWindow(x_, suite, kSuite);
    ASSERT_TRUE(main.has_value()) << "no main window";

    for (const Closing& c : kWays) {
        SCOPED_TRACE(c.what);
        // Config & Grab: "GigE:" chosen, no address in "Driver config.", OK.
        std::optional<unsigned long> grab;
        for (int attempt = 0; attempt < 3 && !grab; ++attempt) {
            x_.activate(*main);
            clk::sleep_ms(200);
            x_.key("alt+g");
            clk::sleep_ms(300);
            x_.key("c");
            grab = desktop::waitForWindow(x_, suite, "Grab Parameters", desktop::kLimitMs / 4);
        }
        ASSERT_TRUE(grab.has_value()) << "no grab dialog";
        const platform::testing::WindowGeometry g = x_.geometry(*grab);
        x_.activate(*grab);
        clk::sleep_ms(500);
        ASSERT_TRUE(x_.click_in(*grab, 22, 340)); // "GigE:"
        clk::sleep_ms(200);
        ASSERT_TRUE(x_.click_in(*grab, 250, 406)); // "Driver config."
        x_.key("ctrl+a BackSpace");
        x_.type("requesttimeout=5000");
        clk::sleep_ms(200);
        ASSERT_TRUE(x_.click_in(*grab, g.width - 45, g.height - 27)); // OK

        const auto w = chooser(suite);
        ASSERT_TRUE(w.has_value()) << "no chooser; " << shown(suite);
        close(*w, c.way);
        if (c.way == Way::choose) {
            const bool grabbing = desktop::waitFor(suite, [&] {
                for (const auto& shown : x_.shown(suite.pid()))
                    if (shown.title.rfind(kSuite, 0) == 0 &&
                        shown.title.find(" - Grabbing") != std::string::npos)
                        return true;
                return false;
            });
            EXPECT_TRUE(grabbing) << "the chosen camera does not grab; " << shown(suite);
            break;
        }
        const auto error = desktop::waitForWindow(x_, suite, "Error Loading Grabber Driver");
        ASSERT_TRUE(error.has_value()) << "no error box after " << c.what;
        ASSERT_TRUE(desktop::waitForWindowGone(x_, suite, kChooser));
        x_.activate(*error);
        clk::sleep_ms(300);
        x_.key("Return");
        ASSERT_TRUE(desktop::waitForWindowGone(x_, suite, "Error Loading Grabber Driver"));
    }

    x_.activate(*main);
    clk::sleep_ms(200);
    x_.key("ctrl+q");
    EXPECT_EQ(suite.waitExit(), 0) << "the suite ends normally after the driver was unloaded";
}

} // namespace
