#pragma once
// The test's view of the X display a program runs on: its top-level windows by title, their
// place on the screen, and the close request a window manager would send.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace suite3d_test {

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// What a window shows: 0xRRGGBB per pixel, row by row.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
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
    // Where the window lies on the screen and its size.
    WindowGeometry geometry(unsigned long window);
    // The window's pixels as the screen shows them.
    Screenshot capture(unsigned long window);
    // Asks the window to close (WM_DELETE_WINDOW), as a window manager's close button does.
    void close(unsigned long window);

private:
    void* display_ = nullptr;
};

} // namespace suite3d_test
