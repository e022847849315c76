// VZ_Tavrin as a new user meets it in the first hour, on a desktop with a window manager and
// only real input (pointer clicks at the controls' places on the screen, key presses): the
// simulated KR7 camera chosen in the program's own "Device Selection" window, streaming, Kroval
// switched on in the camera's Mono8, every main dialog and tool window opened and closed with
// its close button (Device Control showing the camera's address dotted), a project saved, the
// program quit. The program runs in this test's private network; where its controls are comes
// from the geometry it writes for tests (VZ_TAVRIN_GEOMETRY), what it shows from the screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/sim_camera.h"
#include "desktop/spawned_program.h"
#include "platform/clock.h"
#include "platform/gige/camera_process.h"
#include "platform/gige/testing.h"
#include "platform/other_user.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"
#include "vazi/configuration.h"
#include "vazi/device.h"

#include <chrono>

namespace {

namespace fs = std::filesystem;
namespace clk = platform::clock;
using platform::testing::X11Windows;

// Before any thread starts; the program inherits the namespace.
const bool g_private = platform::gige::testing::enter_private_network();

// A start, a connect or a window may take this long on a loaded machine; waits poll in small
// steps (real time: the program is another process).
constexpr std::uint64_t kLimitMs = 60000;
constexpr std::uint64_t kStepMs = 50;
const char kMain[] = "VZ Tavrin 2.50";
const char kCameraMac[] = "00:0a:bc:4b:52:37";
// The simulated KR7 camera's picture, decoded.
constexpr int kCameraWidth = 2048, kCameraHeight = 64;

struct ShownPixel {
    int column = 0, level = 0;
    bool operator==(const ShownPixel& o) const { return column == o.column && level == o.level; }
};

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
    bool inside(const Box& o) const {
        return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h;
    }
};

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

Box BoxOf(const std::string& text) {
    Box b;
    std::istringstream(text) >> b.x >> b.y >> b.w >> b.h;
    return b;
}

// One line of the program's geometry file.
struct Entry {
    char kind = 0;
    std::string window, name;
    Box box;
    std::string flags, text;
    Box frame;                // windows
    int hintW = 0, hintH = 0; // controls
    std::string type;
    int needW = 0, needH = 0; // controls and cells: the room their text needs
    bool enabled() const { return flags.find('e') != std::string::npos; }
    bool checked() const { return flags.find('c') != std::string::npos; }
};

std::vector<Entry> ReadLayout(const fs::path& file) {
    std::ifstream in(file);
    std::vector<Entry> entries;
    for (std::string line; std::getline(in, line);) {
        const auto f = Split(line);
        if (f.size() < 4 || f[0].size() != 1)
            continue;
        Entry e;
        e.kind = f[0][0];
        e.window = f[1];
        if (e.kind == 'W') {
            e.box = BoxOf(f[2]);
            e.frame = BoxOf(f[3]);
        } else if (e.kind == 'C' && f.size() >= 7) {
            e.name = f[2];
            e.box = BoxOf(f[3]);
            e.flags = f[4];
            e.text = f[5];
            std::istringstream(f[6]) >> e.hintW >> e.hintH;
            e.type = f.size() > 7 ? f[7] : "";
            if (f.size() > 8)
                std::istringstream(f[8]) >> e.needW >> e.needH;
        } else if (e.kind == 'I' || e.kind == 'M') {
            e.name = f[2];
            e.box = BoxOf(f[3]);
            e.flags = f.size() > 4 ? f[4] : "";
            if (e.kind == 'I')
                std::istringstream(e.flags) >> e.needW;
        }
        entries.push_back(e);
    }
    return entries;
}

