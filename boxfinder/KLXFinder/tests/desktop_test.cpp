// KLXFinder as a user meets it on a desktop: started on its own in a private network with
// simulated boxes and a serial device server on its camera network, driven only by real clicks
// and key presses, and checked on the screen (window titles, frames, pixels) and in the settings
// file it writes.
#include "boxfinder/simulated/fake_devices.h"
#include "boxfinder/simulated/test_network.h"
#include "desktop/spawned_program.h"
#include "platform/other_user.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace boxfinder;
using namespace boxfinder::simulated;
using platform::testing::Screenshot;
using platform::testing::X11Windows;

const bool g_private = enter_broadcast_network();

std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Dark pixels (text) in the rectangle of a capture.
int textPixels(const Screenshot& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, s.height); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, s.width); ++x) {
            const std::uint32_t p = s.at(x, y);
            n += ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100 ? 1 : 0;
        }
    return n;
}

std::optional<unsigned long> mainWindow(X11Windows& x, desktop::SpawnedProgram& program) {
    std::optional<unsigned long> found;
    desktop::waitFor(program, [&] {
        for (const auto& w : x.shown(program.pid()))
            if (w.title.rfind("KLXFinder", 0) == 0)
                found = w.id;
        return found.has_value();
    });
    return found;
}

TEST(KLXFinderDesktop, FindsTheBoxesOpensItsDialogsAndQuits) {
    if (!g_private)
        GTEST_SKIP() << boxfinder::simulated::broadcast_network_problem();
    X11Windows x;
    ASSERT_TRUE(x.connected()) << "no X display";
    const auto screen = x.screen();
    platform::testing::TempDir root{"klxfinder-desktop"};
    for (const char* sub : {"home", "config"})
        fs::create_directories(root.path / sub);

    FakeBoxNetwork boxes(
        {{loopback(2), "Kelvabox KB-7 (simulated)",
          CapabilityReply(kCanReset | kCanChangeIp | kHasWebPage, inet_addr("255.255.255.0"), 0,
                          {0, 0x1B, 0x2C, 0, 0, 2})},
         {loopback(3), "Kelvabox KB-5 (simulated)", std::nullopt}},
        49152);
    FakeSnmpAgent agent({FakeSerialServer{}}, 161);
    ASSERT_TRUE(boxes.listening() && agent.listening());

    desktop::SpawnedProgram finder(KLXFINDER_PROGRAM, {},
                                   {"HOME=" + (root.path / "home").string(),
                                    "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                                    "QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(finder.started());
    const auto main = mainWindow(x, finder);
    ASSERT_TRUE(main.has_value()) << "no KLXFinder window";
    const auto g = x.geometry(*main);
    EXPECT_TRUE(desktop::onScreen(g, screen, 460, 200))
        << g.x << "," << g.y << " " << g.width << "x" << g.height;
    EXPECT_GE(g.y, 15) << "its title bar is off the screen";

    // The first search runs at once: the three devices' rows fill the list (text in its first
    // rows, below the "Device list:" label and the header).
    ASSERT_TRUE(desktop::waitFor(finder, [&] {
        const Screenshot s = x.capture(*main);
        return textPixels(s, 15, 55, 300, 115) > 150;
    })) << "no devices listed";

    // Escape on the list leaves the main window open, as a main window's should. The keys that
    // follow are handled after it: Properties opening from the same program shows it went on.
    // (The row is clicked elsewhere than below, which a pointer already there would wait for.)
    ASSERT_TRUE(x.click_in(*main, 120, 62));
    ASSERT_TRUE(x.key("Escape"));

    // A row chosen with the mouse, its properties with the button's key; as a user would, both
    // again when nothing came of them (a click that came before the list took input).
    std::optional<unsigned long> properties;
    for (int attempt = 0; attempt < 3 && !properties; ++attempt) {
        ASSERT_TRUE(x.click_in(*main, 60, 62));
        ASSERT_TRUE(x.key("alt+s"));
        properties = desktop::waitForWindow(x, finder, "Device Properties", 15000);
    }
    ASSERT_TRUE(finder.running()) << "Escape on the list ended the program";
    ASSERT_TRUE(properties.has_value()) << "Show Properties opened nothing";
    const auto shown = x.shown(finder.pid());
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const auto& w) {
        return w.id == *main;
    })) << "the main window went";
    EXPECT_TRUE(desktop::onScreen(x.geometry(*properties), screen, 300, 150));

    // Its Change IP dialog opens above it and takes input while Properties is modal.
    ASSERT_TRUE(x.activate(*properties));
    ASSERT_TRUE(x.key("alt+i"));
    const auto ip = desktop::waitForWindow(x, finder, "Enter new IP address");
    ASSERT_TRUE(ip.has_value()) << "Change IP opened nothing";
    EXPECT_TRUE(desktop::onScreen(x.geometry(*ip), screen, 150, 60));
    ASSERT_TRUE(x.activate(*ip));
    ASSERT_TRUE(x.key("alt+c")); // Cancel
    EXPECT_TRUE(desktop::waitForWindowGone(x, finder, "Enter new IP address"));
    // Properties closed with its close button.
    x.close(*properties);
    EXPECT_TRUE(desktop::waitForWindowGone(x, finder, "Device Properties"));

    // About, from the dialog's context menu.
    ASSERT_TRUE(x.activate(*main));
    ASSERT_TRUE(x.click_in(*main, g.width - 20, g.height - 8, 3));
    ASSERT_TRUE(x.key("a"));
    const auto about = desktop::waitForWindow(x, finder, "About KLXFinder");
    ASSERT_TRUE(about.has_value()) << "no About window";
    EXPECT_TRUE(desktop::onScreen(x.geometry(*about), screen, 150, 80));
    x.close(*about);
    EXPECT_TRUE(desktop::waitForWindowGone(x, finder, "About KLXFinder"));

    // A setting changed: the SNMP community, saved when the field is left.
    ASSERT_TRUE(x.activate(*main));
    ASSERT_TRUE(x.key("alt+c"));
    ASSERT_TRUE(x.key("ctrl+a"));
    ASSERT_TRUE(x.type("plankton"));
    ASSERT_TRUE(x.key("Tab"));
    const fs::path ini = root.path / "config" / "vz" / "KLXFinder.ini";
    EXPECT_TRUE(desktop::waitFor(finder, [&] {
        return read(ini).find("SnmpCommunity=plankton") != std::string::npos;
    })) << read(ini);

    // Exit with its key; the program ends.
    ASSERT_TRUE(x.activate(*main));
    ASSERT_TRUE(x.key("alt+x"));
    EXPECT_EQ(finder.waitExit(), 0);
}

