// zentavo's first hour as a new user spends it, on a desktop of its own (Xvfb with a window
// manager) and a simulated board, driven only by real X input: clicks at the widgets' places on
// the screen and key presses. Each step checks what the screen shows and the files written, also
// those a signal that ends the program meets half written.
#include "platform/clock.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"
#include "platform/x_display.h"
#include "spawn_zentavo.h"
#include "x_clipboard.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace clk = platform::clock;
using platform::testing::WindowGeometry;
using platform::testing::X11Windows;

constexpr uint64_t kLimitMs = 30000; // a start or a window on a loaded machine
constexpr uint64_t kStepMs = 20;
const std::string kMainTitle = "Halvemark ZentavoUSB 2.4.2 Buildversion # 61";

// The style's selection blue (a list's chosen row, the active window's title bar).
bool selection_blue(uint32_t p) {
    const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    return b > 170 && b > r + 100 && g > 100;
}

// The process's state letter from /proc (R, S, Z...), '?' when there is none.
char process_state(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

std::string text_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A settings file in `folder` that holds only the language.
void choose_language(const std::filesystem::path& folder, const char* language) {
    std::ofstream(folder / "Zentavo.ini")
        << "\n[Zentavosektion]\nzTavoLanguage=" << language << ";\n";
}

// zentavo in its own folder, with the simulated boards asked for (none for "") and the
// installation's libraries, on the desktop locale given; or, with `host`, the test's host of one
// of the viewer's windows.
class Viewer {
public:
    explicit Viewer(const std::string& folder, const std::string& locale = "C",
                    const std::string& boards = "1", const std::string& host = ZENTAVO,
                    const std::vector<std::string>& arguments = {})
        : pid_(boards.empty() ? spawn_zentavo(folder, {"LANG=" + locale, "LC_ALL=" + locale},
                                              {"VZ_USB2_SIMULATED"}, host, arguments)
                              : spawn_zentavo(folder,
                                              {"LANG=" + locale, "LC_ALL=" + locale,
                                               "VZ_USB2_SIMULATED=" + boards},
                                              {}, host, arguments)) {}
    ~Viewer() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    long pid() const { return pid_; }
    // The exit status once it ended, -1 when it did not end in time.
    int wait_exit() {
        for (const clk::Deadline d(kLimitMs); !d.expired(); clk::sleep_ms(kStepMs)) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

class FirstHour : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x_.connected())
            GTEST_SKIP() << "no X display";
    }
    // The window of that title once it is shown.
    unsigned long wait_for(const std::string& title, long pid) {
        for (const clk::Deadline d(kLimitMs); !d.expired(); clk::sleep_ms(kStepMs))
            if (const auto w = x_.find(title, pid))
                return *w;
        std::string seen;
        for (const auto& w : x_.shown(pid))
            seen += " \"" + w.title + "\"";
        const char state = process_state(pid);
        ADD_FAILURE() << "no window \"" << title << "\"; the program "
                      << (state == 'Z' || state == '?' ? "has ended" : "runs")
                      << ", its windows:" << (seen.empty() ? " none" : seen);
        return 0;
    }
    bool wait_gone(const std::string& title, long pid) {
        for (const clk::Deadline d(kLimitMs); !d.expired(); clk::sleep_ms(kStepMs))
            if (!x_.find(title, pid))
                return true;
        return false;
    }
    // Whole on the screen, title bar included (a frame of some pixels above the client).
    void expect_on_screen(unsigned long w, const std::string& what) {
        const WindowGeometry g = x_.geometry(w), s = x_.screen();
        EXPECT_GE(g.x, s.x) << what;
        EXPECT_GE(g.y, s.y + 10) << what << ": the title bar must be on the screen";
        EXPECT_LE(g.x + g.width, s.x + s.width) << what;
        EXPECT_LE(g.y + g.height, s.y + s.height) << what;
    }
    // How many different grey levels the rectangle shows (the simulator's ramps show nearly all
    // 256; a dialog's text and frames a few).
    int levels(unsigned long w, int x0, int y0, int width, int height) {
        const auto shot = x_.capture(w);
        std::set<uint32_t> seen;
        for (int y = y0; y < std::min(shot.height, y0 + height); ++y)
            for (int x = x0; x < std::min(shot.width, x0 + width); ++x)
                if (const uint32_t p = shot.at(x, y);
                    (p & 0xff) == ((p >> 8) & 0xff) && (p & 0xff) == ((p >> 16) & 0xff))
                    seen.insert(p);
        return static_cast<int>(seen.size());
    }
    // How many colours the rectangle shows (a drawn window shows text, frames and controls).
    int colours_in(unsigned long w, int x0, int y0, int width, int height) {
        const auto shot = x_.capture(w);
        std::set<uint32_t> seen;
        for (int y = y0; y < std::min(shot.height, y0 + height); ++y)
            for (int x = x0; x < std::min(shot.width, x0 + width); ++x)
                seen.insert(shot.at(x, y));
        return static_cast<int>(seen.size());
    }
    // Pixels of the rectangle in the selection blue.
    int blue_in(unsigned long w, int x0, int y0, int width, int height) {
        const auto shot = x_.capture(w);
        int n = 0;
        for (int y = y0; y < std::min(shot.height, y0 + height); ++y)
            for (int x = x0; x < std::min(shot.width, x0 + width); ++x)
                n += selection_blue(shot.at(x, y));
        return n;
    }
    // Pixels of the rectangle in the red of a refused number.
    int red_in(unsigned long w, int x0, int y0, int width, int height) {
        const auto shot = x_.capture(w);
        int n = 0;
        for (int y = y0; y < std::min(shot.height, y0 + height); ++y)
            for (int x = x0; x < std::min(shot.width, x0 + width); ++x) {
                const uint32_t p = shot.at(x, y);
                n += ((p >> 16) & 0xff) > 140 && ((p >> 8) & 0xff) < 90 && (p & 0xff) < 90;
            }
        return n;
    }
    // Share of the pixels of rows y0 to y1 of the window that show as they did in `before`.
    double unchanged_share(unsigned long w, const platform::testing::Screenshot& before, int y0,
                           int y1) {
        const auto now = x_.capture(w);
        if (now.width != before.width || now.height != before.height || now.height < y1)
            return 0;
        size_t same = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < now.width; ++x)
                same += now.at(x, y) == before.at(x, y);
        return double(same) / double(now.width * (y1 - y0));
    }
    // Columns of the rectangle that show one colour from top to bottom.
    int uniform_columns(unsigned long w, int x0, int y0, int width, int height) {
        const auto shot = x_.capture(w);
        int n = 0;
        for (int x = x0; x < std::min(shot.width, x0 + width); ++x) {
            bool same = y0 + height <= shot.height;
            for (int y = y0 + 1; same && y < y0 + height; ++y)
                same = shot.at(x, y) == shot.at(x, y0);
            n += same;
        }
        return n;
    }
    // A click at (x, y) of the window's client area.
    void click(unsigned long w, int x, int y) {
        ASSERT_TRUE(x_.click_in(w, x, y));
        clk::sleep_ms(150);
    }
    void key(unsigned long w, const std::string& keys) {
        x_.activate(w);
        ASSERT_TRUE(x_.key(keys));
        clk::sleep_ms(150);
    }
    // Presses `keys` in window `w` until `pred` holds (a key pressed while the window manager
    // still moves the focus is lost): false when it never did.
    template <class Pred>
    bool press_until(unsigned long w, const std::string& keys, Pred pred) {
        for (const clk::Deadline d(kLimitMs); !d.expired();) {
            key(w, keys);
            for (const clk::Deadline step(2000); !step.expired(); clk::sleep_ms(50))
                if (pred())
                    return true;
        }
        return false;
    }
    // Presses `keys` until a window of that title shows; its id, or 0.
    unsigned long press_for(unsigned long w, const std::string& keys, const std::string& title,
                            long pid) {
        unsigned long found = 0;
        press_until(w, keys, [&] {
            found = x_.find(title, pid).value_or(0);
            return found != 0;
        });
        EXPECT_NE(found, 0u) << "no window \"" << title << "\" after " << keys;
        return found;
    }
    // Drags with the right button from (x0, y0) to (x1, y1) of the window's client area
    // (X11Windows drags only with the left one).
    bool right_drag(unsigned long w, int x0, int y0, int x1, int y1) {
        const WindowGeometry g = x_.geometry(w);
        std::vector<std::string> args{"xdotool",
                                      "mousemove",
                                      "--sync",
                                      std::to_string(g.x + x0),
                                      std::to_string(g.y + y0),
                                      "mousedown",
                                      "3",
                                      "mousemove",
                                      "--sync",
                                      std::to_string(g.x + (x0 + x1) / 2),
                                      std::to_string(g.y + (y0 + y1) / 2),
                                      "mousemove",
                                      "--sync",
                                      std::to_string(g.x + x1),
                                      std::to_string(g.y + y1),
                                      "mouseup",
                                      "3"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawnp(&child, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        int status = 0;
        waitpid(child, &status, 0);
        clk::sleep_ms(150);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Share of the rectangle's 2x2 blocks (best of the four alignments) showing one colour: a
    // picture enlarged by an even factor shows nearly only such blocks.
    double doubled_share(unsigned long w, int x0, int y0, int width, int height) {
        const auto shot = x_.capture(w);
        double best = 0;
        for (int oy = 0; oy < 2; ++oy)
            for (int ox = 0; ox < 2; ++ox) {
                int blocks = 0, same = 0;
                for (int y = y0 + oy; y + 1 < std::min(shot.height, y0 + height); y += 2)
                    for (int x = x0 + ox; x + 1 < std::min(shot.width, x0 + width); x += 2) {
                        const uint32_t p = shot.at(x, y);
                        ++blocks;
                        same += shot.at(x + 1, y) == p && shot.at(x, y + 1) == p &&
                                shot.at(x + 1, y + 1) == p;
                    }
                if (blocks > 0)
                    best = std::max(best, double(same) / blocks);
            }
        return best;
    }
    // Waits until `pred` holds for the main window's pixels.
    template <class Pred>
    bool wait_until(Pred pred) {
        for (const clk::Deadline d(kLimitMs); !d.expired(); clk::sleep_ms(100))
            if (pred())
                return true;
        return false;
    }

    // The editor's host (zentavo_editor_host), and the place of the editor's
    // client in the host's main window once the host has said it in `report`; nullopt when it
    // never did.
    std::optional<std::pair<int, int>> open_editor_host(Viewer& host, const std::string& report) {
        if (host.pid() <= 0 || wait_for("Zentavo editor host", host.pid()) == 0)
            return std::nullopt;
        int x = -1, y = -1;
        if (!wait_until([&] {
                std::ifstream(report) >> x >> y;
                return x >= 0 && y >= 0;
            }))
            return std::nullopt;
        return std::make_pair(x, y);
    }

    // The title bar of the active workspace window (drawn in the style's blue) that column x of
    // the main window's client area meets first below y0: its ends and its top row.
    struct TitleBar {
        int left = 0, right = 0, top = 0;
    };
    std::optional<TitleBar> title_bar(unsigned long w, int x, int y0) {
        const auto shot = x_.capture(w);
        auto blue = [&](int px, int py) {
            return px >= 0 && py >= 0 && px < shot.width && py < shot.height &&
                   selection_blue(shot.at(px, py));
        };
        for (int y = y0; y < shot.height; ++y) {
            if (!blue(x, y))
                continue;
            TitleBar bar{x, x, y};
            // The second row: above the title buttons, whose borders would end the run.
            while (blue(bar.left - 1, y + 1))
                --bar.left;
            while (blue(bar.right + 1, y + 1))
                ++bar.right;
            return bar;
        }
        return std::nullopt;
    }
    // Closes the workspace window of that title bar as a user does: with the close button at
    // the bar's right end, or with Close of the window menu behind the icon at its left end.
    void close_by_frame(unsigned long main, const TitleBar& bar, bool window_menu) {
        if (!window_menu) {
            click(main, bar.right - 13, bar.top + 11);
            return;
        }
        click(main, bar.left + 12, bar.top + 11);
        ASSERT_TRUE(x_.key("c")); // the menu's "&Close"
        clk::sleep_ms(150);
    }
    // The main window still takes commands: Ctrl+I opens the about box, its close button
    // closes it.
    void expect_answers(unsigned long main, long pid, const std::string& after) {
        const unsigned long about = press_for(main, "ctrl+i", "About Halvemark Zentavo", pid);
        EXPECT_NE(about, 0u) << "the main window answers after " << after;
        if (about == 0)
            return;
        x_.close(about);
        EXPECT_TRUE(wait_gone("About Halvemark Zentavo", pid));
    }
    // Binds the first camera from the camera selection the viewer starts with (OK; the start
    // picture takes the first clicks for about a second).
    void bind_first_camera(unsigned long main) {
        auto selection_shown = [&] {
            const auto shot = x_.capture(main);
            if (shot.width < 40 || shot.height < 130)
                return false;
            const uint32_t p = shot.at(30, 120);
            return (p & 0xff) > 220 && ((p >> 8) & 0xff) > 220 && ((p >> 16) & 0xff) > 220;
        };
        EXPECT_TRUE(wait_until(selection_shown)) << "the camera selection is shown";
        for (const clk::Deadline d(kLimitMs); selection_shown() && !d.expired(); clk::sleep_ms(300))
            click(main, 84, 334);
        EXPECT_FALSE(selection_shown()) << "OK closes the camera selection";
    }

    // A click into the text field at (x, y), a pixel aside from the last one: xdotool's
    // synchronous move waits in vain for a pointer that is already where it goes.
    void click_field(unsigned long w, int x, int y) {
        nudge_ = nudge_ == 0 ? 1 : 0;
        click(w, x + nudge_, y);
    }
    // Whether the text field at (x, y) of window `w` shows `expected`, as a user copies it (a
    // click into it, Ctrl+A, Ctrl+C); what it showed otherwise.
    testing::AssertionResult field_shows(unsigned long w, int x, int y,
                                         const std::string& expected) {
        click_field(w, x, y);
        std::optional<std::string> text;
        if (press_until(w, "ctrl+a ctrl+c", [&] {
                text = x_clipboard_text();
                return text == expected;
            }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the field shows \"" << text.value_or("(nothing)")
                                           << "\", not \"" << expected << "\"";
    }
    // Replaces what the text field at (x, y) shows with `text`, typed key by key.
    void type_over(unsigned long w, int x, int y, const std::string& text) {
        click_field(w, x, y);
        key(w, "ctrl+a");
        ASSERT_TRUE(x_.type(text));
        clk::sleep_ms(150);
    }

    X11Windows x_;
    platform::testing::TempDir dir_{"zentavo-first-hour"};
    int nudge_ = 0;
};

const std::string kSetupTitle = "Setup Velzora Kestov-N7-g3-Y";

TEST_F(FirstHour, ANewUserGrabsSetsUpSavesAndQuits) {
    Viewer viewer(dir_.path.string());
    ASSERT_GT(viewer.pid(), 0);
    const long pid = viewer.pid();

    // The main window opens on the screen in English, with the camera selection in it.
    const unsigned long main = wait_for(kMainTitle, pid);
    ASSERT_NE(main, 0u);
    expect_on_screen(main, "main window");
    const WindowGeometry mg = x_.geometry(main);
    EXPECT_EQ(mg.width, 800);
    EXPECT_EQ(mg.height, 600);
    // Camera selection (in the workspace, a light dialog on the dark ground, where no display
    // lies): OK binds the first camera, the simulated board's.
    bind_first_camera(main);
    // Grab (Ctrl+G): the display of port A shows the simulator's stripes.
    EXPECT_TRUE(press_until(main, "ctrl+g", [&] { return levels(main, 60, 120, 300, 200) > 150; }))
        << "the display shows a picture";

    // The magnifier: with the grab stopped (Ctrl+T), a right-button drag over the picture opens
    // the part dragged over, enlarged, in the workspace's top left corner.
    EXPECT_TRUE(press_until(main, "ctrl+t", [&] {
        const auto before = x_.capture(main);
        clk::sleep_ms(200);
        return x_.capture(main).pixels == before.pixels;
    })) << "the grab stops";
    const double before = doubled_share(main, 20, 110, 360, 340);
    EXPECT_LT(before, 0.9) << "the picture itself is not made of blocks";
    EXPECT_TRUE(right_drag(main, 120, 160, 200, 230));
    EXPECT_TRUE(wait_until([&] { return doubled_share(main, 20, 110, 360, 340) > 0.9; }))
        << "the magnifier shows the picture enlarged (before: " << before << ")";
    EXPECT_TRUE(press_until(main, "ctrl+g", [&] {
        const auto shot = x_.capture(main);
        clk::sleep_ms(200);
        return x_.capture(main).pixels != shot.pixels;
    })) << "the grab goes on";

    // The histogram (its toolbar button) opens in the workspace beside the display.
    // The live stripes run slanted; the histogram's grey ramp under its curve runs in columns.
    EXPECT_LT(uniform_columns(main, 70, 140, 180, 160), 90) << "the display shows its stripes";
    click(main, 321, 40);
    EXPECT_TRUE(wait_until([&] { return uniform_columns(main, 70, 140, 180, 160) > 150; }))
        << "a histogram window appears";

    // The about box (Ctrl+I) is a window of its own, on the screen; its close button closes it.
    const unsigned long about = press_for(main, "ctrl+i", "About Halvemark Zentavo", pid);
    ASSERT_NE(about, 0u);
    expect_on_screen(about, "about box");
    x_.close(about);
    EXPECT_TRUE(wait_gone("About Halvemark Zentavo", pid));

    // Options (Ctrl+O): German chosen from the language list; the window stays drawn, and Save
    // says when the change takes effect.
    EXPECT_TRUE(press_until(main, "ctrl+o", [&] {
        return colours_in(main, 500, 80, 260, 300) > 20;
    })) << "the options window opens";
    // The list opens on a click, German (de) above English (en) with English's row in blue;
    // Up and Return choose German and close it. Each step waits for the screen: on a busy
    // machine a click on Save that comes while the list is still open only closes the list.
    auto list_open = [&] { return blue_in(main, 456, 165, 150, 50) > 1000; };
    click(main, 530, 200);
    EXPECT_TRUE(wait_until(list_open)) << "the language list opens";
    ASSERT_TRUE(x_.key("Up"));
    ASSERT_TRUE(x_.key("Return"));
    EXPECT_TRUE(wait_until([&] { return !list_open(); })) << "the language list closes";
    EXPECT_TRUE(wait_until([&] { return colours_in(main, 500, 80, 260, 300) > 20; }))
        << "the options window is still drawn";
    click(main, 623, 375);
    const unsigned long note = wait_for("Zentavo", pid);
    ASSERT_NE(note, 0u) << "the language change is explained";
    key(note, "Return");
    EXPECT_TRUE(wait_gone("Zentavo", pid));

    // The setup dialog (Ctrl+E) opens as a window of its own, whole and on the screen.
    const unsigned long setup = press_for(main, "ctrl+e", "Setup Velzora Kestov-N7-g3-Y", pid);
    ASSERT_NE(setup, 0u);
    expect_on_screen(setup, "setup dialog");
    const WindowGeometry sg = x_.geometry(setup);
    EXPECT_GE(sg.width, 400);
    EXPECT_GE(sg.height, 412);
    // Display page: a new width, then Apply. The viewer has to stop the grab for the new size
    // and says so.
    click(setup, 114, 32);
    ASSERT_TRUE(x_.double_click(sg.x + 300, sg.y + 97));
    clk::sleep_ms(150);
    ASSERT_TRUE(x_.key("ctrl+a"));
    ASSERT_TRUE(x_.type("512"));
    clk::sleep_ms(150);
    const WindowGeometry sg2 = x_.geometry(setup);
    // Apply: the rightmost button of the row below the pages.
    click(setup, sg2.width - 40, sg2.height - 22);
    const unsigned long told = wait_for("Zentavo", pid);
    ASSERT_NE(told, 0u) << "the stopped grab is reported";
    expect_on_screen(told, "message");
    key(told, "Return");
    EXPECT_TRUE(wait_gone("Zentavo", pid));
    // The setup dialog closes with its close button.
    if (x_.find("Setup Velzora Kestov-N7-g3-Y", pid))
        x_.close(setup);
    EXPECT_TRUE(wait_gone("Setup Velzora Kestov-N7-g3-Y", pid));

    // Save the configuration (Ctrl+S): the file chooser takes a typed name.
    const unsigned long chooser = press_for(main, "ctrl+s", "Save as ...", pid);
    ASSERT_NE(chooser, 0u);
    expect_on_screen(chooser, "file chooser");
    const std::string mcf = (dir_.path / "first").string();
    x_.activate(chooser);
    ASSERT_TRUE(x_.type(mcf));
    ASSERT_TRUE(x_.key("Return"));
    EXPECT_TRUE(wait_gone("Save as ...", pid));
    EXPECT_TRUE(wait_until([&] { return !text_of(mcf + ".mcf").empty(); }));
    const std::string saved = text_of(mcf + ".mcf");
    EXPECT_EQ(saved.rfind("[Kamerasektion]\nHersteller='Velzora';\nTyp='Kestov-N7-g3-Y';", 0), 0u)
        << saved;
    EXPECT_NE(saved.find("Width=512;"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\n[Zentavosektion]\n"), std::string::npos) << saved;

    // Quit with the close button: the settings remember the camera.
    x_.close(main);
    EXPECT_EQ(viewer.wait_exit(), 0);
    const std::string ini = text_of((dir_.path / "Zentavo.ini").string());
    EXPECT_NE(ini.find("zTavoKameraTyp=Kestov-N7-g3-Y;"), std::string::npos) << ini;
    EXPECT_NE(ini.find("zTavoLanguage=de;"), std::string::npos) << ini;
}

// Options closes on Save, frame and all: the live picture shows again where it stood. A new
// picture size applied in the setup dialog stops the grab, and the message (copied with Ctrl+C,
// as a user copies it) says that Grab goes on: in English on a C desktop, in German on a German
// one.
TEST_F(FirstHour, OptionsCloseOnSaveAndANewSizeTellsHowTheGrabGoesOn) {
    struct Desktop {
        const char* locale;
        const char* language;
        const char* stopped;
        const char* next;
    };
    const Desktop desktops[] = {
        {"C", "en", "grabbing on port A was stopped.",
         "Press Grab to go on grabbing in the new size."},
        {"de_DE.UTF-8", "de", "die Aufnahme an Port A wurde angehalten.",
         "Mit Grab geht sie in der neuen Größe weiter."},
    };
    for (const Desktop& desktop : desktops) {
        SCOPED_TRACE(desktop.locale);
        platform::testing::TempDir dir{"zentavo-options"};
        choose_language(dir.path, desktop.language);
        Viewer viewer(dir.path.string(), desktop.locale);
        ASSERT_GT(viewer.pid(), 0);
        const long pid = viewer.pid();
        const unsigned long main = wait_for(kMainTitle, pid);
        ASSERT_NE(main, 0u);
        bind_first_camera(main);
        // Where the options window will stand, the live picture changes from one look to the
        // next; the window itself stands still and shows its texts and controls.
        auto moving = [&] {
            const auto before = x_.capture(main);
            clk::sleep_ms(200);
            const auto after = x_.capture(main);
            for (int y = 80; y < std::min(after.height, 380); ++y)
                for (int x = 500; x < std::min(after.width, 760); ++x)
                    if (before.at(x, y) != after.at(x, y))
                        return true;
            return false;
        };
        EXPECT_TRUE(press_until(main, "ctrl+g", moving)) << "the display shows a live picture";
        EXPECT_TRUE(press_until(main, "ctrl+o", [&] {
            return !moving() && colours_in(main, 500, 80, 260, 300) > 20;
        })) << "the options window opens over the picture";
        click(main, 623, 375); // Speichern
        EXPECT_TRUE(wait_until(moving)) << "Save closes the options window, frame and all";
        EXPECT_EQ(x_.find("Zentavo", pid), std::nullopt) << "nothing to tell: no setting changed";

        const unsigned long setup = press_for(main, "ctrl+e", "Setup Velzora Kestov-N7-g3-Y", pid);
        ASSERT_NE(setup, 0u);
        const WindowGeometry sg = x_.geometry(setup);
        click(setup, 114, 32);
        ASSERT_TRUE(x_.double_click(sg.x + 300, sg.y + 97));
        clk::sleep_ms(150);
        ASSERT_TRUE(x_.key("ctrl+a"));
        ASSERT_TRUE(x_.type("512"));
        clk::sleep_ms(150);
        const WindowGeometry sg2 = x_.geometry(setup);
        click(setup, sg2.width - 40, sg2.height - 22); // Apply
        const unsigned long told = wait_for("Zentavo", pid);
        ASSERT_NE(told, 0u) << "the stopped grab is reported";
        std::optional<std::string> text;
        press_until(told, "ctrl+c", [&] {
            text = x_clipboard_text();
            return text && text->find(desktop.next) != std::string::npos;
        });
        ASSERT_TRUE(text) << "the message can be copied";
        EXPECT_NE(text->find(desktop.stopped), std::string::npos) << *text;
        EXPECT_NE(text->find(desktop.next), std::string::npos) << *text;
        key(told, "Return");
        EXPECT_TRUE(wait_gone("Zentavo", pid));
        // As told: the display waits, and Grab (Ctrl+G) brings the picture back.
        if (x_.find("Setup Velzora Kestov-N7-g3-Y", pid))
            x_.close(setup);
        EXPECT_TRUE(wait_gone("Setup Velzora Kestov-N7-g3-Y", pid));
        EXPECT_TRUE(press_until(main, "ctrl+g", [&] {
            const auto shot = x_.capture(main);
            clk::sleep_ms(200);
            return x_.capture(main).pixels != shot.pixels;
        })) << "Grab goes on in the new size";
        EXPECT_TRUE(press_until(main, "ctrl+t", [&] { return !moving(); })) << "the grab stops";

        x_.close(main);
        EXPECT_EQ(viewer.wait_exit(), 0);
    }
}

// Without a board the warning says what to do: which variable gives a simulated one. Return
// answers it and the program ends with a failure.
TEST_F(FirstHour, WithoutABoardTheWarningNamesTheSimulatedBoards) {
    struct Desktop {
        const char* locale;
        const char* language;
        const char* caption;
        const char* warning;
        const char* hint;
    };
    const Desktop desktops[] = {
        {"C", "en", "WARNING", "No board was found !",
         "Without a board plugged in, VZ_USB2_SIMULATED=1 starts zentavo on a simulated board"},
        {"de_DE.UTF-8", "de", "WARNUNG", "Es wurde keine Trellane gefunden !",
         "Ohne eingesteckte Karte startet zentavo mit VZ_USB2_SIMULATED=1 auf einer simulierten "
         "Karte"},
    };
    for (const Desktop& desktop : desktops) {
        SCOPED_TRACE(desktop.locale);
        platform::testing::TempDir dir{"zentavo-no-board"};
        choose_language(dir.path, desktop.language);
        Viewer viewer(dir.path.string(), desktop.locale, "");
        ASSERT_GT(viewer.pid(), 0);
        const unsigned long warning = wait_for(desktop.caption, viewer.pid());
        ASSERT_NE(warning, 0u);
        std::optional<std::string> text;
        EXPECT_TRUE(press_until(warning, "ctrl+c", [&] {
            text = x_clipboard_text();
            return text && text->find(desktop.hint) != std::string::npos;
        })) << (text ? *text : "no text copied");
        EXPECT_NE(text.value_or("").find(desktop.warning), std::string::npos);
        key(warning, "Return");
        EXPECT_EQ(viewer.wait_exit(), 1);
    }
}

// The histogram and the magnifier are windows of the workspace with no button of their own:
// the user closes each with its frame's close button or with Close of its window menu. Each
// way takes the window off the screen and leaves the main window answering, and the window
// opens again afterwards.
TEST_F(FirstHour, ToolWindowsCloseByTheirFrames) {
    Viewer viewer(dir_.path.string());
    ASSERT_GT(viewer.pid(), 0);
    const long pid = viewer.pid();
    const unsigned long main = wait_for(kMainTitle, pid);
    ASSERT_NE(main, 0u);
    bind_first_camera(main);
    EXPECT_TRUE(press_until(main, "ctrl+g", [&] { return levels(main, 60, 120, 300, 200) > 150; }))
        << "the display shows a picture";

    struct Way {
        const char* name;
        bool window_menu;
    };
    const Way ways[] = {{"the close button", false}, {"the window menu", true}};

    // The histogram's grey ramp runs in columns where the display's stripes run slanted.
    auto histogram_shown = [&] { return uniform_columns(main, 70, 140, 180, 160) > 150; };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        click(main, 321, 40);
        ASSERT_TRUE(wait_until(histogram_shown)) << "the histogram opens";
        const auto bar = title_bar(main, 100, 55);
        ASSERT_TRUE(bar) << "the histogram's title bar";
        close_by_frame(main, *bar, way.window_menu);
        EXPECT_TRUE(wait_until([&] { return uniform_columns(main, 70, 140, 180, 160) < 90; }))
            << "the histogram is gone and the display's stripes show again";
        expect_answers(main, pid, std::string("closing the histogram with ") + way.name);
    }

    // The magnifier: a right-button drag over the stopped picture.
    EXPECT_TRUE(press_until(main, "ctrl+t", [&] {
        const auto before = x_.capture(main);
        clk::sleep_ms(200);
        return x_.capture(main).pixels == before.pixels;
    })) << "the grab stops";
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        EXPECT_LT(doubled_share(main, 20, 110, 360, 340), 0.9) << "no magnifier is shown";
        ASSERT_TRUE(right_drag(main, 120, 160, 200, 230));
        ASSERT_TRUE(wait_until([&] { return doubled_share(main, 20, 110, 360, 340) > 0.9; }))
            << "the magnifier opens";
        const auto bar = title_bar(main, 100, 55);
        ASSERT_TRUE(bar) << "the magnifier's title bar";
        close_by_frame(main, *bar, way.window_menu);
        EXPECT_TRUE(wait_until([&] { return doubled_share(main, 20, 110, 360, 340) < 0.9; }))
            << "the magnifier is gone";
        expect_answers(main, pid, std::string("closing the magnifier with ") + way.name);
    }
    // No tool window was ever a window of the desktop's own.
    for (const auto& shown : x_.shown(pid))
        EXPECT_EQ(shown.title, kMainTitle);

    x_.close(main);
    EXPECT_EQ(viewer.wait_exit(), 0);
}

// The configuration-file editor (which the viewer opens from its slots only: a host of the main
// window opens it) by real input on a disk that fills up: the save keeps the old file byte for
// byte and the message names the file and the reason; with room again, Save writes the file.
TEST_F(FirstHour, TheConfigurationEditorKeepsTheOldFileWhenTheDiskIsFull) {
    namespace fs = std::filesystem;
    const fs::path folder = dir_.path / "full";
    fs::create_directory(folder);
    const platform::testing::SmallFileSystem small(folder, "64k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    const std::string one = (folder / "one.mcf").string();
    const std::string target = (folder / "neu.mcf").string();
    std::ofstream(one) << "[Kamerasektion]\nHersteller='Velzora';\nTyp='Kestov-N7-g3-Y';\n"
                          "[Port A]\nWidth=1;\n[Port B]\nWidth=2;\n[Zentavosektion]\nx=1;\n";
    const std::string old = "[Kamerasektion]\r\nan older file;\x01\n";
    std::ofstream(target, std::ios::binary) << old;
    const std::string report = (dir_.path / "editor.txt").string();
    Viewer host(dir_.path.string(), "C", "1", ZENTAVO_EDITOR_HOST, {"swap", report});
    const auto place = open_editor_host(host, report);
    ASSERT_TRUE(place) << "the editor opens";
    const auto [ex, ey] = *place;
    const long pid = host.pid();
    const unsigned long main = wait_for("Zentavo editor host", pid);

    // "..." of the file: the chooser takes a typed name; both port boxes, then the disk fills.
    click(main, ex + 440, ey + 36);
    const unsigned long chooser = wait_for("Open first configuration file", pid);
    ASSERT_NE(chooser, 0u);
    x_.activate(chooser);
    ASSERT_TRUE(x_.type(one));
    ASSERT_TRUE(x_.key("Return"));
    EXPECT_TRUE(wait_gone("Open first configuration file", pid));
    click(main, ex + 28, ey + 63);  // Port A
    click(main, ex + 118, ey + 63); // Port B
    platform::testing::fill_file_system(folder);

    // Speichern (at `x` of the button), the name without its extension: the editor saves
    // neu.mcf, over the old file.
    auto save_as = [&](const std::string& name, int x) {
        click(main, ex + x, ey + 464);
        const unsigned long dialog = wait_for("Save as ...", pid);
        ASSERT_NE(dialog, 0u);
        x_.activate(dialog);
        ASSERT_TRUE(x_.type(name));
        ASSERT_TRUE(x_.key("Return"));
        EXPECT_TRUE(wait_gone("Save as ...", pid));
    };
    save_as((folder / "neu").string(), 500);
    const unsigned long told = wait_for("Zentavo", pid);
    ASSERT_NE(told, 0u) << "the failed save is reported";
    const std::string reason = std::generic_category().message(ENOSPC);
    std::optional<std::string> text;
    EXPECT_TRUE(press_until(told, "ctrl+c", [&] {
        text = x_clipboard_text();
        return text && text->find(reason) != std::string::npos;
    })) << text.value_or("no text copied");
    EXPECT_NE(text.value_or("").find("The file could not be saved:\n" + target + ": " + reason),
              std::string::npos)
        << text.value_or("");
    key(told, "Return");
    EXPECT_TRUE(wait_gone("Zentavo", pid));
    EXPECT_EQ(text_of(target), old);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{".filler", "neu.mcf", "one.mcf"}))
        << "no temporary file left behind";

    // With room again the same save writes the new file whole. (Another point of the button:
    // xdotool's synchronous move waits in vain for a pointer that is already where it goes.)
    fs::remove(folder / ".filler");
    save_as((folder / "neu").string(), 540);
    EXPECT_TRUE(wait_until([&] { return text_of(target) != old; }));
    EXPECT_EQ(text_of(target), "[Kamerasektion]\nHersteller='Velzora';\nTyp='Kestov-N7-g3-Y';"
                               "\n\n[Port A]\nWidth=1;\n\n[Port B]\nWidth=2;");
    EXPECT_EQ(x_.find("Zentavo", pid), std::nullopt) << "a save that succeeds says nothing";

    x_.close(main);
    EXPECT_EQ(host.wait_exit(), 0);
}

// Escape in the configuration editor (opened by its host, as above) closes it as its close button
// does.
TEST_F(FirstHour, EscapeClosesTheConfigurationEditor) {
    const std::string report = (dir_.path / "editor.txt").string();
    Viewer host(dir_.path.string(), "C", "1", ZENTAVO_EDITOR_HOST, {"merge", report});
    const auto place = open_editor_host(host, report);
    ASSERT_TRUE(place) << "the editor opens";
    const auto [ex, ey] = *place;
    const unsigned long main = wait_for("Zentavo editor host", host.pid());
    auto closed = [&] { return text_of(report).find("closed") != std::string::npos; };
    EXPECT_FALSE(closed());
    // A click into the editor gives it the keyboard; the click is repeated until Escape reaches it.
    bool gone = false;
    for (const clk::Deadline d(kLimitMs); !gone && !d.expired();) {
        click(main, ex + 8, ey + 8);
        ASSERT_TRUE(x_.key("Escape"));
        for (const clk::Deadline step(2000); !gone && !step.expired(); clk::sleep_ms(50))
            gone = closed();
    }
    EXPECT_TRUE(gone) << "Escape closes the editor";
    expect_answers(main, host.pid(), "the editor closed by Escape");
    x_.close(main);
    EXPECT_EQ(host.wait_exit(), 0);
}

// A configuration file in `folder` for the simulated board's camera, in trigger mode 1 (the
// exposure page's fields are written back) with an HD-sync period of 1 µs; its path.
std::string exsync_configuration(const std::filesystem::path& folder) {
    const std::string file = (folder / "start.mcf").string();
    std::ofstream(file) << "[Kamera]\nHersteller='Velzora';\nTyp='Kestov-N7-g3-Y';\nVersion='1';\n"
                           "\n[Port A]\nTriggermode=1;\nHdSync=1;\n\n[Zentavosektion]\n";
    return file;
}

// Decimals as a user types them on a C and on a German desktop: the setup dialog's HD sync and
// frame rate and the options' AVI threshold show the desktop's decimal separator and read it;
// the other separator shows red and leaves the value as it was (read without it, "0,5" was 5
// on a C desktop and went to the camera ten times too large). The camera, the configuration
// file and the settings get the C form.
TEST_F(FirstHour, TypedDecimalsReachTheCameraAndTheFilesInTheCForm) {
    struct Desktop {
        const char* locale;
        const char* point;
        const char* other;
    };
    for (const Desktop& desktop : {Desktop{"C.UTF-8", ".", ","}, {"de_DE.UTF-8", ",", "."}}) {
        SCOPED_TRACE(desktop.locale);
        platform::testing::TempDir dir{"zentavo-decimals"};
        auto shown = [&](const char* whole, const char* fraction) {
            return std::string(whole) + desktop.point + fraction;
        };
        auto refused = [&](const char* whole, const char* fraction) {
            return std::string(whole) + desktop.other + fraction;
        };
        Viewer viewer(dir.path.string(), desktop.locale, "1", ZENTAVO,
                      {exsync_configuration(dir.path)});
        ASSERT_GT(viewer.pid(), 0);
        const long pid = viewer.pid();
        const unsigned long main = wait_for(kMainTitle, pid);
        ASSERT_NE(main, 0u);

        // The Exposure page: HD sync shows the camera's 1 µs as the desktop writes it.
        const unsigned long setup = press_for(main, "ctrl+e", kSetupTitle, pid);
        ASSERT_NE(setup, 0u);
        click(setup, 263, 32);
        const int hdX = 192, hdY = 335, fpsX = 262, fpsY = 242;
        EXPECT_TRUE(field_shows(setup, hdX, hdY, shown("1", "00")));
        EXPECT_EQ(red_in(setup, hdX - 40, hdY - 9, 90, 18), 0);
        type_over(setup, hdX, hdY, refused("0", "25"));
        EXPECT_GT(red_in(setup, hdX - 40, hdY - 9, 90, 18), 5) << "refused in red";
        key(setup, "Return");
        EXPECT_TRUE(field_shows(setup, hdX, hdY, shown("1", "00"))) << "the value as it was";
        EXPECT_EQ(red_in(setup, hdX - 40, hdY - 9, 90, 18), 0);
        type_over(setup, hdX, hdY, shown("0", "5"));
        type_over(setup, fpsX, fpsY, shown("12", "5"));
        const WindowGeometry sg = x_.geometry(setup);
        click(setup, sg.width - 40, sg.height - 22); // Apply
        EXPECT_TRUE(field_shows(setup, hdX, hdY, shown("0", "50")));
        EXPECT_TRUE(field_shows(setup, fpsX, fpsY, shown("12", "50")));
        // Escape closes it, as its close button does.
        key(setup, "Escape");
        EXPECT_TRUE(wait_gone(kSetupTitle, pid)) << "Escape closes the setup dialog";

        // What the camera holds, as the configuration file (Ctrl+S) records it.
        const unsigned long chooser = press_for(main, "ctrl+s", "Save as ...", pid);
        ASSERT_NE(chooser, 0u);
        const std::string mcf = (dir.path / "typed").string();
        x_.activate(chooser);
        ASSERT_TRUE(x_.type(mcf));
        ASSERT_TRUE(x_.key("Return"));
        EXPECT_TRUE(wait_gone("Save as ...", pid));
        EXPECT_TRUE(wait_until([&] { return !text_of(mcf + ".mcf").empty(); }));
        const std::string saved = text_of(mcf + ".mcf");
        EXPECT_NE(saved.find("\nHdSync=0.5;\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("\nFramespersec=12.5;\n"), std::string::npos) << saved;

        // Options, AVI: the threshold in the desktop's form; Save keeps it for the settings.
        EXPECT_TRUE(press_until(main, "ctrl+o", [&] {
            return colours_in(main, 500, 80, 260, 300) > 20;
        })) << "the options window opens";
        // Its place depends on the workspace's scroll bars: found by its title bar.
        const auto options = title_bar(main, 600, 55);
        ASSERT_TRUE(options) << "the options' title bar";
        const int ox = options->left, oy = options->top;
        click(main, ox + 207, oy + 41); // the AVI page
        click(main, ox + 20, oy + 195); // Start recording by threshold
        const int tX = ox + 356, tY = oy + 221;
        EXPECT_TRUE(field_shows(main, tX, tY, shown("0", "00")));
        type_over(main, tX, tY, refused("0", "5"));
        EXPECT_GT(red_in(main, tX - 30, tY - 9, 70, 18), 5) << "refused in red";
        type_over(main, tX, tY, shown("0", "5"));
        EXPECT_EQ(red_in(main, tX - 30, tY - 9, 70, 18), 0);
        click(main, ox + 345, oy + 310); // Save
        EXPECT_TRUE(wait_until([&] { return colours_in(main, 500, 80, 260, 300) < 10; }))
            << "Save closes the options window";
        x_.close(main);
        EXPECT_EQ(viewer.wait_exit(), 0);
        const std::string ini = text_of((dir.path / "Zentavo.ini").string());
        EXPECT_NE(ini.find("\nzTavoAVIStartSchwellwert=0.5;"), std::string::npos) << ini;
    }
}

// Escape closes each dialog and tool window as its close button does: the camera selection,
// the about box, the setup dialog, the options, the histogram and the magnifier.
TEST_F(FirstHour, EscapeClosesEveryDialogAndToolWindow) {
    Viewer viewer(dir_.path.string());
    ASSERT_GT(viewer.pid(), 0);
    const long pid = viewer.pid();
    const unsigned long main = wait_for(kMainTitle, pid);
    ASSERT_NE(main, 0u);
    // The camera selection the viewer starts with (a light dialog where the workspace is dark).
    auto selection_shown = [&] {
        const auto shot = x_.capture(main);
        if (shot.width < 40 || shot.height < 130)
            return false;
        const uint32_t p = shot.at(30, 120);
        return (p & 0xff) > 220 && ((p >> 8) & 0xff) > 220 && ((p >> 16) & 0xff) > 220;
    };
    // Escape pressed in a window of the workspace after a click at (x, y) into it, until
    // `shown` no longer holds: false when it always did.
    auto escape_closes = [&](int x, int y, const std::function<bool()>& shown) {
        for (const clk::Deadline d(kLimitMs); !d.expired();) {
            click(main, x, y);
            if (!x_.key("Escape"))
                return false;
            for (const clk::Deadline step(2000); !step.expired(); clk::sleep_ms(50))
                if (!shown())
                    return true;
        }
        return false;
    };
    ASSERT_TRUE(wait_until(selection_shown));
    EXPECT_TRUE(escape_closes(30, 120, selection_shown)) << "Escape closes the camera selection";
    EXPECT_TRUE(press_until(main, "ctrl+k", selection_shown)) << "it opens again";
    bind_first_camera(main);

    for (const std::string& title : {std::string("About Halvemark Zentavo"), kSetupTitle}) {
        SCOPED_TRACE(title);
        const unsigned long w =
            press_for(main, title == kSetupTitle ? "ctrl+e" : "ctrl+i", title, pid);
        ASSERT_NE(w, 0u);
        key(w, "Escape");
        EXPECT_TRUE(wait_gone(title, pid));
    }

    // The options: a window of the workspace whose light page lies over the display's black.
    auto options_shown = [&] {
        const auto shot = x_.capture(main);
        if (shot.width <= 623 || shot.height <= 150)
            return false;
        const uint32_t p = shot.at(623, 150);
        return (p & 0xff) > 200 && ((p >> 8) & 0xff) > 200 && ((p >> 16) & 0xff) > 200;
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(press_until(main, "ctrl+o", options_shown)) << "the options open";
        EXPECT_TRUE(escape_closes(623, 150, options_shown)) << "Escape closes the options";
    }

    // The histogram and the magnifier, each once its title bar was clicked.
    EXPECT_TRUE(press_until(main, "ctrl+g", [&] { return levels(main, 60, 120, 300, 200) > 150; }))
        << "the display shows a picture";
    auto histogram_shown = [&] { return uniform_columns(main, 70, 140, 180, 160) > 150; };
    click(main, 321, 40);
    ASSERT_TRUE(wait_until(histogram_shown)) << "the histogram opens";
    auto bar = title_bar(main, 100, 55);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(escape_closes((bar->left + bar->right) / 2, bar->top + 8, histogram_shown))
        << "Escape closes the histogram";
    EXPECT_TRUE(press_until(main, "ctrl+t", [&] {
        const auto before = x_.capture(main);
        clk::sleep_ms(200);
        return x_.capture(main).pixels == before.pixels;
    })) << "the grab stops";
    auto magnified = [&] { return doubled_share(main, 20, 110, 360, 340) > 0.9; };
    ASSERT_TRUE(right_drag(main, 120, 160, 200, 230));
    ASSERT_TRUE(wait_until(magnified)) << "the magnifier opens";
    bar = title_bar(main, 100, 55);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(escape_closes((bar->left + bar->right) / 2, bar->top + 8, magnified))
        << "Escape closes the magnifier";
    expect_answers(main, pid, "the windows closed by Escape");

    x_.close(main);
    EXPECT_EQ(viewer.wait_exit(), 0);
}

// The setup dialog stays above the main window: after the message its Apply brings and after a
// click on the main window, its pixels still show on the screen.
TEST_F(FirstHour, TheSetupDialogStaysAboveTheMainWindow) {
    Viewer viewer(dir_.path.string());
    ASSERT_GT(viewer.pid(), 0);
    const long pid = viewer.pid();
    const unsigned long main = wait_for(kMainTitle, pid);
    ASSERT_NE(main, 0u);
    bind_first_camera(main);
    EXPECT_TRUE(press_until(main, "ctrl+g", [&] { return levels(main, 60, 120, 300, 200) > 150; }))
        << "the display shows a picture";
    const unsigned long setup = press_for(main, "ctrl+e", kSetupTitle, pid);
    ASSERT_NE(setup, 0u);
    expect_on_screen(setup, "setup dialog");
    const WindowGeometry sg = x_.geometry(setup), mg = x_.geometry(main);
    ASSERT_LT(sg.x + 100, mg.x + mg.width) << "it overlaps the main window, which could cover it";
    // Display page: a new width and Apply; the viewer says that it stopped the grab.
    click(setup, 114, 32);
    type_over(setup, 300, 97, "512");
    // The tab row, which neither the typing nor the Apply changes.
    const auto before = x_.capture(setup);
    click(setup, sg.width - 40, sg.height - 22);
    const unsigned long told = wait_for("Zentavo", pid);
    ASSERT_NE(told, 0u) << "the stopped grab is reported";
    key(told, "Return");
    EXPECT_TRUE(wait_gone("Zentavo", pid));
    clk::sleep_ms(300);
    EXPECT_GT(unchanged_share(setup, before, 22, 45), 0.97) << "above the main window";
    click(main, 200, mg.height - 10); // the status bar
    clk::sleep_ms(300);
    EXPECT_GT(unchanged_share(setup, before, 22, 45), 0.97) << "still above the main window";
    x_.close(setup);
    EXPECT_TRUE(wait_gone(kSetupTitle, pid));
    x_.close(main);
    EXPECT_EQ(viewer.wait_exit(), 0);
}

// Whether the display's part of the main window (a live picture's stripes move there) changes
// from one look to the next.
bool display_moves(X11Windows& x, unsigned long main) {
    const auto before = x.capture(main);
    clk::sleep_ms(200);
    const auto after = x.capture(main);
    if (after.width != before.width || after.height != before.height)
        return true;
    for (int y = 120; y < std::min(after.height, 320); ++y)
        for (int x0 = 60; x0 < std::min(after.width, 360); ++x0)
            if (before.at(x0, y) != after.at(x0, y))
                return true;
    return false;
}

// Save picture (its toolbar button) stops the grab on the picture it saves; the file chooser
// takes a typed name, and Grab (Ctrl+G) goes on from there.
TEST_F(FirstHour, AfterSavePictureGrabGoesOn) {
    Viewer viewer(dir_.path.string());
    ASSERT_GT(viewer.pid(), 0);
    const long pid = viewer.pid();
    const unsigned long main = wait_for(kMainTitle, pid);
    ASSERT_NE(main, 0u);
    bind_first_camera(main);
    auto moving = [&] { return display_moves(x_, main); };
    EXPECT_TRUE(press_until(main, "ctrl+g", moving)) << "the display shows a live picture";
    click(main, 179, 40); // Save picture
    const unsigned long chooser = wait_for("Save as ...", pid);
    ASSERT_NE(chooser, 0u);
    const std::string picture = (dir_.path / "picture").string();
    x_.activate(chooser);
    ASSERT_TRUE(x_.type(picture));
    ASSERT_TRUE(x_.key("Return"));
    EXPECT_TRUE(wait_gone("Save as ...", pid));
    EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(picture + ".bmp"); }));
    EXPECT_FALSE(moving()) << "the grab stopped on the picture saved";
    EXPECT_TRUE(press_until(main, "ctrl+g", moving)) << "Grab goes on";
    EXPECT_TRUE(press_until(main, "ctrl+t", [&] { return !moving(); })) << "the grab stops";
    x_.close(main);
    EXPECT_EQ(viewer.wait_exit(), 0);
}

// With the setup dialog open, the file chooser of Save configuration (Ctrl+S) opens over it as a
// window of its own, not under it: where the two meet, the screen shows the chooser.
TEST_F(FirstHour, AFileChooserOpensOverTheSetupDialog) {
    Viewer viewer(dir_.path.string());
    ASSERT_GT(viewer.pid(), 0);
    const long pid = viewer.pid();
    const unsigned long main = wait_for(kMainTitle, pid);
    ASSERT_NE(main, 0u);
    bind_first_camera(main);
    const unsigned long setup = press_for(main, "ctrl+e", kSetupTitle, pid);
    ASSERT_NE(setup, 0u);
    clk::sleep_ms(300);
    const auto alone = x_.capture(setup);
    const WindowGeometry sg = x_.geometry(setup);
    const unsigned long chooser = press_for(main, "ctrl+s", "Save as ...", pid);
    ASSERT_NE(chooser, 0u);
    expect_on_screen(chooser, "file chooser");
    // A window of the setup dialog's: the window manager keeps it above that dialog, whatever
    // is raised meanwhile.
    EXPECT_EQ(x_.owner(chooser), setup);
    const WindowGeometry cg = x_.geometry(chooser);
    const int left = std::max(sg.x, cg.x), top = std::max(sg.y, cg.y);
    const int right = std::min(sg.x + sg.width, cg.x + cg.width);
    const int bottom = std::min(sg.y + sg.height, cg.y + cg.height);
    ASSERT_TRUE(right - left > 50 && bottom - top > 50) << "it opens over the setup dialog";
    // The share of the meeting part that still shows the setup dialog as it was.
    auto setup_shows = [&] {
        const auto now = x_.capture(setup);
        size_t same = 0, all = 0;
        for (int y = top - sg.y; y < std::min(bottom - sg.y, now.height); ++y)
            for (int x = left - sg.x; x < std::min(right - sg.x, now.width); ++x) {
                ++all;
                same += now.at(x, y) == alone.at(x, y);
            }
        return all ? double(same) / double(all) : 1.0;
    };
    EXPECT_TRUE(wait_until([&] { return setup_shows() < 0.5; }))
        << "the setup dialog covers the chooser: " << setup_shows() << " of where they meet";
    key(chooser, "Escape");
    EXPECT_TRUE(wait_gone("Save as ...", pid));
    x_.close(setup);
    EXPECT_TRUE(wait_gone(kSetupTitle, pid));
    x_.close(main);
    EXPECT_EQ(viewer.wait_exit(), 0);
}

// The little-endian 32-bit number at `at` of `bytes`.
uint32_t u32_at(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
}
// An AVI file its writer completed: the RIFF size and the frame count filled in at its close.
bool complete_avi(const std::string& bytes) {
    return bytes.size() > 64 && bytes.compare(0, 4, "RIFF") == 0 &&
           u32_at(bytes, 4) + 8 == bytes.size() && u32_at(bytes, 48) > 0;
}
// A BMP file written whole: the size its header gives.
bool complete_bmp(const std::string& bytes) {
    return bytes.size() > 54 && bytes.compare(0, 2, "BM") == 0 && u32_at(bytes, 2) == bytes.size();
}

// zentavo ended by SIGTERM while it records an AVI file onto a link to an earlier one: the
// recording ends as Stop ends it, the file the link leads to holds the new recording whole, and
// nothing hidden is left beside it. Two signals at once end it at once: the earlier file stays
// as it was or holds the whole recording, with nothing hidden beside it either way. SIGTERM while
// the recorded sequence is saved as BMP files ends the series: every file written is whole.
TEST_F(FirstHour, ASignalDuringARecordingOrASeriesLeavesNoTemporaryFile) {
    namespace fs = std::filesystem;
    enum class Run { avi, aviTwoSignals, series };
    struct Case {
        const char* what;
        Run run;
    };
    const Case cases[] = {{"AVI recording", Run::avi},
                          {"AVI recording, two signals", Run::aviTwoSignals},
                          {"BMP series", Run::series}};
    // The sequence toolbar's buttons (their centres) and the colours of their pictures (a
    // corner's, while they are enabled).
    const int recordX = 107, saveX = 692, aviX = 717, barY = 77;
    const uint32_t aviColour = 0xE695BD, saveColour = 0xE695E6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::testing::TempDir dir{"zentavo-signal-save"};
        const fs::path out = dir.path / "out";
        fs::create_directory(out);
        const std::string earlier = "an earlier recording";
        std::ofstream(out / "earlier.avi") << earlier;
        fs::create_symlink("earlier.avi", out / "film.avi");
        std::ofstream(dir.path / "Zentavo.ini")
            << "\n[Zentavosektion]\nzTavoLanguage=en;\nzTavoNumberOfFramebuffer="
            << (c.run == Run::series ? 100 : 16)
            << ";\nzTavoAVIDateiFormat=film;\nzTavoAVIPfad=" << out.string() << ";\n";
        Viewer viewer(dir.path.string());
        ASSERT_GT(viewer.pid(), 0);
        const long pid = viewer.pid();
        const unsigned long main = wait_for(kMainTitle, pid);
        ASSERT_NE(main, 0u);
        bind_first_camera(main);
        auto shows = [&](int x, uint32_t colour) {
            const auto shot = x_.capture(main);
            return shot.width > x && shot.height > barY && shot.at(x - 4, barY - 4) == colour;
        };
        ASSERT_TRUE(press_until(main, "ctrl+q", [&] { return shows(aviX, aviColour); }))
            << "the sequence toolbar opens";
        auto hidden = [&] {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(out))
                if (e.path().filename().string().rfind('.', 0) == 0)
                    names.push_back(e.path().filename().string());
            return names;
        };
        if (c.run == Run::series) {
            click(main, recordX, barY);
            ASSERT_TRUE(wait_until([&] { return shows(saveX, saveColour); }))
                << "the sequence is recorded";
            click(main, saveX, barY);
            const unsigned long chooser = wait_for("Save as ...", pid);
            ASSERT_NE(chooser, 0u);
            x_.activate(chooser);
            ASSERT_TRUE(x_.type((out / "seq").string()));
            ASSERT_TRUE(x_.key("Return"));
            ASSERT_TRUE(wait_until([&] { return fs::exists(out / "seq00001.bmp"); }))
                << "the series is being saved";
        } else {
            click(main, aviX, barY); // write to AVI: film.avi in the AVI folder
            click(main, recordX, barY);
            // Its temporary file beside the file the link leads to, with frames in it.
            ASSERT_TRUE(wait_until([&] {
                const auto h = hidden();
                std::error_code ec;
                return h.size() == 1 && fs::file_size(out / h[0], ec) > 3 * 640 * 480;
            })) << "the recording runs";
        }
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        if (c.run == Run::aviTwoSignals)
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
        EXPECT_EQ(viewer.wait_exit(), 128 + SIGTERM) << "ended by the signal";
        EXPECT_EQ(hidden(), std::vector<std::string>{}) << "nothing hidden left";
        EXPECT_TRUE(fs::is_symlink(out / "film.avi"));
        EXPECT_EQ(fs::read_symlink(out / "film.avi"), "earlier.avi") << "the link stays";
        const std::string avi = text_of((out / "earlier.avi").string());
        switch (c.run) {
        case Run::avi:
            EXPECT_TRUE(complete_avi(avi)) << "the new recording, whole";
            break;
        case Run::aviTwoSignals:
            EXPECT_TRUE(avi == earlier || complete_avi(avi));
            break;
        case Run::series: {
            EXPECT_EQ(avi, earlier);
            int files = 0;
            for (const auto& e : fs::directory_iterator(out))
                if (e.path().extension() == ".bmp") {
                    ++files;
                    EXPECT_TRUE(complete_bmp(text_of(e.path().string()))) << e.path();
                }
            EXPECT_GE(files, 1);
            break;
        }
        }
    }
}