class FirstHour : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        ASSERT_TRUE(x_.connected()) << "no display";
        for (const char* sub : {"home", "config", "data", "system", "out"})
            fs::create_directories(root_.path / sub);
        layout_ = root_.path / "layout.txt";
        BeforeStart();
        std::vector<std::string> environment{
            "HOME=" + (root_.path / "home").string(),
            "XDG_CONFIG_HOME=" + (root_.path / "config").string(),
            "XDG_DATA_HOME=" + (root_.path / "data").string(),
            "VZ_SYSTEM_CONFIG_DIR=" + (root_.path / "system").string(),
            "VZ_GEV_SIMULATED=1",
            "VZ_TAVRIN_GEOMETRY=" + layout_.string(),
            "QT_QPA_PLATFORM=xcb",
        };
        for (const std::string& e : ExtraEnvironment())
            environment.push_back(e);
        std::vector<std::string> command = Launcher();
        command.push_back(VZ_TAVRIN_PROGRAM);
        command.insert(command.end(), args_.begin(), args_.end());
        program_.emplace(command.front(),
                         std::vector<std::string>(command.begin() + 1, command.end()), environment);
        ASSERT_GT(program_->pid(), 0);
    }

    // What a test puts in place before the program starts (its files, its arguments).
    virtual void BeforeStart() {}
    // Entries the program's environment gets besides the test's own ("LC_ALL=...").
    virtual std::vector<std::string> ExtraEnvironment() const { return {}; }
    // A program that starts the player in its own process (with fewer rights, say), and its
    // arguments; none by default.
    virtual std::vector<std::string> Launcher() const { return {}; }

    // Polls until `ready` holds (reading the layout afresh each time); false at the limit.
    bool Until(const std::function<bool()>& ready, std::uint64_t limitMs = kLimitMs) {
        for (const clk::Deadline deadline(limitMs); !deadline.expired(); clk::sleep_ms(kStepMs)) {
            entries_ = ReadLayout(layout_);
            if (ready())
                return true;
            if (!program_->running())
                return false;
        }
        return false;
    }
    const Entry* Find(char kind, const std::string& window, const std::string& name) const {
        for (const Entry& e : entries_)
            if (e.kind == kind && e.window == window && (kind == 'W' || e.name == name))
                return &e;
        return nullptr;
    }
    const Entry* Window(const std::string& title) const { return Find('W', title, ""); }
    const Entry* Control(const std::string& window, const std::string& name) const {
        return Find('C', window, name);
    }
    // A control of the window whose name or text is `what`.
    const Entry* Labelled(const std::string& window, const std::string& what) const {
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == window && (e.name == what || e.text == what))
                return &e;
        return nullptr;
    }
    std::optional<unsigned long> XWindow(const std::string& title) {
        return x_.find(title, program_->pid());
    }
    bool Shows(const std::string& title) {
        return Until([&] { return Window(title) != nullptr && XWindow(title).has_value(); });
    }
    bool Gone(const std::string& title) {
        return Until([&] { return Window(title) == nullptr && !XWindow(title).has_value(); });
    }
    // A check box takes clicks on its box and text only: it is clicked at its box.
    bool ClickOn(const Entry* e) {
        if (e == nullptr)
            return false;
        const bool box = e->type == "QCheckBox" || e->type == "QRadioButton" ||
                         e->type == "tavrin::PlayerCheckBox";
        return x_.click(box ? e->box.x + std::min(8, e->box.w / 2) : e->box.cx(), e->box.cy());
    }
    // Clicks the control `what` of `window` once it is there and enabled.
    bool Press(const std::string& window, const std::string& what) {
        if (!Until([&] {
                const Entry* e = Labelled(window, what);
                return e != nullptr && e->enabled();
            }))
            return false;
        return ClickOn(Labelled(window, what));
    }
    // Opens a menu of the menu bar and clicks one of its entries.
    bool Menu(const std::string& menu, const std::string& entry) {
        if (!Until([&] { return Find('M', "menubar", menu) != nullptr; }) ||
            !ClickOn(Find('M', "menubar", menu)))
            return false;
        if (!Until([&] {
                const Entry* e = Find('M', menu, entry);
                return e != nullptr && e->enabled();
            }))
            return false;
        return ClickOn(Find('M', menu, entry));
    }
    // The window's frame lies on the screen, its controls inside it, and no control or cell is
    // narrower than its text (nor a label lower), by Qt's own measures.
    void ExpectOnScreenAndUncut(const std::string& title) {
        SCOPED_TRACE(title);
        // The frame as the window manager reports it, once it does; until then a title bar's
        // room above the window.
        ASSERT_TRUE(Until([&] { return Window(title) != nullptr; }));
        Until([&] {
            const Entry* w = Window(title);
            return w == nullptr || w->frame.w > w->box.w || w->frame.h > w->box.h ||
                   frameWaits_++ % 40 == 39;
        });
        const Entry* w = Window(title);
        ASSERT_NE(w, nullptr);
        Box frame = w->frame;
        if (frame.w <= w->box.w && frame.h <= w->box.h)
            frame = Box{w->box.x, w->box.y - 20, w->box.w, w->box.h + 20};
        const platform::testing::WindowGeometry s = x_.screen();
        EXPECT_TRUE(frame.inside(Box{s.x, s.y, s.width, s.height}))
            << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h;
        EXPECT_GE(w->box.w, 100);
        EXPECT_GE(w->box.h, 60);
        for (const Entry& e : entries_) {
            if (e.window != title || e.box.w == 0)
                continue;
            if (e.kind == 'I') {
                EXPECT_GE(e.box.w, e.needW) << "cell '" << e.name << "' cut";
                continue;
            }
            if (e.kind != 'C')
                continue;
            EXPECT_TRUE(e.box.inside(w->box)) << e.name << " '" << e.text << "' outside";
            EXPECT_GE(e.box.w, e.needW) << e.type << " " << e.name << " '" << e.text << "' cut";
            if (e.type == "QLabel") {
                EXPECT_GE(e.box.h, e.needH)
                    << e.type << " " << e.name << " '" << e.text << "' cut below";
            }
        }
    }
    // Device Control shows the camera's current IP address dotted, as its description gives it:
    // the tree's category opened (clicked until it opens: a click while the window is still being
    // placed goes elsewhere), the row clicked, its read-only value read from the label it shows.
    void ExpectDottedCurrentAddress() {
        const std::string window = "Device Control", row = "GevCurrentIPAddress";
        const auto exactRow = [&](const std::string& name) -> const Entry* {
            for (const Entry& e : entries_)
                if (e.kind == 'I' && e.window == window && e.name == name)
                    return &e;
            return nullptr;
        };
        ASSERT_TRUE(Until([&] { return exactRow(window) != nullptr; })) << "no category row";
        for (int click = 0; click < 5 && exactRow(row) == nullptr; ++click) {
            const Entry category = *exactRow(window);
            ASSERT_TRUE(x_.click(category.box.x - 10, category.box.cy()));
            Until([&] { return exactRow(row) != nullptr; }, 3000);
        }
        ASSERT_NE(exactRow(row), nullptr) << "the category did not open";
        const Entry address = *exactRow(row);
        ASSERT_TRUE(x_.click(address.box.cx(), address.box.cy()));
        EXPECT_TRUE(Until([&] { return Labelled(window, "127.0.0.2") != nullptr; }))
            << "the address is not shown dotted";
    }
    // The camera's ramp across the middle of the display area: grey pixels of many levels.
    bool RampShown() {
        const Entry* display = Control(kMain, "10000");
        const auto main = XWindow(kMain);
        if (display == nullptr || !main)
            return false;
        const platform::testing::Screenshot shot = x_.capture(*main);
        const platform::testing::WindowGeometry g = x_.geometry(*main);
        const int y = display->box.cy() - g.y;
        if (y < 0 || y >= shot.height)
            return false;
        std::set<std::uint32_t> levels;
        int grey = 0, span = 0;
        for (int x = display->box.x + display->box.w / 8 - g.x;
             x < display->box.x + display->box.w * 7 / 8 - g.x && x < shot.width; ++x) {
            ++span;
            const std::uint32_t p = shot.at(x, y);
            if ((p >> 16 & 0xFF) == (p >> 8 & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF)) {
                ++grey;
                levels.insert(p & 0xFF);
            }
        }
        return span > 0 && grey >= span * 9 / 10 && levels.size() >= 32;
    }
    // The grey levels across the middle row of the picture the display window shows, each with
    // the column of the camera's picture (`width` x `height`, scaled to fit) it falls on.
    std::vector<ShownPixel> DisplayedRow(int width, int height) {
        const Entry* display = Control(kMain, "10000");
        const auto main = XWindow(kMain);
        if (display == nullptr || !main)
            return {};
        const platform::testing::Screenshot shot = x_.capture(*main);
        const platform::testing::WindowGeometry g = x_.geometry(*main);
        // As the window scales: the whole width, the height in proportion, centred.
        const int fit_w = display->box.w, fit_h = height * display->box.w / width;
        const int top = display->box.y + (display->box.h - fit_h) / 2;
        const int y = top + fit_h / 2 - g.y;
        std::vector<ShownPixel> row;
        if (fit_h <= 0 || y < 0 || y >= shot.height)
            return row;
        for (int sx = fit_w / 16; sx < fit_w * 15 / 16; ++sx) {
            const int x = display->box.x + sx - g.x;
            if (x < 0 || x >= shot.width)
                return {};
            const std::uint32_t p = shot.at(x, y);
            if ((p >> 16 & 0xFF) != (p & 0xFF) || (p >> 8 & 0xFF) != (p & 0xFF))
                return {}; // not the grey picture
            row.push_back({sx * width / fit_w, int(p & 0xFF)});
        }
        return row;
    }
    // The bitmap at `path` is the camera's picture in its own size, and its middle row holds
    // the grey levels the display showed (at the column shown or a neighbour of it, as the
    // scaling samples).
    void ExpectBitmapShows(const std::string& path, const std::vector<ShownPixel>& shown, int width,
                           int height) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::string bmp{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_GE(bmp.size(), 54u);
        auto le = [&](std::size_t at, int bytes) {
            std::uint32_t v = 0;
            for (int i = bytes - 1; i >= 0; --i)
                v = v << 8 | std::uint8_t(bmp[at + i]);
            return v;
        };
        ASSERT_EQ(bmp.substr(0, 2), "BM");
        const auto w = std::int32_t(le(18, 4)), h = std::int32_t(le(22, 4));
        const int bits = int(le(28, 2));
        EXPECT_EQ(w, width);
        EXPECT_EQ(std::abs(h), height);
        ASSERT_TRUE(bits == 24 || bits == 32) << bits;
        ASSERT_EQ(w, width);
        const std::size_t stride = (std::size_t(w) * bits + 31) / 32 * 4;
        const int row = height / 2;
        const std::size_t line = le(10, 4) + stride * std::size_t(h > 0 ? height - 1 - row : row);
        ASSERT_LE(line + stride, bmp.size());
        auto grey = [&](int x) {
            const std::size_t at = line + std::size_t(x) * bits / 8;
            return bmp[at] == bmp[at + 1] && bmp[at] == bmp[at + 2] ? int(std::uint8_t(bmp[at]))
                                                                    : -1;
        };
        int matched = 0;
        for (const ShownPixel& p : shown) {
            bool found = false;
            for (int d = -2; d <= 2 && !found; ++d)
                found = p.column + d >= 0 && p.column + d < width && grey(p.column + d) == p.level;
            matched += found;
        }
        EXPECT_GE(matched, int(shown.size()) * 95 / 100)
            << matched << " of " << shown.size() << " shown pixels in the saved picture";
    }
    // The warning that may follow a choice: answered with its OK.
    void AnswerWarning() {
        if (Window("Warning") != nullptr)
            Press("Warning", "OK");
    }

    // A shown row (or cell) of `window` whose text holds `part`.
    const Entry* Row(const std::string& window, const std::string& part) const {
        for (const Entry& e : entries_)
            if (e.kind == 'I' && e.window == window && e.name.find(part) != std::string::npos)
                return &e;
        return nullptr;
    }
    // A control of `window` whose text holds `part`.
    const Entry* Telling(const std::string& window, const std::string& part) const {
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == window && e.text.find(part) != std::string::npos)
                return &e;
        return nullptr;
    }
    // Presses OK in the message titled `window` that tells `part` until the message has gone,
    // again each second that it stays: a click that reaches a box the window manager is still
    // placing does nothing. Waits for the effect, not for a time.
    bool Acknowledge(const std::string& window, const std::string& part) {
        int polls = 0;
        return Until([&] {
            if (Telling(window, part) == nullptr)
                return true;
            const Entry* ok = Labelled(window, "OK");
            if (ok != nullptr && ok->enabled() && polls++ % 20 == 0)
                ClickOn(ok);
            return false;
        });
    }

    // Closes the main dialog titled `title` with its close button, answers a reminder on the way
    // out with its OK, and expects the program to end well.
    void QuitAnsweringReminders(const std::string& title) {
        const auto main = XWindow(title);
        ASSERT_TRUE(main.has_value()) << title;
        x_.close(*main);
        for (const clk::Deadline deadline(kLimitMs); !deadline.expired() && program_->running();
             clk::sleep_ms(kStepMs)) {
            entries_ = ReadLayout(layout_);
            for (const Entry& e : entries_)
                if (e.kind == 'W' && e.window != title &&
                    e.window.find("VZ Tavrin") == std::string::npos)
                    if (const Entry* ok = Labelled(e.window, "OK"))
                        ClickOn(ok);
        }
        EXPECT_EQ(program_->waitExit(), 0);
    }
    // Saves the project as `project` through File > Save As..., the path typed as a user types,
    // and gives the file's text once it is written and the dialog has gone. The path is typed
    // again until the dialog's name field shows it: a dialog still busy with its folder may take
    // the keys elsewhere.
    void SaveProjectAs(const fs::path& project, std::string& text) {
        ASSERT_TRUE(Menu("&File", "Save As..."));
        ASSERT_TRUE(Shows("Save vAZI SDK Project"));
        const auto typed = [&] {
            for (const Entry& e : entries_)
                if (e.kind == 'C' && e.window == "Save vAZI SDK Project" && e.type == "QLineEdit" &&
                    e.text == project.string())
                    return true;
            return false;
        };
        for (int attempt = 0; attempt < 5 && !typed(); ++attempt) {
            x_.activate(*XWindow("Save vAZI SDK Project"));
            ASSERT_TRUE(x_.key("ctrl+a"));
            ASSERT_TRUE(x_.type(project.string()));
            Until(typed, 2000);
        }
        ASSERT_TRUE(typed()) << "the file name did not reach the save dialog";
        ASSERT_TRUE(x_.key("Return"));
        ASSERT_TRUE(Until(
            [&] { return fs::exists(project) && Window("Save vAZI SDK Project") == nullptr; }));
        std::ifstream in(project);
        std::stringstream read;
        read << in.rdbuf();
        text = read.str();
    }
    // The controls the dialog places (by resource id, and its unnamed labels), not the parts
    // Qt's own widgets are made of nor the group boxes around them.
    static bool Placed(const Entry& e) {
        if (e.kind != 'C' || e.type == "QGroupBox" || e.box.w == 0)
            return false;
        const bool numbered =
            !e.name.empty() && std::all_of(e.name.begin(), e.name.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            });
        return numbered || (e.type == "QLabel" && e.name == "QLabel");
    }
    // No two of the window's shown controls cover each other.
    void ExpectNoOverlaps(const std::string& title) {
        SCOPED_TRACE(title);
        std::vector<const Entry*> placed;
        for (const Entry& e : entries_)
            if (e.window == title && Placed(e))
                placed.push_back(&e);
        ASSERT_GE(placed.size(), 2u) << "no controls";
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (std::size_t j = i + 1; j < placed.size(); ++j) {
                const Box &a = placed[i]->box, &b = placed[j]->box;
                const bool apart =
                    a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << placed[i]->name << " '" << placed[i]->text << "' and "
                                   << placed[j]->name << " '" << placed[j]->text << "'";
            }
    }
    // On the screen, beside the text of each check box and radio button of the window lies only
    // the window's background: nothing else is drawn over them.
    void ExpectClearBesideTheChoices(const std::string& title) {
        SCOPED_TRACE(title);
        const auto window = XWindow(title);
        ASSERT_TRUE(window.has_value());
        const platform::testing::Screenshot shot = x_.capture(*window);
        const platform::testing::WindowGeometry g = x_.geometry(*window);
        ASSERT_GT(shot.width, 4);
        int looked = 0;
        for (const Entry& e : entries_) {
            if (e.window != title || e.kind != 'C' ||
                (e.type != "QCheckBox" && e.type != "QRadioButton" &&
                 e.type != "tavrin::PlayerCheckBox"))
                continue;
            // The background of what holds it (a group's is its own), just left of it.
            const int rx = e.box.x - 2 - g.x, ry = e.box.cy() - g.y;
            if (rx < 0 || ry < 0 || rx >= shot.width || ry >= shot.height)
                continue;
            const std::uint32_t background = shot.at(rx, ry) & 0xFFFFFF;
            int other = 0;
            for (int y = e.box.y + 2; y < e.box.y + e.box.h - 2; ++y)
                for (int x = e.box.x + e.needW + 3; x < e.box.x + e.box.w - 3; ++x) {
                    const int sx = x - g.x, sy = y - g.y;
                    if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
                        continue;
                    ++looked;
                    other += (shot.at(sx, sy) & 0xFFFFFF) != background;
                }
            EXPECT_EQ(other, 0) << e.name << " '" << e.text << "': something drawn over it";
        }
        EXPECT_GT(looked, 0) << "no check box or radio button looked at";
    }

    X11Windows x_;
    platform::testing::TempDir root_{"tavrin-first-hour"};
    std::vector<std::string> args_;
    fs::path layout_;
    std::optional<desktop::SpawnedProgram> program_;
    std::vector<Entry> entries_;
    int frameWaits_ = 0;
};

