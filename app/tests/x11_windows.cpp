// Xlib queries of the window manager's client list, its close request and a window's pixels.
#include "x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace x11_test {
namespace {

// Windows come and go while they are looked at: an error about one that just went is no failure.
int ignore_error(::Display*, XErrorEvent*) { return 0; }

}  // namespace

struct Display::Impl {
    ::Display* display = nullptr;

    std::vector<unsigned long> cardinals(::Window window, const char* property, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 4096,
                               False, type, &actual, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            auto* longs = reinterpret_cast<unsigned long*>(data);
            values.assign(longs, longs + count);
        }
        if (data) XFree(data);
        return values;
    }
};

Display::Display(const std::string& name) : impl_(std::make_unique<Impl>()) {
    XSetErrorHandler(ignore_error);
    impl_->display = XOpenDisplay(name.c_str());
    if (!impl_->display) throw std::runtime_error("cannot open display " + name);
}

Display::~Display() { XCloseDisplay(impl_->display); }

std::vector<unsigned long> Display::client_windows_of(int pid) {
    auto* d = impl_->display;
    std::vector<unsigned long> found;
    for (auto window : impl_->cardinals(DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW)) {
        auto pids = impl_->cardinals(window, "_NET_WM_PID", XA_CARDINAL);
        if (!pids.empty() && pids.front() == static_cast<unsigned long>(pid)) found.push_back(window);
    }
    return found;
}

void Display::close(unsigned long window) {
    auto* d = impl_->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager: the user's own request
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(d);
}

std::vector<std::uint32_t> Display::pixels(unsigned long window, int x, int y, int width, int height) {
    std::vector<std::uint32_t> colours;
    XImage* image = XGetImage(impl_->display, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return colours;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            colours.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xffffff));
    XDestroyImage(image);
    return colours;
}

}  // namespace x11_test
