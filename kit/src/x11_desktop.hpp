// What the kit asks of an X11 desktop beyond Qt: bringing a window to the front as the user's own
// request (EWMH), the colour the system tray wants its icons drawn in, the panels a window should
// not be placed under, and the device pixels of a window Qt leaves unpainted.
#pragma once

#include <cstdint>
#include <optional>

#include <QRect>

class QScreen;
class QWidget;

namespace kit::x11_desktop {

// Shows, un-minimises, raises and focuses a top-level window, also when another application is
// active: window managers refuse that to an ordinary request, so it is asked for the way a pager
// asks. Off X11 only Qt's own raise and activate are done.
void bring_to_front(QWidget& window);

// The tray's foreground colour as 0xRRGGBB, when the tray publishes one
// (_NET_SYSTEM_TRAY_COLORS); nothing off X11 or without a tray.
std::optional<std::uint32_t> tray_foreground();

// `area`, the free area Qt tells for `screen` in logical pixels, less the panels along its edges
// that reserve no room for themselves (trayer by default): what is placed under one is hidden,
// the title bar of a window among it. Off X11, `area`.
QRect free_of_panels(QRect area, const QScreen& screen);

// Fills the device pixels of a shown top-level window that Qt leaves unpainted with `colour`
// (0xRRGGBB), and has the X server fill any part of the window that comes into view in that colour
// until Qt paints it. At a fractional scale factor a window can be almost a device pixel wider and
// taller than its whole logical pixels, and Qt paints and shows only those: the rest of it would
// keep what was there before (black, or an earlier frame). Off X11 nothing.
void cover_unpainted(QWidget& window, std::uint32_t colour);

}  // namespace kit::x11_desktop