TEST_F(FirstHour, ConnectStreamOpenEveryWindowSaveAndQuit) {
    // Start: the main dialog on the screen, the empty display area grey.
    ASSERT_TRUE(Shows(kMain));
    ExpectOnScreenAndUncut(kMain);

    // A modal feature window of the defaults (offered only while nothing is connected) takes
    // input and its close button.
    ASSERT_TRUE(Menu("&Tools", "Default GigE Vision Communication Parameters..."));
    ASSERT_TRUE(Shows("Default GigE Vision Communication Parameters"));
    ExpectOnScreenAndUncut("Default GigE Vision Communication Parameters");
    x_.close(*XWindow("Default GigE Vision Communication Parameters"));
    ASSERT_TRUE(Gone("Default GigE Vision Communication Parameters"));

    // The program's own chooser takes the mouse while the main dialog is modal: its close
    // button and its Cancel close it, and it opens again.
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ExpectOnScreenAndUncut("Device Selection");
    x_.close(*XWindow("Device Selection"));
    ASSERT_TRUE(Gone("Device Selection")) << "the close button left it open";
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ASSERT_TRUE(Press("Device Selection", "Cancel"));
    ASSERT_TRUE(Gone("Device Selection")) << "Cancel left it open";
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ASSERT_TRUE(Until([&] {
        const Entry* row = Row("Device Selection", kCameraMac);
        return row != nullptr && x_.click(row->box.cx(), row->box.cy());
    })) << "no camera row";
    // The chosen camera's details, every name and value whole.
    ASSERT_TRUE(Until([&] {
        const Entry* row = Row("Device Selection", "User Defined Name");
        return row != nullptr && row->name == "User Defined Name";
    })) << "no details of the chosen camera";
    ExpectOnScreenAndUncut("Device Selection");
    ASSERT_TRUE(Press("Device Selection", "OK"));
    ASSERT_TRUE(Until([&] {
        AnswerWarning();
        const Entry* ip = Control(kMain, "1019");
        return ip != nullptr && ip->text == "127.0.0.2";
    })) << "not connected";
    ASSERT_TRUE(Gone("Device Selection"));
    const Entry* model = Control(kMain, "1012");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->text, "VZ-KR7-2048M");
    ExpectOnScreenAndUncut(kMain);

    // Streaming: the status tells the rate, the display shows the camera's ramp.
    ASSERT_TRUE(Press(kMain, "1037"));
    ASSERT_TRUE(Until([&] {
        const Entry* status = Control(kMain, "1047");
        return status != nullptr && status->text.find("FPS") != std::string::npos;
    }));
    EXPECT_TRUE(Until([&] { return RampShown(); })) << "no ramp on the screen";

    // A setting: Kroval on in the camera's Mono8; the decoded ramp is shown.
    ASSERT_TRUE(Press(kMain, "1038"));
    ASSERT_TRUE(Press(kMain, "2000"));
    ASSERT_TRUE(Until([&] {
        const Entry* box = Control(kMain, "2000");
        return box != nullptr && box->checked();
    }));
    ASSERT_TRUE(Press(kMain, "1037"));
    ASSERT_TRUE(Until([&] {
        const Entry* status = Control(kMain, "1047");
        return status != nullptr && status->text.find("Kroval: ") != std::string::npos;
    }));
    EXPECT_TRUE(Until([&] { return RampShown(); })) << "no decoded ramp on the screen";

    // Stopped, the display keeps the last picture; Save Current Image writes that picture,
    // decoded, and says where it went.
    ASSERT_TRUE(Press(kMain, "1038"));
    std::vector<ShownPixel> shown, again;
    ASSERT_TRUE(Until([&] {
        again = DisplayedRow(kCameraWidth, kCameraHeight);
        const bool steady = !again.empty() && again == shown;
        shown = again;
        return steady;
    })) << "the display does not settle after Stop";
    ASSERT_TRUE(Menu("&Tools", "Save Current Image"));
    const std::string told = "The current image was saved to ";
    ASSERT_TRUE(Until([&] { return Telling(kMain, told) != nullptr; })) << "no word of the file";
    std::string where = Telling(kMain, told)->text.substr(told.size());
    ASSERT_FALSE(where.empty());
    where.pop_back(); // the sentence's full stop
    ASSERT_TRUE(Press(kMain, "OK"));
    ASSERT_TRUE(Until([&] { return Telling(kMain, told) == nullptr; }));
    ExpectBitmapShows(where, shown, kCameraWidth, kCameraHeight);
    ASSERT_TRUE(Press(kMain, "1037"));

    // Every main dialog and tool window opens on the screen, uncut, takes the close button and
    // goes.
    struct Opened {
        const char* menu; // null: a button of the main dialog
        const char* entry;
        const char* title;
    };
    const Opened windows[] = {
        {"&Tools", "&Event Monitor", "Event Monitor"},
        {"&Tools", "Image &Filtering...", "Image Filtering"},
        {"&Tools", "GigE Vision Action Command...", "GigE Vision Action Command"},
        {"&Tools", "Buffer Options...", "Buffer Options"},
        {"&Tools", "&Setup...", "Setup"},
        {"&Tools", "Save Images or Video", "Image and Video Saving Options"},
        {"&Help", "&About VZ Tavrin...", "About VZ Tavrin 2.50"},
        {nullptr, "1030", "Communication Control"},
        {nullptr, "1025", "Device Control"},
        {nullptr, "1033", "Image Stream Control"},
    };
    for (const Opened& w : windows) {
        SCOPED_TRACE(w.title);
        ASSERT_TRUE(w.menu != nullptr ? Menu(w.menu, w.entry) : Press(kMain, w.entry));
        ASSERT_TRUE(Shows(w.title));
        ExpectOnScreenAndUncut(w.title);
        if (w.title == std::string("Device Control"))
            ExpectDottedCurrentAddress();
        x_.close(*XWindow(w.title));
        ASSERT_TRUE(Gone(w.title)) << "the close button left it open";
    }

    // A project saved through the save dialog, typed as a user types.
    ASSERT_TRUE(Press(kMain, "1038"));
    ASSERT_TRUE(Menu("&File", "Save As..."));
    ASSERT_TRUE(Shows("Save vAZI SDK Project"));
    const fs::path project = root_.path / "out" / "first.pvcfg";
    x_.activate(*XWindow("Save vAZI SDK Project"));
    ASSERT_TRUE(x_.key("ctrl+a"));
    ASSERT_TRUE(x_.type(project.string()));
    ASSERT_TRUE(x_.key("Return"));
    // Saving renames the main dialog, so what is waited for is the file and the dialog gone.
    ASSERT_TRUE(
        Until([&] { return fs::exists(project) && Window("Save vAZI SDK Project") == nullptr; }));
    ASSERT_TRUE(Until([&] {
        const Entry* w = Window("first.pvcfg - VZ Tavrin 2.50");
        return w != nullptr;
    })) << "the title does not name the project";
    std::ifstream in(project);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("tavrinconfig"), std::string::npos);
    EXPECT_NE(text.str().find("Kroval_Enable"), std::string::npos);

    // Quit with the close button; a reminder on the way out is answered.
    QuitAnsweringReminders("first.pvcfg - VZ Tavrin 2.50");
}

