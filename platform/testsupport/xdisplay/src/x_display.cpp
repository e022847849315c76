// The X display for tests: top-level windows by title and process, their geometry, pixels and
// owners, close requests, and clicks, drags and keys sent through xdotool.
#include "platform/x_display.h"

#include <algorithm>
#include <spawn.h>
#include <sys/wait.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// At file scope: declared inside the unnamed namespace it would name a variable of that
// namespace, which nothing defines.
extern char** environ;

namespace platform::testing {

namespace {

// Queries, screen reads and close requests use the Xlib connection the constructor opens, while
// moves, clicks and keys each run one xdotool process and wait for it to end. The connection is
// held as a void pointer and cast back here. Window ids found by a search are passed to the later
// calls; if a window has vanished by then, its request fails without ending the program, because
// the constructor replaces Xlib's error handler. The Xlib calls need connected() to be true;
// owner() alone tests for that itself.
Display* D(void* display) {
    return static_cast<Display*>(display);
}

// Gives -1, which is no process's id, when the window has no usable _NET_WM_PID.
long PidOf(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands format 32 items over as longs, even where a long has 64 bits, hence the cast.
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

// Depth first, a window before its children. Map state and title decide a match but not the
// descent: a window manager often puts a program's window inside a frame of its own, so the search
// goes on below windows that do not match.
std::optional<Window> Search(Display* d, Window w, const std::string& title, long pid) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state == IsViewable) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) != 0 && name != nullptr) {
            const bool match = title == name;
            XFree(name);
            if (match && PidOf(d, w) == pid)
                return w;
        }
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window that has gone meanwhile only ends its own branch; the caller's loop goes on with
    // its siblings.
    if (XQueryTree(d, w, &root, &parent, &children, &count) == 0)
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = Search(d, children[i], title, pid);
    if (children != nullptr)
        XFree(children);
    return found;
}

// The same walk as Search, except that a match neither ends it nor keeps it from the window's own
// children.
void Collect(Display* d, Window w, long pid, std::vector<ShownWindow>& out) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, w, &attributes) != 0 && attributes.map_state == IsViewable) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) != 0 && name != nullptr) {
            if (PidOf(d, w) == pid)
                out.push_back({w, name});
            XFree(name);
        }
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
        Collect(d, children[i], pid, out);
    if (children != nullptr)
        XFree(children);
}