// The message boxes of the finder: titled "KLXFinder" alone (its main window has the version).
// A control's rectangle on the screen as the program's window-layout dump tells it.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
std::optional<Box> controlBox(const fs::path& dump, const std::string& name) {
    std::istringstream lines(read(dump));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() >= 4 && f[0] == "C" && f[2] == name) {
            Box b;
            std::istringstream(f[3]) >> b.x >> b.y >> b.w >> b.h;
            return b;
        }
    }
    return std::nullopt;
}

// Nothing answers on the camera network: the words on where the search went take a row of their
// own below the device list, its bottom border clear of them, and the window's bottom below both.
TEST(KLXFinderDesktop, TheNoAnswerWordsLieBelowTheDeviceList) {
    if (!g_private)
        GTEST_SKIP() << boxfinder::simulated::broadcast_network_problem();
    X11Windows x;
    ASSERT_TRUE(x.connected()) << "no X display";
    platform::testing::TempDir root{"klxfinder-words"};
    for (const char* sub : {"home", "config"})
        fs::create_directories(root.path / sub);
    const fs::path dump = root.path / "geometry.txt";
    desktop::SpawnedProgram finder(KLXFINDER_PROGRAM, {},
                                   {"HOME=" + (root.path / "home").string(),
                                    "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                                    "QT_QPA_PLATFORM=xcb",
                                    "VZ_KLXFINDER_GEOMETRY=" + dump.string()});
    ASSERT_TRUE(finder.started());
    const auto main = mainWindow(x, finder);
    ASSERT_TRUE(main.has_value()) << "no KLXFinder window";
    std::optional<Box> words;
    ASSERT_TRUE(desktop::waitFor(finder, [&] {
        return (words = controlBox(dump, "noAnswer")).has_value();
    })) << "no words after a search without answers";
    const std::optional<Box> list = controlBox(dump, "deviceList");
    ASSERT_TRUE(list.has_value());
    EXPECT_GE(words->y, list->y + list->h) << "the words overlap the list's bottom border";
    EXPECT_GE(list->h, 200) << "the list was squeezed";
    const auto g = x.geometry(*main);
    EXPECT_LE(words->y + words->h, g.y + g.height) << "the words run off the window";
    EXPECT_TRUE(desktop::onScreen(g, x.screen(), 460, 200));
    ASSERT_TRUE(x.activate(*main));
    ASSERT_TRUE(x.key("alt+x"));
    EXPECT_EQ(finder.waitExit(), 0);
}