// The simulated USB3 Vision camera is offered in the program's "Device Selection" under the USB
// branch beside the GigE Vision cameras; chosen, it connects and streams.
TEST_F(FirstHour, ChoosesAndStreamsAUsb3VisionDevice) {
    const std::string guid = "VZSIM-U3V-1";
    ASSERT_TRUE(Shows(kMain));
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ASSERT_TRUE(Until([&] {
        const Entry* branch = Row("Device Selection", "USB Interface");
        const Entry* row = Row("Device Selection", guid);
        return branch != nullptr && row != nullptr && x_.click(row->box.cx(), row->box.cy());
    })) << "no USB3 Vision camera under a USB branch";
    // Its details name it.
    ASSERT_TRUE(Until([&] {
        const Entry* row = Row("Device Selection", "Device GUID");
        return row != nullptr && row->name == "Device GUID";
    })) << "no details of the chosen camera";
    ASSERT_TRUE(Press("Device Selection", "OK"));
    ASSERT_TRUE(Until([&] {
        const Entry* id = Control(kMain, "1009");
        return id != nullptr && id->text == guid;
    })) << "not connected";
    ASSERT_TRUE(Gone("Device Selection"));
    const Entry* ip = Control(kMain, "1019");
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->text, "N/A");

    ASSERT_TRUE(Press(kMain, "1037"));
    ASSERT_TRUE(Until([&] {
        const Entry* status = Control(kMain, "1047");
        return status != nullptr && status->text.find("FPS") != std::string::npos &&
               status->text.rfind("0 images", 0) != 0;
    })) << "no images from the USB3 Vision camera";
    ASSERT_TRUE(Press(kMain, "1038"));
    ASSERT_TRUE(Press(kMain, "1003"));
    ASSERT_TRUE(Until([&] {
        const Entry* id = Control(kMain, "1009");
        return id != nullptr && id->text.empty();
    })) << "not disconnected";
    x_.close(*XWindow(kMain));
    EXPECT_EQ(program_->waitExit(), 0);
}

// On a German desktop: the cameras of Device Selection in the same order at every opening (by
// address); a camera without Kroval streams with a status of one number form and no Kroval
// line, and Stop leaves no rate standing; Escape closes every tool window and dialog as its
// close button does.
class FirstHourGerman : public FirstHour {
protected:
    std::vector<std::string> ExtraEnvironment() const override { return {"LC_ALL=de_DE.UTF-8"}; }
    // The camera rows of Device Selection from top to bottom, by their addresses.
    std::vector<std::string> ShownCameras() const {
        std::vector<const Entry*> rows;
        for (const Entry& e : entries_)
            if (e.kind == 'I' && e.window == "Device Selection" &&
                e.name.find("]  [127.0.0.") != std::string::npos)
                rows.push_back(&e);
        std::sort(rows.begin(), rows.end(),
                  [](const Entry* a, const Entry* b) { return a->box.y < b->box.y; });
        std::vector<std::string> ips;
        for (const Entry* e : rows)
            ips.push_back(e->name.substr(e->name.rfind('[') + 1));
        return ips;
    }
    std::string Status() {
        const Entry* status = Control(kMain, "1047");
        return status != nullptr ? status->text : std::string();
    }
};

