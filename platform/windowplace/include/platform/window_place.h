#pragma once
// Where a program's tool windows open beside its main window, in plain screen rectangles, so that
// programs on any toolkit share one rule. The free space is the screen's work area without the
// owner's title, menu and tool bars: beside the owner where the screen has room, below its bars,
// above it where it stands low. A window too large for the free space is sized down to it; a
// place on the screen that covers none of the bars and none of the program's other windows'
// title bars is kept (a window the user moved opens where it was); else the window takes a place
// clear of the other windows where there is one, else one beside them that leaves their title
// bars in view, else a cascade below the bars in which every title stays in view.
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

} // namespace platform
