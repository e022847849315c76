// VZ3DSuite's tool windows on a desktop with a window manager, driven by real keys and mouse
// moves (the program is built twice into this test: on a 1600 x 1000 and on a 1024 x 768
// screen): the histogram, map, 3D, help and conveyer windows open clear of the main window's
// menu and tool bars and of each other's title and menu bars, a map window opened again comes
// back where it stood, Escape closes each of them, Windows > Histogram brings the histogram back
// in front, and the last field of the tool rows takes a typed value.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_dir.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
namespace clk = platform::clock;
using suite3d_test::kLimitMs;
using suite3d_test::kStepMs;
using suite3d_test::Program;
using suite3d_test::Screenshot;
using suite3d_test::WindowGeometry;
using suite3d_test::X11Windows;

// The menu bar and the first tool row: the top rows of the main window's client area.
constexpr int kBars = 60;
// A window's title and menu bars: the top of its frame to this far into its client area.
constexpr int kMenuBar = 25;
// The least of a title bar's width that a user must see of it: the first letters of the title,
// room for a pointer to drag or raise the window.
constexpr int kTitleInView = 40;

bool Intersect(const WindowGeometry& a, const WindowGeometry& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

long long OverlapArea(const WindowGeometry& a, const WindowGeometry& b) {
    const int w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const int h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? static_cast<long long>(w) * h : 0;
}

std::string Text(const WindowGeometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
           "+" + std::to_string(g.y);
}

// Share of the pixels of rows y0 to y1 that `now` shows as `before` did.
double UnchangedShare(const Screenshot& before, const Screenshot& now, int y0, int y1) {
    if (now.width != before.width || now.height < y1 || before.height < y1 || y1 <= y0)
        return 0;
    size_t same = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < now.width; ++x)
            same += now.at(x, y) == before.at(x, y);
    return double(same) / double(now.width * (y1 - y0));
}