TEST_F(FirstHourGerman, StableCamerasAStatusOfOneFormAndEscapeClosesEveryWindow) {
    ASSERT_TRUE(Shows(kMain));
    std::vector<std::string> first;
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_TRUE(Press(kMain, "1001"));
        ASSERT_TRUE(Shows("Device Selection"));
        ASSERT_TRUE(Until([&] { return ShownCameras().size() >= 4; })) << "cameras missing";
        const std::vector<std::string> shown = ShownCameras();
        if (opening == 0) {
            first = shown;
            EXPECT_TRUE(std::is_sorted(first.begin(), first.end())) << first.front();
        }
        EXPECT_EQ(shown, first) << "opening " << opening;
        if (opening < 1) {
            x_.activate(*XWindow("Device Selection"));
            ASSERT_TRUE(x_.key("Escape"));
            ASSERT_TRUE(Gone("Device Selection")) << "Escape left Device Selection open";
        }
    }
    // The multi-source transmitter: a camera without Kroval.
    ASSERT_TRUE(Until([&] {
        const Entry* row = Row("Device Selection", "]  [127.0.0.3]");
        return row != nullptr && x_.click(row->box.cx(), row->box.cy());
    }));
    ASSERT_TRUE(Press("Device Selection", "OK"));
    ASSERT_TRUE(Until([&] {
        AnswerWarning();
        const Entry* ip = Control(kMain, "1019");
        return ip != nullptr && ip->text == "127.0.0.3";
    })) << "not connected";

    ASSERT_TRUE(Press(kMain, "1037"));
    ASSERT_TRUE(Until([&] {
        const std::string s = Status();
        return s.find(" FPS (display)") != std::string::npos && s.rfind("0 images", 0) != 0;
    })) << Status();
    const std::string streaming = Status();
    EXPECT_EQ(streaming.find("Kroval"), std::string::npos) << streaming;
    for (std::size_t at = 1; at + 1 < streaming.size(); ++at)
        if (streaming[at] == ',' && std::isdigit(static_cast<unsigned char>(streaming[at - 1])) &&
            std::isdigit(static_cast<unsigned char>(streaming[at + 1])))
            ADD_FAILURE() << "a decimal comma beside points: " << streaming;
    EXPECT_NE(streaming.find(" Mbps"), std::string::npos) << streaming;

    // Stop: the camera sends no more, and no rate stays.
    ASSERT_TRUE(Press(kMain, "1038"));
    EXPECT_TRUE(Until([&] {
        const std::string s = Status();
        return s.find("0.0 FPS (acquisition)") != std::string::npos &&
               s.find("0.0 FPS (display)") != std::string::npos &&
               s.find("0.0 Mbps") != std::string::npos;
    })) << Status();

    // Every tool window and dialog: open, active, Escape, gone.
    struct Opened {
        const char* menu; // null: a button of the main dialog
        const char* entry;
        const char* title;
    };
    const Opened windows[] = {
        {"&Tools", "Frame Grabber Camera Bridge...", "Camera Bridge Manager"},
        {"&Tools", "Serial Communication Bridge...", "Serial Communication Bridge"},
        {"&Tools", "&Event Monitor", "Event Monitor"},
        {"&Tools", "Image &Filtering...", "Image Filtering"},
        {"&Tools", "GigE Vision Action Command...", "GigE Vision Action Command"},
        {"&Tools", "Buffer Options...", "Buffer Options"},
        {"&Tools", "&Setup...", "Setup"},
        {"&Help", "&About VZ Tavrin...", "About VZ Tavrin 2.50"},
        {nullptr, "1030", "Communication Control"},
        {nullptr, "1025", "Device Control"},
        {nullptr, "1033", "Image Stream Control"},
    };
    for (const Opened& w : windows) {
        SCOPED_TRACE(w.title);
        ASSERT_TRUE(w.menu != nullptr ? Menu(w.menu, w.entry) : Press(kMain, w.entry));
        ASSERT_TRUE(Shows(w.title));
        ASSERT_TRUE(x_.activate(*XWindow(w.title)));
        ASSERT_TRUE(x_.key("Escape"));
        ASSERT_TRUE(Gone(w.title)) << "Escape left it open";
    }
    ASSERT_TRUE(Press(kMain, "1003"));
    ASSERT_TRUE(Until([&] {
        AnswerWarning();
        const Entry* ip = Control(kMain, "1019");
        return ip != nullptr && ip->text.empty();
    })) << "not disconnected";
    QuitAnsweringReminders(kMain);
}

// FIFOs where the settings file and the project belong: the player neither blocks nor drops
// them silently. It tells each, with the file and the reason, takes the user's OK, and starts on
// its defaults; the FIFOs stay as they were.
class FirstHourWithFifos : public FirstHour {
protected:
    void BeforeStart() override {
        fs::create_directories(root_.path / "config" / "vz");
        settings_ = root_.path / "config" / "vz" / "VZ_Tavrin.ini";
        project_ = root_.path / "out" / "p.pvcfg";
        ASSERT_EQ(::mkfifo(settings_.c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(project_.c_str(), 0600), 0);
        args_ = {project_.string()};
    }
    fs::path settings_, project_;
};

TEST_F(FirstHourWithFifos, TellsTheSettingsAndTheProjectAndStartsOnDefaults) {
    const std::string told = settings_.string() + ": not a regular file";
    ASSERT_TRUE(Until([&] { return Telling(kMain, told) != nullptr && XWindow(kMain); }))
        << "no report of the settings file";
    ASSERT_TRUE(Acknowledge(kMain, told)) << "the report of the settings file stays";
    const std::string project_told = project_.string() + ": not a regular file";
    ASSERT_TRUE(Until([&] {
        return Window("Error") != nullptr && Telling("Error", project_told) != nullptr;
    })) << "no report of the project";
    ASSERT_TRUE(Acknowledge("Error", project_told)) << "the report of the project stays";
    // The main dialog, on its defaults: nothing connected, no project in the title.
    ASSERT_TRUE(Until([&] {
        const Entry* connect = Control(kMain, "1001");
        return Window("Error") == nullptr && connect != nullptr && connect->enabled() &&
               Telling(kMain, told) == nullptr;
    })) << "no main dialog after the reports";
    const Entry* ip = Control(kMain, "1019");
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->text, "");
    x_.close(*XWindow(kMain));
    EXPECT_EQ(program_->waitExit(), 0);
    EXPECT_EQ(fs::status(settings_).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status(project_).type(), fs::file_type::fifo);
}

// The other places the settings file cannot be read from: a file where its folder belongs, a
// folder the user may not search, a folder in its place, a file the user may not read (those two
// met as another user, whom the player is started as). The player tells the place and the
// system's reason once, takes the user's OK, starts on its defaults and leaves the place as it
// was.
enum class Unreadable { fileForFolder, lockedFolder, folderForFile, lockedFile };

class FirstHourWithUnreadableSettings : public FirstHour,
                                        public ::testing::WithParamInterface<Unreadable> {
protected:
    static bool OtherUser() {
        return GetParam() == Unreadable::lockedFolder || GetParam() == Unreadable::lockedFile;
    }
    void SetUp() override {
        if (OtherUser() && !nobody_.problem().empty())
            GTEST_SKIP() << nobody_.problem();
        FirstHour::SetUp();
    }
    void BeforeStart() override {
        settings_ = root_.path / "config" / "vz" / "VZ_Tavrin.ini";
        if (OtherUser()) {
            platform::testing::open_to_others(root_.path.parent_path());
            ::chmod(root_.path.c_str(), 0777);
            for (const char* sub : {"home", "config", "data", "system", "out"})
                ::chmod((root_.path / sub).c_str(), 0777);
        }
        switch (GetParam()) {
        case Unreadable::fileForFolder:
            std::ofstream(settings_.parent_path()) << "[MRU]\n";
            break;
        case Unreadable::folderForFile:
            fs::create_directories(settings_);
            break;
        case Unreadable::lockedFolder:
        case Unreadable::lockedFile:
            fs::create_directories(settings_.parent_path());
            std::ofstream(settings_) << "[MRU]\n";
            ::chmod(GetParam() == Unreadable::lockedFolder ? settings_.parent_path().c_str()
                                                           : settings_.c_str(),
                    0700);
            break;
        }
        type_ = fs::symlink_status(place()).type();
    }
    // The player as the other user, from a copy that user can read; its arguments after it.
    std::vector<std::string> Launcher() const override {
        if (!OtherUser())
            return {};
        return {"/bin/sh", "-c", "shift; exec " + nobody_.command("") + " \"$@\"", "sh"};
    }
    fs::path place() const {
        return GetParam() == Unreadable::fileForFolder || GetParam() == Unreadable::lockedFolder
                   ? settings_.parent_path()
                   : settings_;
    }
    int Reason() const {
        return GetParam() == Unreadable::fileForFolder   ? ENOTDIR
               : GetParam() == Unreadable::folderForFile ? EISDIR
                                                         : EACCES;
    }
    const platform::testing::OtherUser nobody_{VZ_TAVRIN_PROGRAM, {"plugins", "share"}};
    fs::path settings_;
    fs::file_type type_ = fs::file_type::none;
};

