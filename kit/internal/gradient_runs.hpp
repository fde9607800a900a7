// An opaque gradient box kept as runs of one colour per row: what Qt draws for it, in a tenth of
// the memory of a picture, and written into the frame as fast as a copy. Internal to the kit.
#pragma once

#include <QBrush>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <optional>
#include <vector>

namespace kit {

class GradientRuns {
public:
    // What `brush` (opaque, laid out for the box at 0, 0) fills of a box of `size`, drawn by Qt a
    // band at a time. None when the runs would not be much smaller than a picture.
    static std::optional<GradientRuns> make(const QBrush& brush, QSize size);

    // Writes the box at `target` (of the size it was made for) straight into the image `p` draws
    // on. False, with nothing written, where that would not be exactly what `p` itself draws: a
    // painter that clips, scales, blends (at an opacity below one, or composing other than source
    // over) or draws on anything but an image of its own.
    bool draw(QPainter& p, const QRect& target) const;

    std::size_t bytes() const;

    // Fills rows `from`..`to` (excluded) of the box of `size` placed at `at` with `brush`, laid
    // out for the box at 0, 0: the same pixels wherever the box is. In bands (raster_band.hpp).
    static void fill(QPainter& p, const QBrush& brush, QPoint at, QSize size, int from, int to);

private:
    QSize size_;
    std::vector<std::uint32_t> row_start_;  // the first run of each row, and the end
    std::vector<QRgb> colors_;
    std::vector<std::uint16_t> lengths_;
};

}  // namespace kit
