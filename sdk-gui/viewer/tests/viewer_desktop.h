// The viewer started on a desktop of its own for tests that drive it as a user does: the fake
// GigE Vision camera on a private network, real clicks and key presses at what the screen shows
// (or at the places the viewer's window-layout dump gives), checks on the screen and the files.
#pragma once

#include "desktop/spawned_program.h"
#include "desktop/window_layout.h"
#include "platform/gige/testing.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace viewer_desktop {

namespace fs = std::filesystem;
namespace sim = platform::gige::testing;
using platform::testing::Screenshot;
using platform::testing::WindowGeometry;
using platform::testing::X11Windows;

// Before any thread starts; the viewer inherits the namespace.
inline const bool g_private = sim::enter_private_network();

inline constexpr int kWidth = 320, kHeight = 240;
inline const char* const kMain = "VZViewer v.0.4.6";

inline int pattern(int x, int y) {
    return (x * 3 + y * 5) & 0xFF;
}
inline int grey(std::uint32_t rgb) {
    const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
    return r == g && g == b ? r : -1;
}

// Where the camera's pattern lies in a capture, checked over the whole image.
inline std::optional<std::pair<int, int>> findPattern(const Screenshot& s) {
    for (int y = 0; y + kHeight <= s.height; ++y)
        for (int x = 0; x + kWidth <= s.width; ++x) {
            if (grey(s.at(x, y)) != 0 || grey(s.at(x + 1, y)) != 3 || grey(s.at(x, y + 1)) != 5)
                continue;
            bool all = true;
            for (int py = 0; py < kHeight && all; py += 7)
                for (int px = 0; px < kWidth && all; px += 5)
                    all = grey(s.at(x + px, y + py)) == pattern(px, py);
            if (all)
                return std::make_pair(x, y);
        }
    return std::nullopt;
}

