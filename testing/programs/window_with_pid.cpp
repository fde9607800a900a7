// A test program with one plain X window that names its process through _NET_WM_PID, as the
// engine's window does. Prints the window id once the window is mapped, then idles until ended.
// Usage: window_with_pid [title]   (DISPLAY names the X display)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_with_pid: cannot open the display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    Window window = XCreateSimpleWindow(display, root, 0, 0, 240, 160, 0, 0, 0);
    XStoreName(display, window, argc > 1 ? argv[1] : "window_with_pid");

    unsigned long pid = static_cast<unsigned long>(getpid());
    Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    XChangeProperty(display, window, wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);

    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    std::printf("%lu\n", window);
    std::fflush(stdout);
    for (XEvent event;;) XNextEvent(display, &event);
}
