// Reads the X clipboard the way a pasting program does: asks its owner to convert it to
// UTF8_STRING into a property of a window of ours and reads that property back.
#include "x_clipboard.h"

#include "platform/clock.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

std::optional<std::string> x_clipboard_text() {
    // The connection is closed by the deleter on each way out, the early returns included.
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return std::nullopt;
    Display* d = display.get();
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom target = XInternAtom(d, "VZ_TEST_CLIPBOARD", False);
    // Without an owner no program would answer the request.
    if (XGetSelectionOwner(d, clipboard) == None)
        return std::nullopt;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(d, clipboard, utf8, target, w, CurrentTime);
    // Xlib only queues the request above; flushing sends it to the server before the first wait.
    XFlush(d);
    std::optional<std::string> text;
    for (const platform::clock::Deadline limit(2000); !limit.expired();
         platform::clock::sleep_ms(10)) {
        XEvent e;
        // Returns at once when no answer has come, so the loop can sleep 10 ms and check its
        // deadline.
        if (!XCheckTypedWindowEvent(d, w, SelectionNotify, &e))
            continue;
        // The owner answers with no property when it cannot convert to UTF8_STRING.
        if (e.xselection.property == None)
            break;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so 1 << 20 allows 4 MiB.
        if (XGetWindowProperty(d, w, target, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &items, &left, &data) == Success &&
            data) {
            if (format == 8)
                text = std::string(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        break;
    }
    XDestroyWindow(d, w);
    return text;
}
