// EWMH requests on Qt's own X connection.
#include "x11_desktop.hpp"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace kit::x11_desktop {
namespace {

Display* display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

constexpr long source_pager = 2;  // EWMH source indication: a pager, acting for the user

}  // namespace

void bring_to_front(QWidget& window) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    auto* x = display();
    if (!x) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(window.winId());
    event.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = source_pager;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(x);
}

std::optional<std::uint32_t> tray_foreground() {
    auto* x = display();
    if (!x) return std::nullopt;
    auto selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
    auto owner = XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False));
    if (owner == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    auto status = XGetWindowProperty(x, owner, XInternAtom(x, "_NET_SYSTEM_TRAY_COLORS", False), 0,
                                     12, False, XA_CARDINAL, &type, &format, &count, &remaining, &data);
    std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (status != Success || !data || format != 32 || count < 3) return std::nullopt;
    // Format 32 comes as longs; the foreground is the first red, green and blue, each 16 bits.
    auto* values = reinterpret_cast<const unsigned long*>(data);
    auto channel = [&](int i) { return static_cast<std::uint32_t>((values[i] >> 8) & 0xff); };
    return channel(0) << 16 | channel(1) << 8 | channel(2);
}

}  // namespace kit::x11_desktop