class ToolWindows : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.connected()) << "no display";
        for (const char* sub : {"home", "config"})
            fs::create_directories(root.path / sub);
    }

    // The program on the simulated conveyer control and 3D camera, with the grab settings
    // shipped for them as the machine-wide settings; its main window once it shows. `errors`:
    // a file that takes its standard error.
    std::optional<unsigned long> Start(const std::string& errors = "") {
        program = std::make_unique<Program>(
            std::vector<std::string>{
                "HOME=" + (root.path / "home").string(),
                "XDG_CONFIG_HOME=" + (root.path / "config").string(),
                std::string("VZ_SYSTEM_CONFIG_DIR=") + VZ_SIMULATED_GRAB_SETTINGS, "SERLINK_PORTS=",
                "SERLINK_SIMULATED=trundle,cam3d_euresys", "GSETTINGS_BACKEND=memory"},
            errors);
        if (!program->started())
            return std::nullopt;
        main = WaitFor([](const std::string& t) { return t == suite3d_test::kTitle; });
        if (main) {
            clk::sleep_ms(500);
            bars = x.capture(*main);
        }
        return main;
    }
    std::string Shown() {
        std::string titles = "windows:";
        for (const auto& w : x.shown(program->pid()))
            titles += " \"" + w.title + "\" " + Text(x.outer(w.id));
        return titles;
    }
    std::optional<unsigned long> WaitFor(const std::function<bool(const std::string&)>& wanted,
                                         uint64_t limitMs = kLimitMs) {
        for (const clk::Deadline deadline(limitMs); !deadline.expired() && program->running();
             clk::sleep_ms(kStepMs))
            for (const auto& w : x.shown(program->pid()))
                if (wanted(w.title))
                    return w.id;
        return std::nullopt;
    }
    static std::function<bool(const std::string&)> Titled(const std::string& prefix) {
        return [prefix](const std::string& t) { return t.rfind(prefix, 0) == 0; };
    }
    bool Showing(const std::string& prefix) {
        const auto windows = x.shown(program->pid());
        return std::any_of(windows.begin(), windows.end(),
                           [&](const auto& w) { return Titled(prefix)(w.title); });
    }
    // True once no window whose title begins with `prefix` shows.
    bool Gone(const std::string& prefix) {
        for (const clk::Deadline deadline(kLimitMs / 4); !deadline.expired() && Showing(prefix);
             clk::sleep_ms(kStepMs)) {
        }
        return !Showing(prefix);
    }
    void Keys(unsigned long window, const std::string& keys) {
        x.activate(window);
        clk::sleep_ms(200);
        x.key(keys);
    }
    // The window whose title begins with `prefix`, opened by `keys` in the main window.
    std::optional<unsigned long> Open(const std::string& keys, const std::string& prefix) {
        std::optional<unsigned long> opened;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            Keys(*main, keys);
            opened = WaitFor(Titled(prefix), kLimitMs / 4);
        }
        // The window manager has placed and drawn it: its frame has stood still for a while
        // (a window the program places again after it was mapped moves once more).
        if (opened) {
            WindowGeometry last = x.outer(*opened);
            int still = 0;
            for (const clk::Deadline deadline(kLimitMs / 4); !deadline.expired() && still < 4;) {
                clk::sleep_ms(125);
                const WindowGeometry now = x.outer(*opened);
                still = Text(now) == Text(last) ? still + 1 : 0;
                last = now;
            }
        }
        return opened;
    }

    // What a user sees after each opening: the main window's bars drawn as at the start and no
    // window over them; every window whole on the screen; none over the title or menu bar of a
    // window opened before it, or over half of it.
    void ExpectClear(const std::string& step, const std::vector<unsigned long>& openedInOrder) {
        SCOPED_TRACE(step + "; " + Shown());
        EXPECT_GT(UnchangedShare(bars, x.capture(*main), 0, kBars), 0.99)
            << "the main window's bars stay in view";
        const WindowGeometry m = x.geometry(*main), mo = x.outer(*main);
        const WindowGeometry mainBars{mo.x, mo.y, mo.width, m.y + kBars - mo.y};
        const WindowGeometry screen = x.screen();
        for (size_t i = 0; i < openedInOrder.size(); ++i) {
            const WindowGeometry w = x.outer(openedInOrder[i]);
            EXPECT_FALSE(Intersect(w, mainBars)) << Text(w) << " over the bars " << Text(mainBars);
            EXPECT_TRUE(w.x >= 0 && w.y >= 0 && w.x + w.width <= screen.width &&
                        w.y + w.height <= screen.height)
                << Text(w) << " off the screen";
            for (size_t j = 0; j < i; ++j) {
                const WindowGeometry before = x.outer(openedInOrder[j]);
                const WindowGeometry head{before.x, before.y, before.width,
                                          x.geometry(openedInOrder[j]).y + kMenuBar - before.y};
                EXPECT_FALSE(Intersect(w, head))
                    << Text(w) << " over the title and menu bar of " << Text(before);
                EXPECT_LT(OverlapArea(w, before) * 2,
                          static_cast<long long>(before.width) * before.height)
                    << Text(w) << " hides most of " << Text(before);
            }
        }
    }

    // Every window of `stack` (bottom to top) whole on the screen and clear of the main
    // window's bars, and a part of every title bar in view (no window above it covers that part):
    // wide enough for its first letters and for a pointer to take it.
    void ExpectInView(const std::string& step,
                      const std::vector<std::pair<std::string, unsigned long>>& stack) {
        SCOPED_TRACE(step + "; " + Shown());
        EXPECT_GT(UnchangedShare(bars, x.capture(*main), 0, kBars), 0.99)
            << "the main window's bars stay in view";
        const WindowGeometry m = x.geometry(*main), mo = x.outer(*main);
        const WindowGeometry mainBars{mo.x, mo.y, mo.width, m.y + kBars - mo.y};
        const WindowGeometry screen = x.screen();
        for (size_t i = 0; i < stack.size(); ++i) {
            const auto& [title, id] = stack[i];
            const WindowGeometry w = x.outer(id);
            EXPECT_FALSE(Intersect(w, mainBars))
                << title << " " << Text(w) << " over the bars " << Text(mainBars);
            EXPECT_TRUE(w.x >= 0 && w.y >= 0 && w.x + w.width <= screen.width &&
                        w.y + w.height <= screen.height)
                << title << " " << Text(w) << " off the screen";
            const WindowGeometry bar{w.x, w.y, w.width, std::max(1, x.geometry(id).y - w.y)};
            std::vector<bool> covered(static_cast<size_t>(std::max(0, bar.width)), false);
            std::string over;
            for (size_t j = i + 1; j < stack.size(); ++j) {
                const WindowGeometry above = x.outer(stack[j].second);
                if (!Intersect(above, bar))
                    continue;
                over += " " + stack[j].first + " " + Text(above);
                for (int c = std::max(above.x, bar.x);
                     c < std::min(above.x + above.width, bar.x + bar.width); ++c)
                    covered[static_cast<size_t>(c - bar.x)] = true;
            }
            int longest = 0;
            for (int c = 0, run = 0; c < bar.width; ++c) {
                run = covered[static_cast<size_t>(c)] ? 0 : run + 1;
                longest = std::max(longest, run);
            }
            EXPECT_GE(longest, kTitleInView)
                << "the title bar of " << title << " " << Text(w) << " is hidden by" << over;
        }
    }

    X11Windows x;
    platform::testing::TempDir root{"vz3dsuite-tool-windows"};
    std::unique_ptr<Program> program;
    std::optional<unsigned long> main;
    Screenshot bars;
};

