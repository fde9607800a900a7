// A window's background gradient changes colour every few pixels along a row: a row of 1,120
// pixels is a few dozen runs. The runs are taken from Qt's own drawing, so the frame gets the
// same pixels as when Qt fills the box.
#include "gradient_runs.hpp"

#include <QImage>
#include <QPaintEngine>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <limits>

#include "raster_band.hpp"

namespace kit {

std::optional<GradientRuns> GradientRuns::make(const QBrush& brush, QSize size) {
    if (size.isEmpty() || !brush.isOpaque()) return std::nullopt;
    GradientRuns runs;
    runs.size_ = size;
    runs.row_start_.reserve(static_cast<std::size_t>(size.height()) + 1);
    QImage scratch(size.width(), std::min(raster_band, size.height()),
                   QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    // More runs than this and a picture would do as well.
    const std::size_t most = static_cast<std::size_t>(size.width()) * size.height() / 8;
    for (int top = 0; top < size.height(); top += raster_band) {
        int rows = std::min(raster_band, size.height() - top);
        {
            QPainter sp(&scratch);
            fill(sp, brush, QPoint(0, -top), size, top, top + rows);
        }
        for (int y = 0; y < rows; ++y) {
            runs.row_start_.push_back(static_cast<std::uint32_t>(runs.colors_.size()));
            const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
            for (int x = 0; x < size.width();) {
                int end = x + 1;
                while (end < size.width() && line[end] == line[x] &&
                       end - x < std::numeric_limits<std::uint16_t>::max())
                    ++end;
                runs.colors_.push_back(line[x]);
                runs.lengths_.push_back(static_cast<std::uint16_t>(end - x));
                x = end;
            }
            if (runs.colors_.size() > most) return std::nullopt;
        }
    }
    runs.row_start_.push_back(static_cast<std::uint32_t>(runs.colors_.size()));
    runs.colors_.shrink_to_fit();
    runs.lengths_.shrink_to_fit();
    return runs;
}

bool GradientRuns::draw(QPainter& p, const QRect& target) const {
    if (target.size() != size_ || p.hasClipping() || !p.paintEngine() || p.opacity() != 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    QPaintDevice* device = p.paintEngine()->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    // Opaque colours are the same bytes in both formats; a shared image would be copied on the
    // first write, away from the buffer the painter draws into.
    if ((image->format() != QImage::Format_ARGB32_Premultiplied &&
         image->format() != QImage::Format_RGB32) ||
        image->devicePixelRatio() != 1.0 || !image->isDetached())
        return false;
    QTransform m = p.deviceTransform();
    if (m.type() > QTransform::TxTranslate || m.dx() != std::floor(m.dx()) ||
        m.dy() != std::floor(m.dy()))
        return false;
    QRect placed = target.translated(static_cast<int>(m.dx()), static_cast<int>(m.dy()));
    QRegion allowed = QRegion(placed).intersected(image->rect());
    if (QRegion system = p.paintEngine()->systemClip(); !system.isEmpty())
        allowed = allowed.intersected(system);
    for (const QRect& r : allowed) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            int row = y - placed.top();
            auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
            // The runs of the row from the one that holds the first pixel to write.
            std::uint32_t i = row_start_[row], end = row_start_[row + 1];
            int x = placed.left();
            for (; i < end && x + lengths_[i] <= r.left(); ++i) x += lengths_[i];
            for (; i < end && x <= r.right(); ++i) {
                int from = std::max(x, r.left()), to = std::min(x + lengths_[i], r.right() + 1);
                std::fill(line + from, line + to, colors_[i]);
                x += lengths_[i];
            }
        }
    }
    return true;
}

// A band's edges fall on the same device rows as in one fill of the whole (Qt rounds each edge of
// an aliased rectangle on its own), so the bands fill the same pixels.
void GradientRuns::fill(QPainter& p, const QBrush& brush, QPoint at, QSize size, int from, int to) {
    const int band = band_rows(std::abs(p.deviceTransform().m22()));
    p.save();
    p.translate(at);
    for (int y = from; y < to; y += band)
        p.fillRect(QRect(0, y, size.width(), std::min(band, to - y)), brush);
    p.restore();
}

std::size_t GradientRuns::bytes() const {
    return row_start_.capacity() * sizeof(std::uint32_t) + colors_.capacity() * sizeof(QRgb) +
           lengths_.capacity() * sizeof(std::uint16_t);
}

}  // namespace kit
