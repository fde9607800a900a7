// Xlib queries of the window manager's client list, its close request and a window's pixels.
#include "x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

#include "x11_props.hpp"

namespace x11_test {
namespace {

// Windows come and go while they are looked at: an error about one that just went is no failure.
int ignore_error(::Display*, XErrorEvent*) { return 0; }

}  // namespace

struct Display::Impl {
    ::Display* display = nullptr;
};

Display::Display(const std::string& name) : impl_(std::make_unique<Impl>()) {
    XSetErrorHandler(ignore_error);
    impl_->display = XOpenDisplay(name.c_str());
    if (!impl_->display) throw std::runtime_error("cannot open display " + name);
}

Display::~Display() { XCloseDisplay(impl_->display); }

std::vector<unsigned long> Display::client_windows_of(int pid) {
    auto* d = impl_->display;
    auto clients = x11::property_values(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW);
    return x11::windows_of_process(d, clients, static_cast<unsigned long>(pid));
}

void Display::close(unsigned long window) {
    constexpr long from_pager = 2;  // the user's own request
    x11::send_to_window_manager(impl_->display, window, "_NET_CLOSE_WINDOW", CurrentTime,
                                from_pager);
}

std::vector<std::uint32_t> Display::pixels(unsigned long window, int x, int y, int width,
                                           int height) {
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
