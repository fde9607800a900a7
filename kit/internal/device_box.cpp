// Boxes on device pixels: places in steps, pictures drawn with the box where it falls.
#include "device_box.hpp"

#include <cmath>

namespace kit {

namespace {

// Edges are held as whole 64ths of a device pixel, so the pixel divisions below are exact integer
// arithmetic.
constexpr long steps = device_steps;

// Rounds to the nearest step: at ratio 1.25 a logical 3 is 3 × 1.25 × 64 = 240 steps, inside pixel
// 3 and 48 steps past its start.
long steps_of(double logical, qreal ratio) { return std::lround(logical * ratio * steps); }

int pixel_below(long at) {
    // Integer division truncates toward zero, so a negative place is rounded down by hand: −1 step
    // gives pixel −1, not 0.
    return static_cast<int>(at >= 0 ? at / steps : -((-at + steps - 1) / steps));
}

// Rounds up by mirroring: 65 steps gives −pixel_below(−65) = 2.
int pixel_above(long at) { return -pixel_below(-at); }

}  // namespace

DeviceBox on_device(const QRect& logical, qreal ratio) {
    long left = steps_of(logical.x(), ratio), top = steps_of(logical.y(), ratio),
         right = steps_of(logical.x() + logical.width(), ratio),
         bottom = steps_of(logical.y() + logical.height(), ratio);
    // The rectangle covers every device pixel the box touches even partly; lead and trail each
    // fall in 0..63 steps.
    int x0 = pixel_below(left), y0 = pixel_below(top), x1 = pixel_above(right),
        y1 = pixel_above(bottom);
    return {QRect(x0, y0, x1 - x0, y1 - y0),
            QPoint(static_cast<int>(left - x0 * steps), static_cast<int>(top - y0 * steps)),
            QPoint(static_cast<int>(x1 * steps - right), static_cast<int>(y1 * steps - bottom))};
}

Sheet whole_sheet(const DeviceBox& box, QSize logical, qreal ratio) {
    return {box.pixels.size(), box.lead, QSizeF(logical), ratio};
}

// The middle column and row lie between the corners' pieces both in the picture and in every
// device pixel of the box between them, so each is what Qt draws for any of those.
std::optional<Sheet> patch_sheet(const DeviceBox& box, int corner, qreal ratio, QMargins& corners) {
    long reach = steps_of(corner, ratio);
    // Each corner piece covers the lead or trail plus the corner's reach, rounded up to whole
    // pixels; `corners` is set even when no sheet is returned.
    corners = QMargins(pixel_above(box.lead.x() + reach), pixel_above(box.lead.y() + reach),
                       pixel_above(box.trail.x() + reach), pixel_above(box.trail.y() + reach));
    QSize pixels(corners.left() + 1 + corners.right(), corners.top() + 1 + corners.bottom());
    if (box.pixels.width() < pixels.width() || box.pixels.height() < pixels.height())
        return std::nullopt;
    auto logical = [&](int device, int lead, int trail) {
        // Device steps less lead and trail, back in logical units: 3 pixels, lead 48, trail 16 at
        // ratio 1.25 give (192 − 64) / 80 = 1.6.
        return static_cast<qreal>(device * steps - lead - trail) / (steps * ratio);
    };
    return Sheet{pixels, box.lead,
                 QSizeF(logical(pixels.width(), box.lead.x(), box.trail.x()),
                        logical(pixels.height(), box.lead.y(), box.trail.y())),
                 ratio};
}

QImage draw_sheet(const Sheet& sheet, const std::function<void(QPainter&, const QRectF&)>& draw) {
    QImage image(sheet.pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(sheet.ratio);
    image.fill(Qt::transparent);
    QPainter ip(&image);
    ip.setRenderHint(QPainter::Antialiasing);
    // The painter is shifted so that the box starts at the same fraction of a pixel as on the
    // device.
    if (!sheet.lead.isNull()) ip.translate(QPointF(sheet.lead) / (steps * sheet.ratio));
    draw(ip, QRectF(QPointF(0, 0), sheet.box));
    return image;
}

QRectF logical_rect(const QRect& device, qreal ratio) {
    return {device.x() / ratio, device.y() / ratio, device.width() / ratio,
            device.height() / ratio};
}

}  // namespace kit
