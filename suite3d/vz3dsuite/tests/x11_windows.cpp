/*
 * Finds a program's window on the X display by title and process, measures it, copies its pixels
 * and asks it to close. A caller gets a window id from the search, which walks the tree down from
 * the root, and hands that id to the other calls. They share one display connection, opened by the
 * constructor and closed by the destructor.
 */
#include "x11_windows.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace suite3d_test {

namespace {

Display* D(void* display) {
    return static_cast<Display*>(display);
}

// Gives -1 when the property is missing or malformed. Xlib hands over format 32 items as longs,
// even where a long has 64 bits, hence the cast.
long PidOf(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

// Depth first, a window before its children; the first viewable one whose title and process both
// match wins. A hidden window cannot match, but its children are still searched.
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
    if (XQueryTree(d, w, &root, &parent, &children, &count) == 0)
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = Search(d, children[i], title, pid);
    if (children != nullptr)
        XFree(children);
    return found;
}

} // namespace

namespace {

// Windows of other programs come and go while the tree is searched; a request about one that
// has just gone fails, which is no failure of the search.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Xlib's default handler would end the process here.
    return 0;
}

} // namespace

X11Windows::X11Windows() : display_(XOpenDisplay(nullptr)) {
    XSetErrorHandler(IgnoreErrors);
}

X11Windows::~X11Windows() {
    if (display_ != nullptr)
        XCloseDisplay(D(display_));
}

std::optional<unsigned long> X11Windows::find(const std::string& title, long pid) {
    Display* d = D(display_);
    XSync(d, False);
    return Search(d, DefaultRootWindow(d), title, pid);
}

// The attributes give a position relative to the parent, which may be a window manager's frame, so
// the origin is translated to root coordinates.
WindowGeometry X11Windows::geometry(unsigned long window) {
    Display* d = D(display_);
    XWindowAttributes a{};
    XGetWindowAttributes(d, window, &a);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

Screenshot X11Windows::capture(unsigned long window) {
    Display* d = D(display_);
    XSync(d, False);
    // Read from the screen, so that a window partly off it still gives what shows.
    const WindowGeometry g = geometry(window);
    const int screenWidth = DisplayWidth(d, DefaultScreen(d));
    const int screenHeight = DisplayHeight(d, DefaultScreen(d));
    // Clips to the screen, since XGetImage fails for an area reaching outside it: x = -50 with
    // width 300 gives x0 = 0 and width 250. A window wholly outside gives an empty shot.
    const int x0 = std::max(g.x, 0), y0 = std::max(g.y, 0);
    const int width = std::min(g.x + g.width, screenWidth) - x0;
    const int height = std::min(g.y + g.height, screenHeight) - y0;
    Screenshot shot;
    if (width <= 0 || height <= 0)
        return shot;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shot.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return shot;
}

// Asks the owning program to close the window; the program decides. The flush sends the event now,
// as no reply is waited for.
void X11Windows::close(unsigned long window) {
    Display* d = D(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
}

} // namespace suite3d_test
