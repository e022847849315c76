// The tool-window rule worked out by hand on 1024 x 768 and 1600 x 1000 screens: owners maximised,
// beside free room and at the screen's foot, windows larger than the screen, windows open
// already, a cascade once no room is left, and the crowded screen where windows are reopened
// round after round with every title kept in view.
#include "platform/window_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
void PrintTo(const WindowRect& r, std::ostream* out) {
    *out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}
} // namespace platform

namespace {

using platform::WindowOwner;
using platform::WindowRect;

constexpr int kTitle = platform::kWindowTitleHeight;
const WindowRect kSmall{0, 0, 1024, 768};
const WindowRect kLarge{0, 0, 1600, 1000};
// Maximised owners whose content starts 90 rows down (title, menu and tool bars).
const WindowOwner kSmallMax{kSmall, 90, kSmall};
const WindowOwner kLargeMax{kLarge, 90, kLarge};

// What every result holds: inside the work area, clear of the owner's bars, and no other
// window's title under it.
void expectSound(const WindowOwner& owner, const WindowRect& r,
                 const std::vector<WindowRect>& others) {
    EXPECT_TRUE(owner.work_area.contains(r)) << ::testing::PrintToString(r);
    EXPECT_FALSE(platform::covers_owner_bars(owner, r)) << ::testing::PrintToString(r);
    for (const WindowRect& other : others)
        EXPECT_FALSE(r.intersects({other.x, other.y, other.width, kTitle}))
            << ::testing::PrintToString(r) << " hides the title of "
            << ::testing::PrintToString(other);
}

TEST(WindowPlace, FreeSpaceBesideOrBelowTheBarsSizedDownToIt) {
    const struct {
        const char* name;
        WindowOwner owner;
        int width, height;
        std::vector<WindowRect> others;
        WindowRect place;
    } cases[] = {
        {"room on the right",
         {{100, 100, 600, 500}, 170, kLarge},
         300,
         400,
         {},
         {700, 100, 300, 400}},
        {"room on the left only",
         {{1000, 100, 600, 500}, 170, kLarge},
         300,
         400,
         {},
         {700, 100, 300, 400}},
        {"beside, held on the screen",
         {{100, 800, 400, 200}, 870, kLarge},
         300,
         400,
         {},
         {500, 600, 300, 400}},
        {"maximised: at its right edge below the bars",
         {kLarge, 90, kLarge},
         702,
         775,
         {},
         {898, 90, 702, 775}},
        {"owner at the screen's foot: above it",
         {{0, 700, 1600, 300}, 790, kLarge},
         400,
         500,
         {},
         {1200, 200, 400, 500}},
        // The windows of the problem report at 1024 x 768: both taller than the free space.
        {"features taller than the screen", kSmallMax, 702, 775, {}, {322, 90, 702, 678}},
        {"histogram taller than the screen", kSmallMax, 1002, 825, {}, {22, 90, 1002, 678}},
        {"wider and taller than the screen", kSmallMax, 1400, 900, {}, {0, 90, 1024, 678}},
        // A work area that leaves out a panel at the top.
        {"below a panel",
         {{0, 24, 1024, 744}, 114, {0, 24, 1024, 744}},
         702,
         775,
         {},
         {322, 114, 702, 654}},
        // Camera Features open at 1600 x 1000: the histogram's title stays clear of it.
        {"beside a window already open",
         kLargeMax,
         1002,
         825,
         {{898, 90, 702, 775}},
         {0, 175, 1002, 825}},
        {"two already open: a place clear of both titles",
         kLargeMax,
         400,
         300,
         {{898, 90, 702, 775}, {0, 90, 898, 400}},
         {498, 490, 400, 300}},
        // At 1024 x 768 no place leaves Camera Features' title free: a step down.
        {"no room beside it: a step down",
         kSmallMax,
         1002,
         825,
         {{322, 90, 702, 678}},
         {0, 90 + kTitle, 1002, 678 - kTitle}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowRect r = platform::tool_window_place(c.owner, c.width, c.height, c.others);
        EXPECT_EQ(r, c.place);
        expectSound(c.owner, r, c.others);
    }
}

// Windows opened one after another on the owner's free space until none is left: each keeps
// every earlier title in view; at 1600 x 1000 the second still finds a place beside the first,
// then they cascade below the bars a title's height apart.
TEST(WindowPlace, NoRoomLeftCascadesWithEveryTitleInView) {
    const struct {
        WindowOwner owner;
        size_t firstInCascade;
    } cases[] = {{kSmallMax, 0}, {kLargeMax, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner.work_area.width);
        std::vector<WindowRect> open;
        for (size_t n = 0; n < 7; ++n) {
            SCOPED_TRACE(n);
            const WindowRect r = platform::tool_window_place(c.owner, 900, 700, open);
            expectSound(c.owner, r, open);
            EXPECT_GE(r.height, (c.owner.work_area.bottom() - 90) / 2);
            if (n > c.firstInCascade)
                EXPECT_EQ(r.y - open.back().y, kTitle);
            // Shown on top of the earlier ones: its own title is in view.
            open.push_back(r);
        }
    }
}

TEST(WindowPlace, APlaceOnTheScreenOffTheBarsAndTitlesIsKept) {
    const std::vector<WindowRect> open{{898, 90, 702, 775}};
    const struct {
        const char* name;
        WindowRect window;
        bool kept;
    } cases[] = {
        {"moved by the user below the bars", {40, 140, 500, 400}, true},
        {"beside the titles of others, over their content", {700, 200, 500, 400}, true},
        {"over the menu bar", {40, 60, 500, 400}, false},
        {"over another window's title", {700, 100, 500, 400}, false},
        {"partly off the screen", {1400, 200, 500, 400}, false},
        {"taller than the screen", {40, 140, 500, 1000}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::window_place_fits(kLargeMax, c.window, open), c.kept);
        const WindowRect r = platform::keep_or_place_tool_window(kLargeMax, c.window, open);
        if (c.kept)
            EXPECT_EQ(r, c.window);
        else
            expectSound(kLargeMax, r, open);
    }
}

// The widest run of the columns of the top `rows` of stack[i] that no window above it covers.
int widestTitleInView(const std::vector<WindowRect>& stack, size_t i, int rows) {
    const WindowRect& w = stack[i];
    const WindowRect bar{w.x, w.y, w.width, rows};
    std::vector<bool> hidden(static_cast<size_t>(w.width), false);
    for (size_t j = i + 1; j < stack.size(); ++j) {
        const WindowRect& upper = stack[j];
        if (!upper.intersects(bar))
            continue;
        for (int x = std::max(upper.x, bar.x); x < std::min(upper.right(), bar.right()); ++x)
            hidden[static_cast<size_t>(x - w.x)] = true;
    }
    int widest = 0;
    for (int x = 0, run = 0; x < w.width; ++x) {
        run = hidden[static_cast<size_t>(x)] ? 0 : run + 1;
        widest = std::max(widest, run);
    }
    return widest;
}

// Seven tool windows opened one after another on an owner that fills the screen, then each
// closed and opened again, round after round, each new one on top: every window stays whole on
// the screen below the bars, and of every title a part wide enough to read and take shows under
// the windows above it (the cascade alone put windows on one another there).
TEST(WindowPlace, OnACrowdedScreenEveryTitleKeepsAPartInView) {
    constexpr int kTitleInView = 40;
    const std::pair<int, int> sizes[] = {{320, 240}, {640, 480}, {640, 480}, {640, 480},
                                         {640, 480}, {700, 480}, {333, 443}};
    for (const int title : {30, 60})
        for (const WindowRect screen : {kSmall, kLarge}) {
            SCOPED_TRACE(std::to_string(screen.width) + " wide, titles " + std::to_string(title));
            const WindowOwner owner{screen, 129, screen};
            std::vector<size_t> ids; // bottom to top
            std::vector<WindowRect> stack;
            const auto open = [&](size_t n) {
                const WindowRect r = platform::stacked_tool_window_place(
                    owner, sizes[n].first, sizes[n].second, {stack, {}}, title);
                ids.push_back(n);
                stack.push_back(r);
                SCOPED_TRACE("opened " + std::to_string(n));
                for (size_t i = 0; i < stack.size(); ++i) {
                    const WindowRect& w = stack[i];
                    EXPECT_TRUE(screen.contains(w)) << ::testing::PrintToString(w);
                    EXPECT_FALSE(platform::covers_owner_bars(owner, w))
                        << ::testing::PrintToString(w);
                    EXPECT_GE(w.height, std::min(sizes[ids[i]].second, (screen.height - 129) / 3));
                    EXPECT_GE(widestTitleInView(stack, i, title), kTitleInView)
                        << "window " << ids[i] << " at " << ::testing::PrintToString(w);
                }
            };
            for (size_t n = 0; n < std::size(sizes); ++n)
                open(n);
            for (int round = 0; round < 3; ++round)
                for (size_t n = 0; n < std::size(sizes); ++n) {
                    const size_t at =
                        static_cast<size_t>(std::find(ids.begin(), ids.end(), n) - ids.begin());
                    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
                    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(at));
                    open(n);
                }
        }
}

// Where the program knows only when it showed and activated its windows: lowest shown first, and
// a window shown earlier but activated later may lie above one shown after it.
TEST(WindowPlace, StackingGuessedFromWhenWindowsWereShownAndActivated) {
    const WindowRect a{0, 100, 300, 200}, b{100, 150, 300, 200}, c{200, 200, 300, 200};
    const platform::StackedWindows stack =
        platform::stacked_by_stamps({{c, 5, 5}, {a, 1, 7}, {b, 3, 3}});
    EXPECT_EQ(stack.windows, (std::vector<WindowRect>{a, b, c}));
    const std::vector<std::vector<bool>> above{
        {false, true, true},  // b and c shown after a
        {true, false, true},  // a activated after b
        {true, false, false}, // a activated after c; b neither shown nor activated after it
    };
    EXPECT_EQ(stack.may_lie_above, above);
}

TEST(WindowPlace, OnlyAPlaceOverTheBarsCounts) {
    EXPECT_TRUE(platform::covers_owner_bars(kLargeMax, {0, 0, 702, 770}));
    EXPECT_TRUE(platform::covers_owner_bars(kLargeMax, {1000, 89, 200, 200}));
    EXPECT_FALSE(platform::covers_owner_bars(kLargeMax, {578, 90, 702, 770}));
    EXPECT_FALSE(
        platform::covers_owner_bars({{100, 100, 600, 500}, 170, kLarge}, {700, 0, 300, 400}));
    // An owner without bars has none to cover, and its whole screen is free.
    const WindowOwner bare{{0, 0, 600, 500}, 0, kSmall};
    EXPECT_FALSE(platform::covers_owner_bars(bare, {0, 0, 300, 300}));
    EXPECT_TRUE(kSmall.contains(platform::tool_window_place(bare, 2000, 2000)));
}

} // namespace
