#pragma once
// The test's view of the X display a program runs on: its top-level windows by title, their
// place on the screen and pixels, the close request a window manager sends, and input as a user
// gives it (pointer moves, clicks and key presses sent to the X server through xdotool, so the
// program receives them exactly as from a mouse and keyboard).
// One object per thread; it holds its own connection to $DISPLAY.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// What a window shows: 0xRRGGBB per pixel, row by row.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// A top-level window's state as its window manager keeps it (the ICCCM WM_STATE property).
enum class WindowState { withdrawn = 0, normal = 1, iconic = 3, unknown = -1 };

struct ShownWindow {
    unsigned long id = 0;
    std::string title;
};

class X11Windows {
public:
    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool connected() const { return display_ != nullptr; }
    // A mapped window titled `title` (its WM_NAME) of the process `pid` (its _NET_WM_PID), or
    // nothing: other programs on the display may show windows of the same title.
    std::optional<unsigned long> find(const std::string& title, long pid);
    // Every mapped, titled window of the process `pid`.
    std::vector<ShownWindow> shown(long pid);
    // Where the window lies on the screen and its size.
    WindowGeometry geometry(unsigned long window);
    // The same with the window manager's frame around it (title bar and borders, as the window
    // manager tells them in _NET_FRAME_EXTENTS; the window alone without one).
    WindowGeometry outer(unsigned long window);
    // The window's pixels as the screen shows them.
    Screenshot capture(unsigned long window);
    // Asks the window to close (WM_DELETE_WINDOW), as a window manager's close button does.
    void close(unsigned long window);
    // The screen's size.
    WindowGeometry screen();
    // The window `window` belongs to (its WM_TRANSIENT_FOR: a dialog's owner, which the window
    // manager keeps it above), or nothing.
    std::optional<unsigned long> owner(unsigned long window);
    // Normal, iconic (minimised) or withdrawn (hidden); unknown for a window the window manager
    // has not managed yet or no longer manages.
    WindowState state(unsigned long window);

    // Real input. Each returns false when the event could not be sent.
    // Raises the window and gives it the keyboard, as a click on its title bar does; a
    // minimised window is restored, as a click on its entry in a window list does.
    bool activate(unsigned long window);
    // Moves the pointer to (x, y) on the screen and clicks `button` (1 left, 3 right).
    bool click(int x, int y, int button = 1);
    // Moves the window's frame to (x, y) on the screen, as a window manager's move does.
    bool move(unsigned long window, int x, int y);
    // Minimises the window as a window list or its title bar's button does (WM_CHANGE_STATE).
    bool minimize(unsigned long window);
    // Clicks at (x, y) inside the window (relative to its top-left corner).
    bool click_in(unsigned long window, int x, int y, int button = 1);
    bool double_click(int x, int y);
    // Presses and releases pointer button 1 at `from`, moving to `to` in between.
    bool drag(int fromX, int fromY, int toX, int toY);
    // Key presses in xdotool's notation: "Return", "ctrl+q", "alt+F4", "Tab Tab space".
    bool key(const std::string& keys);
    // Types the text character by character into the window that has the keyboard.
    bool type(const std::string& text);

private:
    void* display_ = nullptr;
};

} // namespace platform::testing