// Runs xdotool with the given arguments (no shell in between); true when it succeeded.
bool Xdotool(std::vector<std::string> arguments) {
    // Inserted before argv is filled, since argv points into these strings and a later insert
    // could move them.
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keeps whatever xdotool prints out of the test's own output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "xdotool", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number; without a child there is nothing to wait for.
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    // A child ended by a signal counts as failed, like one with a non-zero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

namespace {

// Windows of other programs come and go while the tree is searched; a request about one that
// has just gone fails, which is no failure of the search.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

X11Windows::X11Windows() : display_(XOpenDisplay(nullptr)) {
    // The handler is process-wide and stays after this object goes. Xlib's default one would end
    // the test program at the first request about a vanished window.
    XSetErrorHandler(IgnoreErrors);
}

X11Windows::~X11Windows() {
    if (display_ != nullptr)
        XCloseDisplay(D(display_));
}

std::optional<unsigned long> X11Windows::find(const std::string& title, long pid) {
    Display* d = D(display_);
    // Waits until the server has handled all earlier requests, so the search sees their effect;
    // False keeps queued events.
    XSync(d, False);
    return Search(d, DefaultRootWindow(d), title, pid);
}

WindowGeometry X11Windows::geometry(unsigned long window) {
    Display* d = D(display_);
    XWindowAttributes a{};
    XGetWindowAttributes(d, window, &a);
    int x = 0, y = 0;
    Window child = 0;
    // A window's own x and y are relative to its parent, which may be a frame, so its corner is
    // translated to root coordinates.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

WindowGeometry X11Windows::outer(unsigned long window) {
    Display* d = D(display_);
    WindowGeometry g = geometry(window);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 4) {
            // left, right, top, bottom; format 32 comes as longs
            const long* e = reinterpret_cast<const long*>(data);
            // For example, a 640x480 window at (100, 150) with extents 2, 2, 30, 2 gives a frame
            // at (98, 120) of 644x512.
            g.x -= static_cast<int>(e[0]);
            g.y -= static_cast<int>(e[2]);
            g.width += static_cast<int>(e[0] + e[1]);
            g.height += static_cast<int>(e[2] + e[3]);
        }
        XFree(data);
    }
    return g;
}

Screenshot X11Windows::capture(unsigned long window) {
    Display* d = D(display_);
    XSync(d, False);
    // Read from the screen, so that a window partly off it still gives what shows.
    const WindowGeometry g = geometry(window);
    const int screenWidth = DisplayWidth(d, DefaultScreen(d));
    const int screenHeight = DisplayHeight(d, DefaultScreen(d));
    // Clipped to the screen, as XGetImage fails for a rectangle reaching outside the root window.
    // A window at x -20 and 100 wide gives x0 0 and width 80, so column 0 of the shot is the
    // window's column 20.
    const int x0 = std::max(g.x, 0), y0 = std::max(g.y, 0);
    const int width = std::min(g.x + g.width, screenWidth) - x0;
    const int height = std::min(g.y + g.height, screenHeight) - y0;
    Screenshot shot;
    // Nothing of the window lies on the screen, or its size could not be read; the shot stays 0x0.
    if (width <= 0 || height <= 0)
        return shot;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Row by row, the order Screenshot::at() indexes; the mask drops bits above the 24 of the
    // colour.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shot.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return shot;
}

void X11Windows::close(unsigned long window) {
    Display* d = D(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, which decides
    // itself whether to close.
    XSendEvent(d, window, False, NoEventMask, &e);
    // XSendEvent only queues the request; the flush sends it, without waiting for the window to
    // go.
    XFlush(d);
}

std::vector<ShownWindow> X11Windows::shown(long pid) {
    Display* d = D(display_);
    XSync(d, False);
    std::vector<ShownWindow> windows;
    Collect(d, DefaultRootWindow(d), pid, windows);
    return windows;
}

WindowGeometry X11Windows::screen() {
    Display* d = D(display_);
    // Read from what Xlib holds for the connection, without asking the server.
    return {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

std::optional<unsigned long> X11Windows::owner(unsigned long window) {
    Display* d = D(display_);
    Window owner = None;
    if (d == nullptr || XGetTransientForHint(d, window, &owner) == 0 || owner == None)
        return std::nullopt;
    return static_cast<unsigned long>(owner);
}

WindowState X11Windows::state(unsigned long window) {
    Display* d = D(display_);
    XSync(d, False);
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    WindowState state = WindowState::unknown;
    // The property's type is WM_STATE itself. Its first item is the state, the only one used here.
    if (XGetWindowProperty(d, window, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (type == wmState && format == 32 && count >= 1) {
            const long value = *reinterpret_cast<long*>(data);
            // Only values WindowState names are cast; a 2, say, stays unknown.
            if (value == 0 || value == 1 || value == 3)
                state = static_cast<WindowState>(value);
        }
        XFree(data);
    }
    return state;
}

bool X11Windows::move(unsigned long window, int x, int y) {
    // With --sync xdotool waits for the move to take effect, so a geometry() call afterwards sees
    // the new place.
    return Xdotool(
        {"windowmove", "--sync", std::to_string(window), std::to_string(x), std::to_string(y)});
}

bool X11Windows::minimize(unsigned long window) {
    return Xdotool({"windowminimize", "--sync", std::to_string(window)});
}

bool X11Windows::activate(unsigned long window) {
    return Xdotool({"windowactivate", "--sync", std::to_string(window)});
}

bool X11Windows::click(int x, int y, int button) {
    // One xdotool run does both, and --sync holds the click back until the pointer has arrived.
    return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                    std::to_string(button)});
}

bool X11Windows::click_in(unsigned long window, int x, int y, int button) {
    // Read afresh at each click, as the window may have moved: (10, 20) in a window at (200, 150)
    // clicks (210, 170). The window is not raised first, so one covering that point gets the
    // click.
    const WindowGeometry g = geometry(window);
    return click(g.x + x, g.y + y, button);
}

bool X11Windows::double_click(int x, int y) {
    // Two clicks of button 1, 80 ms apart.
    return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                    "--repeat", "2", "--delay", "80", "1"});
}

bool X11Windows::drag(int fromX, int fromY, int toX, int toY) {
    // The stop halfway gives the program a movement with the button held before the target: from
    // (100, 100) to (300, 200) it passes (200, 150).
    return Xdotool({"mousemove", "--sync", std::to_string(fromX), std::to_string(fromY),
                    "mousedown", "1", "mousemove", "--sync", std::to_string((fromX + toX) / 2),
                    std::to_string((fromY + toY) / 2), "mousemove", "--sync", std::to_string(toX),
                    std::to_string(toY), "mouseup", "1"});
}

bool X11Windows::key(const std::string& keys) {
    std::vector<std::string> arguments{"key", "--delay", "30"};
    size_t start = 0;
    while (start < keys.size()) {
        const size_t end = keys.find(' ', start);
        const std::string one = keys.substr(start, end == std::string::npos ? end : end - start);
        // Skips the empty piece between two spaces: "Tab  space" gives "Tab", "" and "space", and
        // two keys are sent. "ctrl+q" has no space and stays one argument.
        if (!one.empty())
            arguments.push_back(one);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return Xdotool(arguments);
}

bool X11Windows::type(const std::string& text) {
    // The "--" ends the options, so text starting with a dash is typed too.
    return Xdotool({"type", "--delay", "30", "--", text});
}

} // namespace platform::testing
