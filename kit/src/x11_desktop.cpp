// EWMH requests on Qt's own X connection.
#include "x11_desktop.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

// Named before Xlib's headers, which define Expose as a macro.
static constexpr QEvent::Type expose_event = QEvent::Expose;

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "x11_props.hpp"

namespace kit::x11_desktop {
namespace {

Display* display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Whether a window manager manages the window: it marks the windows it manages with WM_STATE.
bool managed(Display* x, ::Window window) {
    return !x11::property_values(x, window, "WM_STATE", AnyPropertyType, 2).empty();
}

// A window manager ignores a request for a window it does not manage yet, and a window that was
// just shown is managed only once its map has gone through the window manager: then the request
// waits for the window's exposure, which comes after that.
class ActivateWhenExposed : public QObject {
public:
    static constexpr const char* name = "kit-activate-when-exposed";
    explicit ActivateWhenExposed(QWindow& window) : QObject(&window) {
        setObjectName(name);
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == expose_event && window->isExposed()) {
            if (auto* x = display())
                x11::request_activation(x, static_cast<::Window>(window->winId()));
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void bring_to_front(QWidget& window) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    auto* x = display();
    if (!x) return;
    QWindow* handle = window.windowHandle();
    auto id = static_cast<::Window>(window.winId());
    if (handle && !handle->isExposed() && !managed(x, id)) {
        if (!handle->findChild<ActivateWhenExposed*>(ActivateWhenExposed::name,
                                                     Qt::FindDirectChildrenOnly))
            new ActivateWhenExposed(*handle);
        return;
    }
    x11::request_activation(x, id);
}

std::optional<std::uint32_t> tray_foreground() {
    auto* x = display();
    if (!x) return std::nullopt;
    auto selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
    auto owner = XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False));
    if (owner == None) return std::nullopt;
    auto values = x11::property_values(x, owner, "_NET_SYSTEM_TRAY_COLORS", XA_CARDINAL, 12);
    if (values.size() < 3) return std::nullopt;
    // The foreground is the first red, green and blue, each 16 bits.
    auto channel = [&](int i) { return static_cast<std::uint32_t>((values[i] >> 8) & 0xff); };
    return channel(0) << 16 | channel(1) << 8 | channel(2);
}

}  // namespace kit::x11_desktop