// The suite is named after the screen its program runs on (SuiteWindowsOn1600x1000, ...).
class VZ_TOOL_WINDOWS_SUITE : public ToolWindows {};

// With the histogram open, the range map and the 3D view opened and closed again and again (the
// 3D view by Escape or by its close button): each opening leaves the bars and the windows before
// it in view, and the range map comes back where it stood. The width map keeps a place of its
// own.
TEST_F(VZ_TOOL_WINDOWS_SUITE, ReopenedWindowsLeaveTheBarsAndEachOtherInViewAndStayWhereTheyStood) {
    ASSERT_TRUE(Start().has_value()) << "no main window";
    const auto histogram = Open("ctrl+shift+h", "Histogram");
    ASSERT_TRUE(histogram.has_value()) << Shown();
    ExpectClear("histogram", {*histogram});

    std::optional<WindowGeometry> rangePlace;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto range = Open("ctrl+shift+r", "Range Map");
        ASSERT_TRUE(range.has_value()) << Shown();
        ExpectClear("range map", {*histogram, *range});
        const WindowGeometry place = x.outer(*range);
        if (rangePlace) {
            EXPECT_EQ(Text(place), Text(*rangePlace)) << "the range map comes back where it was";
        }
        rangePlace = place;
        const auto viewer = Open("ctrl+shift+v", "3D Viewer");
        ASSERT_TRUE(viewer.has_value()) << Shown();
        ExpectClear("3D viewer", {*histogram, *range, *viewer});
        if (round % 2 == 0)
            Keys(*viewer, "Escape");
        else
            x.close(*viewer);
        ASSERT_TRUE(Gone("3D Viewer")) << Shown();
        x.close(*range);
        ASSERT_TRUE(Gone("Range Map")) << Shown();
    }

    std::optional<WindowGeometry> widthPlace;
    for (int round = 0; round < 3; ++round) {
        const auto width = Open("ctrl+shift+w", "Width Map");
        ASSERT_TRUE(width.has_value()) << Shown();
        ExpectClear("width map", {*histogram, *width});
        const WindowGeometry place = x.outer(*width);
        if (widthPlace) {
            EXPECT_EQ(Text(place), Text(*widthPlace)) << "no drift";
        }
        widthPlace = place;
        x.close(*width);
        ASSERT_TRUE(Gone("Width Map")) << Shown();
    }
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// With every tool window open at once (the histogram and the four map windows, then the help
// and the conveyer control as well), each one closed and opened again, round after round: every
// window lies whole on the screen, clear of the main window's bars, and every title bar shows at
// least in part under the windows above it (the one opened last lies on top). One program serves
// all the rounds.
TEST_F(VZ_TOOL_WINDOWS_SUITE, EveryReopeningAmongManyOpenWindowsKeepsEveryTitleInView) {
    ASSERT_TRUE(Start().has_value()) << "no main window";
    const struct {
        const char* keys;
        const char* title;
    } windows[] = {{"ctrl+shift+h", "Histogram"},   {"ctrl+shift+r", "Range Map"},
                   {"ctrl+shift+v", "3D Viewer"},   {"ctrl+shift+w", "Width Map"},
                   {"ctrl+shift+q", "Quality Map"}, {"F1", "Help"},
                   {"ctrl+c", "Conveyer Control"}};
    // The shown windows, bottom to top, with their titles.
    std::vector<std::pair<std::string, unsigned long>> stack;
    const auto open = [&](const auto& w) {
        const auto opened = Open(w.keys, w.title);
        ASSERT_TRUE(opened.has_value()) << w.title << "; " << Shown();
        stack.emplace_back(w.title, *opened);
        ExpectInView(std::string("opened ") + w.title, stack);
    };
    const auto reopenAll = [&](size_t count, int rounds) {
        for (int round = 0; round < rounds; ++round)
            for (size_t i = 0; i < count; ++i) {
                SCOPED_TRACE("round " + std::to_string(round));
                const auto& w = windows[i];
                const auto at = std::find_if(stack.begin(), stack.end(),
                                             [&](const auto& s) { return s.first == w.title; });
                ASSERT_NE(at, stack.end());
                Keys(at->second, "Escape");
                ASSERT_TRUE(Gone(w.title)) << Shown();
                stack.erase(at);
                open(w);
                if (testing::Test::HasFatalFailure())
                    return;
            }
    };
    for (size_t i = 0; i < 5; ++i) {
        open(windows[i]);
        ASSERT_FALSE(HasFatalFailure());
    }
    reopenAll(5, 2);
    ASSERT_FALSE(HasFatalFailure());
    for (size_t i = 5; i < std::size(windows); ++i) {
        open(windows[i]);
        ASSERT_FALSE(HasFatalFailure());
    }
    reopenAll(std::size(windows), 2);
    ASSERT_FALSE(HasFatalFailure());
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// The main window the program stored when it closed comes back where it stood at the next start;
// one stored by a larger screen (1600 x 1000), or reaching past this screen's edges, comes back
// whole on this screen. No start prints the toolkit's warnings.
TEST_F(VZ_TOOL_WINDOWS_SUITE, AStoredMainWindowComesBackOnTheScreenWithoutToolkitWarnings) {
    const fs::path ini = root.path / "config" / "vz" / "VZ3DSuite 2.50.ini";
    const fs::path errors = root.path / "errors.txt";
    const auto read = [](const fs::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const auto expectNoToolkitWarnings = [&] {
        const std::string said = read(errors);
        EXPECT_EQ(said.find("Gtk-"), std::string::npos) << said;
        EXPECT_EQ(said.find("GLib-"), std::string::npos) << said;
    };
    // A run that stores the window as this screen shows it.
    ASSERT_TRUE(Start(errors.string()).has_value()) << "no main window";
    const WindowGeometry first = x.outer(*main);
    Keys(*main, "ctrl+q");
    ASSERT_EQ(program->wait_exit(), 0);
    expectNoToolkitWarnings();
    ASSERT_NE(read(ini).find("[Windows/Main]"), std::string::npos) << read(ini);

    const WindowGeometry screen = x.screen();
    const struct {
        const char* what;
        std::string stored; // empty: as the run before stored it
        std::optional<WindowGeometry> expected;
    } cases[] = {
        {"as stored by this screen", "", first},
        {"stored by a 1600 x 1000 screen", "x=0\ny=0\nwidth=1600\nheight=1000\n",
         screen.width >= 1600 ? std::optional(WindowGeometry{0, 0, 1600, 1000}) : std::nullopt},
        {"past the right and bottom edges", "x=700\ny=500\nwidth=900\nheight=600\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.stored.empty())
            std::ofstream(ini) << "[Windows]\n[Windows/Main]\n" << c.stored;
        ASSERT_TRUE(Start(errors.string()).has_value()) << "no main window";
        const WindowGeometry g = x.outer(*main);
        SCOPED_TRACE(Shown());
        EXPECT_TRUE(g.x >= 0 && g.y >= 0 && g.x + g.width <= screen.width &&
                    g.y + g.height <= screen.height)
            << Text(g) << " off the screen";
        if (c.expected) {
            EXPECT_EQ(Text(g), Text(*c.expected));
        }
        Keys(*main, "ctrl+q");
        EXPECT_EQ(program->wait_exit(), 0);
        expectNoToolkitWarnings();
    }
}

// Each tool window opens clear of the main window's bars, and Escape closes it as its close
// button does.
TEST_F(VZ_TOOL_WINDOWS_SUITE, EscapeClosesEachToolWindow) {
    ASSERT_TRUE(Start().has_value()) << "no main window";
    const struct {
        const char* keys;
        const char* title;
    } windows[] = {{"ctrl+shift+h", "Histogram"},
                   {"ctrl+shift+r", "Range Map"},
                   {"ctrl+shift+v", "3D Viewer"},
                   {"ctrl+shift+q", "Quality Map"},
                   {"F1", "Help"},
                   {"ctrl+c", "Conveyer Control"}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.title);
        const auto opened = Open(w.keys, w.title);
        ASSERT_TRUE(opened.has_value()) << Shown();
        ExpectClear("opened", {*opened});
        Keys(*opened, "Escape");
        EXPECT_TRUE(Gone(w.title)) << "Escape closes it; " << Shown();
    }
    // The conveyer control, only hidden, opens again.
    const auto again = Open("ctrl+c", "Conveyer Control");
    ASSERT_TRUE(again.has_value()) << Shown();
    Keys(*again, "Escape");
    EXPECT_TRUE(Gone("Conveyer Control"));
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// The histogram, hidden under the range map that the user drags over it, comes back in front
// with Windows > Histogram.
TEST_F(VZ_TOOL_WINDOWS_SUITE, TheWindowsMenuBringsTheHistogramToTheFront) {
    ASSERT_TRUE(Start().has_value()) << "no main window";
    const auto histogram = Open("ctrl+shift+h", "Histogram");
    ASSERT_TRUE(histogram.has_value()) << Shown();
    const Screenshot alone = x.capture(*histogram);
    const auto range = Open("ctrl+shift+r", "Range Map");
    ASSERT_TRUE(range.has_value()) << Shown();
    // The range map dragged by the left of its title bar onto the histogram.
    const WindowGeometry h = x.outer(*histogram);
    Screenshot covered = alone;
    for (int attempt = 0; attempt < 3 && UnchangedShare(alone, covered, 0, covered.height) >= 0.5;
         ++attempt) {
        const WindowGeometry r = x.outer(*range), rc = x.geometry(*range);
        const int grabX = r.x + 40, grabY = r.y + (rc.y - r.y) / 2;
        x.drag(grabX, grabY, grabX + (h.x - r.x), grabY + (h.y - r.y));
        clk::sleep_ms(500);
        covered = x.capture(*histogram);
    }
    ASSERT_LT(UnchangedShare(alone, covered, 0, covered.height), 0.5)
        << "the range map covers the histogram; " << Shown();

    Keys(*main, "alt+w");
    clk::sleep_ms(300);
    x.key("h");
    Screenshot now;
    for (const clk::Deadline deadline(kLimitMs / 4); !deadline.expired(); clk::sleep_ms(kStepMs)) {
        now = x.capture(*histogram);
        if (UnchangedShare(alone, now, 0, now.height) > 0.97)
            break;
    }
    EXPECT_GT(UnchangedShare(alone, now, 0, now.height), 0.97)
        << "the histogram shows in front again; " << Shown();
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

// The last field of the tool rows, the vertical crosshair's column, is on the screen and takes
// a typed column while the camera grabs: the crosshair line shows there in the live image.
TEST_F(VZ_TOOL_WINDOWS_SUITE, TheToolRowsLastFieldTakesATypedValue) {
    ASSERT_TRUE(Start().has_value()) << "no main window";
    Keys(*main, "ctrl+g");
    ASSERT_TRUE(WaitFor([](const std::string& t) {
                    return t.size() > 11 && t.compare(t.size() - 11, 11, " - Grabbing") == 0;
                }).has_value())
        << Shown();
    Keys(*main, "ctrl+shift+c"); // the crosshairs over the live image

    // The fields are the white boxes of the tool rows above the live image (the choices' and
    // the spin fields, enabled while grabbing); the last of them lies furthest down and right.
    const WindowGeometry m = x.geometry(*main);
    struct Field {
        int x0 = 0, x1 = 0, y = 0;
    };
    const auto findLastField = [&]() -> std::optional<Field> {
        const Screenshot shot = x.capture(*main);
        std::vector<Field> runs;
        for (int y = 0; y < std::min(shot.height, 140); ++y)
            for (int xx = 0, run = 0; xx <= shot.width; ++xx) {
                if (xx < shot.width && shot.at(xx, y) == 0xFFFFFF) {
                    ++run;
                    continue;
                }
                if (run >= 30)
                    runs.push_back({xx - run, xx, y});
                run = 0;
            }
        if (runs.empty())
            return std::nullopt;
        const int lowest = std::max_element(runs.begin(), runs.end(), [](auto& a, auto& b) {
                               return a.y < b.y;
                           })->y;
        Field last{-1, 0, lowest - 8};
        for (const Field& f : runs)
            if (f.y > lowest - 20 && f.x0 > last.x0) {
                last.x0 = f.x0;
                last.x1 = f.x1;
            }
        return last;
    };
    std::optional<Field> field;
    for (const clk::Deadline deadline(kLimitMs / 4); !deadline.expired() && !field;
         clk::sleep_ms(kStepMs))
        field = findLastField();
    ASSERT_TRUE(field.has_value()) << "no field in the tool rows";
    // Its two buttons beside it fit too.
    EXPECT_LE(field->x1 + 60, m.width) << "the field is cut by the window's edge";

    // Columns of the live image that the crosshair draws (cyan from top to bottom).
    const auto cyanColumns = [&] {
        const Screenshot shot = x.capture(*main);
        std::vector<int> columns;
        for (int xx = 0; xx < shot.width; ++xx) {
            int cyan = 0;
            for (int y = shot.height / 3; y < shot.height * 2 / 3; ++y)
                cyan += shot.at(xx, y) == 0x00FFFF ? 1 : 0;
            if (cyan > shot.height / 6)
                columns.push_back(xx);
        }
        return columns;
    };
    const std::vector<int> before = cyanColumns();
    x.click_in(*main, (field->x0 + field->x1) / 2, field->y);
    clk::sleep_ms(200);
    x.key("ctrl+a");
    x.type("100");
    x.key("Return");
    std::vector<int> after;
    for (const clk::Deadline deadline(kLimitMs / 4); !deadline.expired(); clk::sleep_ms(kStepMs)) {
        after = cyanColumns();
        if (!after.empty() && after != before)
            break;
    }
    EXPECT_FALSE(after.empty()) << "a vertical crosshair shows";
    EXPECT_NE(after, before) << "it moved to the typed column";
    Keys(*main, "ctrl+q");
    EXPECT_EQ(program->wait_exit(), 0);
}

} // namespace
