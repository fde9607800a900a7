// Xlib queries of the window manager's client list, its close request, a window's place and its
// pixels.
#include "x11_windows.hpp"

#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <stdexcept>

#include "x11_props.hpp"

namespace x11_test {
namespace {

// Windows come and go while they are looked at: an error about one that just went is no failure.
int ignore_error(::Display*, XErrorEvent*) { return 0; }

}  // namespace

// The Xlib connection sits behind a pointer, so the header names no Xlib type; the constructor
// leaves it non-null or throws, so every other member may use it.
struct Display::Impl {
    ::Display* display = nullptr;
};

Display::Display(const std::string& name) : impl_(std::make_unique<Impl>()) {
    // The handler is set before the connection opens. It is process-wide and returns without
    // exiting, so a request about a window that just went fails quietly and its caller sees empty
    // or null results instead.
    XSetErrorHandler(ignore_error);
    impl_->display = XOpenDisplay(name.c_str());
    if (!impl_->display) throw std::runtime_error("cannot open display " + name);
}

// The destructor runs only after a constructor that returned, so the display closed here is always
// an open one.
Display::~Display() { XCloseDisplay(impl_->display); }

std::vector<unsigned long> Display::client_windows_of(int pid) {
    auto* d = impl_->display;
    auto clients = x11::property_values(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW);
    return x11::windows_of_process(d, clients, static_cast<unsigned long>(pid));
}

// EWMH orders _NET_CLOSE_WINDOW's data as timestamp first, then source indication;
// `request_activation` sends its two values in the opposite order because _NET_ACTIVE_WINDOW's
// data starts with the source.
void Display::close(unsigned long window) {
    constexpr long from_pager = 2;  // the user's own request
    x11::send_to_window_manager(impl_->display, window, "_NET_CLOSE_WINDOW", CurrentTime,
                                from_pager);
}

std::vector<std::uint32_t> Display::pixels(unsigned long window, int x, int y, int width,
                                           int height) {
    std::vector<std::uint32_t> colours;
    // ZPixmap gives one pixel value per point over all planes. XGetImage yields null when the
    // rectangle is not readable, for instance when it lies outside the window, and the error
    // handler keeps that from ending the process.
    XImage* image = XGetImage(impl_->display, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return colours;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            colours.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xffffff));
    // The image is freed only once every pixel has been copied out.
    XDestroyImage(image);
    return colours;
}

std::optional<Display::Box> Display::placed(unsigned long window) {
    auto* d = impl_->display;
    XWindowAttributes attributes{};
    ::Window child = 0;
    int x = 0, y = 0;
    // Translating the window's own origin (0, 0) to the root window gives its position on the
    // screen; `child` is required by the call but not used.
    if (!XGetWindowAttributes(d, window, &attributes) ||
        !XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return std::nullopt;
    return Box{x, y, attributes.width, attributes.height};
}

std::optional<Display::Box> Display::framed(unsigned long window) {
    auto inside = placed(window);
    auto extents = x11::property_values(impl_->display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // Both fetches happen first. A window without exactly four extents (left, right, top, bottom)
    // has no frame yet. Example: placed at (10, 40) as 800×600 with extents 2, 2, 30, 2 gives
    // Box{8, 10, 804, 632}.
    if (!inside || extents.size() != 4) return std::nullopt;
    const auto left = static_cast<int>(extents[0]), right = static_cast<int>(extents[1]),
               top = static_cast<int>(extents[2]), bottom = static_cast<int>(extents[3]);
    return Box{inside->x - left, inside->y - top, inside->width + left + right,
               inside->height + top + bottom};
}

std::optional<Display::Box> Display::work_area() {
    auto* d = impl_->display;
    auto area = x11::property_values(d, DefaultRootWindow(d), "_NET_WORKAREA", XA_CARDINAL);
    // _NET_WORKAREA holds four values per desktop; only the first four, desktop 0's, are read.
    if (area.size() < 4) return std::nullopt;
    return Box{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
               static_cast<int>(area[3])};
}

std::vector<Display::Box> Display::panels() {
    auto* d = impl_->display;
    const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    std::vector<Box> found;
    for (auto client :
         x11::property_values(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW)) {
        auto types = x11::property_values(d, client, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        if (std::find(types.begin(), types.end(), dock) == types.end()) continue;
        // A dock whose attributes or position cannot be read is left out rather than reported as
        // an empty box.
        if (auto box = placed(client)) found.push_back(*box);
    }
    return found;
}

bool Display::save_screen(const std::filesystem::path& path) {
    auto* d = impl_->display;
    const int width = DisplayWidth(d, DefaultScreen(d)),
              height = DisplayHeight(d, DefaultScreen(d));
    auto colours = pixels(DefaultRootWindow(d), 0, 0, width, height);
    // `pixels` returns an empty vector on failure, so any size but width × height means the screen
    // could not be read.
    if (colours.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return false;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[static_cast<std::size_t>(y * width + x)]);
    // Saved as PNG whatever the path's extension; false when Qt cannot write the file.
    return image.save(QString::fromStdString(path.string()), "PNG");
}

}  // namespace x11_test