// The main window opens where it was closed: the frame's place the settings keep is where the
// frame goes at the next start, start after start, whatever frame this desktop draws.
TEST_F(FirstHour, TheMainWindowOpensWhereItWasClosed) {
    std::ofstream(dir_.path / "Zentavo.ini")
        << "\n[Zentavosektion]\nzTavoLanguage=en;\nzTavoPosTop=100;\nzTavoPosLeft=200;\n";
    std::optional<WindowGeometry> first;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Viewer viewer(dir_.path.string());
        ASSERT_GT(viewer.pid(), 0);
        const unsigned long main = wait_for(kMainTitle, viewer.pid());
        ASSERT_NE(main, 0u);
        clk::sleep_ms(300); // placed by the window manager
        const WindowGeometry g = x_.geometry(main);
        if (!first)
            first = g;
        EXPECT_EQ(g.x, first->x);
        EXPECT_EQ(g.y, first->y);
        EXPECT_GE(g.x, 200);
        EXPECT_GE(g.y, 100);
        EXPECT_LT(g.x, 200 + 20) << "the frame at the place kept";
        EXPECT_LT(g.y, 100 + 60) << "the frame at the place kept";
        // A close is refused while the start picture shows: asked again until it goes.
        for (const clk::Deadline d(kLimitMs); x_.find(kMainTitle, viewer.pid()) && !d.expired();
             clk::sleep_ms(300))
            x_.close(main);
        EXPECT_EQ(viewer.wait_exit(), 0);
        const std::string ini = text_of((dir_.path / "Zentavo.ini").string());
        EXPECT_NE(ini.find("zTavoPosTop=100;"), std::string::npos) << ini;
        EXPECT_NE(ini.find("zTavoPosLeft=200;"), std::string::npos) << ini;
    }
}

} // namespace
