// What several parts of the program ask of an X server with Xlib: the values of a window
// property, the windows of a process, and requests to the window manager (EWMH). Xlib's own
// types stay out of this header (its macros clash with Qt's names): a Window or an Atom is an
// unsigned long, as in Xlib.
#pragma once

#include <vector>

struct _XDisplay;

namespace x11 {

// The values of a 32-bit-format property of `window`, such as a list of WINDOW or CARDINAL
// values, at most `max` of them; empty when the property is absent, of another format or
// unreadable. A `type` of 0 (AnyPropertyType) takes the property whatever its type.
std::vector<unsigned long> property_values(_XDisplay* display, unsigned long window,
                                           const char* name, unsigned long type, long max = 4096);

// The windows among `candidates` whose _NET_WM_PID is `pid`, in their order.
std::vector<unsigned long> windows_of_process(_XDisplay* display,
                                              const std::vector<unsigned long>& candidates,
                                              unsigned long pid);

// Sends the window manager a client message `message` about `window` with two data values, as
// EWMH requests go: to the root window, for whoever redirects its children.
void send_to_window_manager(_XDisplay* display, unsigned long window, const char* message,
                            long data0, long data1);

// Asks the window manager to activate `window` as a pager does for the user: window managers
// grant that without their focus-stealing prevention, which would only mark it urgent.
void request_activation(_XDisplay* display, unsigned long window);

}  // namespace x11
