// Placing a window in a screen's free area, its frame included.
#include "window_place.hpp"

#include <algorithm>

namespace kit {

// Room is the area less the frame, kept at least 1 × 1 so a frame wider or taller than the area
// never gives an empty or negative size.
WindowPlace place_window(QSize wanted, QSize minimum, QRect area, QMargins frame) {
    const QSize frame_size(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize room = (area.size() - frame_size).expandedTo(QSize(1, 1));
    const QSize size = wanted.boundedTo(room);
    const QSize outer = size + frame_size;
    // For a 1000 × 700 area with frame margins 2, 30, 2, 2: room is 996 × 668, a wanted 1120 × 780
    // shrinks to it, and the frame goes to the area's top left.
    return {.size = size,
            .minimum = minimum.boundedTo(room),
            .frame = area.topLeft() + QPoint(std::max(0, (area.width() - outer.width()) / 2),
                                             std::max(0, (area.height() - outer.height()) / 2))};
}

}  // namespace kit
