#pragma once
// Where a program's tool windows open beside its main window, in plain screen rectangles, so that
// programs on any toolkit share one rule. The free space is the screen's work area without the
// owner's title, menu and tool bars: beside the owner where the screen has room, below its bars,
// above it where it stands low. A window too large for the free space is sized down to it; a
// place on the screen that covers none of the bars and none of the program's other windows'
// title bars is kept (a window the user moved opens where it was); else the window takes a place
// clear of the other windows where there is one, else one beside them that leaves their title
// bars in view, else a cascade below the bars in which every title stays in view. Told how the
// other windows are stacked, the rule also minds a crowded screen: where that place would hide most
// of another window or take most of what showed of its title, it takes the place below the bars
// that leaves of every title enough to read and take, shortening the window where that helps.
// Plain functions of their arguments: safe on any thread.
#include <vector>

namespace platform {

// A rectangle on the screen: left, top, width and height in pixels (right and bottom exclusive).
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    bool intersects(const WindowRect& other) const {
        return !empty() && !other.empty() && x < other.right() && other.x < right() &&
               y < other.bottom() && other.y < bottom();
    }
    bool contains(const WindowRect& other) const {
        return other.x >= x && other.y >= y && other.right() <= right() &&
               other.bottom() <= bottom();
    }
    bool operator==(const WindowRect&) const = default;
};

// The owner as the rule sees it: its outer rectangle, the screen row where its content starts
// (below its menu and tool bars), and the screen's work area (without panels and docks).
struct WindowOwner {
    WindowRect frame;
    int content_top = 0;
    WindowRect work_area;
};

// The band at the top of a window that another must leave in view: its title bar, and the menu
// bar below it where a program's tool windows have one.
inline constexpr int kWindowTitleHeight = 30;

// Whether a window at `window` (outer rectangle) covers part of the owner's title, menu and tool
// bars.
bool covers_owner_bars(const WindowOwner& owner, const WindowRect& window);

// Whether a window may stay at `window`: wholly inside the work area, clear of the owner's bars
// and of the title bands (`title_height` high) of every one of `others`.
bool window_place_fits(const WindowOwner& owner, const WindowRect& window,
                       const std::vector<WindowRect>& others,
                       int title_height = kWindowTitleHeight);

// The outer rectangle for a window of outer size `width` x `height` by the rule above, `others`
// being the outer rectangles of the program's other shown windows: inside the work area, clear
// of the owner's bars, as large as asked where the free space allows and sized down to it where
// it does not.
WindowRect tool_window_place(const WindowOwner& owner, int width, int height,
                             const std::vector<WindowRect>& others = {},
                             int title_height = kWindowTitleHeight);

// `window` kept where it fits, else placed by tool_window_place with its size.
WindowRect keep_or_place_tool_window(const WindowOwner& owner, const WindowRect& window,
                                     const std::vector<WindowRect>& others = {},
                                     int title_height = kWindowTitleHeight);

// The program's other shown windows as the window manager stacks them: their outer rectangles,
// bottom to top, and, where the program cannot tell one order, which may lie above which
// (`may_lie_above[i][j]`: `windows[j]` may lie above `windows[i]`). Without `may_lie_above` each
// window lies above those before it.
struct StackedWindows {
    std::vector<WindowRect> windows;
    std::vector<std::vector<bool>> may_lie_above;
};

// A window with what the program knows of its stacking: when it last showed or raised it, and
// when the window was last activated (a click raises it; the focus a window manager hands on when
// a window closes raises nothing).
struct StampedWindow {
    WindowRect frame;
    unsigned long shown = 0;
    unsigned long activated = 0;
};

// The stacking guessed from the stamps: lowest shown first, and a window may lie above another
// where it was shown or activated later.
StackedWindows stacked_by_stamps(std::vector<StampedWindow> windows);

// tool_window_place for a window that opens on top of `others`, minding a crowded screen: where
// the rule's place hides more than half of another window, or leaves less than a few words of a
// title that showed more, the place below the owner's bars (in steps across and down the work
// area, the window shortened down to a third of the free height at most) that keeps the most of
// every title in view, hides most of no window where it can, is shortened least and lies nearest
// the rule's own place.
WindowRect stacked_tool_window_place(const WindowOwner& owner, int width, int height,
                                     const StackedWindows& others,
                                     int title_height = kWindowTitleHeight);

// `window` kept where it fits, else placed by stacked_tool_window_place with its size.
WindowRect keep_or_place_stacked_tool_window(const WindowOwner& owner, const WindowRect& window,
                                             const StackedWindows& others,
                                             int title_height = kWindowTitleHeight);

} // namespace platform
