// Window properties and window-manager requests with Xlib.
#include "x11_props.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace x11 {

namespace {

constexpr long source_pager = 2;  // EWMH source indication: a pager, acting for the user

}  // namespace

std::vector<unsigned long> property_values(Display* display, unsigned long window, const char* name,
                                           unsigned long type, long max) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Offset 0 and length `max` count 32-bit units, and False keeps the property. When the
    // property's type differs from `type`, the server returns no items, so `values` stays empty.
    int rc = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, max, False,
                                type, &actual_type, &format, &count, &remaining, &data);
    std::vector<unsigned long> values;
    // Xlib hands 32-bit items over as longs.
    if (rc == Success && data && format == 32) {
        auto* items = reinterpret_cast<unsigned long*>(data);
        values.assign(items, items + count);
    }
    // Xlib may hand back data even when the format check fails, so it is freed on every path where
    // it is set.
    if (data) XFree(data);
    return values;
}

std::vector<unsigned long> windows_of_process(Display* display,
                                              const std::vector<unsigned long>& candidates,
                                              unsigned long pid) {
    std::vector<unsigned long> found;
    for (auto window : candidates) {
        // One value is enough for a PID. Windows without _NET_WM_PID, or whose property holds more
        // than one value, are skipped.
        auto owner = property_values(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
        if (owner.size() == 1 && owner.front() == pid) found.push_back(window);
    }
    return found;
}

void send_to_window_manager(Display* display, unsigned long window, const char* message, long data0,
                            long data1) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = data0;
    event.xclient.data.l[1] = data1;
    // The window manager selects SubstructureRedirect on the root window, so this mask delivers
    // the request to it. False means the event is not propagated to other windows.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // No reply follows, so the request is flushed now instead of waiting in Xlib's output buffer.
    XFlush(display);
}

void request_activation(Display* display, unsigned long window) {
    send_to_window_manager(display, window, "_NET_ACTIVE_WINDOW", source_pager, CurrentTime);
}

}  // namespace x11
