// Where a box drawn from a cached picture lands on the device. At a fractional device pixel ratio
// a box of whole logical pixels has edges inside device pixels; its picture is drawn with the box
// at the same place inside its pixels, so that copied whole it gives the pixels Qt draws for the
// box in the frame. Internal to the kit.
#pragma once

#include <QImage>
#include <QMargins>
#include <QPainter>
#include <QRect>
#include <functional>
#include <optional>

namespace kit {

// Device coordinates are taken in 64ths of a pixel: the place of an edge that far off draws the
// same pixels, and rounding errors of the ratio make no new pictures.
inline constexpr int device_steps = 64;

// A box of whole logical pixels on the device.
struct DeviceBox {
    QRect pixels;  // the device pixels it touches
    QPoint lead;   // from the start of its first pixels to its left and top edges, in steps
    QPoint trail;  // from its right and bottom edges to the end of its last pixels, in steps
};
DeviceBox on_device(const QRect& logical, qreal ratio);

// A picture to draw a box into.
struct Sheet {
    QSize pixels;  // its size in device pixels
    QPoint lead;   // where the box's top-left corner is in it, in steps
    QSizeF box;    // the box's logical size
    qreal ratio = 1;
};

// The whole box in one picture.
Sheet whole_sheet(const DeviceBox& box, QSize logical, qreal ratio);

// A box of one colour in nine pieces: its corners (`corner` logical pixels), one device pixel of
// each edge between them, stretched along, and one of its middle. `corners` gets the device size
// of each corner's piece. None when the box is too small for that.
std::optional<Sheet> patch_sheet(const DeviceBox& box, int corner, qreal ratio, QMargins& corners);

// `draw` of the box in a new transparent picture (of the sheet's ratio).
QImage draw_sheet(const Sheet& sheet, const std::function<void(QPainter&, const QRectF&)>& draw);

// Device pixels as the logical rectangle a painter at `ratio` maps onto them.
QRectF logical_rect(const QRect& device, qreal ratio);

}  // namespace kit
