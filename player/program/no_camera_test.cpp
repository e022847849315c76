// The camera choosers of the programs after a discovery round no camera answered: each program
// started on a desktop of its own in a private network with no camera, its chooser opened with a
// real click; the chooser says that no camera answered and what to try (the subnet, a firewall,
// the simulated cameras), and the viewer's message pane says so too.
#include "desktop/spawned_program.h"
#include "desktop/window_layout.h"
#include "platform/clock.h"
#include "platform/gige/testing.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace clk = platform::clock;

// Before any thread starts; the programs inherit the namespace.
const bool g_private = platform::gige::testing::enter_private_network();

using desktop::Box;
using Entry = desktop::LayoutEntry;

std::vector<Entry> ReadLayout(const fs::path& file) {
    return desktop::WindowLayout::read(file).entries();
}

struct Program {
    const char* name;
    const char* path;
    const char* layoutVariable; // the dump of its windows for tests
    const char* main;           // its main window's title
    const char* chooser;        // the button that opens the chooser, by name or text
    const char* chooserTitle;
    bool messagePane; // it has a message pane that tells the round's result too
};

const Program kPrograms[] = {
    {"VZViewer", VZ_VIEWER_PROGRAM, "VZ_VIEWER_GEOMETRY", "VZViewer v.0.4.6", "Discovery",
     "System Cameras", true},
    {"VZ_Tavrin", VZ_TAVRIN_PROGRAM, "VZ_TAVRIN_GEOMETRY", "VZ Tavrin 2.50", "1001",
     "Device Selection", false},
};

TEST(NoCamera, EachChooserSaysNoCameraAnsweredAndWhatToTry) {
    if (!g_private)
        GTEST_SKIP() << platform::gige::testing::private_network_problem();
    platform::testing::X11Windows x;
    ASSERT_TRUE(x.connected()) << "no display";
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const platform::testing::TempDir root{"no-camera"};
        for (const char* sub : {"home", "config", "data", "system"})
            fs::create_directories(root.path / sub);
        const fs::path layout = root.path / "layout.txt";
        desktop::SpawnedProgram program(p.path, {},
                                        {"HOME=" + (root.path / "home").string(),
                                         "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                                         "XDG_DATA_HOME=" + (root.path / "data").string(),
                                         "VZ_SYSTEM_CONFIG_DIR=" + (root.path / "system").string(),
                                         std::string(p.layoutVariable) + "=" + layout.string(),
                                         "QT_QPA_PLATFORM=xcb", "VZ_GEV_SIMULATED=0"});
        ASSERT_TRUE(program.started());
        std::vector<Entry> entries;
        const auto until = [&](const std::function<bool()>& ready) {
            return desktop::waitFor(program, [&] {
                entries = ReadLayout(layout);
                return ready();
            });
        };
        const auto control = [&](const std::string& window,
                                 const std::function<bool(const Entry&)>& is) -> const Entry* {
            for (const Entry& e : entries)
                if (e.kind == 'C' && e.window == window && is(e))
                    return &e;
            return nullptr;
        };
        const auto window = [&](const std::string& title) -> const Entry* {
            for (const Entry& e : entries)
                if (e.kind == 'W' && e.window == title)
                    return &e;
            return nullptr;
        };
        const auto button = [&](const Entry& e) {
            return (e.name == p.chooser || e.text == p.chooser) &&
                   e.flags.find('e') != std::string::npos;
        };
        // The main window framed by the window manager and in its place (it moves the window
        // once it maps it), the button where three reads in a row put it; clicked again, at its
        // place then, while no chooser comes (a click during a last move is lost).
        const auto settledButton = [&]() -> std::optional<Box> {
            std::optional<Box> place;
            int same = 0;
            until([&] {
                const Entry* w = window(p.main);
                const Entry* b = control(p.main, button);
                if (w == nullptr || b == nullptr || w->frame.h <= w->box.h ||
                    !x.find(p.main, program.pid()))
                    return false;
                same = place && b->box.x == place->x && b->box.y == place->y ? same + 1 : 0;
                place = b->box;
                return same >= 2;
            });
            return same >= 2 ? place : std::nullopt;
        };
        for (int click = 0; click < 3 && !x.find(p.chooserTitle, program.pid()); ++click) {
            const std::optional<Box> at = settledButton();
            ASSERT_TRUE(at.has_value()) << "no main window with its button";
            ASSERT_TRUE(x.click(at->cx(), at->cy()));
            desktop::waitForWindow(x, program, p.chooserTitle, 5000);
        }
        const auto hint = [&](const Entry& e) {
            return e.name == "NoCameraAnswered" &&
                   e.text.find("No camera answered") != std::string::npos &&
                   e.text.find("VZ_GEV_SIMULATED=1") != std::string::npos &&
                   e.text.find("subnet") != std::string::npos &&
                   e.text.find("firewall") != std::string::npos;
        };
        ASSERT_TRUE(until([&] {
            return control(p.chooserTitle, hint) != nullptr &&
                   x.find(p.chooserTitle, program.pid());
        })) << "the chooser does not say that no camera answered:"
            << [&] {
                   std::string shown;
                   for (const Entry& e : entries)
                       if (e.window == p.chooserTitle)
                           shown +=
                               "\n  " + std::string(1, e.kind) + " " + e.name + " '" + e.text + "'";
                   return shown;
               }();
        const Entry* chooser = window(p.chooserTitle);
        ASSERT_NE(chooser, nullptr);
        EXPECT_TRUE(control(p.chooserTitle, hint)->box.inside(chooser->box)) << "the hint is cut";
        if (p.messagePane) {
            EXPECT_TRUE(until([&] {
                return control(p.main, [](const Entry& e) {
                           return e.type.find("StatusTextWidget") != std::string::npos &&
                                  e.text.find("VZ_GEV_SIMULATED=1") != std::string::npos;
                       }) != nullptr;
            })) << "the message pane keeps silent";
        }
        x.close(*x.find(p.chooserTitle, program.pid()));
        ASSERT_TRUE(desktop::waitForWindowGone(x, program, p.chooserTitle));
        x.close(*x.find(p.main, program.pid()));
        EXPECT_EQ(program.waitExit(), 0);
    }
}

} // namespace