int messageBoxes(X11Windows& x, desktop::SpawnedProgram& program) {
    int n = 0;
    for (const auto& w : x.shown(program.pid()))
        n += w.title == "KLXFinder" ? 1 : 0;
    return n;
}

// On a host without any route (a network namespace of its own, loopback down) the first search
// cannot send: one box tells why, and when the search is over no second one is stacked on it.
TEST(KLXFinderDesktop, WithoutARouteOneBoxSaysWhyTheSearchFailed) {
    if (!g_private)
        GTEST_SKIP() << "needs root for a private network namespace";
    X11Windows x;
    ASSERT_TRUE(x.connected()) << "no X display";
    platform::testing::TempDir root{"klxfinder-noroute"};
    for (const char* sub : {"home", "config"})
        fs::create_directories(root.path / sub);
    desktop::SpawnedProgram finder("/usr/bin/unshare", {"--net", KLXFINDER_PROGRAM},
                                   {"HOME=" + (root.path / "home").string(),
                                    "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                                    "QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(finder.started());
    std::optional<unsigned long> main;
    ASSERT_TRUE(desktop::waitFor(finder, [&] {
        for (const auto& w : x.shown(finder.pid()))
            if (w.title.rfind("KLXFinder ", 0) == 0)
                main = w.id;
        return main.has_value();
    })) << "no KLXFinder window";
    const auto box = desktop::waitForWindow(x, finder, "KLXFinder");
    ASSERT_TRUE(box.has_value()) << "the failed search told nothing";

    // The search is over once "Find Devices" is enabled again (its label black, not grey), which
    // happens while the box is up: everything the search had to tell has come by then.
    ASSERT_TRUE(desktop::waitFor(finder, [&] {
        const Screenshot s = x.capture(*main);
        return textPixels(s, s.width - 125, 32, s.width - 12, 60) > 30;
    })) << "the search did not end";
    EXPECT_EQ(messageBoxes(x, finder), 1) << "boxes stacked on the first";
    EXPECT_TRUE(desktop::onScreen(x.geometry(*box), x.screen(), 200, 60));
    const Screenshot text = x.capture(*box);
    EXPECT_GT(textPixels(text, 0, 0, text.width, text.height / 2), 100) << "the box says nothing";

    // OK with its key; nothing follows it, and the program exits with its own key.
    ASSERT_TRUE(x.activate(*box));
    ASSERT_TRUE(x.key("Return"));
    EXPECT_TRUE(desktop::waitForWindowGone(x, finder, "KLXFinder"));
    EXPECT_EQ(messageBoxes(x, finder), 0);
    ASSERT_TRUE(x.activate(*main));
    ASSERT_TRUE(x.key("alt+x"));
    EXPECT_EQ(finder.waitExit(), 0);
}

// The settings file cannot be read from its place (a file where its folder belongs, a folder the
// user may not search, a folder in its place, a file the user may not read; the places a user
// may not read are met as another user): one box tells it before the main window, the program
// goes on with its defaults once it is acknowledged (here on a host without a route, whose
// search box is known), ends with its own key, and leaves the place as it was.
TEST(KLXFinderDesktop, AnUnreadableSettingsPlaceIsToldOnceAndTheProgramGoesOn) {
    if (!g_private)
        GTEST_SKIP() << "needs root for a private network namespace";
    X11Windows x;
    ASSERT_TRUE(x.connected()) << "no X display";
    const platform::testing::OtherUser nobody(KLXFINDER_PROGRAM);
    enum class Place { fileForFolder, lockedFolder, folderForFile, lockedFile };
    const struct {
        const char* what;
        Place place;
        bool other_user;
    } places[] = {
        {"a file where the folder belongs", Place::fileForFolder, false},
        {"a folder the user may not search", Place::lockedFolder, true},
        {"a folder in the file's place", Place::folderForFile, false},
        {"a file the user may not read", Place::lockedFile, true},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.what);
        if (p.other_user && !nobody.problem().empty()) {
            std::cout << "[ SKIPPED  ] " << p.what << ": " << nobody.problem() << "\n";
            continue;
        }
        platform::testing::TempDir root{"klxfinder-places"};
        platform::testing::open_to_others(root.path);
        for (const char* sub : {"home", "config"}) {
            fs::create_directories(root.path / sub);
            ::chmod((root.path / sub).c_str(), 0777);
        }
        const fs::path folder = root.path / "config" / "vz";
        const fs::path file = folder / "KLXFinder.ini";
        if (p.place == Place::fileForFolder) {
            std::ofstream(folder) << "[Settings]\n";
        } else if (p.place == Place::folderForFile) {
            fs::create_directories(file);
        } else {
            fs::create_directories(folder);
            std::ofstream(file) << "[Settings]\n";
            ::chmod(p.place == Place::lockedFolder ? folder.c_str() : file.c_str(), 0700);
        }
        const fs::path place = p.place == Place::fileForFolder ? folder : file;
        const auto type = fs::symlink_status(place).type();
        // exec all the way: the process is the finder's.
        const std::vector<std::string> args =
            p.other_user
                ? std::vector<std::string>{"--net", "/bin/sh", "-c", "exec " + nobody.command("")}
                : std::vector<std::string>{"--net", KLXFINDER_PROGRAM};
        desktop::SpawnedProgram finder("/usr/bin/unshare", args,
                                       {"HOME=" + (root.path / "home").string(),
                                        "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                                        "QT_QPA_PLATFORM=xcb"});
        ASSERT_TRUE(finder.started());
        const auto told = desktop::waitForWindow(x, finder, "KLXFinder");
        ASSERT_TRUE(told.has_value()) << "the settings were not told";
        const auto shown = x.shown(finder.pid());
        EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](const auto& w) {
            return w.title.rfind("KLXFinder ", 0) == 0;
        })) << "the main window came before the settings box";
        const Screenshot text = x.capture(*told);
        EXPECT_GT(textPixels(text, 0, 0, text.width, text.height / 2), 100) << "the box is empty";
        ASSERT_TRUE(x.activate(*told));
        ASSERT_TRUE(x.key("Return"));
        std::optional<unsigned long> main;
        ASSERT_TRUE(desktop::waitFor(finder, [&] {
            for (const auto& w : x.shown(finder.pid()))
                if (w.title.rfind("KLXFinder ", 0) == 0)
                    main = w.id;
            return main.has_value();
        })) << "no KLXFinder window after the settings box";
        // The search's box of the host without a route, and no second settings box.
        const auto search = desktop::waitForWindow(x, finder, "KLXFinder");
        ASSERT_TRUE(search.has_value());
        EXPECT_EQ(messageBoxes(x, finder), 1);
        ASSERT_TRUE(x.activate(*search));
        ASSERT_TRUE(x.key("Return"));
        EXPECT_TRUE(desktop::waitForWindowGone(x, finder, "KLXFinder"));
        ASSERT_TRUE(x.activate(*main));
        ASSERT_TRUE(x.key("alt+x"));
        EXPECT_EQ(finder.waitExit(), 0);
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(fs::symlink_status(place).type(), type);
    }
}

} // namespace