std::string UnreadableName(const ::testing::TestParamInfo<Unreadable>& info) {
    switch (info.param) {
    case Unreadable::fileForFolder:
        return "FileForFolder";
    case Unreadable::lockedFolder:
        return "LockedFolder";
    case Unreadable::folderForFile:
        return "FolderForFile";
    case Unreadable::lockedFile:
        return "LockedFile";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Places, FirstHourWithUnreadableSettings,
                         ::testing::Values(Unreadable::fileForFolder, Unreadable::lockedFolder,
                                           Unreadable::folderForFile, Unreadable::lockedFile),
                         UnreadableName);

TEST_P(FirstHourWithUnreadableSettings, TellsThePlaceOnceAndStartsOnDefaults) {
    const std::string told = settings_.string() + ": " + std::strerror(Reason());
    ASSERT_TRUE(Until([&] { return Telling(kMain, told) != nullptr && XWindow(kMain); }))
        << "no report of the settings file";
    ASSERT_TRUE(Acknowledge(kMain, told)) << "the report of the settings file stays";
    ASSERT_TRUE(Until([&] {
        const Entry* connect = Control(kMain, "1001");
        return connect != nullptr && connect->enabled() && Telling(kMain, told) == nullptr;
    })) << "no main dialog after the report, or the report came again";
    x_.close(*XWindow(kMain));
    EXPECT_EQ(program_->waitExit(), 0);
    ::chmod(settings_.parent_path().c_str(), 0755);
    EXPECT_EQ(fs::symlink_status(place()).type(), type_);
}

// A GigE Vision camera beside the simulated ones: the fake camera with the simulated camera's
// description, which has a decimal feature (TestFloat), an Expert one (TestIncrement) and here
// a Guru one (TestHex); the player on a German desktop.
class FeatureWindow : public FirstHour {
protected:
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        const std::string description = desktop::descriptionWithAGuruFeature(root_.path);
        ASSERT_FALSE(description.empty());
        camera_.emplace("VZSIM0001", description);
        ASSERT_TRUE(camera_->running());
        FirstHour::SetUp();
    }
    std::vector<std::string> ExtraEnvironment() const override { return {"LC_ALL=de_DE.UTF-8"}; }

    const Entry* TreeRow(const std::string& name) const {
        for (const Entry& e : entries_)
            if (e.kind == 'I' && e.window == kWindow && e.name == name)
                return &e;
        return nullptr;
    }
    // The rows the window's tree shows and where: changes with every scroll.
    std::string ShownRows() const {
        std::string rows;
        for (const Entry& e : entries_)
            if (e.kind == 'I' && e.window == kWindow)
                rows += e.name + " " + std::to_string(e.box.y) + "\n";
        return rows;
    }
    // One wheel notch over the window's tree (button 4 up, 5 down), each from a point of its
    // own (a pointer move to where the pointer already is never ends); true when the tree
    // moved.
    bool Wheel(int button) {
        const Entry* tree = nullptr;
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == kWindow && e.type == "QTreeWidget")
                tree = &e;
        if (tree == nullptr)
            return false;
        const std::string before = ShownRows();
        if (!x_.click(tree->box.cx() + notches_++ % 7, tree->box.cy(), button))
            return false;
        return Until([&] { return ShownRows() != before; }, 1500);
    }
    // Scrolls on until the row shows whole, a row's height clear of the tree's bottom edge (where
    // a horizontal scroll bar may lie), or the tree's end: a click on a row shown in part scrolls
    // it into view, and the next click at where the row was lands on the row after it.
    bool ShowWhole(const std::string& row) {
        for (int notch = 0; notch < 10; ++notch) {
            const Entry* tree = nullptr;
            for (const Entry& e : entries_)
                if (e.kind == 'C' && e.window == kWindow && e.type == "QTreeWidget")
                    tree = &e;
            const Entry* shown = TreeRow(row);
            if (tree == nullptr || shown == nullptr)
                return false;
            if (shown->box.y >= tree->box.y &&
                shown->box.y + 2 * shown->box.h <= tree->box.y + tree->box.h)
                return true;
            if (!Wheel(5))
                return TreeRow(row) != nullptr;
        }
        return false;
    }
    // The tree shown scrolled to its top, its one category open.
    void OpenAtTop() {
        ASSERT_TRUE(Until([&] { return !ShownRows().empty(); }));
        for (int notch = 0; notch < 60 && TreeRow(kWindow) == nullptr; ++notch)
            Wheel(4);
        ASSERT_NE(TreeRow(kWindow), nullptr) << "the tree's top does not show";
        // The arrow clicked until the category opens: a click while the window is still being
        // placed on a busy desktop goes elsewhere.
        for (int click = 0; click < 5 && TreeRow("DeviceVendorName") == nullptr; ++click) {
            const Entry category = *TreeRow(kWindow);
            ASSERT_TRUE(x_.click(category.box.x - 10, category.box.cy()));
            Until([&] { return TreeRow("DeviceVendorName") != nullptr; }, 3000);
        }
        ASSERT_NE(TreeRow("DeviceVendorName"), nullptr) << "the category did not open";
    }
    // Scrolls down, gathering the names of the rows shown, until `stopAt` shows or, for none,
    // the tree's end (a notch that moves nothing).
    std::set<std::string> ScrollDown(const std::string& stopAt = "") {
        std::set<std::string> seen;
        for (int notch = 0; notch < 60; ++notch) {
            for (const Entry& e : entries_)
                if (e.kind == 'I' && e.window == kWindow)
                    seen.insert(e.name);
            if ((!stopAt.empty() && seen.count(stopAt) != 0) || !Wheel(5))
                break;
        }
        return seen;
    }
    // The tree's open number editor, if one shows, and the text in its field (the dump gives a
    // spin box's text with its line edit).
    const Entry* Editor() const {
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == kWindow &&
                (e.type == "QSpinBox" || e.type == "QDoubleSpinBox"))
                return &e;
        return nullptr;
    }
    std::string EditorText() const {
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == kWindow && e.name == "qt_spinbox_lineedit")
                return e.text;
        return "no editor";
    }
    // Clicks the row's name, types `text` once its editor shows, and presses Return once the
    // editor holds the text; nothing may reach the camera before, `written` must hold after.
    void TypeInto(const std::string& row, const std::string& text,
                  const std::function<bool()>& unchanged, const std::function<bool()>& written) {
        SCOPED_TRACE(row + " <- " + text);
        ASSERT_TRUE(Until([&] { return TreeRow(row) != nullptr; }));
        ASSERT_TRUE(ShowWhole(row));
        const Entry clicked = *TreeRow(row);
        ASSERT_TRUE(x_.click(clicked.box.cx(), clicked.box.cy()));
        ASSERT_TRUE(Until([&] {
            const Entry* e = Editor();
            return e != nullptr && e->box.y <= clicked.box.cy() &&
                   clicked.box.cy() <= e->box.y + e->box.h;
        })) << "no editor opened on the row";
        ASSERT_TRUE(x_.type(text));
        ASSERT_TRUE(Until([&] { return EditorText() == text; }))
            << "typed, shown: " << EditorText();
        EXPECT_TRUE(unchanged()) << "written before Return";
        ASSERT_TRUE(x_.key("Return"));
        EXPECT_TRUE(Until(written)) << "not written";
    }
    // Two clicks into the row's value where a decimal row's editor has its slider (the first
    // opens the editor, the second lands in it, a few pixels beside), then Return.
    void ClickValueTwiceAndReturn(const std::string& row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(Until([&] { return TreeRow(row) != nullptr; }));
        ASSERT_TRUE(ShowWhole(row));
        const Entry* tree = nullptr;
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == kWindow && e.type == "QTreeWidget")
                tree = &e;
        ASSERT_NE(tree, nullptr);
        const int x = tree->box.x + tree->box.w * 5 / 8, y = TreeRow(row)->box.cy();
        ASSERT_TRUE(x_.click(x, y));
        ASSERT_TRUE(Until([&] {
            const Entry* e = Editor();
            return e != nullptr && e->box.y <= y && y <= e->box.y + e->box.h;
        })) << "no editor opened on the row";
        ASSERT_TRUE(x_.click(x + 4, y));
        ASSERT_TRUE(x_.key("Return"));
    }
    void ChooseLevel(const std::string& level) {
        const Entry* combo = nullptr;
        ASSERT_TRUE(Until([&] {
            for (const Entry& e : entries_)
                if (e.kind == 'C' && e.window == kWindow && e.type == "QComboBox")
                    combo = &e;
            return combo != nullptr;
        }));
        ASSERT_TRUE(ClickOn(combo));
        ASSERT_TRUE(Until([&] {
            for (const Entry& e : entries_)
                if (e.kind == 'I' && e.window != kWindow && e.name == level)
                    return x_.click(e.box.cx(), e.box.cy());
            return false;
        })) << "the visibility list did not open";
        ASSERT_TRUE(Until([&] {
            for (const Entry& e : entries_)
                if (e.kind == 'C' && e.window == kWindow && e.type == "QComboBox")
                    return e.text == level;
            return false;
        }));
    }
    double CameraFloat() { return desktop::cameraDouble(*camera_, 0x1010); }

    static constexpr const char* kWindow = "Device Control";
    std::optional<platform::gige::testing::FakeGigeCamera> camera_;
    int notches_ = 0;
};

