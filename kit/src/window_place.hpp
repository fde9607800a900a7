// Where a window goes on its screen: inside the screen's free area with the window manager's frame
// around it, so that its title bar and every edge can be reached.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kit {

struct WindowPlace {
    QSize size;     // of the window without its frame
    QSize minimum;  // the least size the user may make it
    QPoint frame;   // where the frame's top left corner goes
};

// The `wanted` size where it fits `area` with `frame` around it, else as much as fits; centred
// there, frame included. A screen too small for `minimum` lowers it to what fits: a window larger
// than its screen could neither be seen whole nor moved by its title bar.
WindowPlace place_window(QSize wanted, QSize minimum, QRect area, QMargins frame);

}  // namespace kit