inline std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ViewerDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        ASSERT_TRUE(x_.connected()) << "no X display";
        screen_ = x_.screen();
        for (const char* sub : {"home", "config/vz", "images"})
            fs::create_directories(root_.path / sub);
        writeSettings();
        camera_ = std::make_unique<sim::FakeGigeCamera>("VZSIM0001", cameraDescription());
        ASSERT_TRUE(camera_->running());
        camera_->set_frame_size(kWidth, kHeight);
        camera_->set_fill([](sim::FakeFrame& f) {
            for (std::uint32_t y = 0; y < f.height; ++y)
                for (std::uint32_t x = 0; x < f.width; ++x)
                    if (y * f.width + x < f.size)
                        f.data[y * f.width + x] = std::uint8_t(pattern(int(x), int(y)));
        });
        std::vector<std::string> environment{"HOME=" + (root_.path / "home").string(),
                                             "XDG_CONFIG_HOME=" + (root_.path / "config").string(),
                                             "QT_QPA_PLATFORM=xcb",
                                             "VZ_VIEWER_GEOMETRY=" + layoutFile().string()};
        for (const std::string& e : extraEnvironment())
            environment.push_back(e);
        std::vector<std::string> command = launcher();
        command.push_back(VZ_VIEWER_PROGRAM);
        viewer_ = std::make_unique<desktop::SpawnedProgram>(
            command.front(), std::vector<std::string>(command.begin() + 1, command.end()),
            environment);
        ASSERT_TRUE(viewer_->started());
        const auto w = desktop::waitForWindow(x_, *viewer_, kMain);
        ASSERT_TRUE(w.has_value()) << "no window titled " << kMain;
        main_ = *w;
    }

    // The camera's GenICam description: the simulated camera's unless a test gives another.
    virtual std::string cameraDescription() const { return {}; }
    // Entries the viewer's environment gets besides the test's own ("LC_ALL=...").
    virtual std::vector<std::string> extraEnvironment() const { return {}; }
    // A program that starts the viewer in its own process (as another user, say), with its
    // arguments before the viewer's path; none by default.
    virtual std::vector<std::string> launcher() const { return {}; }
    fs::path layoutFile() const { return root_.path / "layout.txt"; }

    // Polls the viewer's layout dump until `ready` holds (the dump read afresh each time).
    bool until(const std::function<bool()>& ready, std::uint64_t limitMs = desktop::kLimitMs) {
        return desktop::waitFor(
            *viewer_,
            [&] {
                layout_ = desktop::WindowLayout::read(layoutFile());
                return ready();
            },
            limitMs);
    }
    // The window titled `title` is on the screen in its frame, and the dump says so: its places
    // can be clicked.
    bool settled(const std::string& title) {
        return until([&] {
            const desktop::LayoutEntry* w = layout_.window(title);
            return w != nullptr && w->frame.h > w->box.h && x_.find(title, viewer_->pid());
        });
    }
    // Every label, button and field of the window shows its text whole.
    void expectWhole(const std::string& title) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(settled(title));
        // Once the window has laid out what it shows.
        platform::clock::sleep_ms(300);
        layout_ = desktop::WindowLayout::read(layoutFile());
        for (const std::string& cut : layout_.cutControls(title))
            ADD_FAILURE() << cut;
    }
    bool clickAt(const desktop::Box& box) { return x_.click(box.cx(), box.cy()); }

    // What VZViewer.ini holds when the viewer starts: saving off, the user turns it on in Image
    // Preferences.
    virtual std::string settingsText() const {
        return "Enable_Saving=false\nImage_Directory=" + images().string() +
               "\nFile_Type=3\nShow_AllImages=true\n";
    }
    // Puts the settings file in place before the viewer starts.
    virtual void writeSettings() { std::ofstream(ini()) << settingsText(); }
    fs::path ini() const { return root_.path / "config" / "vz" / "VZViewer.ini"; }
    fs::path images() const { return root_.path / "images"; }

    std::optional<unsigned long> window(const std::string& title) {
        return desktop::waitForWindow(x_, *viewer_, title);
    }
    // A push button's or tool button's centre, relative to the main window, found from what
    // the window shows (see locateMainWindow).
    void clickMain(std::pair<int, int> at) { ASSERT_TRUE(x_.click_in(main_, at.first, at.second)); }
    // Clicks `at` in the main window until `done` holds, again each second that it does not: a
    // click that reaches the window while a slow viewer is still busy with the one before may
    // do nothing. Waits for the effect, not for a time.
    bool clickMainUntil(std::pair<int, int> at, const std::function<bool()>& done) {
        int polls = 0;
        return desktop::waitFor(*viewer_, [&] {
            if (done())
                return true;
            if (polls++ % 50 == 0)
                x_.click_in(main_, at.first, at.second);
            return false;
        });
    }

    // The main window's layout as it shows: the tool bar's icons from their colours in the top
    // rows, and the row of buttons below the white message pane.
    bool locateMainWindow() {
        return desktop::waitFor(*viewer_, [&] {
            const Screenshot s = x_.capture(main_);
            if (s.width < 400 || s.height < 400)
                return false;
            // The message pane: the lowest long white run in the left column.
            int paneBottom = -1;
            for (int y = s.height - 1; y > s.height / 2 && paneBottom < 0; --y)
                if (s.at(20, y) == 0xFFFFFF && s.at(200, y) == 0xFFFFFF)
                    paneBottom = y;
            if (paneBottom < 0)
                return false;
            // The buttons' group box of height 70 starts past the splitter handle.
            buttonsY_ = paneBottom + 6 + 35;
            paneBottom_ = paneBottom;
            return true;
        });
    }
    std::pair<int, int> button(int index) const { return {11 + 60 + index * 125, buttonsY_}; }

    // Whether the message pane shows any text (dark pixels on its white), after
    // locateMainWindow: the pane's white reaches from its left edge up to its top frame.
    bool paneHasText() {
        const Screenshot s = x_.capture(main_);
        const int y0 = paneBottom_ - 1;
        int left = 0;
        while (left < s.width / 2 && s.at(left, y0) != 0xFFFFFF)
            ++left;
        int top = y0;
        while (top > 0 && s.at(left, top - 1) == 0xFFFFFF)
            --top;
        for (int y = top; y <= paneBottom_; ++y)
            for (int x = left; x < s.width / 2; ++x) {
                const int g = grey(s.at(x, y));
                if (g >= 0 && g < 128)
                    return true;
            }
        return false;
    }

    // What the message pane shows last, as the layout dump has it (its last 200 characters).
    std::string paneText() {
        for (const desktop::LayoutEntry& e : layout_.entries())
            if (e.kind == 'C' && e.window == kMain &&
                e.type.find("StatusTextWidget") != std::string::npos)
                return e.text;
        return {};
    }

    // Whether the image view shows the camera's pattern of `width` x `height` at its full size,
    // as far as no other window of the viewer covers it (after `until` read the layout).
    bool pictureShown(int width = kWidth, int height = kHeight) {
        const desktop::LayoutEntry* image = nullptr;
        std::vector<desktop::Box> covers;
        for (const desktop::LayoutEntry& e : layout_.entries()) {
            if (e.kind == 'C' && e.window == kMain && e.type == "vzviewer::VZImageWidget")
                image = &e;
            if (e.kind == 'W' && e.window != kMain)
                covers.push_back(e.frame);
        }
        if (image == nullptr || image->box.w != width || image->box.h != height)
            return false;
        const Screenshot s = x_.capture(main_);
        const WindowGeometry g = x_.geometry(main_);
        int seen = 0;
        for (int py = 0; py < height; py += 7)
            for (int px = 0; px < width; px += 5) {
                const int sx = image->box.x + px, sy = image->box.y + py;
                const bool covered = std::any_of(covers.begin(), covers.end(), [&](const auto& c) {
                    return sx >= c.x && sx < c.x + c.w && sy >= c.y && sy < c.y + c.h;
                });
                if (covered)
                    continue;
                const int x = sx - g.x, y = sy - g.y;
                if (x < 0 || y < 0 || x >= s.width || y >= s.height ||
                    grey(s.at(x, y)) != pattern(px, py))
                    return false;
                ++seen;
            }
        // Enough of it in sight to tell the pattern from anything else.
        return seen >= 100;
    }

    // Nothing of the window covers the main window's menu and tool bars.
    void expectOffTheBars(const std::string& title) {
        ASSERT_TRUE(settled(title));
        const desktop::LayoutEntry* main = layout_.window(kMain);
        const desktop::LayoutEntry* image = layout_.controlOfType(kMain, "vzviewer::VZImageViewer");
        const desktop::LayoutEntry* tool = layout_.window(title);
        ASSERT_TRUE(main != nullptr && image != nullptr && tool != nullptr);
        const desktop::Box f = tool->frame;
        EXPECT_TRUE(f.x >= main->frame.x + main->frame.w || f.x + f.w <= main->frame.x ||
                    f.y >= image->box.y)
            << title << " at " << f.x << "," << f.y << " covers the bars above " << image->box.y;
    }
    // Whether the window's pixels on the screen show something: most of them not black, as an
    // empty screen is.
    bool shows(unsigned long w) {
        const Screenshot s = x_.capture(w);
        if (s.pixels.empty())
            return false;
        const auto black = std::count(s.pixels.begin(), s.pixels.end(), 0u);
        return black * 2 < static_cast<long>(s.pixels.size());
    }

    // The statistics line's image counter, as the layout dump shows it; nothing without a line.
    std::optional<long long> imageCounter() {
        const std::string mark = " fps | Image Counter ";
        for (const desktop::LayoutEntry& e : layout_.entries())
            if (e.kind == 'C' && e.window == kMain && e.type == "vzviewer::ElidedLabel")
                if (const auto at = e.text.find(mark); at != std::string::npos)
                    return std::atoll(e.text.c_str() + at + mark.size());
        return std::nullopt;
    }

    // The tool bar's button whose text holds `text` ("Grab Camera"), as the layout dump has it;
    // null while the dump does not show it.
    const desktop::LayoutEntry* toolButton(const std::string& text) {
        for (const desktop::LayoutEntry& e : layout_.entries())
            if (e.kind == 'C' && e.window == kMain && e.type == "QToolButton" &&
                e.text.find(text) != std::string::npos)
                return &e;
        return nullptr;
    }
    // Clicks the tool bar's button until `done` holds (see clickMainUntil).
    bool clickToolUntil(const std::string& text, const std::function<bool()>& done) {
        int polls = 0;
        return until([&] {
            if (done())
                return true;
            const desktop::LayoutEntry* b = toolButton(text);
            if (b != nullptr && polls++ % 50 == 0)
                clickAt(b->box);
            return false;
        });
    }

    // The tool bar's buttons, once the window shows all five.
    std::vector<std::pair<int, int>> shownToolButtons() {
        std::vector<std::pair<int, int>> tools;
        desktop::waitFor(*viewer_, [&] {
            tools = toolButtons();
            return tools.size() >= 5;
        });
        return tools;
    }
    // The tool bar's buttons, left to right, from the first rows below the menu bar: each tool
    // button is a run of columns with non-background pixels.
    std::vector<std::pair<int, int>> toolButtons() {
        const Screenshot s = x_.capture(main_);
        std::vector<std::pair<int, int>> centres;
        // The tool bar's background shades from row to row: each row is read against its own
        // background at the window's right end.
        const auto marked = [&](int x, int y) { return s.at(x, y) != s.at(s.width - 5, y); };
        int rowY = -1;
        for (int y = 22; y < 90 && rowY < 0 && y < s.height; ++y) {
            int n = 0;
            for (int x = 0; x < 300; ++x)
                n += marked(x, y) ? 1 : 0;
            if (n > 20)
                rowY = y;
        }
        if (rowY < 0)
            return centres;
        // Past the top of the icons, through the text of the one without an icon.
        const int y = rowY + 8;
        int start = -1, gap = 0;
        for (int x = 0; x < s.width / 2; ++x) {
            if (marked(x, y) || marked(x, y + 2) || marked(x, y - 2)) {
                if (start < 0)
                    start = x;
                gap = 0;
            } else if (start >= 0 && ++gap > 8) {
                centres.emplace_back((start + x - gap) / 2, y);
                start = -1;
            }
        }
        return centres;
    }

    // Discovery, the camera row picked with the mouse and the keyboard, Connect; the chooser
    // closes and Grab comes on.
    // With `forceIpWindow` the Force IP window of the chosen camera is opened and closed on the
    // way, its texts checked whole.
    void connectCamera(bool forceIpWindow = false) {
        clickMain(button(0));
        const auto chooser = window("System Cameras");
        ASSERT_TRUE(chooser.has_value()) << "Discovery opened nothing";
        expectShown(*chooser, 600, 300);
        expectWhole("System Cameras");
        expectOffTheBars("System Cameras");
        ASSERT_TRUE(x_.activate(*chooser));
        // The first row is the adapter, the camera row below it.
        ASSERT_TRUE(x_.click_in(*chooser, 80, kFirstRowY));
        ASSERT_TRUE(x_.key("Down"));
        if (forceIpWindow) {
            ASSERT_TRUE(until([&] {
                const desktop::LayoutEntry* b = layout_.control("System Cameras", "ForceIP");
                return b != nullptr && b->has('e');
            }));
            ASSERT_TRUE(clickAt(layout_.control("System Cameras", "ForceIP")->box));
            expectWhole("Force IP");
            x_.close(*x_.find("Force IP", viewer_->pid()));
            ASSERT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "Force IP"));
            // A cancelled force-IP leaves "Connect" off until another row is chosen: the
            // adapter's row, then the camera's again.
            for (const char* row : {"'lo' ", "Fake "}) {
                ASSERT_TRUE(until([&] {
                    for (const desktop::LayoutEntry* r : layout_.rows("System Cameras"))
                        if (r->name.rfind(row, 0) == 0)
                            return clickAt(r->box);
                    return false;
                })) << row;
                platform::clock::sleep_ms(200);
            }
            ASSERT_TRUE(until([&] {
                const desktop::LayoutEntry* b = layout_.control("System Cameras", "Connect");
                return b != nullptr && b->has('e');
            }));
        }
        ASSERT_TRUE(clickLowestButton(*chooser, 11 + 45)); // "Connect"
        ASSERT_TRUE(desktop::waitForWindowGone(x_, *viewer_, "System Cameras"))
            << "the chooser stayed open";
    }
    // Clicks the lowest button crossing column x of a dialog: found from below, where its
    // frame first stands out of the dialog's background.
    bool clickLowestButton(unsigned long w, int x) {
        const Screenshot s = x_.capture(w);
        if (x >= s.width || s.height < 40)
            return false;
        const std::uint32_t background = s.at(x, s.height - 3);
        for (int y = s.height - 4; y > 10; --y)
            if (s.at(x, y) != background)
                return x_.click_in(w, x, y - 10);
        return false;
    }
    void openMenu(const std::string& menu, const std::string& keys) {
        ASSERT_TRUE(x_.activate(main_));
        ASSERT_TRUE(x_.key(menu));
        platform::clock::sleep_ms(200); // the menu pops up
        ASSERT_TRUE(x_.key(keys));
    }
    // A window with its frame on the screen (the client area below a title bar's height) and
    // at least the size that shows its controls.
    void expectShown(unsigned long w, int minWidth, int minHeight) {
        const WindowGeometry g = x_.geometry(w);
        EXPECT_TRUE(desktop::onScreen(g, screen_, minWidth, minHeight))
            << g.x << "," << g.y << " " << g.width << "x" << g.height;
        EXPECT_GE(g.y, 15) << "the title bar is off the screen";
    }
    // The saved images, not the atomic writer's hidden temporary file beside one.
    std::vector<fs::path> imageFiles() const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(images()))
            if (e.path().extension() == ".png" && e.path().filename().string()[0] != '.')
                files.push_back(e.path());
        return files;
    }

    static constexpr int kFirstRowY = 22;
    platform::testing::TempDir root_{"vzviewer-desktop"};
    X11Windows x_;
    WindowGeometry screen_;
    std::unique_ptr<sim::FakeGigeCamera> camera_;
    std::unique_ptr<desktop::SpawnedProgram> viewer_;
    unsigned long main_ = 0;
    int buttonsY_ = 0;
    int paneBottom_ = 0;
    desktop::WindowLayout layout_;
};

} // namespace viewer_desktop