// The camera's feature window by real input: values typed right after a click on their row
// reach the camera whole on Return, the German decimal comma is read, clicks into a decimal
// row's value and Return write nothing, and the visibility levels show their features; the
// project keeps the value in the C form.
TEST_F(FeatureWindow, TypedValuesReachTheCameraAndEveryLevelShowsItsFeatures) {
    ASSERT_TRUE(Shows(kMain));
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ASSERT_TRUE(Until([&] {
        for (const Entry& e : entries_)
            if (e.kind == 'I' && e.window == "Device Selection" && e.name.rfind("Fake ", 0) == 0)
                return x_.click(e.box.cx(), e.box.cy());
        return false;
    })) << "no row of the fake camera";
    ASSERT_TRUE(Press("Device Selection", "OK"));
    ASSERT_TRUE(Until([&] {
        AnswerWarning();
        const Entry* ip = Control(kMain, "1019");
        return ip != nullptr && ip->text == "127.0.0.1";
    })) << "not connected";
    ASSERT_TRUE(Press(kMain, "1025"));
    ASSERT_TRUE(Shows(kWindow));

    const std::uint32_t height = camera_->read_register(0x104);
    OpenAtTop();
    ASSERT_EQ(ScrollDown("Height").count("Height"), 1u);
    TypeInto(
        "Height", "256", [&] { return camera_->read_register(0x104) == height; },
        [&] { return camera_->read_register(0x104) == 256; });
    ASSERT_EQ(ScrollDown("TestFloat").count("TestFloat"), 1u);
    const double first = CameraFloat();
    TypeInto(
        "TestFloat", "2,5", [&] { return CameraFloat() == first; },
        [&] { return CameraFloat() == 2.5; });
    // Clicks into its value and Return write nothing: the value typed next finds the camera's
    // as it was (the Return before it handled by then, as the typed text shows).
    ClickValueTwiceAndReturn("TestFloat");
    TypeInto(
        "TestFloat", "3,5", [&] { return CameraFloat() == 2.5; },
        [&] { return CameraFloat() == 3.5; });

    const struct {
        const char* level;
        bool expert, guru;
    } levels[] = {{"Expert", true, false}, {"Guru", true, true}, {"Beginner", false, false}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.level);
        ChooseLevel(l.level);
        OpenAtTop();
        const std::set<std::string> rows = ScrollDown();
        EXPECT_EQ(rows.count("TestFloat"), 1u);
        EXPECT_EQ(rows.count("TestIncrement"), l.expert ? 1u : 0u);
        EXPECT_EQ(rows.count("TestHex"), l.guru ? 1u : 0u);
        EXPECT_EQ(rows.count("TestHidden"), 0u);
    }

    // The project keeps the camera's values, in the C form.
    x_.close(*XWindow(kWindow));
    ASSERT_TRUE(Gone(kWindow));
    std::string text;
    ASSERT_NO_FATAL_FAILURE(SaveProjectAs(root_.path / "out" / "features.pvcfg", text));
    EXPECT_NE(text.find("<parameter name=\"TestFloat\">3.5</parameter>"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<parameter name=\"Height\">256</parameter>"), std::string::npos);
    program_.reset();
}

// A frame grabber connected for the first time, by a player without the right to open packet
// sockets (started through setpriv without CAP_NET_RAW): the driver warning shows its whole text
// with what the packet-socket path needs on Linux; the Camera Control dialog that follows and
// the main dialog with its Camera Link button have every control in a row of its own, nothing
// drawn over another, on the screen as on the dialogs' own layout.
class FrameGrabberFirstConnect : public FirstHour {
protected:
    std::vector<std::string> Launcher() const override {
        return {"/usr/bin/setpriv", "--bounding-set=-net_raw", "--inh-caps=-net_raw", "--"};
    }
    // The warning's text, its last line whole: Qt gives it the height its lines need, and on the
    // screen the text ends above the label's bottom edge rather than cut by it.
    void ExpectWholeWarning() {
        const Entry* text = Control("Warning", "1187");
        ASSERT_NE(text, nullptr);
        EXPECT_GE(text->box.h, text->needH) << "the text needs more lines than it has";
        const auto window = XWindow("Warning");
        ASSERT_TRUE(window.has_value());
        const platform::testing::Screenshot shot = x_.capture(*window);
        const platform::testing::WindowGeometry g = x_.geometry(*window);
        int last_dark_row = -1;
        for (int y = text->box.y; y < text->box.y + text->box.h; ++y)
            for (int x = text->box.x; x < text->box.x + text->box.w; ++x) {
                const int sx = x - g.x, sy = y - g.y;
                if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
                    continue;
                const std::uint32_t p = shot.at(sx, sy);
                if ((p >> 16 & 0xFF) < 100 && (p >> 8 & 0xFF) < 100 && (p & 0xFF) < 100)
                    last_dark_row = y;
            }
        ASSERT_GE(last_dark_row, 0) << "no text on the screen";
        EXPECT_LT(last_dark_row, text->box.y + text->box.h - 2) << "the last line is cut";
    }
};

TEST_F(FrameGrabberFirstConnect, WarningWholeAndCameraLinkDialogsInRowsOfTheirOwn) {
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "no setpriv to start the player without CAP_NET_RAW";
    ASSERT_TRUE(Shows(kMain));
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ASSERT_TRUE(Until([&] {
        const Entry* row = Row("Device Selection", "00:0a:bc:46:47:31");
        return row != nullptr && x_.click(row->box.cx(), row->box.cy());
    })) << "no row of the frame grabber";
    ASSERT_TRUE(Until([&] {
        const Entry* row = Row("Device Selection", "VZ-FG-CL2");
        return row != nullptr;
    })) << "no details of the frame grabber";
    ASSERT_TRUE(Press("Device Selection", "OK"));

    // The warning, whole, with the Linux sentence after its own words.
    ASSERT_TRUE(Shows("Warning")) << "no driver warning without CAP_NET_RAW";
    ASSERT_TRUE(Until([&] { return Telling("Warning", "setcap cap_net_raw+ep") != nullptr; }));
    EXPECT_NE(Telling("Warning", "vAZI drivers are recommended for optimal streaming "
                                 "performance.  On Linux, the vAZI driver is the packet-socket "
                                 "receive path"),
              nullptr);
    ExpectOnScreenAndUncut("Warning");
    ExpectNoOverlaps("Warning");
    ExpectWholeWarning();
    ASSERT_TRUE(Acknowledge("Warning", "setcap"));

    // Camera Control: the template row apart from the GenCP row, also with its list enabled.
    ASSERT_TRUE(Shows("Camera Control"));
    ExpectOnScreenAndUncut("Camera Control");
    ExpectNoOverlaps("Camera Control");
    ExpectClearBesideTheChoices("Camera Control");
    ASSERT_TRUE(Press("Camera Control", "1169"));
    ASSERT_TRUE(Until([&] {
        const Entry* list = Control("Camera Control", "1145");
        return list != nullptr && list->enabled();
    }));
    ExpectNoOverlaps("Camera Control");
    ExpectClearBesideTheChoices("Camera Control");
    ASSERT_TRUE(Press("Camera Control", "Cancel"));
    ASSERT_TRUE(Gone("Camera Control"));

    // The main dialog with the Camera Link button: the codec boxes in rows of their own below it.
    ASSERT_TRUE(Until([&] {
        const Entry* model = Control(kMain, "1012");
        return model != nullptr && model->text == "VZ-FG-CL2" && Control(kMain, "1034") != nullptr;
    })) << "not connected to the frame grabber";
    ExpectOnScreenAndUncut(kMain);
    ExpectNoOverlaps(kMain);
    ExpectClearBesideTheChoices(kMain);

    // Disconnected: the button goes and the boxes take its row again, still apart.
    ASSERT_TRUE(Press(kMain, "1003"));
    ASSERT_TRUE(Until([&] {
        const Entry* ip = Control(kMain, "1019");
        return ip != nullptr && ip->text.empty() && Control(kMain, "1034") == nullptr;
    }));
    ExpectNoOverlaps(kMain);
    ExpectClearBesideTheChoices(kMain);
    QuitAnsweringReminders(kMain);
}

