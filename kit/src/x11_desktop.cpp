// EWMH requests and queries on Qt's own X connection.
#include "x11_desktop.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QRectF>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// Named before Xlib's headers, which define Expose as a macro.
static constexpr QEvent::Type expose_event = QEvent::Expose;

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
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

QRect free_of_panels(QRect area, const QScreen& screen) {
    auto* x = display();
    if (!x) return area;
    const ::Window root = DefaultRootWindow(x);
    const Atom dock = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DOCK", False);
    const qreal ratio = screen.devicePixelRatio();
    for (unsigned long client : x11::property_values(x, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        auto types = x11::property_values(x, client, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        if (std::find(types.begin(), types.end(), dock) == types.end()) continue;
        XWindowAttributes attributes{};
        ::Window child = 0;
        int left = 0, top = 0;
        if (!XGetWindowAttributes(x, client, &attributes) || attributes.map_state != IsViewable ||
            !XTranslateCoordinates(x, client, root, 0, 0, &left, &top, &child))
            continue;
        const QRect panel =
            QRectF(left / ratio, top / ratio, attributes.width / ratio, attributes.height / ratio)
                .toAlignedRect();
        if (!panel.intersects(area)) continue;
        // Only a panel along a whole edge: one elsewhere leaves room on both of its sides.
        const bool across = panel.left() <= area.left() && panel.right() >= area.right();
        const bool along = panel.top() <= area.top() && panel.bottom() >= area.bottom();
        if (across && panel.top() <= area.top()) area.setTop(panel.bottom() + 1);
        else if (across && panel.bottom() >= area.bottom()) area.setBottom(panel.top() - 1);
        else if (along && panel.left() <= area.left()) area.setLeft(panel.right() + 1);
        else if (along && panel.right() >= area.right()) area.setRight(panel.left() - 1);
    }
    return area;
}

void cover_unpainted(QWidget& window, std::uint32_t colour) {
    auto* x = display();
    if (!x || !window.windowHandle() || !window.testAttribute(Qt::WA_WState_Created)) return;
    auto id = static_cast<::Window>(window.winId());
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, id, &attributes)) return;
    auto channel = [&](int shift) {
        return static_cast<unsigned short>(((colour >> shift) & 0xff) * 0x101);
    };
    XColor pixel{.red = channel(16), .green = channel(8), .blue = channel(0)};
    if (!XAllocColor(x, attributes.colormap, &pixel)) return;
    XSetWindowBackground(x, id, pixel.pixel);
    // What Qt paints: its backing store, the logical size at the ratio, rounded. A width or
    // height of 0 clears to the window's edge.
    const qreal ratio = window.devicePixelRatioF();
    const int width = qRound(window.width() * ratio), height = qRound(window.height() * ratio);
    if (width < attributes.width) XClearArea(x, id, width, 0, 0, 0, False);
    if (height < attributes.height) XClearArea(x, id, 0, height, 0, 0, False);
    XFlush(x);
}

}  // namespace kit::x11_desktop