// A gain typed on a German desktop with the point ("2.5") is taken whole when Return ends the
// typing: the spin and the slider stay until then, nothing shows in red, and the project keeps
// 2.5, not the 2 of the first key.
class FilteringOnAGermanDesktop : public FirstHour {
protected:
    std::vector<std::string> ExtraEnvironment() const override { return {"LC_ALL=de_DE.UTF-8"}; }
    std::string Text(const std::string& name) const {
        const Entry* e = Control(kWindow, name);
        return e != nullptr ? e->text : "<none>";
    }
    // No red text in the gain edit on the screen.
    bool ShownInRed(const std::string& name) {
        const Entry* edit = Control(kWindow, name);
        const auto window = XWindow(kWindow);
        if (edit == nullptr || !window)
            return false;
        const platform::testing::Screenshot shot = x_.capture(*window);
        const platform::testing::WindowGeometry g = x_.geometry(*window);
        for (int y = edit->box.y; y < edit->box.y + edit->box.h; ++y)
            for (int x = edit->box.x; x < edit->box.x + edit->box.w; ++x) {
                const int sx = x - g.x, sy = y - g.y;
                if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
                    continue;
                const std::uint32_t p = shot.at(sx, sy);
                if ((p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) < 90 && (p & 0xFF) < 90)
                    return true;
            }
        return false;
    }
    static constexpr const char* kWindow = "Image Filtering";
};

TEST_F(FilteringOnAGermanDesktop, AGainTypedWithThePointIsTakenWholeOnReturn) {
    // Image Filtering is offered while a stream is open.
    ASSERT_TRUE(Shows(kMain));
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ASSERT_TRUE(Until([&] {
        const Entry* row = Row("Device Selection", kCameraMac);
        return row != nullptr && x_.click(row->box.cx(), row->box.cy());
    })) << "no camera row";
    ASSERT_TRUE(Press("Device Selection", "OK"));
    ASSERT_TRUE(Until([&] {
        AnswerWarning();
        const Entry* ip = Control(kMain, "1019");
        return ip != nullptr && ip->text == "127.0.0.2";
    })) << "not connected";
    ASSERT_TRUE(Menu("&Tools", "Image &Filtering..."));
    ASSERT_TRUE(Shows(kWindow));
    ASSERT_TRUE(Press(kWindow, "1107"));
    ASSERT_TRUE(Until([&] {
        const Entry* edit = Control(kWindow, "1116");
        return edit != nullptr && edit->enabled();
    }));
    EXPECT_EQ(Text("1116"), "1,000");
    const std::string spin = Text("1117"), slider = Text("1211");
    EXPECT_EQ(spin, "10");
    EXPECT_EQ(slider, "351");
    // Typed into the field until it holds the text: a click while the window is still being
    // placed may go elsewhere.
    for (int attempt = 0; attempt < 5 && Text("1116") != "2.5"; ++attempt) {
        ASSERT_TRUE(ClickOn(Control(kWindow, "1116")));
        ASSERT_TRUE(x_.key("ctrl+a"));
        ASSERT_TRUE(x_.type("2.5"));
        Until([&] { return Text("1116") == "2.5"; }, 2000);
    }
    ASSERT_EQ(Text("1116"), "2.5");
    EXPECT_EQ(Text("1117"), spin) << "applied while typing";
    EXPECT_EQ(Text("1211"), slider) << "applied while typing";
    EXPECT_FALSE(ShownInRed("1116")) << "the point form refused";
    ASSERT_TRUE(x_.key("Return"));
    EXPECT_TRUE(Until([&] { return Text("1117") == "25"; })) << "spin " << Text("1117");
    EXPECT_EQ(Text("1211"), "660");
    EXPECT_FALSE(ShownInRed("1116"));
    x_.close(*XWindow(kWindow));
    ASSERT_TRUE(Gone(kWindow));

    // The project keeps the gain taken.
    std::string text;
    ASSERT_NO_FATAL_FAILURE(SaveProjectAs(root_.path / "out" / "gain.pvcfg", text));
    EXPECT_NE(text.find("<text name=\"redgain\">2.5</text>"), std::string::npos) << text;
    EXPECT_NE(text.find("<text name=\"filterrgbenabled\">true</text>"), std::string::npos);
    QuitAnsweringReminders("gain.pvcfg - VZ Tavrin 2.50");
}

// The fake camera program killed while the player streams from it, on a player whose preferences
// leave link recovery off (the player disconnects and says so in a message box) or turn it on
// (the player marks the status box and waits for the camera): the user is told within the
// heartbeat time-out the player gives the camera and half a second, and the second a message box
// takes to show.
class CameraKilled : public FirstHour, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (!g_private)
            GTEST_SKIP() << platform::gige::testing::private_network_problem();
        camera_.emplace();
        if (!camera_->running())
            GTEST_SKIP() << camera_->problem();
        FirstHour::SetUp();
    }
    // The preferences the player reads at its start: the defaults of a GigE Vision connection
    // with link recovery on or off.
    void BeforeStart() override {
        PvDeviceGEV defaults;
        ASSERT_TRUE(defaults.GetCommunicationParameters()
                        ->SetBooleanValue("LinkRecoveryEnabled", Recovery())
                        .IsOK());
        PvConfigurationWriter writer;
        writer.Store(PvString("1"), PvString("tavrinconfig"));
        writer.Store(defaults.GetCommunicationParameters(), PvString("gevcommunication"));
        fs::create_directories(root_.path / "data" / "Dozive");
        ASSERT_TRUE(writer.Save((root_.path / "data" / "Dozive" / "Tavrin.pvcfg").string()).IsOK());
    }
    bool Recovery() const { return GetParam(); }
    // The status box shows the lost link on the screen: yellow behind its text.
    bool StatusShownYellow() {
        const Entry* status = Control(kMain, "1047");
        const auto main = XWindow(kMain);
        if (status == nullptr || !main)
            return false;
        const platform::testing::Screenshot shot = x_.capture(*main);
        const platform::testing::WindowGeometry g = x_.geometry(*main);
        const int x = status->box.x + status->box.w - 8 - g.x, y = status->box.cy() - g.y;
        if (x < 0 || y < 0 || x >= shot.width || y >= shot.height)
            return false;
        const std::uint32_t p = shot.at(x, y) & 0xFFFFFF;
        return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) < 100;
    }

    // The time-out the player writes to every camera it connects.
    static constexpr double kHeartbeatS = 5.0;
    std::optional<platform::gige::testing::CameraProcess> camera_;
};

TEST_P(CameraKilled, TheLossIsToldWithinTheHeartbeatAndHalfASecond) {
    ASSERT_TRUE(Shows(kMain));
    ASSERT_TRUE(Press(kMain, "1001"));
    ASSERT_TRUE(Shows("Device Selection"));
    ASSERT_TRUE(Until([&] {
        for (const Entry& e : entries_)
            if (e.kind == 'I' && e.window == "Device Selection" && e.name.rfind("Fake ", 0) == 0)
                return x_.click(e.box.cx(), e.box.cy());
        return false;
    })) << "no row of the fake camera";
    ASSERT_TRUE(Press("Device Selection", "OK"));
    ASSERT_TRUE(Until([&] {
        AnswerWarning();
        const Entry* ip = Control(kMain, "1019");
        return ip != nullptr && ip->text == "127.0.0.1";
    })) << "not connected";
    ASSERT_TRUE(Press(kMain, "1037"));
    const auto status = [&] {
        const Entry* s = Control(kMain, "1047");
        return s != nullptr ? s->text : std::string();
    };
    ASSERT_TRUE(Until([&] {
        const std::string s = status();
        return s.find(" FPS") != std::string::npos && s.rfind("0 images", 0) != 0;
    })) << "not streaming: "
        << status();

    const auto killed = std::chrono::steady_clock::now();
    camera_->kill();
    const auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    };
    if (Recovery()) {
        ASSERT_TRUE(Until([&] {
            return status() == "Connection to device lost..." && StatusShownYellow();
        })) << status();
        EXPECT_LT(since(), kHeartbeatS + 0.5);
        // The parameter buttons wait for the camera's return.
        const Entry* device = Control(kMain, "1025");
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->enabled());
        QuitAnsweringReminders(kMain);
        return;
    }
    const std::string told = "Connection to device lost.";
    ASSERT_TRUE(Until([&] {
        for (const Entry& e : entries_)
            if (e.kind == 'C' && e.window == kMain && e.text == told)
                return XWindow(kMain).has_value();
        return false;
    })) << "the lost connection was not reported";
    EXPECT_LT(since(), kHeartbeatS + 0.5 + 1.0);
    ASSERT_TRUE(Acknowledge(kMain, told));
    // Disconnected: nothing shows as connected, and the player goes on.
    const Entry* ip = Control(kMain, "1019");
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->text, "");
    QuitAnsweringReminders(kMain);
}

INSTANTIATE_TEST_SUITE_P(LinkRecovery, CameraKilled, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "On" : "Off";
                         });

} // namespace
